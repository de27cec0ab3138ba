// Rotor marks and their record, the rotor list, and the reference-coordinate converters.

#include "chem/binary/mol_rotor_records.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "binary_test_util.h"
#include "chem/model/graph_molecule.h"
#include "chem/model/mc_molecule.h"
#include "chem/smiles/smiles_parser.h"
#include "foundation/error_handler.h"
#include "tests/support/warnings.h"

namespace {

using QvTest::Warnings;

using namespace QvChem;
using namespace QvBinaryTest;
using QvSystem::QvBReturn;
using QvPlatform::QvHalfFloat;

// Parse failures use EXPECT because ASSERT macros return from the function without a value, which
// a function returning a molecule does not allow; the molecule is returned even after a failure.
QvGraphMolecule Mol(const char* smiles) {
  QvGraphMolecule mol;
  EXPECT_TRUE(QvParseSmiles(mol, smiles));
  return mol;
}

// Runs the writer alone, with a handler on which nothing has been set up. A molecule without marks
// and a refused write both give an empty string, so only the optional flag tells them apart.
std::string Out(const QvMolBase& mol, bool* ok = nullptr) {
  QvSystem::QvBinaryIOHandler handler;
  QvPlatform::qvosstream out;
  const bool written = QvMolRotorWriteFxn().Write(out, mol, handler);
  if (ok) *ok = written;
  return out.GetString();
}

// Takes a bare body, without the tag and length that start a whole record, since the read function
// gets the size as an argument. Tests can therefore pass bodies whose count and contents disagree.
QvBReturn In(QvMolBase& mol, const std::string& body) {
  QvSystem::QvBinaryIOHandler handler;
  QvPlatform::qvisstream in;
  in.openstring(body.data(), body.size(), false);
  return QvMolRotorReadFxn().Read(in, mol, body.size(), handler);
}

TEST(MolRotorRecords, MarksRecordAndRotorList) {
  QvGraphMolecule mol = Mol("CCCO");  // bonds 0-1, 1-2, 2-3
  EXPECT_EQ(Out(mol), "");
  const std::vector<QvBondBase*> bonds = Bonds(mol);
  bonds[1]->SetData<QvRotorMark>(QvRotorTag(), QvRotorMark(2, 1));  // A is the end atom
  bonds[2]->SetData<QvRotorMark>(QvRotorTag(), QvRotorMark(2, 3));
  const std::string record = Out(mol);
  // The body is a count of 2, then a position and an end byte for each mark. Bond 1 gets 'e' (65)
  // because A, atom 2, is its end atom; bond 2 gets 'b' (62) because the same atom is its begin
  // atom. The high bit closes each number, so 82 is 2.
  EXPECT_EQ(ToHex(record.substr(record.size() - 5)), "82 81 65 82 62");

  QvGraphMolecule back = Mol("CCCO");
  ASSERT_EQ(In(back, record.substr(record.size() - 5)), QvBReturn::Success);
  std::vector<QvTorsionRotor> rotors;
  ASSERT_EQ(QvGetTorsionRotors(rotors, back), 2u);
  EXPECT_EQ(rotors[0].a, 2u);
  EXPECT_EQ(rotors[0].b, 1u);
  // With A = 2 and B = 1, the atoms beyond B on the side away from A turn, which here is atom 0
  // alone.
  EXPECT_EQ(rotors[0].moving, std::vector<unsigned>({0}));
  EXPECT_TRUE(rotors[1].moving.empty());  // B itself stays on the axis
  EXPECT_EQ(Out(back), record);

  // Through whole molecule records: the marks come back on the same bonds.
  auto handler = MolHandler();
  QvMCMol<float> mc(mol);
  QvMCMol<float> read;
  ASSERT_EQ(ReadInto<QvMCMolBase>(Written<QvMCMolBase>(mc, *handler), read, *handler),
            QvBReturn::Success);
  rotors.clear();
  ASSERT_EQ(QvGetTorsionRotors(rotors, read), 2u);
  EXPECT_EQ(rotors[0].a, 2u);
  EXPECT_EQ(rotors[1].b, 3u);

  // A mark naming neither atom of its bond.
  bonds[0]->SetData<QvRotorMark>(QvRotorTag(), QvRotorMark(2, 3));
  bool ok = true;
  std::string written;
  EXPECT_NE(Warnings([&] { written = Out(mol, &ok); }).find("Corrupted rotor data"),
            std::string::npos);
  EXPECT_FALSE(ok);
  EXPECT_EQ(written, "");

  // Bond position 5 of three: a warning, and success; an unknown end byte: 2; a body that
  // ends before its count: 4.
  QvGraphMolecule other = Mol("CCCO");
  QvBReturn result = QvBReturn::CheckFailed;
  // The literal is split because "\x85b" would be read as a single hex escape; the same holds for
  // "\x81" "b" below.
  EXPECT_NE(Warnings([&] { result = In(other, "\x81\x85" "b"); }).find("rotor bond not found"),
            std::string::npos);
  EXPECT_EQ(result, QvBReturn::Success);
  EXPECT_EQ(In(other, "\x81\x81x"), QvBReturn::CheckFailed);
  // The count promises two marks, but the body holds only one.
  EXPECT_EQ(In(other, "\x82\x81" "b"), QvBReturn::IncorrectSize);
}

TEST(MolRotorRecords, ReferenceCoordinateConverters) {
  QvMCMol<float> mol(Mol("CCO"));
  // Three atoms give 9 values per conformer, the unit in which all sizes below are counted.
  const unsigned m3 = 3 * mol.GetMaxAtomIdx();
  QvSystem::QvScopedErrorLevel quiet(QvSystem::QvErrorLevel::Warning);
  EXPECT_NE(Warnings([&] { EXPECT_FALSE(IsValid(QvMakeRotorCartConverter(mol).first)); })
                .find("No reference coordinates"),
            std::string::npos);

  // Two reference conformers of 9 values lie end to end, so conformer 1 starts at index 9.
  std::vector<QvHalfFloat> half(2 * m3);
  for (unsigned k = 0; k < half.size(); ++k) half[k] = QvHalfFloat(0.1f * k);
  mol.SetData<QvHalfFloat*>(QvMCMolRotorCartTag(), half.data(), 2 * m3);
  EXPECT_TRUE(QvHasRotorCart(mol));
  auto made = QvMakeRotorCartConverter(mol);
  ASSERT_TRUE(IsValid(made.first));
  EXPECT_NE(made.second, nullptr);
  EXPECT_EQ(made.first->NumRefConfs(), 2u);
  EXPECT_EQ(made.first->GetCoordType(), 4u);
  std::vector<double> conf(m3);
  ASSERT_TRUE(made.first->GetRefConf(conf.data(), 1));
  // The expected value goes through the half-float first: 0.9 is rounded on storage, so comparing
  // with 0.9 itself would fail.
  EXPECT_EQ(conf[0], static_cast<double>(static_cast<float>(half[m3])));  // widened from float
  // Conformer 2, and counts that would wrap in 32 bits, do not exist.
  for (uint64_t k : {2ull, 0x55555556ull, 1ull << 32}) {
    bool found = true;
    EXPECT_NE(Warnings([&] { found = made.first->GetRefConf(conf.data(), k); })
                  .find("Attempting to read a reference conformer that doesn't exist"),
              std::string::npos);
    EXPECT_FALSE(found);
  }
  std::vector<float> picked;
  // Picks atom 2 from both conformers, 2 x 3 = 6 values. The second triple starts at picked[3],
  // which is source index 9 + 6 = 15.
  ASSERT_TRUE(made.first->GetRefCoords(picked, {2}));
  ASSERT_EQ(picked.size(), 6u);
  EXPECT_EQ(picked[3], static_cast<float>(half[m3 + 6]));

  // Swapped for floats; the converter is made again from the new entry.
  made = {nullptr, nullptr};
  // Only the converter is taken out of the temporary pair; the pair's second member goes away with
  // the temporary at the end of the statement, and made.second stays null.
  QvMakeRotorCartConverter(mol).first.swap(made.first);
  ASSERT_TRUE(QvSetRotorCartFloat(mol, *made.first));
  made = QvMakeRotorCartConverter(mol);
  ASSERT_TRUE(IsValid(made.first));
  EXPECT_EQ(made.first->GetCoordType(), 1u);

  // 3M + 1 values; two entries; another type.
  std::vector<float> wrong(m3 + 1);
  mol.DeleteData(QvMCMolRotorCartTag());
  mol.SetData<float*>(QvMCMolRotorCartTag(), wrong.data(), m3 + 1);
  EXPECT_NE(Warnings([&] { EXPECT_FALSE(IsValid(QvMakeRotorCartConverter(mol).first)); })
                .find("Incorrect number of reference coordinates (10), a rotor offset"),
            std::string::npos);
  // This entry has a valid length of 9, but it is added beside the 10-value one, so the refusal
  // comes from there being two entries.
  mol.AddData(QvSystem::QvBaseDataTPtr<float*>(QvMCMolRotorCartTag(), wrong.data(), m3));
  EXPECT_NE(Warnings([&] { EXPECT_FALSE(IsValid(QvMakeRotorCartConverter(mol).first)); })
                .find("Multiple sets"),
            std::string::npos);
  mol.DeleteData(QvMCMolRotorCartTag());
  mol.SetData<int>(QvMCMolRotorCartTag(), 3);
  EXPECT_NE(Warnings([&] { EXPECT_FALSE(IsValid(QvMakeRotorCartConverter(mol).first)); })
                .find("improper type"),
            std::string::npos);

  // One item of each kind is put in place, so the checks below show that a single call clears the
  // bond marks, the molecule's reference entry and the conformer's torsion data.
  Bonds(mol)[0]->SetData<QvRotorMark>(QvRotorTag(), QvRotorMark(0, 1));
  mol.GetActive()->SetData<int>(QvConfTorsionTag(), 1);
  EXPECT_TRUE(QvClearRotorOffsetData(mol));
  EXPECT_FALSE(QvHasRotorCart(mol));
  EXPECT_FALSE(Bonds(mol)[0]->HasData(QvRotorTag()));
  EXPECT_FALSE(mol.GetActive()->HasData(QvConfTorsionTag()));
}

}  // namespace
