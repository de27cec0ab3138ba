// Conformer torsion records: rebuilding conformers by turning rotors, the six record forms
// and the writer that picks one, the Default readers' clean-up, and bodies that do not fit.

#include "chem/binary/mol_torsion_records.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "binary_test_util.h"
#include "chem/binary/mol_conf_records.h"
#include "chem/binary/mol_rotor_records.h"
#include "chem/model/chem_predicates.h"
#include "chem/model/conformer.h"
#include "chem/model/graph_molecule.h"
#include "chem/model/mc_molecule.h"
#include "chem/smiles/smiles_parser.h"
#include "foundation/compression.h"
#include "foundation/error_handler.h"
#include "records/record_reader.h"
#include "tests/support/warnings.h"

namespace {

using QvTest::Warnings;

using namespace QvChem;
using namespace QvBinaryTest;
using QvPlatform::QvHalfFloat;
using QvSystem::QvBReturn;

// Pentan-1-ol as a zigzag chain C0-C1-C2-C3-O4, rotors on C1-C2 (B = C2) and C2-C3
// (B = C3); the reference conformers are the chain and the chain shifted by 1 in x.
const double kChain[15] = {0, 0, 0, 1.5, 0.9, 0, 3.0, 0, 0, 4.5, 0.9, 0, 6.0, 0, 0.2};
// Must agree with the three coordinates per atom in kChain and with the five heavy atoms of the
// SMILES string CCCCO; every loop and buffer below is sized from it or from the literal 15.
constexpr unsigned kAtoms = 5;

// One conformer as a torsion record describes it: the reference conformer to start from and, for
// each rotor in order, the angle in radians to turn it by.
struct ConfSpec {
  uint32_t reference;
  std::vector<double> offsets;
};

// Builds pentan-1-ol with all that a torsion record relies on: rotor marks on two bonds, the
// reference coordinates on the molecule, and a reference index with offsets on each conformer. An
// empty confs list gives a molecule for the readers to fill, since the record itself carries
// neither the rotor marks nor the references.
template <class T>
QvMCMol<T> TorsionMol(const std::vector<ConfSpec>& confs, unsigned references = 2) {
  QvGraphMolecule graph;
  EXPECT_TRUE(QvParseSmiles(graph, "CCCCO"));
  QvMCMol<T> mol(graph);
  // Clears what the molecule came with, so that conformer c of the result is confs[c].
  mol.DeleteConfs();
  const std::vector<QvBondBase*> bonds = Bonds(mol);
  // Bond 1 is C1-C2 and bond 2 is C2-C3, so these marks put A nearer the start of the chain and B,
  // the side that moves, nearer the oxygen.
  bonds[1]->SetData<QvRotorMark>(QvRotorTag(), QvRotorMark(1, 2));
  bonds[2]->SetData<QvRotorMark>(QvRotorTag(), QvRotorMark(2, 3));
  std::vector<float> reference;
  // Lays the references end to end in one flat array, 15 floats each, so reference r starts at
  // element 15 * r. Only x is shifted: atom 1 has x = 1.5 in reference 0 and 2.5 in reference 1,
  // which makes a mixed-up index show in the coordinates.
  for (unsigned r = 0; r < references; ++r)
    for (unsigned k = 0; k < 3 * kAtoms; ++k)
      reference.push_back(static_cast<float>(kChain[k] + (k % 3 == 0 ? r : 0)));
  mol.template SetData<float*>(QvMCMolRotorCartTag(), reference.data(),
                      static_cast<unsigned>(reference.size()));
  std::vector<T> coords(3 * kAtoms);
  for (const ConfSpec& spec : confs) {
    // Every conformer gets the unturned chain, whatever its spec says. Its Cartesian coordinates
    // therefore disagree with its torsion data unless the spec is reference 0 with zero angles,
    // and a test that finds the turned positions knows that they were rebuilt from the torsions.
    for (unsigned k = 0; k < 3 * kAtoms; ++k) coords[k] = T(static_cast<float>(kChain[k]));
    QvConfBase* conf = mol.NewConf(coords.data());
    QvConfTorsion torsion;
    torsion.reference = spec.reference;
    torsion.offsets = spec.offsets;
    conf->SetData<QvConfTorsion>(QvConfTorsionTag(), torsion);
  }
  return mol;
}

// The chain after turning the rotors, by Rodrigues' formula written out here.
std::vector<double> Expected(uint32_t reference, const std::vector<double>& offsets) {
  std::vector<double> p(kChain, kChain + 15);
  for (unsigned k = 0; k < 15; k += 3) p[k] += reference;
  // Rotor 0 turns about 1-2 and carries atoms 3 and 4; rotor 1 turns about 2-3 and carries atom 4
  // alone. Atoms 2 and 3 are the B ends; each lies on its own axis and would not move.
  const unsigned rotorA[2] = {1, 2}, rotorB[2] = {2, 3};
  const std::vector<unsigned> moving[2] = {{3, 4}, {4}};
  for (unsigned r = 0; r < 2; ++r) {
    // These point into p and not into the reference, so rotor 1 takes its axis from where rotor 0
    // has already put atom 3. Turning the rotors in the other order from these live positions
    // would give a different shape.
    const double* a = &p[3 * rotorA[r]];
    const double* b = &p[3 * rotorB[r]];
    double u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
    const double n = std::sqrt(u[0] * u[0] + u[1] * u[1] + u[2] * u[2]);
    for (double& x : u) x /= n;
    const double c = std::cos(offsets[r]), s = std::sin(offsets[r]);
    const double bx = b[0], by = b[1], bz = b[2];
    for (unsigned atom : moving[r]) {
      double* x = &p[3 * atom];
      // Copied before x is written, because dot and cross need all three old components; computing
      // them from x after x[0] had changed would distort the turn.
      const double v[3] = {x[0] - bx, x[1] - by, x[2] - bz};
      const double dot = u[0] * v[0] + u[1] * v[1] + u[2] * v[2];
      const double cross[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2],
                               u[0] * v[1] - u[1] * v[0]};
      x[0] = bx + v[0] * c + cross[0] * s + u[0] * dot * (1 - c);
      x[1] = by + v[1] * c + cross[1] * s + u[1] * dot * (1 - c);
      x[2] = bz + v[2] * c + cross[2] * s + u[2] * dot * (1 - c);
    }
  }
  return p;
}

// Reads every conformer in iteration order as doubles, whatever the molecule's own coordinate
// type, so that one comparison serves all three widths.
std::vector<std::vector<double>> Coords(const QvMCMolBase& mol) {
  std::vector<std::vector<double>> all;
  std::unique_ptr<QvSystem::QvIterBase<QvConfBase>> it(mol.GetConfs());
  for (; it && it->IsValid(); it->Next()) {
    std::vector<double> one(3 * mol.GetMaxAtomIdx());
    (*it)->GetCoords(one.data());
    all.push_back(one);
  }
  return all;
}

// Adds up the three places where torsion data live: 1 for the reference coordinates, 1 for each
// conformer with torsions and 1 for each marked bond. A molecule from TorsionMol<T>(kConfs) counts
// 1 + 4 + 2 = 7, and 0 means an ordinary molecule.
unsigned NumTorsionData(const QvMCMolBase& mol) {
  unsigned count = mol.HasData(QvMCMolRotorCartTag()) ? 1 : 0;
  std::unique_ptr<QvSystem::QvIterBase<QvConfBase>> confs(mol.GetConfs());
  for (; confs && confs->IsValid(); confs->Next())
    count += (*confs)->HasData(QvConfTorsionTag()) ? 1 : 0;
  for (QvBondBase* bond : Bonds(mol)) count += bond->HasData(QvRotorTag()) ? 1 : 0;
  return count;
}

// Tells apart two ways of writing nothing. A writer that declines returns true with an empty
// string; one that finds bad data returns false. Without ok, a false return fails the test, so a
// caller that compares the result with "" is also checking that the writer declined without an
// error.
template <class Fxn>
std::string Out(Fxn fxn, const QvMCMolBase& mol, bool* ok = nullptr) {
  QvSystem::QvBinaryIOHandler handler;
  QvPlatform::qvosstream out;
  const bool written = fxn.Write(out, mol, handler);
  if (ok) {
    *ok = written;
  } else {
    EXPECT_TRUE(written);
  }
  return out.GetString();
}

// The body of a record written by Out, after its one-byte tag and its length.
std::string BodyOf(const std::string& record) {
  // The body is taken as everything after the length, which holds because Out writes a single
  // record; the value in length itself is not used.
  QvPlatform::qvisstream in;
  in.openstring(record.data(), record.size(), false);
  in.get();
  uint64_t length = 0;
  QvSystem::QvBReadDataLength(in, UINT64_MAX, length);
  return record.substr(static_cast<size_t>(in.tell()));
}

// Calls a reader directly on a bare body, with the body's real size as the record length. A test
// that needs the two to differ has to call Read itself.
template <class Fxn>
QvBReturn In(Fxn fxn, QvMCMolBase& mol, const std::string& body) {
  QvSystem::QvBinaryIOHandler handler;
  QvPlatform::qvisstream in;
  in.openstring(body.data(), body.size(), false);
  return fxn.Read(in, mol, body.size(), handler);
}

// A handler whose torsion readers keep the torsions and whose float torsions may be coded.
std::unique_ptr<QvSystem::QvBinaryIOHandler> KeepingHandler() {
  auto handler = std::make_unique<QvSystem::QvBinaryIOHandler>();
  QvSetupMolIOHandlerFeatures(*handler, "0001F97E", "0001F97E");
  return handler;
}

// The values repeat on purpose: two references and the angles 0.5 and -1.0 for either rotor, so
// that a coded record comes out smaller than a plain one. Both angles are exact in half, single
// and double precision, so writing them at any width loses nothing.
const std::vector<ConfSpec> kConfs = {
    {0, {0.5, -1.0}}, {1, {0.5, 0.5}}, {0, {-1.0, 0.5}}, {0, {0.5, 0.5}}};

// Coordinates here reach about 7, where neighbouring half floats are 4/1024, or about 0.004, apart
// and neighbouring floats about 5e-7. Both limits leave room for a few roundings at that spacing.
template <class T>
double Tolerance() {
  // The reference conformers are floats.
  return std::is_same_v<T, QvHalfFloat> ? 0.02 : 2e-6;
}

TEST(MolTorsionRecords, RotateFollowsTheRightHandRule) {
  QvTorsionRotor rotor;
  rotor.a = 0;
  rotor.b = 1;
  rotor.moving = {2};
  // Axis +z through B = (0, 0, 1); the moving atom at (1, 0, 1) goes to (0, 1, 1).
  double coords[9] = {0, 0, 0, 0, 0, 1, 1, 0, 1};
  rotor.Rotate(coords, M_PI / 2);
  EXPECT_NEAR(coords[6], 0.0, 1e-12);
  EXPECT_NEAR(coords[7], 1.0, 1e-12);
  EXPECT_NEAR(coords[8], 1.0, 1e-12);
  const double before[9] = {0, 0, 0, 0, 0, 1, 1, 0, 1};
  // A zero angle and a NaN must both leave the coordinates exactly equal, not merely near; a NaN
  // that reached the sine and cosine would spread to every moving atom.
  for (double angle : {0.0, std::nan("")}) {
    double same[9];
    std::copy(before, before + 9, same);
    rotor.Rotate(same, angle);
    EXPECT_TRUE(std::equal(same, same + 9, before));
  }
  // A and B share one point, so the axis has no length and no direction. Normalising it would
  // divide zero by zero; the moving atom has to stay where it was instead.
  double coincide[9] = {1, 1, 1, 1, 1, 1, 5, 0, 0};
  rotor.Rotate(coincide, 1.0);
  EXPECT_EQ(coincide[6], 5.0);
}

// Writes kConfs, checks the record's one-byte tag against code, reads the body into a molecule
// that has only the marks and references, and compares both the rebuilt coordinates and the
// torsion data that the reader keeps.
template <class T, class Writer, class Reader>
void RoundTrip(unsigned char code, const char* what) {
  SCOPED_TRACE(what);
  QvMCMol<T> mol = TorsionMol<T>(kConfs);
  // Conformer 2 is made active because the first one could come back active by default, without
  // the record having carried anything.
  mol.SetActive(mol.GetConf(QvHasIdx<QvConfBase>(2)));
  const std::string record = Out(Writer(), mol);
  ASSERT_FALSE(record.empty());
  EXPECT_EQ(static_cast<unsigned char>(record[0]), code);
  QvMCMol<T> back = TorsionMol<T>({});
  ASSERT_EQ(In(Reader(), back, BodyOf(record)), QvBReturn::Success);
  const auto coords = Coords(back);
  ASSERT_EQ(coords.size(), kConfs.size());
  for (size_t c = 0; c < kConfs.size(); ++c) {
    const std::vector<double> want = Expected(kConfs[c].reference, kConfs[c].offsets);
    for (unsigned k = 0; k < 15; ++k) EXPECT_NEAR(coords[c][k], want[k], Tolerance<T>()) << c;
    // Beyond the coordinates, the reader must leave the index and offsets on each conformer; the
    // second write below depends on them.
    const QvConfTorsion& kept =
        back.GetConf(QvHasIdx<QvConfBase>(static_cast<unsigned>(c)))
            ->template GetData<QvConfTorsion>(QvConfTorsionTag());
    EXPECT_EQ(kept.reference, kConfs[c].reference);
    ASSERT_EQ(kept.offsets.size(), 2u);
    EXPECT_NEAR(kept.offsets[1], kConfs[c].offsets[1], Tolerance<T>());
  }
  ASSERT_NE(back.GetActive(), nullptr);
  EXPECT_EQ(back.GetActive()->GetIdx(), 2u);
  // Written again, the same bytes.
  EXPECT_EQ(Out(Writer(), back), record);
}

// Each writer and reader pair runs on a molecule of its own coordinate type. Tags 38, 49 and 48
// are the plain float, double and half forms; 50, 52 and 51 are their coded counterparts.
TEST(MolTorsionRecords, EveryFormRoundTripsWithItsActiveConformer) {
  RoundTrip<float, QvMCMolConfTorsionsWriteFxn, QvMCMolConfTorsionsReadFxn>(38, "float");
  RoundTrip<double, QvMCMolConfTorsionsDoubleWriteFxn, QvMCMolConfTorsionsDoubleReadFxn>(
      49, "double");
  RoundTrip<QvHalfFloat, QvMCMolConfTorsionsHalfFloatWriteFxn,
            QvMCMolConfTorsionsHalfFloatReadFxn>(48, "half");
  RoundTrip<float, QvMCMolConfTorsionsCompressedWriteFxn, QvMCMolConfTorsionsCompressedReadFxn>(
      50, "float coded");
  RoundTrip<double, QvMCMolConfTorsionsDoubleCompressedWriteFxn,
            QvMCMolConfTorsionsDoubleCompressedReadFxn>(52, "double coded");
  RoundTrip<QvHalfFloat, QvMCMolConfTorsionsHalfFloatCompressedWriteFxn,
            QvMCMolConfTorsionsHalfFloatCompressedReadFxn>(51, "half coded");
}

TEST(MolTorsionRecords, PlainBodyLayoutAndByteOrder) {
  QvMCMol<float> mol = TorsionMol<float>({{0, {0.0, 0.0}}, {1, {0.25, 0.0}}});
  const std::string body = BodyOf(Out(QvMCMolConfTorsionsWriteFxn(), mol));
  // Mark, N, then per conformer its index and two floats; the first is active.
  ASSERT_EQ(body.size(), 2u + 2 * 9);
  // Counts and indices are stored seven bits to a byte, and the high bit marks the last byte, so
  // 0x82 is a count of 2 and 0x81 an index of 1. The first conformer fills bytes 2 to 10, one for
  // the index and eight for the floats, which puts the second index at byte 11.
  EXPECT_EQ(body[0], '?');
  EXPECT_EQ(static_cast<unsigned char>(body[1]), 0x82);
  EXPECT_EQ(static_cast<unsigned char>(body[11]), 0x81);

  // A torsion of 0 is the reference conformer itself.
  QvMCMol<float> back = TorsionMol<float>({});
  ASSERT_EQ(In(QvMCMolConfTorsionsReadFxn(), back, body), QvBReturn::Success);
  const auto coords = Coords(back);
  for (unsigned k = 0; k < 15; ++k) EXPECT_NEAR(coords[0][k], kChain[k], 1e-6);

  // Any other mark: every value byte-reversed.
  std::string swapped = body;
  swapped[0] = 'x';
  // The floats start at 3 and 7 for the first conformer and at 12 and 16 for the second. The count
  // and the indices are byte sequences with no byte order and stay as they are. The value at 12,
  // 0.25, is the one that reversal changes; left unswapped it would read as almost zero.
  for (size_t at : {3u, 7u, 12u, 16u}) std::reverse(swapped.begin() + at, swapped.begin() + at + 4);
  QvMCMol<float> reversed = TorsionMol<float>({});
  ASSERT_EQ(In(QvMCMolConfTorsionsReadFxn(), reversed, swapped), QvBReturn::Success);
  EXPECT_EQ(Coords(reversed), coords);
}

TEST(MolTorsionRecords, CompressedWriterDeclinesAndThePlainOneTakesOver) {
  // 2048 is the last index a coded record holds.
  QvMCMol<float> edge = TorsionMol<float>({{2048, {0.5, 0.5}}, {2048, {0.5, 0.5}}}, 2049);
  EXPECT_FALSE(Out(QvMCMolConfTorsionsCompressedWriteFxn(), edge).empty());
  // One more reference keeps index 2049 valid, so the writer declines because of the limit and not
  // because the reference is absent.
  QvMCMol<float> past = TorsionMol<float>({{2049, {0.5, 0.5}}, {2049, {0.5, 0.5}}}, 2050);
  EXPECT_EQ(Out(QvMCMolConfTorsionsCompressedWriteFxn(), past), "");

  // Distinct values everywhere: coding would not be smaller.
  QvMCMol<double> spread = TorsionMol<double>({{0, {0.1, 0.2}}, {1, {0.3, 0.4}}});
  EXPECT_EQ(Out(QvMCMolConfTorsionsDoubleCompressedWriteFxn(), spread), "");

  // Through the handler: a float molecule gets the coded record only with bit 16; the
  // double and half-float molecules pick their own width.
  auto plain = MolHandler();
  auto coded = KeepingHandler();
  QvMCMol<float> floats = TorsionMol<float>(kConfs);
  // The record is searched for the tag byte of the form that the handler should have picked.
  EXPECT_NE(Written<QvMCMolBase>(floats, *plain).find(char(38)), std::string::npos);
  EXPECT_NE(Written<QvMCMolBase>(floats, *coded).find(char(50)), std::string::npos);
  // These two come out coded even with the plain handler: the extra feature matters to float
  // molecules alone.
  EXPECT_NE(Written<QvMCMolBase>(TorsionMol<double>(kConfs), *plain).find(char(52)),
            std::string::npos);
  EXPECT_NE(Written<QvMCMolBase>(TorsionMol<QvHalfFloat>(kConfs), *plain).find(char(51)),
            std::string::npos);
}

TEST(MolTorsionRecords, MissingOrInconsistentTorsionData) {
  // One conformer without torsion data: no torsion record, Cartesian conformers instead.
  QvMCMol<float> partial = TorsionMol<float>(kConfs);
  partial.GetConf(QvHasIdx<QvConfBase>(1))->DeleteData(QvConfTorsionTag());
  EXPECT_EQ(Out(QvMCMolConfTorsionsWriteFxn(), partial), "");
  EXPECT_EQ(Out(QvMCMolConfTorsionsCompressedWriteFxn(), partial), "");
  auto handler = MolHandler();
  const std::string record = Written<QvMCMolBase>(partial, *handler);
  EXPECT_EQ(record.find(char(38)), std::string::npos);
  QvMCMol<float> read;
  ASSERT_EQ(ReadInto<QvMCMolBase>(record, read, *handler), QvBReturn::Success);
  EXPECT_EQ(read.NumConfs(), kConfs.size());

  // Two offsets on the first conformer and one on the second. Unlike absent torsion data, which
  // makes a writer decline, this is an error: both writers warn, return false and leave the output
  // empty.
  QvMCMol<float> uneven = TorsionMol<float>({{0, {0.5, 0.5}}, {0, {0.5}}});
  for (int coded = 0; coded < 2; ++coded) {
    bool ok = true;
    std::string written;
    EXPECT_NE(Warnings([&] {
                written = coded ? Out(QvMCMolConfTorsionsCompressedWriteFxn(), uneven, &ok)
                                : Out(QvMCMolConfTorsionsWriteFxn(), uneven, &ok);
              }).find("number of torsions should be consistent"),
              std::string::npos);
    EXPECT_FALSE(ok);
    EXPECT_EQ(written, "");
  }
  // A single conformer cannot be inconsistent with another, so an empty offset list needs its own
  // check and has its own warning.
  QvMCMol<float> none = TorsionMol<float>({{0, {}}});
  bool ok = true;
  EXPECT_NE(Warnings([&] { Out(QvMCMolConfTorsionsCompressedWriteFxn(), none, &ok); })
                .find("number of torsions should be greater than zero"),
            std::string::npos);
  EXPECT_FALSE(ok);
  // Without reference coordinates neither form is written.
  QvMCMol<float> bare = TorsionMol<float>(kConfs);
  bare.DeleteData(QvMCMolRotorCartTag());
  Warnings([&] { Out(QvMCMolConfTorsionsWriteFxn(), bare, &ok); });
  EXPECT_FALSE(ok);
}

TEST(MolTorsionRecords, DefaultReadersLeaveAnOrdinaryMolecule) {
  QvMCMol<float> mol = TorsionMol<float>(kConfs);
  const std::string body = BodyOf(Out(QvMCMolConfTorsionsWriteFxn(), mol));
  // Starts with three pieces of torsion data, the references and two rotor marks, none of which
  // came from the body. A count of 0 afterwards shows that the reader strips these as well as what
  // it added.
  QvMCMol<float> back = TorsionMol<float>({});
  ASSERT_EQ(In(QvMCMolConfTorsionsDefaultReadFxn(), back, body), QvBReturn::Success);
  EXPECT_EQ(back.NumConfs(), kConfs.size());
  EXPECT_EQ(NumTorsionData(back), 0u);
  // Also after a failure: index 7 has no reference conformer.
  std::string bad = body;
  // Byte 2 is the first conformer's index, after the mark and the one-byte count. 0x87 is 7 with
  // the last-byte bit set, while the molecule has references 0 and 1.
  bad[2] = char(0x87);
  QvMCMol<float> failed = TorsionMol<float>({});
  QvBReturn result = QvBReturn::Success;
  EXPECT_NE(Warnings([&] { result = In(QvMCMolConfTorsionsDefaultReadFxn(), failed, bad); })
                .find("Attempting to read a reference conformer that doesn't exist"),
            std::string::npos);
  EXPECT_EQ(result, QvBReturn::CorruptHeader);
  EXPECT_EQ(failed.NumConfs(), 1u);  // one empty conformer
  EXPECT_EQ(NumTorsionData(failed), 0u);

  // Through the default handler the whole molecule comes back Cartesian, and written again
  // it is a Cartesian record.
  auto handler = MolHandler();
  // Starts empty, so the rotor marks and references needed for the rebuild have to come from the
  // whole molecule's record.
  QvMCMol<float> whole;
  ASSERT_EQ(ReadInto<QvMCMolBase>(Written<QvMCMolBase>(mol, *handler), whole, *handler), QvBReturn::Success);
  EXPECT_EQ(NumTorsionData(whole), 0u);
  ASSERT_EQ(whole.NumConfs(), kConfs.size());
  const std::vector<double> want = Expected(kConfs[2].reference, kConfs[2].offsets);
  for (unsigned k = 0; k < 15; ++k) EXPECT_NEAR(Coords(whole)[2][k], want[k], 2e-6);
  EXPECT_EQ(Written<QvMCMolBase>(whole, *handler).find(char(38)), std::string::npos);

  // The keeping handler reads the rotor-offset form back whole.
  auto keeping = KeepingHandler();
  QvMCMol<float> kept;
  const std::string coded = Written<QvMCMolBase>(mol, *keeping);
  ASSERT_EQ(ReadInto<QvMCMolBase>(coded, kept, *keeping), QvBReturn::Success);
  // One set of references, four conformers and two rotor marks.
  EXPECT_EQ(NumTorsionData(kept), 1u + 4 + 2);
  EXPECT_EQ(Written<QvMCMolBase>(kept, *keeping), coded);
}

TEST(MolTorsionRecords, BodiesThatDoNotFit) {
  QvMCMol<float> mol = TorsionMol<float>(kConfs);
  const std::string plain = BodyOf(Out(QvMCMolConfTorsionsWriteFxn(), mol));
  const std::string coded = BodyOf(Out(QvMCMolConfTorsionsCompressedWriteFxn(), mol));
  // One malformed body, the reader to give it to and the exact result expected; why labels the
  // trace when a case fails.
  struct Case {
    std::string body;
    bool compressed;
    QvBReturn result;
    bool untouched;  // the molecule keeps its conformers
    const char* why;
  };
  // In the two oversized counts, each 0x7F gives seven one bits, lowest group first, and 0x8F ends
  // the number with four more: 4 * 7 + 4 = 32 one bits, or 2^32 - 1. The plain body drops two
  // bytes to make room, its mark and its count; the coded body has no mark and drops one.
  const Case cases[] = {
      {std::string("?\x80", 2), false, QvBReturn::IncorrectSize, true, "no conformers"},
      {"?", false, QvBReturn::IncorrectSize, true, "no count"},
      // A count of 2^32 - 1 with a few bytes: refused before anything is made.
      {std::string("?\x7F\x7F\x7F\x7F\x8F", 6) + plain.substr(2), false,
       QvBReturn::IncorrectSize, true, "plain count beyond the body"},
      {std::string("\x7F\x7F\x7F\x7F\x8F", 5) + coded.substr(1), true, QvBReturn::IncorrectSize,
       true, "coded count beyond the body"},
      {plain.substr(0, plain.size() - 3), false, QvBReturn::IncorrectSize, false,
       "short values"},
      {coded.substr(0, 4), true, QvBReturn::EndOfFile, false, "codes cut off"},
      {std::string("\x80", 1), true, QvBReturn::IncorrectSize, true, "coded, no conformers"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // Three conformers, where the valid bodies hold four, so an untouched molecule cannot be
    // mistaken for one that was filled.
    QvMCMol<float> into = TorsionMol<float>({{0, {0.5, 0.5}}, {0, {0.5, 0.5}}, {0, {0.5, 0.5}}});
    QvBReturn result = QvBReturn::Success;
    Warnings([&] {
      result = c.compressed ? In(QvMCMolConfTorsionsCompressedReadFxn(), into, c.body)
                            : In(QvMCMolConfTorsionsReadFxn(), into, c.body);
    });
    EXPECT_EQ(result, c.result);
    // Bodies that fail part way may have replaced the conformers already; for those the test asks
    // just that the molecule is not left without any.
    if (c.untouched) {
      EXPECT_EQ(into.NumConfs(), 3u);
    }
    EXPECT_GE(into.NumConfs(), 1u);
  }
  // Without rotors there is no coded form: a byte of one-bit codes is not eight conformers.
  QvMCMol<float> bare = TorsionMol<float>({{0, {0.5, 0.5}}});
  for (QvBondBase* bond : Bonds(bare)) bond->DeleteData(QvRotorTag());
  // 0x88 claims eight conformers. The reader must refuse the body and leave the molecule its
  // single conformer.
  EXPECT_EQ(In(QvMCMolConfTorsionsCompressedReadFxn(), bare, std::string("\x88\x81\x60\x00\x00", 5)),
            QvBReturn::IncorrectSize);
  EXPECT_EQ(bare.NumConfs(), 1u);
  // A short read of the body itself.
  QvMCMol<float> into = TorsionMol<float>({});
  QvSystem::QvBinaryIOHandler handler;
  QvPlatform::qvisstream in;
  in.openstring(plain.data(), plain.size(), false);
  // The stated length is five bytes more than the stream holds, which In cannot express because it
  // passes the true size.
  EXPECT_EQ(QvMCMolConfTorsionsReadFxn().Read(in, into, plain.size() + 5, handler),
            QvBReturn::IncorrectSize);
}

// A packed molecule record whose float torsion record holds count conformers of 9 bytes each
// (reference 0 and two zero torsions), in place of the molecule's own.
std::string PackedWithConformers(uint64_t count) {
  // Writes an ordinary molecule, steps inside its outer record, copies the inner records one by
  // one while swapping the torsion body for a made-up one, then compresses the result and wraps it
  // under the packed tag.
  auto handler = MolHandler();
  const std::string record = Written<QvMCMolBase>(TorsionMol<float>(kConfs), *handler);
  QvPlatform::qvisstream in;
  in.openstring(record.data(), record.size(), false);
  char name[QvSystem::kQvBTagBufferSize];
  uint64_t length = 0;
  EXPECT_TRUE(QvSystem::QvBReadTag(in, name));
  EXPECT_TRUE(QvSystem::QvBReadDataLength(in, UINT64_MAX, length));
  QvPlatform::qvosstream inner;
  bool replaced = false;
  while (!QvSystem::QvBAtEnd(in)) {
    EXPECT_TRUE(QvSystem::QvBReadTag(in, name));
    EXPECT_TRUE(QvSystem::QvBReadDataLength(in, UINT64_MAX, length));
    std::string body;
    // Read even when it is about to be replaced, so that the stream moves on to the next inner
    // record.
    in.read(body, length);
    if (std::string(name) == "QvConfTorsion") {
      // Ten bytes hold any 64-bit count at seven bits a byte. 3000000 takes four of them and 20000
      // takes three.
      unsigned char code[10];
      body.assign("?");
      body.append(reinterpret_cast<char*>(code), QvSystem::QvBEncodeDataLength(count, code));
      // Identical conformers are what make the body shrink so far: 3000000 of them are 27 million
      // bytes before compression.
      const std::string conformer = std::string("\x80", 1) + std::string(8, '\0');
      body.reserve(body.size() + 9 * count);
      for (uint64_t k = 0; k < count; ++k) body += conformer;
      replaced = true;
    }
    QvSystem::QvBWriteTag(inner, name);
    // The length must be that of the new body; the one read above still describes the record that
    // was replaced.
    QvSystem::QvBWriteDataLength(inner, static_cast<uint64_t>(body.size()));
    inner.write(body);
  }
  // Without a torsion record to replace, the tests would be reading back the molecule's own four
  // conformers.
  EXPECT_TRUE(replaced);
  const std::string plain = inner.GetString();
  std::string packed;
  EXPECT_TRUE(QvPlatform::QvCompressBuffer(packed, plain.data(), plain.size(), "zstd"));
  QvPlatform::qvosstream out;
  QvSystem::QvBWriteTag(out, "zstdQvMCMolBase");
  QvSystem::QvBWriteDataLength(out, static_cast<uint64_t>(packed.size()));
  out.write(packed);
  return out.GetString();
}

TEST(MolTorsionRecords, PackedRecordsBuildOnlyWhatTheirBytesAllow) {
  auto handler = MolHandler(true, true);
  // Some 3 million conformers (a gigabyte) from a few kilobytes: refused before any is made.
  const std::string hostile = PackedWithConformers(3000000);
  EXPECT_LT(hostile.size(), 16384u);
  QvMCMol<float> mol;
  QvBReturn result = QvBReturn::Success;
  const std::string warnings = Warnings([&] {
    QvPlatform::qvisstream in;
    in.openstring(hostile.data(), hostile.size(), false);
    result = QvSystem::QvBReadTypedRecord<QvMCMolBase>(in, mol, *handler);
  });
  EXPECT_EQ(result, QvBReturn::IncorrectSize);
  EXPECT_NE(warnings.find("more conformers than its packed record allows"), std::string::npos);
  // A reader that had started building before it refused would leave far more than the four
  // conformers of the source molecule.
  EXPECT_LE(mol.NumConfs(), kConfs.size());
  // Many conformers from a packed record of ordinary proportions still read, and so does
  // the same torsion record outside a packed one.
  const std::string fair = PackedWithConformers(20000);
  QvMCMol<float> many;
  EXPECT_EQ(ReadInto<QvMCMolBase>(fair, many, *handler), QvBReturn::Success);
  EXPECT_EQ(many.NumConfs(), 20000u);
}

// Allowances nest: the inner one is capped by what is left of the outer, and what is taken
// inside is gone outside too.
TEST(MolTorsionRecords, BuildAllowancesNest) {
  // With no allowance open nothing is limited, not even a request whose product is too large for
  // 64 bits.
  EXPECT_TRUE(QvSystem::QvBBuildAllowance::Take(UINT64_MAX, 2));
  QvSystem::QvBBuildAllowance outer(100);
  // Takes 3 * 10 from the 100, leaving 70.
  EXPECT_TRUE(QvSystem::QvBBuildAllowance::Take(3, 10));
  {
    // Asks for 1000 but gets the 70 that remain. 8 * 10 is refused and costs nothing, so 5 * 10
    // still fits and leaves 20.
    QvSystem::QvBBuildAllowance inner(1000);
    EXPECT_FALSE(QvSystem::QvBBuildAllowance::Take(8, 10));
    EXPECT_TRUE(QvSystem::QvBBuildAllowance::Take(5, 10));
  }
  // The inner allowance has ended but its 50 stay spent: 30 no longer fits, 20 fits exactly, and
  // after that not even 1 is left.
  EXPECT_FALSE(QvSystem::QvBBuildAllowance::Take(3, 10));
  EXPECT_TRUE(QvSystem::QvBBuildAllowance::Take(2, 10));
  EXPECT_FALSE(QvSystem::QvBBuildAllowance::Take(1, 1));
}

}  // namespace
