// Residue records and data-block records: bodies, versions, the per-conformer form, and
// bodies that do not fit.

#include "chem/binary/mol_data_records.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "binary_test_util.h"
#include "chem/binary/mol_residue_records.h"
#include "chem/model/chem_predicates.h"
#include "chem/model/conformer.h"
#include "chem/model/graph_molecule.h"
#include "chem/model/mc_molecule.h"
#include "chem/model/residue.h"
#include "chem/model/tag_data.h"
#include "chem/smiles/smiles_parser.h"
#include "foundation/error_handler.h"
#include "tests/support/warnings.h"

namespace {

using QvTest::Warnings;

using namespace QvChem;
using namespace QvBinaryTest;
using QvSystem::QvBReturn;

QvGraphMolecule Mol(const char* smiles) {
  QvGraphMolecule mol;
  EXPECT_TRUE(QvParseSmiles(mol, smiles));
  return mol;
}

// Calls one write function directly, outside a handler's usual set of records. A function with
// nothing to write still returns true, and the result is then "".
template <class Fxn, class M>
std::string Out(Fxn fxn, const M& mol) {
  QvSystem::QvBinaryIOHandler handler;
  QvPlatform::qvosstream out;
  EXPECT_TRUE(fxn.Write(out, mol, handler));
  return out.GetString();
}

// Expects a bare body, without tag and length; records made by Out go through BodyOf first.
template <class Fxn, class M>
QvBReturn In(Fxn fxn, M& mol, const std::string& body) {
  QvSystem::QvBinaryIOHandler handler;
  QvPlatform::qvisstream in;
  in.openstring(body.data(), body.size(), false);
  return fxn.Read(in, mol, body.size(), handler);
}

// A record's body after its tag and length.
std::string BodyOf(const std::string& record) {
  QvPlatform::qvisstream in;
  in.openstring(record.data(), record.size(), false);
  char name[QvSystem::kQvBTagBufferSize];
  QvSystem::QvBReadTag(in, name);
  uint64_t length = 0;
  QvSystem::QvBReadDataLength(in, UINT64_MAX, length);
  // Reading the tag and the length leaves the stream at the first body byte. The rest of the
  // string is taken as the body, so the input must hold a single record.
  return record.substr(static_cast<size_t>(in.tell()));
}

// Copies the value's four bytes in the machine's own order.
std::string Int32(int32_t value) { return std::string(reinterpret_cast<char*>(&value), 4); }
std::string Float32(float value) { return std::string(reinterpret_cast<char*>(&value), 4); }

// A version 3 entry with the given texts; version 2 without the entity identifier.
std::string Entry(const std::string& name, int number, const std::string& chain, int version,
                  int32_t chainLength = -2) {
  // The name ends with a zero byte, while later texts have a four-byte length in front. The
  // numbers differ from field to field, so that a mix-up of two would show.
  std::string e = name + '\0' + Float32(0.5f) + Float32(30.0f) + Int32(number) + Int32(7) +
                  Int32(1) + Int32(2) + Int32(3) + "B" + Int32(9);
  // The default -2 means the chain's true length. Another value is written as it is, which lets a
  // test state a length that does not match the text.
  e += Int32(chainLength == -2 ? static_cast<int32_t>(chain.size()) : chainLength) + chain;
  e += Int32(1) + "X" + "I" + std::string(1, '\1');
  if (version == 3) e += Int32(2) + "E1";
  return e;
}

TEST(MolResidueRecords, DefaultsAndVersions) {
  QvGraphMolecule mol = Mol("CCO");
  EXPECT_EQ(Out(QvMolResidueWriteFxnV3(), mol), "");  // no atom has a residue
  QvResidue residue;
  residue.SetName("ALA");
  residue.SetResidueNumber(12);
  residue.SetChainID("A");
  residue.SetEntityID("1");
  // One residue is enough for the whole molecule to be written: the sizes below count entries for
  // three atoms.
  QvAtomSetResidue(*Atoms(mol)[1], residue);
  const std::string v3 = BodyOf(Out(QvMolResidueWriteFxnV3(), mol));
  const std::string v2 = BodyOf(Out(QvMolResidueWriteFxnV2(), mol));
  EXPECT_EQ(v3.substr(0, 2), "\x01?");
  // Three entries of 54 bytes in version 3 and 49 in version 2 (one-character texts).
  EXPECT_EQ(v3.size(), 2u + 3 * 54);
  // A name takes 4 bytes, the two floats 8, five integers 20, a single character 1, another
  // integer 4, the two texts 5 each and the last two bytes 2, which makes 49. Version 3 adds 5 for
  // the entity identifier.
  EXPECT_EQ(v2.size(), 2u + 3 * 49);

  QvGraphMolecule back = Mol("CCO");
  ASSERT_EQ(In(QvMolResidueReadFxnV3(), back, v3), QvBReturn::Success);
  // Atom 0 had no residue, so the writer filled its entry with the defaults checked here.
  const QvResidue& first = QvAtomGetResidue(*Atoms(back)[0]);
  EXPECT_TRUE(QvHasResidue(*Atoms(back)[0]));  // explicit now
  EXPECT_EQ(first.GetName(), "UNL");
  EXPECT_EQ(first.GetOccupancy(), 1.0f);
  EXPECT_EQ(first.GetBFactor(), 20.0f);
  EXPECT_EQ(first.GetResidueNumber(), 1);
  EXPECT_EQ(first.GetChainID(), " ");
  EXPECT_EQ(QvAtomGetResidue(*Atoms(back)[1]).GetEntityID(), "1");
  EXPECT_EQ(QvAtomGetResidue(*Atoms(back)[1]).GetResidueNumber(), 12);

  // A version 2 record after the version 3 one changes nothing.
  QvGraphMolecule other = Mol("CCO");
  QvResidue changed = residue;
  changed.SetResidueNumber(99);
  QvAtomSetResidue(*Atoms(other)[1], changed);
  // The read reports Success although the number 99 is not taken over.
  ASSERT_EQ(In(QvMolResidueReadFxnV2(), back, BodyOf(Out(QvMolResidueWriteFxnV2(), other))),
            QvBReturn::Success);
  EXPECT_EQ(QvAtomGetResidue(*Atoms(back)[1]).GetResidueNumber(), 12);

  // Version 1: chain as one byte, no second number or identifiers.
  const std::string v1 = std::string("\x01?") + "GLY" + '\0' + Float32(1) + Float32(2) + Int32(5) +
                         Int32(0) + Int32(0) + Int32(0) + Int32(0) + " " + "A" + " " + '\0';
  QvGraphMolecule old = Mol("C");
  ASSERT_EQ(In(QvMolResidueReadFxn(), old, v1), QvBReturn::Success);
  const QvResidue& read = QvAtomGetResidue(*Atoms(old)[0]);
  EXPECT_EQ(read.GetName(), "GLY");
  EXPECT_EQ(read.GetChainID(), "A");
  // Fields that version 1 does not hold come back as defaults: -1 for the number and a blank for
  // the identifiers.
  EXPECT_EQ(read.GetSequenceNumber(), -1);
  EXPECT_EQ(read.GetSubChainID(), " ");
  EXPECT_EQ(read.GetEntityID(), " ");
}

TEST(MolResidueRecords, BodiesThatDoNotFit) {
  struct Case {
    std::string body;
    QvBReturn result;
    unsigned kept;  // atoms that got a residue
    const char* why;
  };
  const std::string head = "\x01?";
  // An entry is applied once it has been read whole. The bad second name therefore leaves one
  // residue in place, while a fault in the first entry leaves none. The cut at 20 bytes falls
  // after the name, the two floats and two integers.
  const Case cases[] = {
      {"\x01", QvBReturn::IncorrectSize, 0, "shorter than its marks"},
      {head, QvBReturn::IncorrectSize, 0, "marks only"},
      {head + Entry("ALA", 1, "A", 3) + Entry("GL\xC8", 2, "A", 3), QvBReturn::CheckFailed, 1,
       "name byte above 127"},
      {head + Entry("ALA", 1, std::string(257, 'A'), 3), QvBReturn::IncorrectSize, 0,
       "text of 257"},
      {head + Entry("ALA", 1, "A", 3, -4), QvBReturn::IncorrectSize, 0, "negative text length"},
      {head + Entry("ALA", 1, "A", 3).substr(0, 20), QvBReturn::IncorrectSize, 0, "cut entry"},
      {head + "ALA", QvBReturn::IncorrectSize, 0, "unterminated name"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    QvGraphMolecule mol = Mol("CC");
    QvBReturn result = QvBReturn::Success;
    // Catches the expected messages so that they do not clutter the test output; the result comes
    // out through the captured variable.
    Warnings([&] { result = In(QvMolResidueReadFxnV3(), mol, c.body); });
    EXPECT_EQ(result, c.result);
    unsigned kept = 0;
    for (QvAtomBase* atom : Atoms(mol)) kept += QvHasResidue(*atom) ? 1 : 0;
    EXPECT_EQ(kept, c.kept);
  }
  QvGraphMolecule mol = Mol("C");
  EXPECT_NE(Warnings([&] {
              In(QvMolResidueReadFxnV3(), mol, head + Entry("GL\xC8", 2, "A", 3));
            }).find("Error reading residue name from QvB: "),
            std::string::npos);

  // Texts beyond 256 are written cut, so that the record reads back.
  QvGraphMolecule longChain = Mol("C");
  QvResidue residue;
  residue.SetChainID(std::string(300, 'Q'));
  QvAtomSetResidue(*Atoms(longChain)[0], residue);
  std::string record;
  EXPECT_NE(Warnings([&] { record = Out(QvMolResidueWriteFxnV3(), longChain); }).find("cut"),
            std::string::npos);
  QvGraphMolecule back = Mol("C");
  ASSERT_EQ(In(QvMolResidueReadFxnV3(), back, BodyOf(record)), QvBReturn::Success);
  // 256 is the longest text the reader takes, as the refused text of 257 above shows, so the first
  // 256 of the 300 characters survive.
  EXPECT_EQ(QvAtomGetResidue(*Atoms(back)[0]).GetChainID(), std::string(256, 'Q'));
}

TEST(MolDataRecords, MoleculeBlocks) {
  QvGraphMolecule mol = Mol("C");
  EXPECT_EQ(Out(QvMolSDDataWriteFxn(), mol), "");
  QvAddSDData(mol, "QvMolTitle", "x");
  // An empty value and a repeated tag are both legal items and must survive as separate ones.
  QvAddSDData(mol, "tag", "");
  QvAddSDData(mol, "tag", "second");
  // In the bytes below, 19 81 78 is code 25 with the one-byte value "x". A tag without a code
  // starts with 00, then its length and name: 00 83 74 61 67 is "tag". Its value follows, 80 being
  // an empty one and 86 a text of six bytes, "second".
  const std::string record = Out(QvMolSDDataWriteFxn(), mol);
  // A tag that is a predefined record name goes as its code, 25.
  EXPECT_EQ(ToHex(BodyOf(record)), "19 81 78 00 83 74 61 67 80 00 83 74 61 67 86 73 65 63 6F 6E 64");
  QvGraphMolecule back = Mol("C");
  QvAddSDData(back, "first", "kept");
  ASSERT_EQ(In(QvMolSDDataReadFxn(), back, BodyOf(record)), QvBReturn::Success);
  std::unique_ptr<QvSystem::QvIterBase<QvSDDataPair>> pairs(QvGetSDDataPairList(back));
  std::vector<std::string> seen;
  for (; pairs->IsValid(); pairs->Next()) seen.push_back((*pairs)->tag + "=" + (*pairs)->value);
  // Items read from a record go after those the molecule already has.
  EXPECT_EQ(seen, (std::vector<std::string>{"first=kept", "QvMolTitle=x", "tag=", "tag=second"}));
  EXPECT_EQ(In(QvMolSDDataReadFxn(), back, ""), QvBReturn::Success);

  // CIF text appends.
  QvGraphMolecule cif = Mol("C");
  const unsigned id = QvCIFBlockDataId();
  QvSetTagDataValue(cif, id, "data_x\n", id);
  const std::string block = BodyOf(Out(QvMolCIFBlockWriteFxn(), cif));
  // The block is read into the molecule it was written from, so the text appears twice.
  ASSERT_EQ(In(QvMolCIFBlockReadFxn(), cif, block), QvBReturn::Success);
  EXPECT_EQ(QvGetTagDataValue(cif, id, id), "data_x\ndata_x\n");

  struct Case {
    std::string body;
    QvBReturn result;
  };
  // The explicit sizes are needed because the bodies begin with a zero byte. The literal is split
  // after \x85 because the letters "ab" would otherwise be taken as further hex digits. That case
  // states five bytes where two are left.
  const Case cases[] = {
      {std::string("\x00\x80", 2), QvBReturn::ReadTagFailed},  // a tag without a name
      {std::string("\x00\x83tag", 5), QvBReturn::ReadTagFailed},  // no length after the tag
      {std::string("\x00\x83tag\x85" "ab", 8), QvBReturn::IncorrectSize},
      {std::string("\x00\x83tag\x7F\x7F\x7F\x7F\x8F", 10) + "ab", QvBReturn::IncorrectSize},
  };
  for (const Case& c : cases) {
    QvGraphMolecule into = Mol("C");
    QvBReturn result = QvBReturn::Success;
    Warnings([&] { result = In(QvMolPDBDataReadFxn(), into, c.body); });
    EXPECT_EQ(result, c.result) << ToHex(c.body);
  }
}

TEST(MolDataRecords, ConformerBlocks) {
  QvMCMol<float> mol(Mol("CC"));
  mol.NewConf();
  mol.NewConf();
  // The molecule starts with one conformer and NewConf adds one each time.
  ASSERT_EQ(mol.NumConfs(), 3u);
  QvAddSDData(*mol.GetConf(QvHasIdx<QvConfBase>(1)), "energy", "-1.5");
  const std::string records = Out(QvMCMolConfSDDataWriteFxn(), mol);
  // After one byte each for tag and length, the body opens with the conformer index. Conformer 0
  // has no data and got no record, so the first index is 1.
  EXPECT_EQ(static_cast<unsigned char>(records[2]), 0x81);  // index 1
  QvMCMol<float> back(Mol("CC"));
  back.NewConf();
  back.NewConf();
  ASSERT_EQ(In(QvMCMolConfSDDataReadFxn(), back, BodyOf(records)), QvBReturn::Success);
  EXPECT_FALSE(QvHasSDData(*back.GetConf(QvHasIdx<QvConfBase>(0))));
  EXPECT_TRUE(QvHasSDData(*back.GetConf(QvHasIdx<QvConfBase>(1))));
  QvMCMol<float> one(Mol("CC"));
  // The reader does not make conformers: with a single one there is nothing to attach index 1 to,
  // and the read fails. That is why the molecule above was given three beforehand.
  EXPECT_EQ(In(QvMCMolConfSDDataReadFxn(), one, BodyOf(records)), QvBReturn::NoParentClass);

  // Through the handler, with the molecule's own SD data.
  QvAddSDData(mol, "name", "ethane");
  auto handler = MolHandler();
  const std::string bytes = Written<QvMCMolBase>(mol, *handler);
  // Starts empty, so the handler's read must have made the conformers by the time their data is
  // attached.
  QvMCMol<float> whole;
  ASSERT_EQ(ReadInto<QvMCMolBase>(bytes, whole, *handler), QvBReturn::Success);
  EXPECT_TRUE(QvHasSDData(whole));
  ASSERT_EQ(whole.NumConfs(), 3u);
  EXPECT_TRUE(QvHasSDData(*whole.GetConf(QvHasIdx<QvConfBase>(1))));
  // The same bytes again show that the molecule's own item and the one on conformer 1 were kept
  // apart.
  EXPECT_EQ(Written<QvMCMolBase>(whole, *handler), bytes);
}

}  // namespace
