// Atom paths, ring sequences and atom environments, molecule and query side.

#include "chem/screens/atom_paths.h"

#include <gtest/gtest.h>

#include "chem/screens/ring_groups.h"
#include "chem/screens/screen_target.h"
#include "chem/screens/smarts_screen_creator.h"
#include "chem/screens/smarts_screen_tables.h"
#include "tests/chem/screens/screen_subset_harness.h"
#include "tests/chem/screens/setter_test_support.h"

namespace {

using namespace QvChem;
using QvTest::ParseScreenQuery;
using QvTest::ScreenMol;

// Ring searches index the mask by atom index, so it is sized from the index bound, not from the
// number of atoms.
std::vector<bool> AllAtoms(const QvMolBase& mol) {
  return std::vector<bool>(mol.GetMaxAtomIdx(), true);
}

// In these cases an order 0 in the sequence turns leniency on, and a triple bond turns it off
// again. {6, 1, 6, 1, 6} has no 0 and so stays strict.
TEST(AtomPaths, Leniency) {
  EXPECT_TRUE(QvSequenceAllowsAromaticBonds({6, 0, 6, 1, 6}));
  EXPECT_FALSE(QvSequenceAllowsAromaticBonds({6, 1, 6, 1, 6}));
  EXPECT_FALSE(QvSequenceAllowsAromaticBonds({6, 0, 6, 3, 7}));  // a triple bond: never
  EXPECT_TRUE(QvSequenceAllowsAromaticBonds({6, 0, 6, 1}));      // ring pairs: orders at odd places
  EXPECT_FALSE(QvSequenceAllowsAromaticBonds({}));
}

// A path alternates elements and bond orders, beginning and ending with an element, so its length
// is odd: {6, 2, 8} is a carbon double-bonded to an oxygen. The atoms on it must be distinct,
// which is why CC cannot supply three carbons by stepping back.
TEST(AtomPaths, MoleculePaths) {
  struct Case {
    const char* smiles;
    std::vector<int> path;
    bool found;
    const char* why;
  };
  const Case cases[] = {
      {"CC=O", {6, 2, 8}, true, ""},
      {"CCO", {6, 2, 8}, false, "only C-O"},
      {"CCO", {6, 0, 8}, true, "order 0 is any bond"},
      {"CC", {6, 1, 6, 1, 6}, false, "three distinct carbons needed"},
      {"CCC", {6, 1, 6, 1, 6}, true, ""},
      {"c1ccccc1", {6, 1, 6, 1, 6}, false, "not lenient: only bonds of value 1; Kekulé alternates"},
      {"c1ccccc1", {6, 2, 6, 0, 6, 2, 6}, true, "lenient: aromatic bonds stand for order 2"},
      {"c1ccccc1O", {6, 0, 6, 1, 8}, true, ""},
      {"c1ccccc1", {6, 0}, false, "an even length is no path"},
      {"C", {6}, true, "no step: any carbon"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.smiles);
    EXPECT_EQ(QvHasAtomPath(*ScreenMol(c.smiles), c.path), c.found) << c.why;
  }
}

// A query has a path only if its own terms fix each element and order asked for; what it leaves
// open counts as absent. C~O therefore fails {6, 2, 8} yet meets {6, 0, 8}, where the order does
// not matter.
TEST(AtomPaths, QueryPaths) {
  struct Case {
    const char* smarts;
    std::vector<int> path;
    bool found;
    const char* why;
  };
  // For recursive alternatives the path must be in each one, since a match may come through any of
  // them. With $(C=O),$(CO) a molecule may match by the single bond alone, so C=O is not certain.
  const Case cases[] = {
      {"C=O", {6, 2, 8}, true, ""},
      {"C~O", {6, 2, 8}, false, "order left open"},
      {"C~O", {6, 0, 8}, true, ""},
      {"[C,N]=O", {6, 2, 8}, false, "no definite element"},
      {"CC", {6, 1, 6, 1, 6}, false, "more steps than atoms"},
      {"[$(C=O),$(C(=O)N)]", {6, 2, 8}, true, "every alternative holds C=O"},
      {"[$(C=O),$(CO)]", {6, 2, 8}, false, "one alternative lacks it"},
      {"[$(C=O);$(CO)]", {6, 2, 8}, false, "no AND rule: the outer atom alone"},
      {"c:c:c", {6, 0, 6, 2, 6}, false, "':' fixes no order"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.smarts);
    EXPECT_EQ(QvQueryHasAtomPath(*ParseScreenQuery(c.smarts), c.path), c.found) << c.why;
  }
}

// A ring sequence holds a pair of element and following bond order for each ring atom, and the
// last order closes the ring. Six carbons thus take twelve numbers, where a path over six atoms
// would take eleven.
TEST(AtomPaths, RingSequences) {
  const std::vector<int> sixCarbons = {6, 0, 6, 0, 6, 0, 6, 0, 6, 0, 6, 0};
  struct Case {
    const char* smiles;
    std::vector<int> sequence;
    bool found;
  };
  // The ring may be entered at any atom: both pyridine sequences match the same molecule, one with
  // nitrogen in the fourth pair and one with it in the first. All orders 1 fail on benzene because
  // no 0 makes the sequence lenient.
  const Case cases[] = {
      {"C1CCCCC1", sixCarbons, true},
      {"c1ccccc1", sixCarbons, true},
      {"CCCCCC", sixCarbons, false},
      {"C1CCCC1", sixCarbons, false},
      {"C1CCC1", sixCarbons, false},  // fewer atoms than pairs
      {"c1ccncc1", sixCarbons, false},
      {"c1ccncc1", {6, 0, 6, 0, 6, 0, 7, 0, 6, 0, 6, 0}, true},
      {"c1ccncc1", {7, 1, 6, 0, 6, 0, 6, 0, 6, 0, 6, 0}, true},  // first bond: aromatic accepted
      {"c1ccccc1", {6, 1, 6, 1, 6, 1, 6, 1, 6, 1, 6, 1}, false},
      {"C1CCCCC1", {6, 1, 6, 1, 6, 1, 6, 1, 6, 1, 6, 1}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.smiles);
    const auto mol = ScreenMol(c.smiles);
    EXPECT_EQ(QvHasRingSequence(*mol, c.sequence, AllAtoms(*mol)), c.found);
  }
  const auto benzene = ScreenMol("c1ccccc1");
  std::vector<bool> mask = AllAtoms(*benzene);
  // Each of the six atoms is needed to close the ring, so masking out a single one must remove the
  // match.
  mask[3] = false;
  EXPECT_FALSE(QvHasRingSequence(*benzene, sixCarbons, mask));
  // A mask with three entries for six atoms must give no match either.
  EXPECT_FALSE(QvHasRingSequence(*benzene, sixCarbons, std::vector<bool>(3, true)));

  const auto query = ParseScreenQuery("C1CCCCC1");
  EXPECT_TRUE(QvQueryHasRingSequence(*query, sixCarbons, AllAtoms(*query)));
  EXPECT_FALSE(
      QvQueryHasRingSequence(*ParseScreenQuery("CCCCCC"), sixCarbons, std::vector<bool>(6, true)));
  // All bonds here are ~, so the order 1 asked of the first bond is not fixed by the query. The
  // molecule side is more generous there, accepting an aromatic first bond in the pyridine case
  // above.
  const auto open = ParseScreenQuery("C1~C~C~C~C~C~1");
  EXPECT_FALSE(QvQueryHasRingSequence(*open, {6, 1, 6, 0, 6, 0, 6, 0, 6, 0, 6, 0}, AllAtoms(*open)))
      << "the query side tests the first bond's order too";
}

TEST(AtomPaths, Environments) {
  // Environment pairs put the bond order before the element, the reverse of ring pairs. This one
  // asks for two single-bonded carbons and a third carbon on any bond.
  const std::vector<int> twoSingleCarbonsAndOne = {1, 6, 1, 6, 0, 6};
  struct Case {
    const char* smiles;
    bool found;
  };
  // Each pair needs a neighbour of its own, so CNC fails with two carbons and CN(C)O fails because
  // oxygen cannot stand in for the third. Further neighbours do no harm: the nitrogen in
  // C[N+](C)(C)C has four. In C=N(C)C the double bond takes the order 0 pair.
  const Case cases[] = {
      {"CN(C)C", true},  {"CNC", false},    {"CN(C)C=O", true},
      {"C=N(C)C", true}, {"CN(C)O", false}, {"C[N+](C)(C)C", true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(QvHasAtomEnvironment(*ScreenMol(c.smiles), 7, twoSingleCarbonsAndOne, false), c.found)
        << c.smiles;
  // The same nitrogen passes in the table above without the ring-only flag; here it lies on no
  // ring.
  EXPECT_FALSE(QvHasAtomEnvironment(*ScreenMol("CN(C)C"), 7, twoSingleCarbonsAndOne, true));
  EXPECT_TRUE(QvHasAtomEnvironment(*ScreenMol("C1CCN(C)C1"), 7, {0, 6, 0, 6}, true));

  // The two written single bonds serve the pairs of order 1, and the unwritten bond is left for
  // the pair of order 0.
  EXPECT_TRUE(
      QvQueryHasAtomEnvironment(*ParseScreenQuery("C-N(-C)C"), 7, twoSingleCarbonsAndOne, false));
  EXPECT_FALSE(
      QvQueryHasAtomEnvironment(*ParseScreenQuery("CN(C)C"), 7, twoSingleCarbonsAndOne, false))
      << "default bonds fix no order";
  EXPECT_FALSE(
      QvQueryHasAtomEnvironment(*ParseScreenQuery("CN(C)~C"), 7, {1, 6, 1, 6, 1, 6}, false));
  EXPECT_TRUE(QvQueryHasAtomEnvironment(*ParseScreenQuery("C1CCN(C)C1"), 7, {0, 6, 0, 6}, true));
  EXPECT_FALSE(QvQueryHasAtomEnvironment(*ParseScreenQuery("CN(C)C"), 7, {0, 6}, true))
      << "ring-only asks for a ring centre on a query";
}

// Covers the bond test by itself. The bonds are gathered in the order written, so 0 is the double
// bond, 1 the open one and 2 the single one.
TEST(AtomPaths, QueryBondMatchesOrder) {
  const auto query = ParseScreenQuery("C=C~C-C");
  std::vector<const QvQBondBase*> bonds;
  std::unique_ptr<QvSystem::QvIterBase<QvQBondBase>> bond(query->GetQBonds());
  for (; bond->IsValid(); bond->Next()) bonds.push_back(bond->Target());
  // A missing bond fails even for order 0, which accepts any bond that exists.
  EXPECT_FALSE(QvQueryBondMatchesOrder(nullptr, 0, false));
  EXPECT_TRUE(QvQueryBondMatchesOrder(bonds[1], 0, false));
  EXPECT_TRUE(QvQueryBondMatchesOrder(bonds[0], 2, false));
  // Setting the last argument does not loosen the order of a plain double bond, nor does it make
  // the open bond below count as double.
  EXPECT_FALSE(QvQueryBondMatchesOrder(bonds[0], 1, true));
  EXPECT_FALSE(QvQueryBondMatchesOrder(bonds[1], 2, true));
  EXPECT_TRUE(QvQueryBondMatchesOrder(bonds[2], 1, false));
}

// A molecule with a screen target bound is searched on the target's arrays, through counts
// kept per molecule: every answer must be the one of the plain walks over the molecule, on
// every shape the screens ask and on shapes that reach the counts' other branches.
TEST(AtomPaths, BoundTargetAnswersAsTheWalks) {
  // One record serves both searches. For a path, spec is the whole path; for an environment, the
  // centre element comes first and the pairs of order and element follow.
  struct Shape {
    bool environment;
    bool ringOnly;
    std::vector<int> spec;  // an environment's centre first
  };
  std::vector<Shape> shapes;
  const auto add = [&](const auto& table) {
    for (const QvSMARTSScreenShape& shape : table)
      shapes.push_back({shape.environment, shape.ringOnly, shape.spec});
  };
  add(kSMARTSScreenNitrogenShapes);
  add(kSMARTSScreenOxygenShapes);
  add(kSMARTSScreenSulfurShapes);
  add(kSMARTSScreenNitrogenOxygenShapes);
  // These go beyond the screen tables to reach special branches. For example, {8, 2, 6, 0, 6, 0,
  // 6, 0, 6, 2, 8} runs from one oxygen to the other across the quinone O=C1C=CC(=O)C=C1 added
  // below.
  const Shape further[] = {
      {false, false, {6}},                         // no step
      {false, false, {7, 2, 6}},                   // one step
      {false, false, {17, 1, 6}},                  // an element the counts do not hold
      {false, false, {6, 2, 6, 2, 6}},             // both ends from one class
      {false, false, {6, 1, 6, 2, 6}},             // ends from disjoint classes
      {false, false, {8, 0, 6, 1, 8}},             // lenient: any bond and single-or-aromatic
      {false, false, {6, 0, 6, 0, 6}},
      {false, false, {6, 3, 6}},                   // a triple bond: walked
      {false, false, {8, 2, 6, 0, 6, 0, 6, 0, 6, 2, 8}},
      {false, false, {6, 1, 6, 1, 6, 1, 6, 1, 7}},
      {false, false, {7, 0, 6, 2, 6, 0, 6, 0, 8}},
      {true, false, {6, 2, 6, 1, 6, 1, 6}},
      {true, false, {6, 1, 6, 1, 6, 1, 6, 1, 6}},  // four pairs
      {true, false, {7, 0, 6}},
      {true, false, {6, 0, 8, 2, 8}},              // an any-bond pair after an ordered one
      {true, true, {6, 0, 6, 0, 6, 0, 6, 0, 6}},
      {true, true, {6, 1, 6, 0, 6}},               // ring-only with an order: walked
      {true, false, {6, 1, 17, 0, 6}},             // an element the counts do not hold
      {false, false, {6, 1, 16, 1, 6, 1, 6, 2, 8}},
      {false, false, {8, 2, 6, 1, 6, 1, 16, 1, 6}},
  };
  shapes.insert(shapes.end(), std::begin(further), std::end(further));

  const QvSMARTSSubSearchScreenCreator creator;
  std::vector<std::unique_ptr<QvMolBase>> mols;
  for (QvTest::ScreenTarget& target : QvTest::ScreenNciTargets(creator))
    mols.push_back(std::move(target.mol));
  // Tested before the handwritten molecules are added; afterwards the list would not be empty and
  // missing data would go unnoticed.
  if (mols.empty()) GTEST_SKIP() << "no rdkit-data";
  for (const char* smiles : {"CN(C)C=O", "C[N+](C)(C)C", "c1ccccc1O", "O=C1C=CC(=O)C=C1",
                             "C1CC2CCC1C2", "OC(=O)C(O)C(N)=O", "S=C(S)N1CCCC1", "C#CC#N",
                             // sixteen carbons on the sulfur: more than its counts hold
                             "CC(=O)CS(C)(C)(C)(C)(C)(C)(C)(C)(C)(C)(C)(C)(C)(C)CC=O"})
    mols.push_back(QvTest::ScreenMol(smiles));

  unsigned found = 0;
  for (const auto& mol : mols) {
    // These answers must be taken before the scope below binds a target, because the same
    // functions are called both times and only the binding selects the search.
    std::vector<bool> walked;
    for (const Shape& shape : shapes) {
      // Drops the centre element, which the environment call takes as a separate argument. The
      // spec must not be empty, or begin() + 1 would pass its end.
      const std::vector<int> pairs(shape.spec.begin() + 1, shape.spec.end());
      walked.push_back(shape.environment
                           ? QvHasAtomEnvironment(*mol, shape.spec[0], pairs, shape.ringOnly)
                           : QvHasAtomPath(*mol, shape.spec));
    }
    // Lives until the end of this molecule's turn, so the next molecule is again walked without a
    // bound target.
    const QvScreenTargetScope scope(*mol);
    for (std::size_t k = 0; k < shapes.size(); ++k) {
      const Shape& shape = shapes[k];
      const std::vector<int> pairs(shape.spec.begin() + 1, shape.spec.end());
      const bool onTarget = shape.environment
                                ? QvHasAtomEnvironment(*mol, shape.spec[0], pairs, shape.ringOnly)
                                : QvHasAtomPath(*mol, shape.spec);
      ASSERT_EQ(onTarget, walked[k]) << "shape " << k << " of molecule " << &mol - &mols[0];
      found += onTarget ? 1 : 0;
    }
  }
  // Two searches that both answered false for everything would agree perfectly. Asking for more
  // hits than molecules, over one each on average, rules that out.
  EXPECT_GT(found, mols.size());  // the shapes are met, not only missed
}

// The same for ring sequences over the atoms on rings of their size, the mask included.
TEST(AtomPaths, BoundTargetRingSequencesAsTheWalks) {
  // Puts an order 0 after each element, so ring({7, 6, 6}) would give {7, 0, 6, 0, 6, 0}, a
  // three-membered ring with any bonds.
  const auto ring = [](std::initializer_list<int> elements) {
    std::vector<int> sequence;
    for (int element : elements) sequence.insert(sequence.end(), {element, 0});
    return sequence;
  };
  // The sequence of alternating orders 1 and 2 holds no 0, so it also compares the two searches
  // without leniency.
  const std::vector<std::vector<int>> sequences = {
      ring({6, 6, 6}),          ring({7, 6, 6, 6}),          ring({6, 6, 6, 6, 6}),
      ring({7, 6, 7, 6, 6}),    ring({16, 6, 7, 6, 6}),      ring({6, 6, 6, 6, 6, 6}),
      ring({7, 6, 6, 7, 6, 6}), ring({8, 6, 6, 6, 6, 6}),    ring({6, 6, 6, 6, 6, 6, 6}),
      {6, 1, 6, 2, 6, 1, 6, 2, 6, 1, 6, 2}, {7, 2, 6, 0, 6, 0, 6, 0, 6}};
  const QvSMARTSSubSearchScreenCreator creator;
  std::vector<std::unique_ptr<QvMolBase>> mols;
  for (QvTest::ScreenTarget& target : QvTest::ScreenNciTargets(creator, 2000))
    mols.push_back(std::move(target.mol));
  if (mols.empty()) GTEST_SKIP() << "no rdkit-data";
  unsigned found = 0;
  for (const auto& mol : mols) {
    std::vector<std::vector<bool>> masks;
    std::vector<bool> walked, scratch;
    for (const std::vector<int>& sequence : sequences) {
      // Stays null until the call below sets it, so it is read only when that call reports atoms
      // on rings of this size.
      const std::vector<bool>* mask = nullptr;
      const bool any = QvRingAtomsOfSize(*mol, sequence.size() / 2, mask, scratch);
      // Copied, not kept as a pointer, because scratch is handed to the next call again. An empty
      // mask stands for no such atoms.
      masks.push_back(any ? *mask : std::vector<bool>());
      walked.push_back(any && QvHasRingSequence(*mol, sequence, *mask));
    }
    const QvScreenTargetScope scope(*mol);
    for (std::size_t k = 0; k < sequences.size(); ++k) {
      const std::vector<bool>* mask = nullptr;
      const bool any = QvRingAtomsOfSize(*mol, sequences[k].size() / 2, mask, scratch);
      // Comparing the masks first separates a difference in choosing ring atoms from one in the
      // sequence search. It also fails if only one side finds atoms on rings of that size.
      ASSERT_EQ(any ? *mask : std::vector<bool>(), masks[k]) << "molecule " << &mol - &mols[0];
      const bool onTarget = any && QvHasRingSequence(*mol, sequences[k], *mask);
      ASSERT_EQ(onTarget, walked[k]) << "sequence " << k << " of molecule " << &mol - &mols[0];
      found += onTarget ? 1 : 0;
    }
  }
  EXPECT_GT(found, mols.size());
}

}  // namespace
