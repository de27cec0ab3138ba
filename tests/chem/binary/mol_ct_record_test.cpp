/*
 * Checks how a molecule becomes atom text plus a bond table in the QvMolCT record, and how that is
 * read back. A body holds a text length, the text, a bond count, and for each bond two atom
 * positions and a type byte. Round-trip tests write with QvMolCTBody, read with ReadBody and
 * compare atoms, bytes or SMILES. Other tests assemble bodies by hand with Body, to reach tokens,
 * flags and broken tables that a round trip would not produce. The last test reads while a build
 * allowance is in scope, which limits how much a body may build.
 */
#include "chem/binary/mol_ct_record.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "binary_test_util.h"
#include "chem/model/graph_molecule.h"
#include "chem/smiles/smiles_parser.h"
#include "chem/smiles/smiles_writer.h"
#include "records/record_reader.h"
#include "tests/support/warnings.h"

namespace {

using namespace QvChem;
using namespace QvBinaryTest;
using QvSystem::QvBReturn;

// Gives the whole record with its tag and length in front, unlike QvMolCTBody, which gives the
// body alone.
std::string CTRecord(const QvMolBase& mol) {
  QvPlatform::qvosstream out;
  QvSystem::QvBinaryIOHandler handler;
  // EXPECT rather than ASSERT: gtest's fatal checks return without a value and so need a void
  // function. After a failed write the caller still gets whatever was written.
  EXPECT_TRUE(QvMolCTWriteFxn().Write(out, mol, handler));
  return out.GetString();
}

// Size and pointer are passed together because a body holds zero bytes: the position of atom 0 is
// one.
QvBReturn ReadBody(const std::string& body, QvMolBase& mol) {
  return QvReadMolCTBody(reinterpret_cast<const unsigned char*>(body.data()), body.size(), mol);
}

// A body from its parts: atom text, bond count and the raw bond table.
std::string Body(const std::string& text, uint64_t bondCount, const std::string& table) {
  // The first length counts bytes of text, not atoms: "[se]" is one atom but has length 4.
  return Length(text.size()) + text + Length(bondCount) + table;
}

// A chain of n carbons in a line, hydrogens included.
void Chain(QvMolBase& mol, unsigned n) {
  QvAtomBase* last = nullptr;
  for (unsigned i = 0; i < n; ++i) {
    QvAtomBase* atom = mol.NewAtom(6);
    // Hydrogens that fill the valence let a carbon be written as a bare "C". With none it would
    // become "[C]", and the size test below, which counts one byte of text per atom, would fail.
    atom->SetImplicitHCount(i == 0 || i + 1 == n ? 3 : 2);
    if (last) mol.NewBond(last, atom, 1);
    last = atom;
  }
}

// One group per atom, in atom order: element, charge, isotope, map index and total hydrogens, then
// "a" if aromatic and a space. An ammonium nitrogen gives "7:1:0:0:4 ".
std::string AtomSummary(const QvMolBase& mol) {
  std::string text;
  for (const QvAtomBase* atom : Atoms(mol)) {
    text += std::to_string(atom->GetAtomicNum()) + ":" + std::to_string(atom->GetFormalCharge()) +
            ":" + std::to_string(atom->GetIsotope()) + ":" + std::to_string(atom->GetMapIdx()) +
            ":" + std::to_string(atom->GetTotalHCount()) + (atom->IsAromatic() ? "a" : "") + " ";
  }
  return text;
}

TEST(MolCTRecord, EthanolBytesAndHydrogens) {
  QvGraphMolecule mol;
  QvAtomBase* c1 = mol.NewAtom(6);
  QvAtomBase* c2 = mol.NewAtom(6);
  QvAtomBase* o = mol.NewAtom(8);
  mol.NewBond(c1, c2, 1);
  mol.NewBond(c2, o, 1);
  c1->SetImplicitHCount(3);
  c2->SetImplicitHCount(2);
  o->SetImplicitHCount(1);
  const std::string record = CTRecord(mol);
  // 13 is the tag and 8B the length: 0B with the high bit marking its last byte, so 11 bytes
  // follow. 83 is the text length 3, 43 43 4F is "CCO", and 82 is the bond count 2. The entries 00
  // 01 01 and 01 02 01 are the single bonds 0-1 and 1-2.
  EXPECT_EQ(ToHex(record), "13 8B 83 43 43 4F 82 00 01 01 01 02 01");

  QvGraphMolecule back;
  auto handler = MolHandler();
  ASSERT_EQ(ReadInto<QvMolBase>(record, back, *handler), QvBReturn::Success);
  ASSERT_EQ(back.NumAtoms(), 3u);
  std::vector<unsigned> hydrogens;
  for (const QvAtomBase* atom : Atoms(back)) hydrogens.push_back(atom->GetImplicitHCount());
  // The bytes state no hydrogen counts, so 3, 2, 1 must be worked out by the reader from the
  // bonds.
  EXPECT_EQ(hydrogens, (std::vector<unsigned>{3, 2, 1}));
}

TEST(MolCTRecord, KekuleBenzeneIsSixAromaticCarbons) {
  QvGraphMolecule mol;
  std::vector<QvAtomBase*> ring;
  for (int i = 0; i < 6; ++i) {
    ring.push_back(mol.NewAtom(6));
    ring.back()->SetAromatic(true);
    ring.back()->SetInRing(true);
    ring.back()->SetImplicitHCount(1);
  }
  for (int i = 0; i < 6; ++i) {
    // Odd i gives a double bond, so orders alternate round the ring and the bond from atom 5 back
    // to atom 0 is double.
    QvBondBase* bond = mol.NewBond(ring[i], ring[(i + 1) % 6], i % 2 ? 2 : 1);
    bond->SetAromatic(true);
    bond->SetInRing(true);
  }
  std::string body;
  QvMolCTBody(mol, body);
  EXPECT_EQ(body.substr(1, 6), "cccccc");
  std::string flags;
  // Byte 0 is the text length, bytes 1 to 6 the text and byte 7 the bond count. Entries of three
  // bytes therefore start at 8, with the type byte at offset 2.
  for (int i = 0; i < 6; ++i) flags += body[8 + 3 * i + 2];
  // The low bits keep the Kekule order, 1 or 2. C0 on top comes with the aromatic and ring marks;
  // the plain ethanol bonds above are just 01.
  EXPECT_EQ(ToHex(flags), "C1 C2 C1 C2 C1 C2");
  QvGraphMolecule back;
  ASSERT_EQ(ReadBody(body, back), QvBReturn::Success);
  for (const QvAtomBase* atom : Atoms(back)) {
    EXPECT_EQ(atom->GetImplicitHCount(), 1u);
    EXPECT_TRUE(atom->IsAromatic() && atom->IsInRing());
  }
}

TEST(MolCTRecord, TokensAndTheirRoundTrip) {
  struct Case {
    const char* smiles;
    const char* text;
  };
  // Bond orders live in the table, so they vanish from the text: "CS(=O)(=O)C" becomes "CSOOC".
  // Hydrogens are spelled out where the bare symbol does not imply them, as in the pyrrole "[nH]"
  // against the pyridine "n".
  const Case cases[] = {
      {"c1cc[nH]c1", "ccc[nH]c"},
      {"c1ccncc1", "cccncc"},
      {"O", "O"},
      {"[OH-]", "[OH-]"},
      {"[NH4+]", "[NH4+]"},
      {"[CH3-]", "[CH3-]"},
      {"[Fe+2]", "[Fe+2]"},
      {"[P-3]", "[P-3]"},
      {"[2H]", "[2H]"},
      {"[*:3]", "[R3]"},
      {"[CH3:3]C", "[CH3:3]C"},
      {"F[C@H](Cl)Br", "F[C@]HClBr"},  // the parser makes the hydrogen an atom
      {"F[C@@H](Cl)Br", "F[C@@]HClBr"},
      {"CS(=O)(=O)C", "CSOOC"},
      {"C[N+](=O)[O-]", "C[N+]O[O-]"},
      {"[13CH4]", "[13CH4]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.smiles);
    QvGraphMolecule mol;
    ASSERT_TRUE(QvParseSmiles(mol, c.smiles));
    std::string body;
    QvMolCTBody(mol, body);
    // Masking off the end mark gives the length, 83 becoming 3. This holds for lengths below 128,
    // which fit one byte; the texts here are far shorter.
    const std::string text = body.substr(1, static_cast<unsigned char>(body[0]) & 0x7F);
    EXPECT_EQ(text, c.text);
    QvGraphMolecule back;
    ASSERT_EQ(ReadBody(body, back), QvBReturn::Success);
    EXPECT_EQ(AtomSummary(back), AtomSummary(mol));
    std::string again;
    QvMolCTBody(back, again);
    // Equal bytes also cover what the atom summary leaves out, such as the bond table and the "@"
    // marks.
    EXPECT_EQ(ToHex(again), ToHex(body));
  }
}

TEST(MolCTRecord, ReadingTokensByHand) {
  struct Case {
    const char* text;
    const char* atoms;
  };
  // Bracketed atoms get just the hydrogens they state, so "[cl]" has none, while a bare "C"
  // without bonds is filled up to 4.
  const Case cases[] = {
      {"DT", "1:0:2:0:0 1:0:3:0:0 "},  // plain D and T are hydrogen isotopes
      {"[cl]", "17:0:0:0:0 "},         // not aromatic: only c n o p s as se te are
      {"[se]", "34:0:0:0:0a "},
      {"[b]", "5:0:0:0:0 "},
      {"[#110]", "110:0:0:0:0 "},
      {"[13DH]", "1:0:2:0:1 "},  // D wins over the written isotope
      {"[Dy+3]", "66:3:0:0:0 "},
      {"[N+++]", "7:3:0:0:0 "},
      {"[r12]", "0:0:0:12:0 "},
      {"C C\t N", "6:0:0:0:4 6:0:0:0:4 "},  // spaces skipped, a tab ends the text
      {"[C+-]N", "6:0:0:0:0 "},             // a second charge stops the parse
      {"[C:]N", "6:0:0:0:0 "},
      {"[Xx]N", ""},
      {"[#119]N", ""},  // no such element
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    QvGraphMolecule mol;
    // Text that cannot be parsed further still reads as Success. What came before the stop stays:
    // "[C+-]N" keeps an uncharged carbon and drops the N, and "[Xx]N" leaves no atoms.
    ASSERT_EQ(ReadBody(Body(c.text, 0, ""), mol), QvBReturn::Success);
    EXPECT_EQ(AtomSummary(mol), c.atoms);
  }
}

TEST(MolCTRecord, AromaticHalogensAndHeavyElementsKeepTheirElement) {
  QvGraphMolecule mol;
  QvAtomBase* cl = mol.NewAtom(17);
  cl->SetAromatic(true);
  QvAtomBase* br = mol.NewAtom(35);
  br->SetAromatic(true);
  mol.NewBond(cl, br, 1);
  QvAtomBase* heavy = mol.NewAtom(110);
  ASSERT_NE(heavy, nullptr);
  mol.NewAtom(6);
  std::string body;
  QvMolCTBody(mol, body);
  // Lower case carries the aromatic mark and element 110 goes by number. The tokens take 4 + 4 + 6
  // + 3 = 17 bytes.
  EXPECT_EQ(body.substr(1, 17), "[cl][br][#110][C]");  // the carbon has no hydrogens
  QvGraphMolecule back;
  ASSERT_EQ(ReadBody(body, back), QvBReturn::Success);
  // Elements alone are compared: as the hand-written tokens above show, "[cl]" reads back as a
  // chlorine that is not aromatic.
  std::vector<unsigned> elements;
  for (const QvAtomBase* atom : Atoms(back)) elements.push_back(atom->GetAtomicNum());
  EXPECT_EQ(elements, (std::vector<unsigned>{17, 35, 110, 6}));
  EXPECT_EQ(back.NumBonds(), 1u);
}

TEST(MolCTRecord, PositionWidthsFollowTheAtomCount) {
  struct Case {
    unsigned atoms;
    unsigned width;
    const char* flags;
  };
  // The atom count picks the width, not the highest position: 256 atoms end at position 255, which
  // would fit one byte, yet two are used. One-byte positions have no byte order and so carry no
  // flag.
  const Case cases[] = {
      {255, 1, "none"}, {256, 2, "trailing"}, {65535, 2, "trailing"}, {65536, 4, "leading"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.atoms);
    QvGraphMolecule mol;
    Chain(mol, c.atoms);
    std::string body;
    QvMolCTBody(mol, body);
    const uint64_t bonds = c.atoms - 1;
    const uint64_t head = Length(c.atoms).size() + c.atoms + Length(bonds).size();
    const uint64_t flagBytes = c.width == 1 ? 0 : 1;
    // An entry is two positions and a type byte. For 256 atoms that is 255 * 5 = 1275 bytes plus
    // one flag byte; for 65536 atoms it is 65535 * 9 = 589815 plus one.
    EXPECT_EQ(body.size(), head + bonds * (2 * c.width + 1) + flagBytes);
    if (c.width == 4) {
      EXPECT_EQ(body[head], 1);
    } else if (c.width == 2) {
      EXPECT_EQ(body.back(), 1);
    }
    QvGraphMolecule back;
    ASSERT_EQ(ReadBody(body, back), QvBReturn::Success);
    EXPECT_EQ(back.NumAtoms(), c.atoms);
    ASSERT_EQ(back.NumBonds(), bonds);
    // The last bond holds the largest positions, where a wrong width or byte order would show.
    const QvBondBase* lastBond = Bonds(back).back();
    EXPECT_EQ(lastBond->GetBgnIdx(), c.atoms - 2);
    EXPECT_EQ(lastBond->GetEndIdx(), c.atoms - 1);
  }
}

TEST(MolCTRecord, TrailingByteOrderFlag) {
  // 256 atoms are the fewest that give two-byte positions, and with them a trailing flag.
  const std::string text(256, 'C');
  struct Case {
    std::string table;
    QvBReturn result;
    unsigned bgn;
  };
  // With flag 00 the bytes 00 01 00 02 are swapped to positions 1 and 2. Unswapped, the first
  // would be 256, one past the last atom. A flag of 80 is refused.
  const Case cases[] = {
      {std::string("\x01\x00\x02\x00\x01", 5), QvBReturn::Success, 1},  // no flag: no swap
      {std::string("\x01\x00\x02\x00\x01\x01", 6), QvBReturn::Success, 1},
      {std::string("\x00\x01\x00\x02\x01\x00", 6), QvBReturn::Success, 1},  // 0 swaps
      {std::string("\x01\x00\x02\x00\x01\x80", 6), QvBReturn::IncorrectSize, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(ToHex(c.table));
    QvGraphMolecule mol;
    EXPECT_EQ(ReadBody(Body(text, 1, c.table), mol), c.result);
    if (c.result != QvBReturn::Success) continue;
    ASSERT_EQ(mol.NumBonds(), 1u);
    EXPECT_EQ(Bonds(mol)[0]->GetBgnIdx(), c.bgn);
  }
}

TEST(MolCTRecord, BrokenBodies) {
  QvGraphMolecule filled;
  filled.NewAtom(6);
  // A molecule that already has atoms is refused before anything is added to it.
  EXPECT_EQ(ReadBody(Body("C", 0, ""), filled), QvBReturn::IncorrectHandlerType);
  EXPECT_EQ(filled.NumAtoms(), 1u);

  QvGraphMolecule selfBond;
  // The second entry bonds atom 2 to itself. The read fails there but keeps the three atoms and
  // the bond 0-1 made before it.
  EXPECT_EQ(ReadBody(Body("CCO", 2, std::string("\x00\x01\x01\x02\x02\x01", 6)), selfBond),
            QvBReturn::CheckFailed);
  EXPECT_EQ(selfBond.NumAtoms(), 3u);
  EXPECT_EQ(selfBond.NumBonds(), 1u);
  EXPECT_EQ(Atoms(selfBond)[0]->GetImplicitHCount(), 3u);  // completion still runs

  struct Case {
    std::string body;
    QvBReturn result;
    const char* why;
  };
  // A wholly empty body is accepted, whereas one that states a text of length 0 is not.
  const Case cases[] = {
      {"", QvBReturn::Success, "an empty body changes nothing"},
      {Body("", 0, ""), QvBReturn::IncorrectSize, "no atom text"},
      {Length(1000) + "CC", QvBReturn::IncorrectSize, "text longer than the body"},
      {Body("CC", 0xFFFFFFFF, std::string("\x00\x01\x01", 3)), QvBReturn::IncorrectSize,
       "a bond count far beyond the body"},
      {Body("CC", 1, std::string("\x00\x05\x01", 3)), QvBReturn::IncorrectSize,
       "a position naming no atom"},
      {Body("CC", 1, std::string("\x00\x01", 2)), QvBReturn::IncorrectSize, "a cut entry"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    QvGraphMolecule mol;
    EXPECT_EQ(ReadBody(c.body, mol), c.result);
  }
}

TEST(MolCTRecord, StereoRoundTrips) {
  // Double bonds and centres come in both forms, so a reader that dropped the stereo or always
  // gave one form would fail on one of the pair.
  for (const char* smiles :
       {"F/C=C/F", "F/C=C\\F", "C[C@H](N)C(=O)O", "C[C@@H](N)C(=O)O", "F/C=C/C=C\\Cl"}) {
    SCOPED_TRACE(smiles);
    QvGraphMolecule mol;
    ASSERT_TRUE(QvParseSmiles(mol, smiles));
    std::string body;
    QvMolCTBody(mol, body);
    QvGraphMolecule back;
    ASSERT_EQ(ReadBody(body, back), QvBReturn::Success);
    // The same writer makes both strings, so the spelling of the input SMILES does not matter.
    EXPECT_EQ(QvCreateSmiles(back), QvCreateSmiles(mol));
  }
}

}  // namespace

namespace {

// Inside a packed record, a byte of text is a whole atom: what the text builds is charged
// against the record's build allowance, so that a small record cannot build a huge molecule.
TEST(MolCTRecord, AtomsAndBondsFitTheBuildAllowance) {
  constexpr uint64_t kBatch = 1024 * 160;  // 1024 atoms, or bytes of atom text
  struct Case {
    const char* why;
    unsigned atoms;
    unsigned bonds;
    bool refused;
  };
  // The allowance of ten batches is 1638400 units. Nine batches of atoms leave 163840, which 2048
  // bonds fit into, so a bond costs at most 80; bond 2049 is too many.
  const Case cases[] = {
      {"atoms that fit", 10 * 1024, 0, false},
      {"one atom more", 10 * 1024 + 1, 0, true},  // refused before any atom is made
      // Nine batches of atoms leave room for 2048 bonds.
      {"atoms and bonds that fit", 9 * 1024, 2048, false},
      {"bonds beyond what is left", 9 * 1024, 2049, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    std::string table;
    for (unsigned i = 0; i < c.bonds; ++i) {
      // Positions go low byte first in two bytes, as there are more than 255 atoms: 300 becomes 2C
      // 01.
      for (unsigned p : {i, i + 1}) table += {static_cast<char>(p & 0xFF), static_cast<char>(p >> 8)};
      table += '\x01';
    }
    const std::string body = Body(std::string(c.atoms, 'C'), c.bonds, table + '\x01');
    QvGraphMolecule mol;
    QvBReturn result;
    const std::string printed = QvTest::Warnings([&] {
      // ReadBody is not handed the allowance; it applies by being alive during the call. Declaring
      // it inside the lambda ends it before the next case and before the plain read at the end.
      QvSystem::QvBBuildAllowance allowance(10 * kBatch);
      result = ReadBody(body, mol);
    });
    if (c.refused) {
      EXPECT_EQ(result, QvBReturn::IncorrectSize);
      EXPECT_NE(printed.find("QvMolCT data would build more atoms and bonds than its packed "
                             "record allows"), std::string::npos) << printed;
      // Too much text is refused before the first atom, so nothing is made. Too many bonds are
      // refused after the atoms are there but before the first bond.
      EXPECT_EQ(mol.NumAtoms(), c.bonds == 0 ? 0u : c.atoms);
      EXPECT_EQ(mol.NumBonds(), 0u);
    } else {
      EXPECT_EQ(result, QvBReturn::Success);
      EXPECT_EQ(mol.NumAtoms(), c.atoms);
      EXPECT_EQ(mol.NumBonds(), c.bonds);
      EXPECT_EQ(printed, "");
    }
  }
  // Without an allowance (a plain record), the input bytes bound the work.
  QvGraphMolecule mol;
  // This is twice the number of atoms that was refused above with an allowance in scope.
  EXPECT_EQ(ReadBody(Body(std::string(20 * 1024, 'C'), 0, "\x01"), mol), QvBReturn::Success);
  EXPECT_EQ(mol.NumAtoms(), 20u * 1024);
}

}  // namespace
