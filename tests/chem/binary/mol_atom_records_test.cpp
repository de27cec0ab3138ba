// Per-atom, per-bond and scalar sub-records: their bodies, when they are left out, and the
// readers' answers to bodies that do not fit the molecule.

#include "chem/binary/mol_atom_records.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>

#include "binary_test_util.h"
#include "chem/binary/mol_scalar_records.h"
#include "chem/model/graph_molecule.h"
#include "chem/model/mc_molecule.h"
#include "chem/smiles/smiles_parser.h"
#include "foundation/error_handler.h"
#include "foundation/tag_registry.h"
#include "tests/support/warnings.h"

namespace {

using QvTest::Warnings;

using namespace QvChem;
using namespace QvBinaryTest;
using QvSystem::QvBReturn;

// SMILES text brings no coordinates, so the dimension is set by hand. At 3 the dimension writer
// leaves its record out, which TitleDimensionAndEnergy counts on.
QvGraphMolecule Mol(const char* smiles) {
  QvGraphMolecule mol;
  EXPECT_TRUE(QvParseSmiles(mol, smiles));
  mol.SetDimension(3);
  return mol;
}

// Gives the whole record: a code byte, a length byte and the body. An empty string means that the
// writer left its record out, which still counts as a successful write. Callers cut the head off
// with substr(2), which holds only while the length fits in one byte, as 0x85 does for a body of
// 5.
template <class Fxn, class M>
std::string Out(Fxn fxn, const M& mol) {
  QvSystem::QvBinaryIOHandler handler;
  QvPlatform::qvosstream out;
  EXPECT_TRUE(fxn.Write(out, mol, handler));
  return out.GetString();
}

// Takes a body without its head and tells the reader the body's true size. A test that needs the
// stated size and the stream to disagree must call Read itself.
template <class Fxn, class M>
QvBReturn In(Fxn fxn, M& mol, const std::string& body) {
  QvSystem::QvBinaryIOHandler handler;
  QvPlatform::qvisstream in;
  in.openstring(body.data(), body.size(), false);
  return fxn.Read(in, mol, body.size(), handler);
}

// Takes integers so that zero bytes can stand anywhere in a body; a string built from a plain
// literal would end at the first zero.
std::string Bytes(std::initializer_list<int> values) {
  std::string bytes;
  for (int v : values) bytes.push_back(static_cast<char>(v));
  return bytes;
}

TEST(MolAtomRecords, TextAndIntegerArrays) {
  QvGraphMolecule mol = Mol("CCO");
  const std::vector<QvAtomBase*> atoms = Atoms(mol);
  EXPECT_EQ(Out(QvMolAtomNamesWriteFxn(), mol), "");
  EXPECT_EQ(Out(QvMolAtomIntTypeWriteFxn(), mol), "");
  atoms[1]->SetName("CA");
  // Each name ends with a zero byte, so atom 0 without a name is a lone 0, atom 1 is C, A, 0 and
  // atom 2 is another lone 0.
  EXPECT_EQ(Out(QvMolAtomNamesWriteFxn(), mol), Record("QvMolAtomNames", Bytes({0, 'C', 'A', 0, 0})));
  atoms[2]->SetIntType(5);
  const std::string types = Out(QvMolAtomIntTypeWriteFxn(), mol);
  // A flag byte of 1, then four bytes per atom with the lowest first: 1 + 3 * 4 = 13 bytes, with
  // the 5 of atom 2 at offset 9.
  EXPECT_EQ(types, Record("QvMolAtomIntType", Bytes({1, 0, 0, 0, 0, 0, 0, 0, 0, 5, 0, 0, 0})));

  // Names: atoms beyond the last text keep theirs; a text cut by the body's end still counts.
  QvGraphMolecule back = Mol("CCO");
  Atoms(back)[2]->SetName("keep");
  EXPECT_EQ(In(QvMolAtomNamesReadFxn(), back, Bytes({'N', '1', 0, 'C'})), QvBReturn::Success);
  EXPECT_STREQ(Atoms(back)[0]->GetName(), "N1");
  EXPECT_STREQ(Atoms(back)[1]->GetName(), "C");
  EXPECT_STREQ(Atoms(back)[2]->GetName(), "keep");

  // Flag 0: every value byte-reversed.
  EXPECT_EQ(In(QvMolAtomIntTypeReadFxn(), back, Bytes({0, 0, 0, 0, 7, 0, 0, 1, 0, 0, 0, 0, 0})),
            QvBReturn::Success);
  EXPECT_EQ(Atoms(back)[0]->GetIntType(), 7);
  // Atom 1's bytes 0 0 1 0 read highest first give 0x00000100, or 256. Without the reversal they
  // would give 65536.
  EXPECT_EQ(Atoms(back)[1]->GetIntType(), 1 << 8);
  // Bonds: flag and two values.
  Bonds(mol)[1]->SetIntType(-2);
  const std::string bondTypes = Out(QvMolBondIntTypeWriteFxn(), mol);
  EXPECT_EQ(In(QvMolBondIntTypeReadFxn(), back, bondTypes.substr(2)), QvBReturn::Success);
  EXPECT_EQ(Bonds(back)[1]->GetIntType(), -2);
}

TEST(MolAtomRecords, WrongSizesGive4WithTheirWarning) {
  struct Case {
    std::function<QvBReturn(QvGraphMolecule&)> read;
    const char* warning;
  };
  // Nine bytes are wrong for every reader in the table: one value per atom needs 1 + 3 * 4 = 13
  // bytes, and coordinates need 1 + 9 * 4 = 37.
  const std::string body = Bytes({'?', 0, 0, 0, 0, 0, 0, 0, 0});  // two values for three atoms
  const Case cases[] = {
      {[&](QvGraphMolecule& m) { return In(QvMolPartialChargeReadFxn(), m, body); },
       "size of partial charge array appears to be corrupt"},
      {[&](QvGraphMolecule& m) { return In(QvMolRadiiReadFxn(), m, body); },
       "size of radii array appears to be corrupt"},
      {[&](QvGraphMolecule& m) { return In(QvMolFloatCoordReadFxn(), m, body); },
       "size of coordinate array appears to be corrupt"},
      {[&](QvGraphMolecule& m) { return In(QvMolAtomIntTypeReadFxn(), m, body); },
       "size of integer type array appears to be corrupt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.warning);
    QvGraphMolecule mol = Mol("CCO");
    QvBReturn result = QvBReturn::Success;
    EXPECT_NE(Warnings([&] { result = c.read(mol); }).find(c.warning), std::string::npos);
    EXPECT_EQ(result, QvBReturn::IncorrectSize);
    EXPECT_EQ(Atoms(mol)[0]->GetPartialCharge(), 0.0);
  }
  // A short read of a body of the right length gives 4 as well.
  QvGraphMolecule mol = Mol("C");
  // In would pass the real size of 3, which is already wrong for one atom. Here the stated size is
  // the 5 bytes that one atom needs, so the failure comes from the stream, which runs out after
  // two bytes of the float.
  QvSystem::QvBinaryIOHandler handler;
  QvPlatform::qvisstream in;
  const std::string cut = Bytes({'?', 0, 0});
  in.openstring(cut.data(), cut.size(), false);
  EXPECT_EQ(QvMolPartialChargeReadFxn().Read(in, mol, 5, handler), QvBReturn::IncorrectSize);
}

TEST(MolAtomRecords, CoordinatesChargesAndRadii) {
  QvGraphMolecule mol = Mol("CO");
  EXPECT_EQ(Out(QvMolFloatCoordWriteFxn(), mol), "");  // all +0.0
  // Minus zero compares equal to zero, yet it is enough to make the writer produce a record, so
  // its sign is not lost.
  mol.SetCoords(Atoms(mol)[1], -0.0f, 0.0f, 0.0f);
  const std::string coords = Out(QvMolFloatCoordWriteFxn(), mol);
  // The 25 body bytes are the mark and 2 * 3 floats of 4 bytes.
  EXPECT_EQ(coords.size(), 2u + 25u);
  // A multi-conformer molecule keeps its coordinates in its conformer record.
  EXPECT_EQ(Out(QvMolFloatCoordWriteFxn(), QvMCMol<float>(mol)), "");

  mol.SetCoords(Atoms(mol)[0], 1.5f, -2.25f, 3.0f);
  Atoms(mol)[0]->SetPartialCharge(std::numeric_limits<double>::quiet_NaN());
  EXPECT_EQ(Out(QvMolPartialChargeWriteFxn(), mol), "");  // NaN counts as zero
  // One real charge brings the record back, and then the other atom's value goes in as it stands:
  // the NaN of atom 0 is still a NaN after reading.
  Atoms(mol)[1]->SetPartialCharge(-0.5);
  Atoms(mol)[1]->SetRadius(1.52);
  QvGraphMolecule back = Mol("CO");
  back.SetDimension(2);
  EXPECT_EQ(In(QvMolFloatCoordReadFxn(), back, Out(QvMolFloatCoordWriteFxn(), mol).substr(2)),
            QvBReturn::Success);
  EXPECT_EQ(back.GetDimension(), 3u);
  float x, y, z;
  back.GetCoords(Atoms(back)[0], x, y, z);
  EXPECT_EQ(x, 1.5f);
  EXPECT_EQ(y, -2.25f);
  EXPECT_EQ(In(QvMolPartialChargeReadFxn(), back, Out(QvMolPartialChargeWriteFxn(), mol).substr(2)),
            QvBReturn::Success);
  EXPECT_EQ(Atoms(back)[1]->GetPartialCharge(), -0.5);
  EXPECT_TRUE(std::isnan(Atoms(back)[0]->GetPartialCharge()));
  EXPECT_EQ(In(QvMolRadiiReadFxn(), back, Out(QvMolRadiiWriteFxn(), mol).substr(2)),
            QvBReturn::Success);
  // The record holds the radius as a float. 1.52 has no exact float, so the value read back is the
  // rounded one, and a comparison with 1.52 itself would fail.
  EXPECT_EQ(Atoms(back)[1]->GetRadius(), static_cast<double>(1.52f));
}

TEST(MolAtomRecords, PerItemData) {
  QvGraphMolecule mol = Mol("CCCCC");
  Atoms(mol)[3]->SetData<int>("charge_group", 4);
  Bonds(mol)[2]->SetData<std::string>("label", "b2");
  const std::string atomRecord = Out(QvMolAtomPODWriteFxn(), mol);
  ASSERT_FALSE(atomRecord.empty());
  EXPECT_EQ(static_cast<unsigned char>(atomRecord[2]), 0x83);  // position 3, no record for 0-2
  QvGraphMolecule back = Mol("CCCCC");
  EXPECT_EQ(In(QvMolAtomPODReadFxn(), back, atomRecord.substr(2)), QvBReturn::Success);
  EXPECT_EQ(Atoms(back)[3]->GetData<int>(QvSystem::QvGetTag("charge_group")), 4);
  EXPECT_EQ(In(QvMolBondPODReadFxn(), back, Out(QvMolBondPODWriteFxn(), mol).substr(2)),
            QvBReturn::Success);
  EXPECT_EQ(Bonds(back)[2]->GetData<std::string>(QvSystem::QvGetTag("label")), "b2");
  // Position 7 of five atoms: 4; of four bonds: 1.
  const std::string far = std::string(1, '\x87') + atomRecord.substr(3);
  EXPECT_EQ(In(QvMolAtomPODReadFxn(), back, far), QvBReturn::IncorrectSize);
  EXPECT_EQ(In(QvMolBondPODReadFxn(), back, far), QvBReturn::NoParentClass);
}

// The readers find an item by its place in the molecule's iteration order: from the graph's own
// vector, from a copy of the live members when some are deleted, or by walking the iterator
// of a molecule of another kind. Every road reaches the same atom and bond.
TEST(MolAtomRecords, PerItemDataFindsTheSameItemInEveryMoleculeKind) {
  QvGraphMolecule source = Mol("CCCCC");
  Atoms(source)[4]->SetData<int>("charge_group", 4);  // the last atom and bond
  Bonds(source)[3]->SetData<std::string>("label", "b3");
  const std::string atomRecord = Out(QvMolAtomPODWriteFxn(), source).substr(2);
  const std::string bondRecord = Out(QvMolBondPODWriteFxn(), source).substr(2);
  // The head is already cut off here, so only the position byte is replaced: 0x87 says position 7,
  // past the last atom and the last bond of each target.
  const std::string far = std::string(1, '\x87') + atomRecord.substr(1);

  QvGraphMolecule graph = Mol("CCCCC");
  QvGraphMolecule deleted = Mol("CCCCCC");  // one atom and one bond deleted, not swept
  // Atom 5 is the end of the chain. Its removal takes one bond with it and leaves five atoms and
  // four bonds, as in the source.
  ASSERT_TRUE(deleted.DeleteAtom(Atoms(deleted)[5]));
  QvMCMol<float> multi(Mol("CCCCC"));
  struct Case {
    const char* kind;
    QvMolBase* mol;
  };
  const Case cases[] = {
      {"graph", &graph}, {"deleted members", &deleted}, {"multi-conformer", &multi}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    QvMolBase& mol = *c.mol;
    // Position 4 is the last atom only in a molecule of five, so any other count makes the checks
    // below meaningless.
    ASSERT_EQ(mol.NumAtoms(), 5u);
    EXPECT_EQ(In(QvMolAtomPODReadFxn(), mol, atomRecord), QvBReturn::Success);
    EXPECT_EQ(Atoms(mol)[4]->GetData<int>(QvSystem::QvGetTag("charge_group")), 4);
    EXPECT_EQ(In(QvMolBondPODReadFxn(), mol, bondRecord), QvBReturn::Success);
    EXPECT_EQ(Bonds(mol)[3]->GetData<std::string>(QvSystem::QvGetTag("label")), "b3");
    EXPECT_EQ(In(QvMolAtomPODReadFxn(), mol, far), QvBReturn::IncorrectSize);
    EXPECT_EQ(In(QvMolBondPODReadFxn(), mol, far), QvBReturn::NoParentClass);
  }
}

TEST(MolScalarRecords, TitleDimensionAndEnergy) {
  QvGraphMolecule mol = Mol("CC");
  EXPECT_EQ(Out(QvMolTitleWriteFxn(), mol), "");
  EXPECT_EQ(Out(QvMolDimensionWriteFxn(), mol), "");  // 3D
  EXPECT_EQ(Out(QvMolEnergyWriteFxn(), mol), "");
  mol.SetTitle("ethane");
  mol.SetDimension(2);
  EXPECT_EQ(Out(QvMolTitleWriteFxn(), mol), Record("QvMolTitle", "ethane"));
  EXPECT_EQ(ToHex(Out(QvMolDimensionWriteFxn(), mol)), "20 81 02");
  // 1e-50 is not zero as a double but rounds to zero as a float, the size in which the record
  // holds the energy.
  for (double energy : {1e-50, std::numeric_limits<double>::quiet_NaN()}) {
    mol.SetEnergy(energy);
    EXPECT_EQ(Out(QvMolEnergyWriteFxn(), mol), "");
  }
  mol.SetEnergy(-12.5);
  const std::string energy = Out(QvMolEnergyWriteFxn(), mol);
  // Code 0x28, length 5, the "?" mark, and -12.5 as the float 0xC1480000 with its lowest byte
  // first.
  EXPECT_EQ(ToHex(energy), "28 85 3F 00 00 48 C1");

  QvGraphMolecule back = Mol("CC");
  back.SetTitle("kept");
  EXPECT_EQ(In(QvMolTitleReadFxn(), back, ""), QvBReturn::Success);
  EXPECT_STREQ(back.GetTitle(), "kept");
  EXPECT_EQ(In(QvMolTitleReadFxn(), back, "ethane"), QvBReturn::Success);
  EXPECT_STREQ(back.GetTitle(), "ethane");
  // The body must be exactly one byte long; two are refused even though the first alone would be
  // valid.
  EXPECT_EQ(In(QvMolDimensionReadFxn(), back, "\x02\x02"), QvBReturn::IncorrectSize);
  EXPECT_EQ(In(QvMolDimensionReadFxn(), back, "\x02"), QvBReturn::Success);
  EXPECT_EQ(back.GetDimension(), 2u);
  EXPECT_EQ(In(QvMolEnergyReadFxn(), back, energy.substr(2)), QvBReturn::Success);
  EXPECT_EQ(back.GetEnergy(), -12.5);
  // Another mark: the float's bytes reversed.
  EXPECT_EQ(In(QvMolEnergyReadFxn(), back, Bytes({0, 0xC1, 0x48, 0, 0})), QvBReturn::Success);
  EXPECT_EQ(back.GetEnergy(), -12.5);

  // A multi-conformer molecule never writes the molecule energy, and no title when its active
  // conformer holds the same one.
  QvMCMol<float> mc(mol);
  EXPECT_EQ(Out(QvMolEnergyWriteFxn(), mc), "");
  mc.GetActive()->SetTitle("ethane");
  EXPECT_EQ(Out(QvMolTitleWriteFxn(), mc), "");
}

TEST(MolScalarRecords, ConformerDimensionsAndEnergies) {
  QvMCMol<float> mol(Mol("CC"));
  mol.NewConf(mol.GetActive());
  mol.NewConf(mol.GetActive());
  // All energies are zero and all dimensions are 3, so neither record is needed.
  EXPECT_EQ(Out(QvMCMolConfEnergyWriteFxn(), mol), "");
  EXPECT_EQ(Out(QvMCMolConfDimensionWriteFxn(), mol), "");
  std::unique_ptr<QvSystem::QvIterBase<QvConfBase>> confs(mol.GetConfs());
  confs->Next();
  (*confs)->SetEnergy(2.5);
  (*confs)->SetDimension(2);
  const std::string energies = Out(QvMCMolConfEnergyWriteFxn(), mol);
  // Code 0x1E and length 18: a flag of 1, the count 3 in four bytes, the "?" mark, then 0, 2.5 and
  // 0 as floats. Once one conformer has an energy, the others get a value too, because values are
  // matched by position.
  EXPECT_EQ(ToHex(energies),
            "1E 92 01 03 00 00 00 3F 00 00 00 00 00 00 20 40 00 00 00 00");
  EXPECT_EQ(ToHex(Out(QvMCMolConfDimensionWriteFxn(), mol)), "21 83 03 02 03");

  QvMCMol<float> back(Mol("CC"));
  back.NewConf(back.GetActive());
  back.NewConf(back.GetActive());
  EXPECT_EQ(In(QvMCMolConfEnergyReadFxn(), back, energies.substr(2)), QvBReturn::Success);
  // The iterator now walks the molecule that was read, and it stays on the second conformer for
  // both checks below.
  confs.reset(back.GetConfs());
  confs->Next();
  EXPECT_EQ((*confs)->GetEnergy(), 2.5);
  EXPECT_EQ(In(QvMCMolConfDimensionReadFxn(), back, Bytes({3, 2, 3})), QvBReturn::Success);
  EXPECT_EQ((*confs)->GetDimension(), 2u);

  // A count other than the conformer count, or a body longer or shorter than 4n + 6, sets
  // nothing: the record never reaches into the records after it.
  QvMCMol<float> two(Mol("CC"));
  two.NewConf(two.GetActive());
  const std::string body = energies.substr(2);
  const std::string countTwo = Bytes({1, 2, 0, 0, 0}) + body.substr(5);
  // In turn: a count of 3 for two conformers; the right count with 18 bytes where 4 * 2 + 6 = 14
  // are due; the right count with only 10 bytes; and a wrong count with three bytes too many.
  for (const std::string& bad : {body, countTwo, countTwo.substr(0, 10), body + "xyz"}) {
    EXPECT_EQ(In(QvMCMolConfEnergyReadFxn(), two, bad), QvBReturn::IncorrectSize);
    EXPECT_EQ(two.GetActive()->GetEnergy(), 0.0);
  }
  // The count of 3 is right for this molecule, so the refusal comes from the extra bytes alone: 21
  // instead of 18.
  EXPECT_EQ(In(QvMCMolConfEnergyReadFxn(), back, body + "xyz"), QvBReturn::IncorrectSize);
  // This body carries no count, so its length has to equal the number of conformers: three bytes
  // do not fit two.
  EXPECT_EQ(In(QvMCMolConfDimensionReadFxn(), two, Bytes({3, 2, 3})), QvBReturn::IncorrectSize);
}

}  // namespace
