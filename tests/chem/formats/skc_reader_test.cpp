// SKC reading from sketches built byte by byte in both byte orders: header, coordinates,
// atom properties, bonds with forward references, wrong lengths and kinds, nesting, the
// title rule, stereo marks, reaction arrows and the dropped and removed bonds.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

#include "chem/formats/mol_reader.h"
#include "chem/formats/skc_reader.h"
#include "chem/model/graph_molecule.h"
#include "chem/model/mc_molecule.h"
#include "chem/model/tag_data.h"
#include "chem/smiles/smiles_writer.h"
#include "format_test_util.h"

namespace {

using namespace QvChem;
using QvFormatTest::Atoms;
using QvFormatTest::Bonds;
using QvFormatTest::Contains;
using QvFormatTest::Warnings;

// Records in either byte order; lengths count their own two bytes.
class Sketch {
 public:
  // The byte order is fixed for the whole sketch, and the header already shows it: after the first
  // byte, the value 3 is stored as 03 00 in little order and 00 03 in big.
  explicit Sketch(bool little = true) : little_(little) {
    bytes_ = little ? std::string("\x01\x03\x00\x00", 4) : std::string("\x01\x00\x03\x00", 4);
  }
  // A record is one type byte, a two-byte length and the data. One data byte gives length 3, so
  // Record(0x28, Byte(2)) in little order is 28 03 00 02. Data beyond 65,533 bytes would not fit
  // the length. Returning the sketch lets calls be chained.
  Sketch& Record(unsigned type, const std::string& data) {
    bytes_ += static_cast<char>(type);
    Short(static_cast<unsigned>(data.size() + 2), bytes_);
    bytes_ += data;
    return *this;
  }
  std::string Short(unsigned v) const {
    std::string s;
    Short(v, s);
    return s;
  }
  std::string Float(float f) const {
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    std::string s(4, '\0');
    // The shifts take the lowest byte first whatever the host's own order is; only the target
    // position depends on the sketch. 1.0f has the bits 3F800000 and becomes 00 00 80 3F in little
    // order, the reverse in big.
    for (int i = 0; i < 4; ++i) s[little_ ? i : 3 - i] = static_cast<char>(bits >> (8 * i));
    return s;
  }
  static std::string Byte(unsigned b) { return std::string(1, static_cast<char>(b)); }
  // The length is a single byte, so a string may have at most 255 characters. "R7" becomes 02 52
  // 37.
  static std::string Counted(const std::string& s) { return Byte(static_cast<unsigned>(s.size())) + s; }
  // Starts an object of the given kind, and the property records after it belong to that object
  // until the next one is opened. The tests use 0x21 for an atom, 0x20 for a bond, 0x0C for a
  // molecule marker and 14 for an arrow.
  Sketch& Open(unsigned kind) { return Record(0x03, Byte(kind)); }
  Sketch& Atom(unsigned element, float x, float y) {
    Open(0x21).Record(0x17, Short(element));
    return Record(0x16, Float(x) + Float(y));
  }
  // The ends are object numbers counted from 0, and bonds take numbers too. After two atoms the
  // first bond is object 2, and an atom added next is object 3. Order 1 writes no order record, so
  // the reader's default is used.
  Sketch& Bond(unsigned a, unsigned b, unsigned order = 1) {
    Open(0x20).Record(0x27, Short(a) + Short(b));
    return order == 1 ? *this : Record(0x28, Byte(order));
  }
  const std::string& Bytes() const { return bytes_; }

 private:
  void Short(unsigned v, std::string& out) const {
    const char lo = static_cast<char>(v & 0xFF), hi = static_cast<char>(v >> 8);
    out += little_ ? lo : hi;
    out += little_ ? hi : lo;
  }
  bool little_;
  std::string bytes_;
};

struct Read {
  bool ok = false;
  std::string warnings;
};

// Calls the SKC reader itself instead of the stream's default read, so a failure is returned
// directly and whatever was built before it can still be examined in mol.
Read ReadSKC(const std::string& bytes, QvGraphMolecule& mol) {
  qvmolistream in;
  in.SetFormat(QvFormat::SKC);
  in.openstring(bytes);
  Read result;
  result.warnings = Warnings([&] { result.ok = QvReadSKCFile(in, mol); });
  return result;
}

TEST(SKCReaderTest, HeadersAndCoordinatesInBothByteOrders) {
  for (bool little : {true, false}) {
    SCOPED_TRACE(little);
    Sketch s(little);
    // The atoms lie 240 units apart on one horizontal line. The first is expected at the origin
    // and the second at x = 1.0, so the drawing is both moved and scaled.
    s.Atom(8, 1440, 960).Atom(6, 1680, 960).Bond(0, 1, 2);
    QvGraphMolecule mol;
    ASSERT_TRUE(ReadSKC(s.Bytes(), mol).ok);
    ASSERT_EQ(mol.NumAtoms(), 2u);
    double x, y, z;
    mol.GetCoords(Atoms(mol)[0], x, y, z);
    EXPECT_NEAR(x, 0, 1e-4);
    EXPECT_NEAR(y, 0, 1e-4);
    EXPECT_EQ(z, 0);
    mol.GetCoords(Atoms(mol)[1], x, y, z);
    EXPECT_NEAR(x, 1.0, 1e-4);
    EXPECT_EQ(mol.GetDimension(), 2u);
    EXPECT_EQ(QvCreateSmiles(mol), "C=O");  // formaldehyde: hydrogens from the valence model
  }
  for (const char* header : {"\x01\x03\x01\x00", "\x02\x03\x00\x00", "\x01\x00\x00\x00", "\x01\x03"}) {
    QvGraphMolecule mol;
    EXPECT_FALSE(ReadSKC(std::string(header, std::strlen(header) < 4 ? 2 : 4), mol).ok);
  }
}

TEST(SKCReaderTest, AtomProperties) {
  struct Case { unsigned type; unsigned byte; int charge; unsigned isotope; unsigned hydrogens; };
  // Charge bytes are offset by 16: 15 gives -1 and 18 gives +2. For the carbon used here, isotope
  // byte 19 gives mass 12 and 20 gives 13. The hydrogen counts follow from the property, for
  // example three on the carbon with charge -1.
  const Case cases[] = {
      {0x1B, 16, 0, 0, 4}, {0x1B, 15, -1, 0, 3}, {0x1B, 18, 2, 0, 2},
      {0x1D, 19, 0, 12, 4}, {0x1D, 20, 0, 13, 4},
      {0x1E, 15, 0, 0, 0},   // zero valence
      {0x1E, 4, 0, 0, 4},
      {0x1C, 2, 0, 0, 3},    // one radical electron
      {0x1C, 1, 0, 0, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.type << " " << c.byte);
    Sketch s;
    // The property record comes straight after the atom, because it applies to the object opened
    // last.
    s.Atom(6, 0, 0).Record(c.type, Sketch::Byte(c.byte));
    QvGraphMolecule mol;
    ASSERT_TRUE(ReadSKC(s.Bytes(), mol).ok);
    const QvAtomBase* atom = Atoms(mol)[0];
    EXPECT_EQ(atom->GetFormalCharge(), c.charge);
    EXPECT_EQ(atom->GetIsotope(), c.isotope);
    EXPECT_EQ(atom->GetImplicitHCount(), c.hydrogens);
  }
  // Radical 2 on a carbon with three single bonds, valence 4 on one with two.
  Sketch s;
  s.Atom(6, 0, 0).Record(0x1C, Sketch::Byte(2)).Atom(6, 1, 0).Atom(6, 2, 0).Atom(6, 3, 0);
  s.Atom(6, 4, 0).Record(0x1E, Sketch::Byte(4)).Bond(0, 1).Bond(0, 2).Bond(0, 3).Bond(4, 1).Bond(4, 2);
  QvGraphMolecule mol;
  ASSERT_TRUE(ReadSKC(s.Bytes(), mol).ok);
  // Three bonds and one radical electron use up the carbon's valence of 4, so no hydrogen is left.
  // Ignoring the radical would give 1.
  EXPECT_EQ(Atoms(mol)[0]->GetImplicitHCount(), 0u);
  // The stated valence of 4 less two bonds leaves two hydrogens.
  EXPECT_EQ(Atoms(mol)[4]->GetImplicitHCount(), 2u);
}

TEST(SKCReaderTest, NamesMapsCommentsAndTitle) {
  Sketch s;
  // Title and comment records stand before the first object; a title after an object makes the
  // read fail, as a case in the next test shows.
  s.Record(0x40, Sketch::Counted("sketch title")).Record(0x41, Sketch::Counted("note"));
  // The longer form of the element record carries three numbers, and the last of them, 7, comes
  // back as the map index of an atom with atomic number 0.
  s.Open(0x21).Record(0x17, s.Short(0x0113) + s.Short(1) + s.Short(7));
  s.Record(0xE8, Sketch::Counted("R7")).Record(0x19, Sketch::Counted("first"));
  // A name record counts for the unnamed atom above but not for a real element, so this nitrogen
  // keeps an empty name. Its map index comes from a record of its own.
  s.Atom(7, 0, 0).Record(0xE8, Sketch::Counted("ignored")).Record(0x60, s.Short(3));
  s.Atom(200, 0, 0);  // beyond the element table
  QvGraphMolecule mol;
  ASSERT_TRUE(ReadSKC(s.Bytes(), mol).ok);
  EXPECT_STREQ(mol.GetTitle(), "sketch title");
  EXPECT_STREQ(QvGetMolComment(mol), "note");
  const auto atoms = Atoms(mol);
  EXPECT_EQ(atoms[0]->GetAtomicNum(), 0u);
  EXPECT_EQ(atoms[0]->GetMapIdx(), 7u);
  EXPECT_STREQ(atoms[0]->GetName(), "R7");
  EXPECT_STREQ(QvGetAtomComment(atoms[0]), "first");
  EXPECT_STREQ(atoms[1]->GetName(), "");
  EXPECT_EQ(atoms[1]->GetMapIdx(), 3u);
  EXPECT_EQ(atoms[2]->GetAtomicNum(), 0u);
}

TEST(SKCReaderTest, FailuresAndSkippedRecords) {
  // The atom and bond counts are checked after failures too: what was read before the bad record
  // stays in the molecule.
  struct Case { const char* why; std::string bytes; bool ok; unsigned atoms; unsigned bonds; };
  Sketch base;
  base.Atom(6, 0, 0).Atom(8, 240, 0);
  // Each case works on its own copy of the two-atom sketch, in which the atoms are objects 0 and
  // 1, so nothing added for one case reaches another.
  auto with = [&](auto build) {
    Sketch s = base;
    build(s);
    return s.Bytes();
  };
  // In the forward reference the bond itself is object 2, so its end 3 is the nitrogen that
  // follows. In the case naming a bond object, end 2 is the first bond, which has already been
  // made and stays. A length of 1 is impossible because the length counts its own two bytes. An
  // extended type takes a second type byte before the length, so length 4 there covers the two
  // letters.
  const Case cases[] = {
      {"title after an object", with([](Sketch& s) { s.Record(0x40, Sketch::Counted("late")); }), false, 2, 0},
      {"charge of wrong length", with([](Sketch& s) { s.Record(0x1B, "ab"); }), false, 2, 0},
      {"bond record on an atom", with([](Sketch& s) { s.Record(0x27, s.Short(0) + s.Short(1)); }), false, 2, 0},
      {"length below 2", base.Bytes() + std::string("\x16\x01\x00", 3), false, 2, 0},
      {"unknown records are skipped", with([](Sketch& s) { s.Record(0x77, "xyz").Bond(0, 1); }),
       true, 2, 1},
      {"extended types are skipped", base.Bytes() + std::string("\xFF\x05\x04\x00zz", 6), true, 2, 0},
      {"a lone last byte", base.Bytes() + "\x03", true, 2, 0},
      {"a forward reference", with([](Sketch& s) { s.Bond(0, 3).Atom(7, 480, 0); }), true, 3, 1},
      {"an end naming a bond object", with([](Sketch& s) { s.Bond(0, 1).Bond(0, 2); }), false, 2, 1},
      {"an end never read", with([](Sketch& s) { s.Bond(0, 9); }), false, 2, 0},
      {"a repeated pair is dropped", with([](Sketch& s) { s.Bond(0, 1).Bond(1, 0, 2); }), true, 2, 1},
      {"records two levels deep", with([](Sketch& s) {
         // 0x13 goes one level down and 0x14 comes back up. The title inside would be an error at
         // the top level after an object, but is skipped at depth. The bond at the end shows that
         // both levels were closed again.
         s.Record(0x13, "").Record(0x13, "").Record(0x40, Sketch::Counted("x")).Record(0x14, "")
             .Record(0x14, "").Bond(0, 1);
       }), true, 2, 1},
      {"graphic records elsewhere skipped", with([](Sketch& s) { s.Record(0x38, Sketch::Byte(1)); }), true, 2, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    QvGraphMolecule mol;
    const Read read = ReadSKC(c.bytes, mol);
    EXPECT_EQ(read.ok, c.ok) << read.warnings;
    EXPECT_EQ(mol.NumAtoms(), c.atoms);
    EXPECT_EQ(mol.NumBonds(), c.bonds);
    // Ends may be named before their atoms are read, so a refused sketch must not leave a bond
    // with an end still unset.
    for (const QvBondBase* bond : Bonds(mol)) {
      EXPECT_NE(bond->GetBgn(), nullptr);
      EXPECT_NE(bond->GetEnd(), nullptr);
    }
  }
  QvGraphMolecule mol;
  Sketch self = base;
  self.Bond(1, 1);
  const Read read = ReadSKC(self.Bytes(), mol);
  EXPECT_FALSE(read.ok);
  EXPECT_TRUE(Contains(read.warnings, "SKC file contains a bond to the same atom index!"));
  Sketch repeated = base;
  repeated.Bond(0, 1).Bond(0, 1);
  EXPECT_TRUE(Contains(ReadSKC(repeated.Bytes(), mol).warnings, "the atoms are already bonded"));
}

TEST(SKCReaderTest, MoleculeMarkersOffsetBondNumbers) {
  // The second molecule's bond numbers count from its marker.
  Sketch s;
  s.Open(0x0C).Atom(6, 0, 0).Atom(8, 240, 0).Bond(0, 1, 2);
  // Atoms 0 and 1 here are the nitrogen and the second carbon. Without the offset this bond would
  // name the C=O pair again and be dropped as a repeat.
  s.Open(0x0C).Atom(7, 0, 480).Atom(6, 240, 480).Bond(0, 1, 3);
  QvGraphMolecule mol;
  ASSERT_TRUE(ReadSKC(s.Bytes(), mol).ok);
  EXPECT_EQ(QvCreateSmiles(mol), "C=O.C#N");
}

TEST(SKCReaderTest, StereoMarks) {
  // A wedge from the centre of CHFClBr drawn in the plane.
  auto centre = [](unsigned stereoType) {
    Sketch s;
    s.Atom(6, 1440, 960).Atom(9, 1680, 960).Atom(17, 1320, 760).Atom(35, 1320, 1160);
    // The stereo record follows the third bond and so marks that one, which starts at the central
    // carbon.
    s.Bond(0, 1).Bond(0, 2).Bond(0, 3).Record(0x29, Sketch::Byte(stereoType));
    QvGraphMolecule mol;
    EXPECT_TRUE(ReadSKC(s.Bytes(), mol).ok);
    return QvCreateSmiles(mol);
  };
  const std::string wedge = centre(1), hash = centre(6);
  EXPECT_NE(wedge.find('@'), std::string::npos) << wedge;
  EXPECT_NE(hash.find('@'), std::string::npos) << hash;
  // Both sketches are the same except for the mark, so different SMILES mean opposite handedness.
  EXPECT_NE(wedge, hash);
  EXPECT_EQ(centre(0).find('@'), std::string::npos);
  // A double bond of type 3 is left without cis/trans.
  auto alkene = [](unsigned type) {
    Sketch s;
    s.Atom(9, 1200, 960).Atom(6, 1440, 960).Atom(6, 1560, 1160).Atom(9, 1800, 1160);
    // The stereo record has to come before the last bond, or it would mark that single bond and
    // not the double one. The four atoms form a zigzag, so type 0 has a definite trans geometry to
    // report.
    s.Bond(0, 1).Bond(1, 2, 2).Record(0x29, Sketch::Byte(type)).Bond(2, 3);
    QvGraphMolecule mol;
    EXPECT_TRUE(ReadSKC(s.Bytes(), mol).ok);
    return QvCreateSmiles(mol);
  };
  EXPECT_NE(alkene(0).find('/'), std::string::npos);
  EXPECT_EQ(alkene(3).find('/'), std::string::npos);
}

// An arrow object: kind, end points, direction and head style.
void Arrow(Sketch& s, unsigned x1, unsigned y1, unsigned x2, unsigned y2, unsigned direction = 1,
           unsigned head = 4) {
  s.Open(14).Record(0x0D, s.Short(x1) + s.Short(y1) + s.Short(x2) + s.Short(y2));
  s.Record(0x38, Sketch::Byte(direction)).Record(0x39, Sketch::Byte(head));
}

TEST(SKCReaderTest, ReactionArrow) {
  // Gives one digit per atom in atom order, with "rxn " in front when the molecule became a
  // reaction. The first pair of atoms lies left of the arrow's span from 1400 to 1800, the second
  // pair right of it.
  auto roles = [](auto arrows, bool joined = false) {
    Sketch s;
    s.Open(0x0C).Atom(6, 1000, 960).Atom(8, 1240, 960);
    s.Bond(0, 1);
    s.Open(0x0C).Atom(7, 2000, 960).Atom(6, 2240, 960).Bond(0, 1);
    // This molecule reaches from x = 1000 to 2240, so it lies on both sides of the arrow and
    // cannot be given a single role.
    if (joined) s.Open(0x0C).Atom(6, 1000, 500).Atom(6, 2240, 500).Bond(0, 1);
    arrows(s);
    QvGraphMolecule mol;
    EXPECT_TRUE(ReadSKC(s.Bytes(), mol).ok);
    std::string out = mol.IsRxn() ? "rxn " : "";
    for (const QvAtomBase* atom : Atoms(mol)) out += std::to_string(atom->GetRxnRole());
    return out;
  };
  // Direction 1 makes the left pair role 1 and the right pair role 3; direction 2 below exchanges
  // them.
  EXPECT_EQ(roles([](Sketch& s) { Arrow(s, 1400, 960, 1800, 960); }), "rxn 1133");
  EXPECT_EQ(roles([](Sketch& s) { Arrow(s, 1400, 960, 1800, 960, 2); }), "rxn 3311");
  // Two arrows do not settle which side is which, so no roles are set and the atoms stay a plain
  // molecule.
  EXPECT_EQ(roles([](Sketch& s) {
              Arrow(s, 1400, 960, 1800, 960);
              Arrow(s, 1400, 900, 1800, 900);
            }),
            "0000");
  EXPECT_EQ(roles([](Sketch& s) { Arrow(s, 1400, 960, 1800, 960, 1, 2); }), "0000");
  EXPECT_EQ(roles([](Sketch& s) { Arrow(s, 1400, 960, 1800, 960); }, true), "000000");
}

// Through the stream, single- and multi-conformer: a sketch cut inside an element record, or
// with a coordinate that is no number, is refused and counted once.
TEST(SKCReaderTest, RefusedSketchesAreCountedOnce) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  Sketch base;
  base.Record(0x40, Sketch::Counted("two")).Atom(6, 0, 0).Atom(8, 240, 0);
  Sketch cut = base;
  // The element record is whole here; the case table cuts off its last byte, so its length
  // promises two data bytes and only one is there.
  cut.Open(0x21).Record(0x17, cut.Short(7));
  Sketch nan2D = base;
  nan2D.Atom(7, nan, 0);
  Sketch inf3D = base;
  // The record with three floats carries 3D coordinates, so the check for finite values is tried
  // on both the 2D and the 3D path.
  inf3D.Open(0x21).Record(0xDF, inf3D.Float(0) + inf3D.Float(inf) + inf3D.Float(1));
  struct Case {
    std::string bytes;
    const char* warning;
  };
  // Warnings number atoms from 1, so the third atom is atom 3. The NaN sketch is followed by more
  // records, with the first four header bytes removed, to show that the rest of a refused sketch
  // is not read as a second one.
  const Case cases[] = {
      {cut.Bytes().substr(0, cut.Bytes().size() - 1), "Error reading molecule \"two\" in"},
      {nan2D.Bytes() + base.Bytes().substr(4),
       "Non-finite coordinate of atom 3 in SKC record \"two\"; record refused"},
      {inf3D.Bytes(), "Non-finite coordinate of atom 3 in SKC record \"two\"; record refused"},
  };
  for (const Case& c : cases) {
    // The same bytes go through both molecule types, since each could refuse or count the sketch
    // in its own way.
    for (bool multi : {false, true}) {
      SCOPED_TRACE(std::string(c.warning) + (multi ? ", multi-conformer" : ", single-conformer"));
      const QvFormatTest::ReadAll read =
          multi
              ? QvFormatTest::ReadEveryRecord<qvmolistream, QvMCMol<float>>(c.bytes, QvFormat::SKC)
              : QvFormatTest::ReadEveryRecord<qvmolistream, QvGraphMolecule>(c.bytes,
                                                                             QvFormat::SKC);
      EXPECT_TRUE(read.titles.empty());
      EXPECT_EQ(read.failures, 1u) << read.warnings;
      EXPECT_TRUE(Contains(read.warnings, c.warning)) << read.warnings;
    }
  }
}

TEST(SKCReaderTest, ThroughTheDispatch) {
  Sketch s;
  s.Record(0x40, Sketch::Counted("ethanol")).Atom(6, 0, 0).Atom(6, 240, 0).Atom(8, 480, 0);
  s.Bond(0, 1).Bond(1, 2);
  qvmolistream in;
  // The format is set and the stream's general read is used, so this also checks that SKC input is
  // passed on to the SKC reader.
  ASSERT_TRUE(in.SetFormat(QvFormat::SKC));
  ASSERT_TRUE(in.openstring(s.Bytes()));
  QvGraphMolecule mol;
  ASSERT_TRUE(QvReadMolecule(in, mol));
  EXPECT_STREQ(mol.GetTitle(), "ethanol");
  EXPECT_EQ(QvCreateSmiles(mol), "CCO");
  EXPECT_FALSE(QvReadMolecule(in, mol));  // one sketch per input
}

}  // namespace
