// Cartesian conformer records: the body, the choice of element type, the active conformer,
// byte order and bodies that do not fit.

#include "chem/binary/mol_conf_records.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "binary_test_util.h"
#include "chem/model/conformer.h"
#include "chem/model/graph_molecule.h"
#include "chem/model/mc_molecule.h"
#include "chem/smiles/smiles_parser.h"
#include "records/record_decode.h"

namespace {

using namespace QvChem;
using namespace QvBinaryTest;
using QvSystem::QvBReturn;
using QvPlatform::QvHalfFloat;

// Coordinate k of conformer c is (100 * c + k) / 4, so no two slots hold the same value and a
// misplaced one shows: slot 4 of conformer 1 is 26. These multiples of 0.25 stay below 512 and are
// exact even as half floats, which lets the tests compare for equality.
template <class T>
QvMCMol<T> Confs(const char* smiles, unsigned count) {
  QvGraphMolecule graph;
  EXPECT_TRUE(QvParseSmiles(graph, smiles));
  QvMCMol<T> mol(graph);
  // The graph brings a conformer of its own; without this call the molecule would hold one more
  // than count.
  mol.DeleteConfs();
  // Coordinates are laid out by atom index, so the size follows the index range and not the number
  // of atoms.
  const unsigned slots = 3 * mol.GetMaxAtomIdx();
  std::vector<T> coords(slots);
  for (unsigned c = 0; c < count; ++c) {
    for (unsigned k = 0; k < slots; ++k) coords[k] = T(static_cast<float>(c * 100 + k) * 0.25f);
    mol.NewConf(coords.data());
  }
  return mol;
}

// Takes the base class, so any writer can meet a molecule of any storage type. A writer that does
// not serve the type still returns true, and the result is an empty string.
template <class Fxn>
std::string Out(Fxn fxn, const QvMCMolBase& mol) {
  QvSystem::QvBinaryIOHandler handler;
  QvPlatform::qvosstream out;
  EXPECT_TRUE(fxn.Write(out, mol, handler));
  return out.GetString();
}

template <class Fxn>
QvBReturn In(Fxn fxn, QvMCMolBase& mol, const std::string& body) {
  QvSystem::QvBinaryIOHandler handler;
  QvPlatform::qvisstream in;
  in.openstring(body.data(), body.size(), false);
  return fxn.Read(in, mol, body.size(), handler);
}

// Gives every conformer as floats, so that molecules with different storage types can be compared.
std::vector<float> AllCoords(const QvMCMolBase& mol) {
  std::vector<float> all;
  std::unique_ptr<QvSystem::QvIterBase<QvConfBase>> it(mol.GetConfs());
  std::vector<float> one(3 * mol.GetMaxAtomIdx());
  for (; it && it->IsValid(); it->Next()) {
    (*it)->GetCoords(one.data());
    all.insert(all.end(), one.begin(), one.end());
  }
  return all;
}

TEST(MolConfRecords, FloatBodyAndActiveConformer) {
  QvMCMol<float> mol = Confs<float>("CCO", 2);
  const std::string record = Out(QvMCMolCartConfWriteFxn(), mol);
  EXPECT_EQ(static_cast<unsigned char>(record[0]), 16);
  // 75 is the count, the active position and the mark at one byte each, plus 2 conformers * 3
  // atoms * 12 bytes.
  EXPECT_EQ(record.substr(1, 1), Length(75));
  const std::string body = record.substr(2);
  ASSERT_EQ(body.size(), 75u);
  EXPECT_EQ(static_cast<unsigned char>(body[0]), 0x82);
  EXPECT_EQ(static_cast<unsigned char>(body[1]), 0x80);  // the first is active
  EXPECT_EQ(body[2], '?');

  std::unique_ptr<QvSystem::QvIterBase<QvConfBase>> it(mol.GetConfs());
  it->Next();
  mol.SetActive(&**it);
  const std::string second = Out(QvMCMolCartConfWriteFxn(), mol).substr(2);
  // The position byte follows the active conformer: 0x81 is position 1, with the same high bit as
  // in the count.
  EXPECT_EQ(static_cast<unsigned char>(second[1]), 0x81);

  // Its one conformer is replaced by the two that are read, not added to them.
  QvMCMol<float> back = Confs<float>("CCO", 1);
  ASSERT_EQ(In(QvMCMolCartConfReadFxn(), back, second), QvBReturn::Success);
  EXPECT_EQ(back.NumConfs(), 2u);
  EXPECT_EQ(back.GetActive()->GetIdx(), 1u);
  EXPECT_EQ(back.GetActive()->GetDimension(), 3u);
  EXPECT_EQ(AllCoords(back), AllCoords(mol));

  // Active position 5 of three: the first; a mark other than "?" reverses every value.
  QvMCMol<float> three = Confs<float>("CCO", 3);
  std::string body3 = Out(QvMCMolCartConfWriteFxn(), three).substr(2);
  body3[1] = static_cast<char>(0x85);
  ASSERT_EQ(In(QvMCMolCartConfReadFxn(), back, body3), QvBReturn::Success);
  EXPECT_EQ(back.GetActive()->GetIdx(), 0u);
  std::string swapped = body3;
  swapped[2] = 'x';
  // The values start after the three head bytes. In the last round &swapped[k + 4] is the address
  // of the string's closing null, which std::string allows.
  for (size_t k = 3; k + 4 <= swapped.size(); k += 4) std::reverse(&swapped[k], &swapped[k + 4]);
  ASSERT_EQ(In(QvMCMolCartConfReadFxn(), back, swapped), QvBReturn::Success);
  EXPECT_EQ(AllCoords(back), AllCoords(three));
}

TEST(MolConfRecords, TheStorageTypePicksTheRecord) {
  QvMCMol<double> dbl = Confs<double>("CO", 2);
  QvMCMol<long double> ldbl = Confs<long double>("CO", 2);
  QvMCMol<QvHalfFloat> half = Confs<QvHalfFloat>("CO", 2);
  QvMCMol<float> flt = Confs<float>("CO", 2);
  EXPECT_EQ(QvGetMolCoordType(dbl), 2u);
  EXPECT_EQ(QvGetMolCoordType(ldbl), 3u);
  EXPECT_EQ(QvGetMolCoordType(half), 4u);
  EXPECT_EQ(QvGetMolCoordType(QvMCMol<float>()), flt.NumConfs() ? 1u : 0u);
  EXPECT_EQ(Out(QvMCMolCartConfDoubleWriteFxn(), flt), "");
  EXPECT_EQ(Out(QvMCMolCartConfHalfFloatWriteFxn(), dbl), "");
  // Long double has no record code of its own here: its conformers go out under 47, the same as
  // double.
  EXPECT_EQ(static_cast<unsigned char>(Out(QvMCMolCartConfDoubleWriteFxn(), ldbl)[0]), 47);

  // Each type's record reads back to the same values.
  const std::string d = Out(QvMCMolCartConfDoubleWriteFxn(), dbl);
  EXPECT_EQ(static_cast<unsigned char>(d[0]), 47);
  QvMCMol<double> dback = Confs<double>("CO", 1);
  ASSERT_EQ(In(QvMCMolCartConfDoubleReadFxn(), dback, d.substr(2)), QvBReturn::Success);
  EXPECT_EQ(AllCoords(dback), AllCoords(dbl));

  const std::string h = Out(QvMCMolCartConfHalfFloatWriteFxn(), half);
  EXPECT_EQ(static_cast<unsigned char>(h[0]), 46);
  const std::string hbody = h.substr(2);
  // Half floats mark the native order with 1, where the float record has "?".
  EXPECT_EQ(hbody[2], 1);  // byte-order flag
  QvMCMol<QvHalfFloat> hback = Confs<QvHalfFloat>("CO", 1);
  ASSERT_EQ(In(QvMCMolCartConfHalfFloatReadFxn(), hback, hbody), QvBReturn::Success);
  EXPECT_EQ(AllCoords(hback), AllCoords(half));
  // Mark 0: every 16-bit value reversed.
  std::string swapped = hbody;
  swapped[2] = 0;
  for (size_t k = 3; k + 2 <= swapped.size(); k += 2) std::swap(swapped[k], swapped[k + 1]);
  ASSERT_EQ(In(QvMCMolCartConfHalfFloatReadFxn(), hback, swapped), QvBReturn::Success);
  EXPECT_EQ(AllCoords(hback), AllCoords(half));
  // A float molecule written as half floats converts.
  const std::string asHalf = Out(QvMCMolCartConfWriteFxn(), half);
  QvMCMol<float> fback = Confs<float>("CO", 1);
  // The float writer does not pass over a half-float molecule, as the double writer passed over a
  // float one above. It widens each value, so nothing is lost.
  ASSERT_EQ(In(QvMCMolCartConfReadFxn(), fback, asHalf.substr(2)), QvBReturn::Success);
  EXPECT_EQ(AllCoords(fback), AllCoords(half));
}

TEST(MolConfRecords, GapsInTheAtomNumbering) {
  QvMCMol<float> mol = Confs<float>("CCCO", 2);
  mol.DeleteAtom(Atoms(mol)[1]);  // atoms 0, 2, 3 remain, indices unchanged
  ASSERT_EQ(mol.GetMaxAtomIdx(), 4u);
  const std::string body = Out(QvMCMolCartConfWriteFxn(), mol).substr(2);
  // Each conformer has three atoms of three floats; the slot of the deleted atom is not written.
  ASSERT_EQ(body.size(), 3u + 2 * 9 * 4);
  float first[3];
  // The float starts at offset 15 of the body, which need not be aligned, so its bytes are copied
  // rather than read through a float pointer.
  std::memcpy(first, body.data() + 3 + 12, 12);  // the second atom written: index 2
  // Index 2 owns slots 6 to 8, and slot k of the first conformer holds k / 4, so 1.5 is due.
  // Writing the deleted atom too would put 0.75 here.
  EXPECT_EQ(first[0], 6 * 0.25f);
}

TEST(MolConfRecords, BodiesThatDoNotFit) {
  QvMCMol<float> source = Confs<float>("CC", 2);
  const std::string body = Out(QvMCMolCartConfWriteFxn(), source).substr(2);
  // Count 3 with two blocks: 4, and the two conformers read stay.
  std::string three = body;
  three[0] = static_cast<char>(0x83);
  // Starting with five conformers shows that the old ones are gone even though the read fails: the
  // two left come from the body.
  QvMCMol<float> mol = Confs<float>("CC", 5);
  EXPECT_EQ(In(QvMCMolCartConfReadFxn(), mol, three), QvBReturn::IncorrectSize);
  EXPECT_EQ(mol.NumConfs(), 2u);
  // A short last block: the whole ones stay.
  EXPECT_EQ(In(QvMCMolCartConfReadFxn(), mol, body.substr(0, body.size() - 1)),
            QvBReturn::IncorrectSize);
  // A conformer takes 2 * 3 * 4 = 24 bytes. The cut leaves 47 after the head: one whole block, and
  // 23 bytes that make no conformer.
  EXPECT_EQ(mol.NumConfs(), 1u);
  // Nothing but the head: no conformer read, one empty one made.
  EXPECT_EQ(In(QvMCMolCartConfReadFxn(), mol, body.substr(0, 3)), QvBReturn::IncorrectSize);
  EXPECT_EQ(mol.NumConfs(), 1u);
  // No mark, or no atoms: the molecule is unchanged.
  QvMCMol<float> five = Confs<float>("CC", 5);
  EXPECT_EQ(In(QvMCMolCartConfReadFxn(), five, body.substr(0, 2)), QvBReturn::IncorrectSize);
  EXPECT_EQ(five.NumConfs(), 5u);
  QvMCMol<float> empty;
  EXPECT_EQ(In(QvMCMolCartConfReadFxn(), empty, body), QvBReturn::NoParentClass);
}

}  // namespace

namespace {

// The record that follows the embedded graph record of a plain multi-conformer record.
unsigned char ConformerRecordCode(const std::string& record) {
  // Starts after the outer record's code byte, so the first Length call reads the outer length,
  // which is needed only to move past it.
  QvSystem::QvBByteCursor cursor(reinterpret_cast<const unsigned char*>(record.data()) + 1,
                                 record.size() - 1);
  uint64_t length = 0;
  QvSystem::QvBDecode::Length(cursor, ~0ull, length);
  EXPECT_EQ(cursor.get(), 10);  // "QvMolBase"
  QvSystem::QvBDecode::Length(cursor, ~0ull, length);
  // Jumps over the body of the embedded graph record, so the next byte is the code of the record
  // behind it.
  cursor.skip(length);
  return static_cast<unsigned char>(cursor.get());
}

TEST(MolConfRecords, TheMoleculeRecordCarriesOneConformerRecordOfItsType) {
  auto handler = MolHandler();
  // The base class is named as the record type, so the code that comes out shows a choice made
  // from the object's storage type at run time.
  EXPECT_EQ(ConformerRecordCode(Written<QvMCMolBase>(Confs<float>("CCO", 2), *handler)), 16);
  EXPECT_EQ(ConformerRecordCode(Written<QvMCMolBase>(Confs<double>("CCO", 2), *handler)), 47);
  EXPECT_EQ(ConformerRecordCode(Written<QvMCMolBase>(Confs<long double>("CCO", 2), *handler)), 47);
  EXPECT_EQ(ConformerRecordCode(Written<QvMCMolBase>(Confs<QvHalfFloat>("CCO", 2), *handler)), 46);
  // Read back through the handler: the embedded record gives the atoms, the conformer record
  // every conformer, with the second active.
  QvMCMol<double> source = Confs<double>("CCO", 3);
  std::unique_ptr<QvSystem::QvIterBase<QvConfBase>> it(source.GetConfs());
  it->Next();
  source.SetActive(&**it);
  // The energy goes to the third conformer while the second is active, so the last check shows
  // that it returns to its own position.
  it->Next();
  (*it)->SetEnergy(-7.25);
  QvMCMol<double> back;
  ASSERT_EQ(ReadInto<QvMCMolBase>(Written<QvMCMolBase>(source, *handler), back, *handler),
            QvBReturn::Success);
  EXPECT_EQ(back.NumConfs(), 3u);
  EXPECT_EQ(back.GetActive()->GetIdx(), 1u);
  EXPECT_EQ(AllCoords(back), AllCoords(source));
  it.reset(back.GetConfs());
  it->Next();
  it->Next();
  EXPECT_EQ((*it)->GetEnergy(), -7.25);
}

}  // namespace
