/*
 * Runs atom, bond and whole-molecule predicates against small molecules built by hand. Build turns
 * atomic numbers and bond specs into a molecule and sets the aromatic and ring flags straight from
 * the specs, so the expected results rest on those flags. The position of an atom or bond in its
 * list becomes its index, which the expected values rely on. Simple predicates go through
 * Accepted, which lists the indices they pass and holds them against a copy of the predicate;
 * others are applied to a single atom or bond.
 */
#include "chem/model/chem_predicates.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

#include "chem/model/graph_molecule.h"
#include "chem/model/mol_base.h"
#include "chem/model/residue.h"
#include "foundation/error_handler.h"
#include "foundation/predicate.h"

namespace {

using QvChem::QvAtomBase;
using QvChem::QvBondBase;
using QvChem::QvMolBase;

// The ends are positions in the atom list passed to Build. The specs are filled in by position, so
// a ring bond that is not aromatic has to spell out the order and the false before it.
struct BondSpec {
  unsigned bgn;
  unsigned end;
  unsigned order = 1;
  bool aromatic = false;
  bool inRing = false;
};

std::unique_ptr<QvMolBase> Build(const std::vector<unsigned>& atomicNums,
                                 const std::vector<BondSpec>& bonds) {
  auto mol = std::make_unique<QvChem::QvGraphMolecule>();
  std::vector<QvAtomBase*> atoms;
  // All atoms have to exist before the first bond, because the specs refer to them by position.
  for (unsigned atomicNum : atomicNums) atoms.push_back(mol->NewAtom(atomicNum));
  for (const BondSpec& spec : bonds) {
    QvBondBase* bond = mol->NewBond(atoms[spec.bgn], atoms[spec.end], spec.order);
    bond->SetAromatic(spec.aromatic);
    bond->SetInRing(spec.inRing);
    // An atom takes on a flag as soon as one of its bonds has it, and a later plain bond does not
    // clear it. In toluene, ring atom 0 therefore stays aromatic after its bond to the methyl
    // carbon.
    if (spec.aromatic) {
      atoms[spec.bgn]->SetAromatic(true);
      atoms[spec.end]->SetAromatic(true);
    }
    if (spec.inRing) {
      atoms[spec.bgn]->SetInRing(true);
      atoms[spec.end]->SetInRing(true);
    }
  }
  return mol;
}

// The atom is found by its index through a predicate and belongs to the molecule, so the pointer
// is good only while the molecule lives.
QvAtomBase* AtomAt(const QvMolBase& mol, unsigned idx) {
  return mol.GetAtom(QvChem::QvHasIdx<QvAtomBase>(idx));
}

QvBondBase* BondAt(const QvMolBase& mol, unsigned idx) {
  return mol.GetBond(QvChem::QvHasIdx<QvBondBase>(idx));
}

// The indices of the atoms or bonds a predicate accepts, checked on a copy as well.
template <class T>
std::vector<unsigned> Accepted(QvSystem::QvIterBase<T>* members,
                               const QvSystem::QvUnaryPredicate<T>& pred) {
  // Takes ownership of the iterator, so callers can pass the result of GetAtoms or GetBonds
  // directly.
  std::unique_ptr<QvSystem::QvIterBase<T>> walk(members);
  std::unique_ptr<QvSystem::QvUnaryPredicate<T>> copy(pred.CreateCopy());
  std::vector<unsigned> accepted;
  for (; walk->IsValid(); walk->Next()) {
    const T& member = *walk->Target();
    EXPECT_EQ(pred(member), (*copy)(member)) << "copy disagrees on " << member.GetIdx();
    if (pred(member)) accepted.push_back(member.GetIdx());
  }
  return accepted;
}

// The counter covers the whole process, so only the difference between two readings says something
// about a test.
unsigned WarningCount() {
  return QvSystem::QvErrorHandler::GetMessageCount(QvSystem::QvErrorLevel::Warning);
}

using Indices = std::vector<unsigned>;

TEST(ChemPredicates, SimpleAtomTests) {
  // A dummy atom, hydrogen, carbon, nitrogen, iron, sulfur; the carbon is a ring atom with
  // stereo stored.
  auto mol = Build({0, 1, 6, 7, 26, 16}, {});
  AtomAt(*mol, 2)->SetInRing(true);
  // The value is written straight into the data store, which skips the check for neighbours that a
  // setter could make; this carbon has none.
  AtomAt(*mol, 2)->SetData<unsigned int>(QvChem::QvAtomStereo::Tetra, QvChem::QvAtomStereo::Right);

  struct Case { const char* what; std::unique_ptr<QvChem::QvAtomPred> pred; Indices expected; };
  Case cases[] = {
      {"heavy", std::make_unique<QvChem::QvIsHeavy>(), {2, 3, 4, 5}},  // not 0, not H
      {"hydrogen", std::make_unique<QvChem::QvIsHydrogen>(), {1}},
      {"carbon", std::make_unique<QvChem::QvIsCarbon>(), {2}},
      {"nitrogen", std::make_unique<QvChem::QvIsNitrogen>(), {3}},
      {"metal", std::make_unique<QvChem::QvIsMetal>(), {4}},
      {"atomic number 16", std::make_unique<QvChem::QvHasAtomicNum>(16), {5}},
      {"atomic number 0", std::make_unique<QvChem::QvHasAtomicNum>(0), {0}},
      {"in ring", std::make_unique<QvChem::QvAtomIsInRing>(), {2}},
      {"tetrahedral stereo", std::make_unique<QvChem::QvHasAtomStereoSpecified>(57), {2}},
      {"any stereo", std::make_unique<QvChem::QvHasAtomStereoSpecified>(65), {2}},
      {"index 4", std::make_unique<QvChem::QvHasIdx<QvAtomBase>>(4), {4}},
  };
  // The carbon at index 2 was given its flag and stereo by hand, so it answers the ring row and
  // both stereo rows besides the element rows.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Accepted(mol->GetAtoms(), *c.pred), c.expected);
  }
}

TEST(ChemPredicates, SimpleBondTests) {
  // C-C=C-C with a ring bond, an aromatic bond and cis/trans stereo on the double bond.
  auto mol = Build({6, 6, 6, 6, 6, 6},
                   {{0, 1}, {1, 2, 2}, {2, 3}, {3, 4, 1, false, true}, {4, 5, 5, true}});
  BondAt(*mol, 1)->SetData<unsigned int>(QvChem::QvBondStereo::CisTrans,
                                         QvChem::QvBondStereo::Cis);

  // For the rotor row, bonds 0 and 4 end in an atom with no further neighbour, bond 1 is double
  // and bond 3 is in a ring. That leaves bond 2, whose ends lead on to atoms 1 and 4.
  struct Case { const char* what; std::unique_ptr<QvChem::QvBondPred> pred; Indices expected; };
  Case cases[] = {
      {"order 1", std::make_unique<QvChem::QvHasOrder>(1), {0, 2, 3}},
      {"order 2", std::make_unique<QvChem::QvHasOrder>(2), {1}},
      {"aromatic", std::make_unique<QvChem::QvIsAromaticBond>(), {4}},
      {"in ring", std::make_unique<QvChem::QvBondIsInRing>(), {3}},
      {"cis/trans stereo", std::make_unique<QvChem::QvHasBondStereoSpecified>(64), {1}},
      {"any stereo", std::make_unique<QvChem::QvHasBondStereoSpecified>(65), {1}},
      {"index 2", std::make_unique<QvChem::QvHasIdx<QvBondBase>>(2), {2}},
      // Only 2-3 joins two atoms with another heavy neighbour each outside a ring.
      {"rotor", std::make_unique<QvChem::QvIsRotor>(false), {2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Accepted(mol->GetBonds(), *c.pred), c.expected);
  }
}

TEST(ChemPredicates, RotorOptionCountsHydrogens) {
  // CH3-CH3 with explicit hydrogens on one end, implicit ones on the other.
  auto mol = Build({6, 6, 1, 1, 1}, {{0, 1}, {0, 2}, {0, 3}, {0, 4}});
  // Each carbon has no heavy neighbour but the other one, so the bond is no rotor by default. With
  // the option on, the three bonded hydrogens at one end and these three implicit ones at the
  // other count as neighbours.
  AtomAt(*mol, 1)->SetImplicitHCount(3);
  EXPECT_FALSE(QvChem::QvIsRotor(false)(*BondAt(*mol, 0)));
  EXPECT_TRUE(QvChem::QvIsRotor(true)(*BondAt(*mol, 0)));
}

TEST(ChemPredicates, CountWalksTheSelection) {
  auto mol = Build({6, 6, 8, 1}, {{0, 1}, {1, 2, 2}, {0, 3}});
  // The type of the predicate decides whether atoms or bonds are counted. Of C, C, O and H, three
  // are heavy and two are not carbon, and the same molecule has three bonds, one of them of order
  // 2.
  EXPECT_EQ(QvChem::QvCount(*mol, QvSystem::QvIsTrue<QvAtomBase>()), 4u);
  EXPECT_EQ(QvChem::QvCount(*mol, QvSystem::QvIsFalse<QvAtomBase>()), 0u);
  EXPECT_EQ(QvChem::QvCount(*mol, QvChem::QvIsHeavy()), 3u);
  EXPECT_EQ(QvChem::QvCount(*mol, QvSystem::QvNot<QvAtomBase>(QvChem::QvIsCarbon())), 2u);
  EXPECT_EQ(QvChem::QvCount(*mol, QvSystem::QvIsTrue<QvBondBase>()), 3u);
  EXPECT_EQ(QvChem::QvCount(*mol, QvChem::QvHasOrder(2)), 1u);
}

TEST(ChemPredicates, AlphaBetaUnsaturation) {
  struct Case {
    const char* what;
    std::vector<unsigned> atoms;
    std::vector<BondSpec> bonds;
    unsigned tested;
    bool withoutPAndS;
    bool withPAndS;
  };
  const std::vector<BondSpec> benzeneWithMethyl = {
      {0, 1, 5, true, true}, {1, 2, 5, true, true}, {2, 3, 5, true, true},
      {3, 4, 5, true, true}, {4, 5, 5, true, true}, {5, 0, 5, true, true}, {0, 6}};
  // The unsaturated bond has to start at a neighbour of the tested atom and lead away from it. The
  // CH2 end of propene fails because its own double bond does not count and the next bond is
  // single. In the thioacetone row the far atom is sulfur, which needs the option.
  const Case cases[] = {
      {"propene methyl", {6, 6, 6}, {{0, 1}, {1, 2, 2}}, 0, true, true},
      {"propene terminal CH2", {6, 6, 6}, {{0, 1}, {1, 2, 2}}, 2, false, false},
      {"ester oxygen", {6, 8, 6, 8}, {{0, 1}, {1, 2}, {2, 3, 2}}, 1, true, true},
      {"toluene methyl", {6, 6, 6, 6, 6, 6, 6}, benzeneWithMethyl, 6, true, true},
      {"ethane", {6, 6}, {{0, 1}}, 0, false, false},
      {"ethylene", {6, 6}, {{0, 1, 2}}, 0, false, false},
      {"thioacetone methyl", {6, 6, 16, 6}, {{0, 1}, {1, 2, 2}, {1, 3}}, 0, false, true},
      {"methyl of a P=O", {6, 15, 8}, {{0, 1}, {1, 2, 2}}, 0, true, true},  // the far atom counts
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto mol = Build(c.atoms, c.bonds);
    const QvAtomBase& atom = *AtomAt(*mol, c.tested);
    EXPECT_EQ(QvChem::QvHasAlphaBetaUnsat(false)(atom), c.withoutPAndS);
    EXPECT_EQ(QvChem::QvHasAlphaBetaUnsat(true)(atom), c.withPAndS);
  }
}

TEST(ChemPredicates, InvertibleNitrogen) {
  struct Case {
    const char* what;
    std::vector<unsigned> atoms;
    std::vector<BondSpec> bonds;
    unsigned implicitH;
    bool invertible;
  };
  // Makes a single, non-aromatic bond that is marked as a ring bond.
  const auto ring = [](unsigned a, unsigned b) { return BondSpec{a, b, 1, false, true}; };
  // Each refused row breaks a different condition: pyridine is aromatic, quinuclidine has three
  // ring bonds at the nitrogen, the imine has a double bond and the last row has carbon in place
  // of nitrogen. N-methylpiperidine shows that two ring bonds are still allowed.
  const Case cases[] = {
      {"trimethylamine", {7, 6, 6, 6}, {{0, 1}, {0, 2}, {0, 3}}, 0, true},
      {"dimethylamine", {7, 6, 6}, {{0, 1}, {0, 2}}, 1, true},  // implicit H counts
      {"N-methylpiperidine", {7, 6, 6, 6, 6, 6, 6},
       {ring(0, 1), ring(1, 2), ring(2, 3), ring(3, 4), ring(4, 5), ring(5, 0), {0, 6}}, 0, true},
      {"pyridine", {7, 6, 6, 6, 6, 6},
       {{0, 1, 5, true, true}, {1, 2, 5, true, true}, {2, 3, 5, true, true},
        {3, 4, 5, true, true}, {4, 5, 5, true, true}, {5, 0, 5, true, true}},
       0, false},
      // The bridgehead nitrogen of quinuclidine: three ring bonds.
      {"quinuclidine", {7, 6, 6, 6, 6, 6, 6, 6},
       {ring(0, 1), ring(1, 2), ring(2, 3), ring(0, 4), ring(4, 5), ring(5, 3), ring(0, 6),
        ring(6, 7), ring(7, 3)},
       0, false},
      {"imine", {7, 6, 6}, {{0, 1, 2}, {0, 2}}, 0, false},
      {"amine carbon", {6, 6, 6, 6}, {{0, 1}, {0, 2}, {0, 3}}, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto mol = Build(c.atoms, c.bonds);
    // Atom 0 is the tested centre in each row. For dimethylamine, the one implicit hydrogen makes
    // up the third substituent next to two carbons.
    AtomAt(*mol, 0)->SetImplicitHCount(c.implicitH);
    EXPECT_EQ(QvChem::QvIsInvertibleNitrogen()(*AtomAt(*mol, 0)), c.invertible);
  }
}

// Two residues, each N-CA-C(=O), joined by the peptide bond C(0)-N(1).
struct Dipeptide {
  // The molecule owns both bonds. Moving the struct only moves the pointer to the molecule, so the
  // bond pointers stay good for as long as the struct keeps it.
  std::unique_ptr<QvMolBase> mol;
  QvBondBase* peptide = nullptr;
  QvBondBase* alphaToCarbonyl = nullptr;
};

Dipeptide BuildDipeptide(const char* firstName, const char* secondName, bool withRecords,
                         bool peptideFromNitrogen) {
  Dipeptide d;
  // The bond between the residues is left out here so that it can be added last, in either
  // direction. It then has index 6, and the bond from the alpha carbon to the carbonyl carbon
  // keeps index 1.
  d.mol = Build({7, 6, 6, 8, 7, 6, 6, 8},
                {{0, 1}, {1, 2}, {2, 3, 2}, {4, 5}, {5, 6}, {6, 7, 2}});
  const char* atomNames[] = {" N  ", " CA ", " C  ", " O  "};
  for (unsigned idx = 0; idx < 8; ++idx) {
    QvAtomBase* atom = AtomAt(*d.mol, idx);
    // Atoms 0 to 3 form the first residue and 4 to 7 the second, so the remainder gives the same
    // four names in both. The names are set even without records, which leaves the record as the
    // only difference in that case.
    atom->SetName(atomNames[idx % 4]);
    if (!withRecords) continue;
    QvChem::QvResidue residue;
    residue.SetName(idx < 4 ? firstName : secondName);
    residue.SetResidueNumber(idx < 4 ? 1 : 2);
    residue.SetChainID("A");
    QvChem::QvAtomSetResidue(*atom, residue);
  }
  QvAtomBase* carbon = AtomAt(*d.mol, 2);
  QvAtomBase* nitrogen = AtomAt(*d.mol, 4);
  // The direction decides which atom is the begin of the bond, so a predicate that looks for
  // carbon at the begin only would miss one of the two forms.
  d.peptide = peptideFromNitrogen ? d.mol->NewBond(nitrogen, carbon, 1)
                                  : d.mol->NewBond(carbon, nitrogen, 1);
  d.alphaToCarbonyl = BondAt(*d.mol, 1);
  return d;
}

TEST(ChemPredicates, AmideBond) {
  struct Case {
    const char* what;
    const char* first;
    const char* second;
    bool withRecords;
    bool fromNitrogen;
    bool amide;
  };
  // Both residues have to be recognised as amino acids. A protonation variant counts as one, while
  // a cap on either side or an unknown residue makes the answer false although the atoms and bonds
  // are the same.
  const Case cases[] = {
      {"ALA-ALA", "ALA", "ALA", true, false, true},
      {"ALA-ALA, bond from N", "ALA", "ALA", true, true, true},
      {"protonation variant", "HIP", "CYX", true, false, true},
      {"ACE cap", "ACE", "ALA", true, false, false},
      {"NME cap", "ALA", "NME", true, true, false},
      {"UNK is not an amino acid", "UNK", "ALA", true, false, false},
      {"no records", "ALA", "ALA", false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Dipeptide d = BuildDipeptide(c.first, c.second, c.withRecords, c.fromNitrogen);
    // The option must not change the answer, but a copy has to carry it over.
    for (bool option : {false, true}) {
      QvChem::QvIsAmideBond amide(option);
      EXPECT_EQ(amide(*d.peptide), c.amide);
      EXPECT_FALSE(amide(*d.alphaToCarbonyl));
      std::unique_ptr<QvChem::QvIsAmideBond> copy(amide.CreateCopy());
      EXPECT_EQ(copy->GetOption(), option);
    }
  }
}

TEST(ChemPredicates, DisulfideBridge) {
  struct Case {
    const char* what;
    unsigned secondElement;
    const char* secondAtomName;
    const char* secondResidue;
    bool withRecords;
    bool bridge;
  };
  // The first atom is a proper SG of CYS in the rows with records, so each refused row differs
  // from the first row in one property: the residue name, the atom name, the element or the
  // missing records.
  const Case cases[] = {
      {"CYS-CYS", 16, " SG ", "CYS", true, true},
      {"CYX is not code 5", 16, " SG ", "CYX", true, false},
      {"CSS spells CYS", 16, " SG ", "CSS", true, true},
      {"other atom name", 16, " SD ", "CYS", true, false},
      {"not sulfur", 34, " SG ", "CYS", true, false},
      {"no records", 16, " SG ", "CYS", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto mol = Build({16, c.secondElement}, {{0, 1}});
    AtomAt(*mol, 0)->SetName(" SG ");
    AtomAt(*mol, 1)->SetName(c.secondAtomName);
    if (c.withRecords) {
      QvChem::QvResidue first;
      first.SetName("CYS");
      first.SetResidueNumber(3);
      QvChem::QvResidue second;
      second.SetName(c.secondResidue);
      // The residue numbers 3 and 40 keep the two atoms in different residues.
      second.SetResidueNumber(40);
      QvChem::QvAtomSetResidue(*AtomAt(*mol, 0), first);
      QvChem::QvAtomSetResidue(*AtomAt(*mol, 1), second);
    }
    EXPECT_EQ(QvChem::QvIsDisulfideBridgeBond()(*BondAt(*mol, 0)), c.bridge);
  }
}

TEST(ChemPredicates, ResidueMembership) {
  auto mol = Build({6, 6, 6, 6, 6}, {{0, 1}, {1, 2}, {2, 3}, {3, 4}});
  QvChem::QvResidue alanine;
  alanine.SetName("ALA");
  alanine.SetResidueNumber(7);
  // Occupancy and serial number belong to the single atom, so a record that differs only in these
  // must still count as the same residue.
  QvChem::QvResidue alanineOtherAtom = alanine;
  alanineOtherAtom.SetOccupancy(0.5f);
  alanineOtherAtom.SetSerialNumber(99);
  // Copied from the alanine record, so anything not changed below, such as the chain, stays equal
  // and the name and number make the difference.
  QvChem::QvResidue glycine = alanine;
  glycine.SetName("GLY");
  glycine.SetResidueNumber(8);
  // Atoms 0 and 1 have no record; 2 and 3 are one residue; 4 another.
  QvChem::QvAtomSetResidue(*AtomAt(*mol, 2), alanine);
  QvChem::QvAtomSetResidue(*AtomAt(*mol, 3), alanineOtherAtom);
  QvChem::QvAtomSetResidue(*AtomAt(*mol, 4), glycine);

  // Bond 0 joins two atoms without records, which counts as the same residue. Bond 1 has a record
  // at one end only and bond 3 joins residues 7 and 8, so both fail.
  EXPECT_EQ(Accepted(mol->GetBonds(), QvChem::QvIsIntraResidueBond()), (Indices{0, 2}));
  EXPECT_EQ(Accepted(mol->GetAtoms(), QvChem::QvAtomIsInResidue(alanine)), (Indices{2, 3}));
  // The default record describes no residue an atom is in: atoms without records fail.
  EXPECT_EQ(Accepted(mol->GetAtoms(), QvChem::QvAtomIsInResidue(QvChem::QvResidue())),
            Indices{});
}

TEST(ChemPredicates, MembershipByAddress) {
  auto mol = Build({6, 7, 8, 6}, {{0, 1}, {1, 2}, {2, 3}});
  std::unique_ptr<QvSystem::QvIterBase<QvAtomBase>> carbons(mol->GetAtoms(QvChem::QvIsCarbon()));
  // The constructor walks the iterator to its end and notes what it meets, so the iterator cannot
  // be used for another walk afterwards.
  const QvChem::QvIsMemberPtr<QvAtomBase> isCarbonMember(*carbons);
  EXPECT_FALSE(carbons->IsValid());  // walked to its end
  EXPECT_EQ(Accepted(mol->GetAtoms(), isCarbonMember), (Indices{0, 3}));

  std::unique_ptr<QvSystem::QvIterBase<QvBondBase>> bonds(mol->GetBonds());
  // Stepping past bond 0 first leaves bonds 1 and 2 as members.
  bonds->Next();  // membership starts from the iterator's current position
  EXPECT_EQ(Accepted(mol->GetBonds(), QvChem::QvIsMemberPtr<QvBondBase>(*bonds)),
            (Indices{1, 2}));
}

TEST(ChemPredicates, BridgeHeadMarksBridgeheads) {
  // Norbornane: atoms 0 and 3 are the bridgeheads; bicyclohexyl has none.
  const auto ring = [](unsigned a, unsigned b) { return BondSpec{a, b, 1, false, true}; };
  auto mol = Build({6, 6, 6, 6, 6, 6, 6}, {ring(0, 1), ring(1, 2), ring(2, 3), ring(3, 4),
                                           ring(4, 5), ring(5, 0), ring(0, 6), ring(6, 3)});
  const unsigned before = WarningCount();
  // The bridgeheads are worked out once, for the molecule as it is now, and looked up on each
  // call.
  const QvChem::QvIsBridgeHead bridgeHead(*mol);
  EXPECT_EQ(WarningCount(), before);
  // Three paths join atoms 0 and 3: through 1 and 2, through 5 and 4, and through 6 alone. The
  // other atoms have two ring bonds each.
  EXPECT_EQ(Accepted(mol->GetAtoms(), bridgeHead), (Indices{0, 3}));

  auto chain = Build({6, 6, 6}, {{0, 1}, {1, 2}});
  EXPECT_EQ(Accepted(chain->GetAtoms(), QvChem::QvIsBridgeHead(*chain)), Indices{});

  // Atoms added after construction lie outside the table.
  QvAtomBase* added = mol->NewAtom(6);
  // The new atom has index 7, just past the seven atoms known to the predicate, and the answer is
  // false.
  EXPECT_FALSE(bridgeHead(*added));
}

// A simple graph of carbons with the given heavy degrees (Havel-Hakimi construction).
std::unique_ptr<QvMolBase> CarbonGraph(const std::vector<unsigned>& degrees) {
  std::unique_ptr<QvMolBase> mol = Build(std::vector<unsigned>(degrees.size(), 6), {});
  std::vector<QvAtomBase*> atoms;
  for (unsigned idx = 0; idx < degrees.size(); ++idx) atoms.push_back(AtomAt(*mol, idx));
  // Holds the number of bonds each atom still needs. In each round the atom that needs the most is
  // joined to the next neediest ones. For degrees 2, 2, 2, atom 0 is joined to 1 and 2, which
  // leaves 0, 1, 1, and then atom 1 is joined to 2, giving a triangle.
  std::vector<unsigned> remaining = degrees;
  std::vector<unsigned> order(degrees.size());
  for (;;) {
    // The order starts from the indices again in each round, so the stable sort breaks ties by the
    // lowest index and the graph comes out the same on each run.
    std::iota(order.begin(), order.end(), 0u);
    std::stable_sort(order.begin(), order.end(),
                     [&](unsigned a, unsigned b) { return remaining[a] > remaining[b]; });
    const unsigned hub = order[0];
    const unsigned want = remaining[hub];
    // The atoms are sorted by need, so a zero at the front means that no atom needs another bond.
    if (want == 0) break;
    // Starting at 1 skips the hub itself, so no atom is bonded to itself.
    for (unsigned k = 1; k <= want; ++k) {
      EXPECT_GT(remaining[order[k]], 0u) << "degree sequence is not graphical";
      mol->NewBond(atoms[hub], atoms[order[k]], 1);
      --remaining[order[k]];
    }
    // The hub has all its bonds now. At zero it is not picked again, which keeps any pair from
    // being joined twice.
    remaining[hub] = 0;
  }
  return mol;
}

// The two-connected atoms come first, then the three-connected, then the four-connected ones. The
// checks after the table pick atoms by index and depend on this order.
std::vector<unsigned> Degrees(unsigned twos, unsigned threes, unsigned fours) {
  std::vector<unsigned> degrees(twos, 2);
  degrees.insert(degrees.end(), threes, 3);
  degrees.insert(degrees.end(), fours, 4);
  return degrees;
}

TEST(ChemPredicates, CarbonLattice) {
  struct Case { const char* what; unsigned twos, threes, fours; bool lattice; };
  // A quarter of the threes, squared, is compared with the fours. With 40 threes this is 100, and
  // the results fit a margin of a tenth of the fours: 111 allows 11.1 and is off by 11, 112 allows
  // 11.2 and is off by 12, and 90 allows 9 and is off by 10. In the last two rows the ratio fits,
  // since 99 is close to 100 and 80 to 9 * 9 = 81, so the number of twos and the total of 120
  // decide.
  const Case cases[] = {
      {"(40/4)^2 equals the fours", 4, 40, 100, true},
      {"within 10% above", 4, 40, 111, true},
      {"more than 10% below the square", 4, 40, 90, false},
      {"more than 10% above the square", 4, 40, 112, false},
      {"five two-connected", 5, 40, 99, false},  // 5*2 + 120 + 396 is even
      {"120 atoms at most", 4, 36, 80, false},  // would pass at 121
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto mol = CarbonGraph(Degrees(c.twos, c.threes, c.fours));
    // A wrong atom count would make the size limit meaningless, so the case stops here if the
    // graph was not built as asked.
    ASSERT_EQ(QvChem::QvCount(*mol, QvChem::QvIsCarbon()), c.twos + c.threes + c.fours);
    EXPECT_EQ(QvChem::QvIsCarbonLattice(*mol), c.lattice);
  }

  auto withNitrogen = CarbonGraph(Degrees(4, 40, 100));
  // The graph is that of the first, accepted row. Atom 50 lies past the 4 twos and 40 threes, so
  // it is a four-connected one; its bonds stay as they are and only the element can cause the
  // refusal.
  AtomAt(*withNitrogen, 50)->SetAtomicNum(7);
  EXPECT_FALSE(QvChem::QvIsCarbonLattice(*withNitrogen));

  // Hydrogens neither count as heavy neighbours nor break the all-carbon rule.
  auto withHydrogens = CarbonGraph(Degrees(4, 40, 100));
  // Atom 0 is one of the twos. If the hydrogen counted, the atom would become three-connected and
  // only three twos would be left.
  withHydrogens->NewBond(AtomAt(*withHydrogens, 0), withHydrogens->NewAtom(1), 1);
  EXPECT_TRUE(QvChem::QvIsCarbonLattice(*withHydrogens));
}

}  // namespace
