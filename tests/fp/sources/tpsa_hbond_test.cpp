/*
 * Checks the single-precision polar surface area and the counts of hydrogen bond acceptors and
 * donors on small molecules. Surface area is read in two ways, as a total with optional per-atom
 * values and for one atom alone, and a helper requires both to agree. Expected contributions are
 * compared exactly, because they are table values and not rounded results. One molecule is built
 * by hand to show what happens when aromaticity has not been perceived.
 */
#include "fp/sources/tpsa_hbond.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/support/molecules.h"

namespace {

using QvTest::Atoms;
const auto Smiles = QvTest::PerceivedMolFromSmiles;

// The contribution of the first atom of the element, read both through the per-atom array
// of the molecule call and through the single-atom call.
float ContributionOf(const QvChem::QvMolBase& mol, unsigned atomicNum, bool includeSAndP) {
  // The array is indexed by atom index, so it is sized by the largest one in use. It starts at -1,
  // which no expected contribution equals, so a slot the call failed to fill would stand out.
  std::vector<float> perAtom(mol.GetMaxAtomIdx(), -1.0f);
  float total = -1.0f;
  EXPECT_TRUE(QvFP::QvComputeTopologicalPSA(mol, total, perAtom.data(), includeSAndP));
  for (const QvChem::QvAtomBase* atom : Atoms(mol)) {
    if (atom->GetAtomicNum() != atomicNum) continue;
    EXPECT_EQ(perAtom[atom->GetIdx()], QvFP::tpsa_atom_contribution(*atom, includeSAndP));
    // Only the first matching atom counts: for CC(=O)[O-] that is the carbonyl oxygen, with 17.07,
    // and not the charged one.
    return perAtom[atom->GetIdx()];
  }
  ADD_FAILURE() << "no atom of element " << atomicNum;
  return 0.0f;
}

TEST(TopologicalPSATest, ContributionsByLocalSituation) {
  struct Case {
    const char* smiles;
    unsigned atomicNum;
    bool includeSAndP;
    float expected;
    const char* why;
  };
  // D is the number of heavy neighbours and V the valence towards them. Water and ammonia have no
  // heavy neighbour and give 0 here, unlike the TPSA column of the RDKit-compatible source, which
  // gives 31.5 for water.
  const Case cases[] = {
      {"CC(N)=O", 7, false, 26.02f, "amide NH2: D 1, V 1"},
      {"[H]N([H])C(C)=O", 7, false, 26.02f, "explicit hydrogens count neither in D nor in V"},
      {"CC(N)=O", 8, false, 17.07f, "carbonyl oxygen"},
      {"c1cc[nH]c1", 7, false, 15.79f, "pyrrole N, one hydrogen"},
      {"c1ccncc1", 7, false, 12.89f, "pyridine N"},
      {"Cn1cccc1", 7, false, 4.93f, "N-alkyl pyrrole: exocyclic single bond"},
      {"O=n1ccccc1", 7, false, 8.39f, "pyridine N-oxide drawn with a non-aromatic N=O"},
      {"C1CN1", 7, false, 21.94f, "aziridine NH: three-ring"},
      {"CN1CC1", 7, false, 3.01f, "N-alkyl aziridine"},
      {"CN(C)C", 7, false, 3.24f, "tertiary amine outside a three-ring"},
      {"C1CO1", 8, false, 12.53f, "epoxide"},
      {"COC", 8, false, 9.23f, "ether"},
      {"CC(=O)[O-]", 8, false, 17.07f, "first oxygen is the carbonyl one"},
      {"C[N+](C)(C)C", 7, false, 0.0f, "quaternary ammonium"},
      {"c1ccsc1", 16, false, 0.0f, "sulfur only on request"},
      {"c1ccsc1", 16, true, 28.24f, "thiophene S"},
      {"CS", 16, true, 38.80f, "thiol S"},
      {"OP(O)(O)=O", 15, true, 9.81f, "phosphate P"},
      {"OP(O)(O)=O", 15, false, 0.0f, "phosphorus only on request"},
      {"O", 8, false, 0.0f, "water: no heavy neighbour"},
      {"N", 7, false, 0.0f, "ammonia: no heavy neighbour"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.smiles) + ": " + c.why);
    EXPECT_EQ(ContributionOf(*Smiles(c.smiles), c.atomicNum, c.includeSAndP), c.expected);
  }
}

TEST(TopologicalPSATest, TotalIsSinglePrecisionSumInAtomOrder) {
  // Charge-separated nitro: N+ (D 3, V 4), then =O, then O-.
  float total = -1.0f;
  // The per-atom array is optional: a null pointer asks for the total alone.
  ASSERT_TRUE(QvFP::QvComputeTopologicalPSA(*Smiles("C[N+](=O)[O-]"), total, nullptr, true));
  // Float addition depends on its order, so the expected value is added from 0 in atom order, just
  // as the total must be.
  EXPECT_EQ(total, ((0.0f + 3.01f) + 17.07f) + 23.06f);

  QvChem::QvGraphMolecule empty;
  // An empty molecule is a success, not a failure. The total still holds the nitro sum from the
  // call before, so reading 0 shows that it is overwritten.
  ASSERT_TRUE(QvFP::QvComputeTopologicalPSA(empty, total, nullptr, true));
  EXPECT_EQ(total, 0.0f);
}

TEST(TopologicalPSATest, UnperceivedMoleculeTakesNonAromaticRows) {
  // Kekule pyridine built by hand: no aromatic flags, so N is D 2, V 3 (12.36), not 12.89.
  QvChem::QvGraphMolecule mol;
  std::vector<QvChem::QvAtomBase*> ring;
  // Nitrogen comes first, so ring[0] is the atom examined at the end.
  for (unsigned z : {7u, 6u, 6u, 6u, 6u, 6u}) ring.push_back(mol.NewAtom(z));
  for (unsigned i = 0; i < 6; ++i) {
    // Double bonds go at even i, joining atoms 0-1, 2-3 and 4-5, and the closing bond 5-0 is
    // single. Nitrogen thus has one double and one single bond, valence 3, and gets no hydrogen,
    // while each carbon gets one.
    mol.NewBond(ring[i], ring[(i + 1) % 6], i % 2 == 0 ? 2 : 1);
    if (i > 0) ring[i]->SetImplicitHCount(1);
  }
  EXPECT_EQ(QvFP::tpsa_atom_contribution(*ring[0], false), 12.36f);
}

TEST(HBondCountTest, AcceptorsAndDonors) {
  struct Case {
    const char* smiles;
    unsigned acceptors;
    unsigned donors;
    const char* why;
  };
  // Donors are counted as atoms, not as hydrogens: ammonium has four hydrogens but counts 1, and
  // urea with two NH2 groups counts 2. Acceptors depend on the surroundings, so the oxygen of
  // diethyl ether accepts while those of phenol and furan do not.
  const Case cases[] = {
      {"c1ccncc1", 1, 0, "pyridine N accepts"},
      {"c1cc[nH]c1", 0, 1, "pyrrole N does not accept"},
      {"CC#N", 1, 0, "nitrile N"},
      {"CC(N)=O", 1, 1, "amide: carbonyl O yes, amide N no"},
      {"CCN(CC)CC", 1, 0, "tertiary amine"},
      {"C[N+](C)(C)C", 0, 0, "quaternary N has valence 4"},
      {"CCOC(C)=O", 1, 0, "ester: carbonyl O only"},
      {"Oc1ccccc1", 0, 1, "phenol O does not accept"},
      {"c1ccoc1", 0, 0, "furan O"},
      {"CC(=O)[O-]", 2, 0, "carboxylate O- and the carbonyl O"},
      {"CC(C)=S", 1, 0, "thioketone S"},
      {"CS", 0, 0, "thiol S neither accepts nor, being no N or O, donates"},
      {"CSC", 0, 0, "thioether S"},
      {"CCOCC", 1, 0, "ether O next to saturated carbons"},
      {"[NH4+]", 0, 1, "ammonium donates"},
      {"NC(N)=O", 1, 2, "urea: each N counts once"},
      {"[H]O[H]", 1, 1, "water with explicit hydrogens"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.smiles) + ": " + c.why);
    const auto mol = Smiles(c.smiles);
    EXPECT_EQ(QvFP::QvCountHBondAcceptors(*mol), c.acceptors);
    EXPECT_EQ(QvFP::QvCountLipinskiDonors(*mol), c.donors);
  }
}

}  // namespace
