/*
 * Checks that canonical ranking orders atoms by the graph alone, up to symmetry, and that each
 * ranking stage puts the expected atoms into one class. Shuffled copies of a molecule are ordered
 * with QvCanonicalOrderAtoms and compared as text. Other tests drive QvSmilesAtomTable step by
 * step: hydrogen counts first, then the atom list, a ranking, and finally tie breaking once the
 * ring shells are freed. Classes are read as list positions, which tied atoms share until the ties
 * are broken.
 */
#include "chem/smiles/canonical_rank.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "chem/model/graph_molecule.h"
#include "chem/perception/rings.h"
#include "chem/smiles/smiles_parser.h"
#include "foundation/error_handler.h"

namespace QvChem {
namespace {

// The atoms are returned in the molecule's current order. After a parse, index k is therefore the
// k-th atom created; after QvCanonicalOrderAtoms the same call yields the canonical order, so a
// list taken earlier keeps the old one.
std::vector<QvAtomBase*> Atoms(const QvMolBase& mol) {
  std::vector<QvAtomBase*> atoms;
  std::unique_ptr<QvSystem::QvIterBase<QvAtomBase>> it(mol.GetAtoms());
  for (; it->IsValid(); it->Next()) atoms.push_back(it->Target());
  return atoms;
}

// A separate list lets PermutedCopy shuffle the bonds without disturbing the source molecule.
std::vector<QvBondBase*> Bonds(const QvMolBase& mol) {
  std::vector<QvBondBase*> bonds;
  std::unique_ptr<QvSystem::QvIterBase<QvBondBase>> it(mol.GetBonds());
  for (; it->IsValid(); it->Next()) bonds.push_back(it->Target());
  return bonds;
}

// The same molecule built with atoms, bonds, bond ends and so every neighbour list in a
// shuffled order.
void PermutedCopy(const QvMolBase& source, QvMolBase& copy, std::mt19937& random) {
  std::vector<QvAtomBase*> atoms = Atoms(source);
  std::vector<QvBondBase*> bonds = Bonds(source);
  std::shuffle(atoms.begin(), atoms.end(), random);
  std::shuffle(bonds.begin(), bonds.end(), random);
  // Maps each source atom to its twin, because bonds can only be rebuilt between atoms of the
  // copy. All atoms must therefore be made before the first bond.
  std::map<const QvAtomBase*, QvAtomBase*> made;
  for (const QvAtomBase* atom : atoms) {
    QvAtomBase* twin = copy.NewAtom(atom->GetAtomicNum());
    // Only the properties set here reach the copy. Stereo, for one, is not carried over, which is
    // why the ordering test compares copies with copies and never with the parsed molecule.
    twin->SetImplicitHCount(atom->GetImplicitHCount());
    twin->SetFormalCharge(atom->GetFormalCharge());
    twin->SetIsotope(atom->GetIsotope());
    twin->SetAromatic(atom->IsAromatic());
    made[atom] = twin;
  }
  for (const QvBondBase* bond : bonds) {
    QvAtomBase* ends[2] = {made[bond->GetBgn()], made[bond->GetEnd()]};
    // Swaps begin and end for about half of the bonds, so an order that leans on bond direction
    // shows up.
    if (random() % 2) std::swap(ends[0], ends[1]);
    copy.NewBond(ends[0], ends[1], bond->GetOrder())->SetAromatic(bond->IsAromatic());
  }
  // Ring data is not copied from the source, so it has to be perceived again on the finished
  // graph.
  QvPerceiveRings(copy);
}

// The molecule's graph written in its atom order: equal texts mean the same canonical
// order up to symmetry.
std::string OrderedGraph(const QvMolBase& mol) {
  std::map<const QvAtomBase*, unsigned> position;
  const std::vector<QvAtomBase*> atoms = Atoms(mol);
  // The map's size before insertion is the atom's place, so the atoms are numbered 0, 1, 2 and so
  // on. All positions must be known before the next loop, since a neighbour may come later in the
  // order.
  for (const QvAtomBase* atom : atoms) position.emplace(atom, position.size());
  std::ostringstream text;
  for (const QvAtomBase* atom : atoms) {
    std::vector<std::pair<unsigned, unsigned>> nbrs;
    std::unique_ptr<QvSystem::QvIterBase<QvBondBase>> it(atom->GetBonds());
    for (; it->IsValid(); it->Next())
      // Aromatic bonds by their flag: the Kekulé form a parse picks is not canonical.
      nbrs.emplace_back(position[it->Target()->GetNbr(atom)],
                        it->Target()->IsAromatic() ? 5 : it->Target()->GetOrder());
    // Neighbour lists come in a shuffled order, so without sorting two equal graphs could give
    // different texts.
    std::sort(nbrs.begin(), nbrs.end());
    // Ethane reads "6h3q0:1/1 ;6h3q0:0/1 ;". Isotopes are left out, so two orders that differ only
    // in which isotope of an otherwise equivalent pair comes first give the same text.
    text << atom->GetAtomicNum() << 'h' << atom->GetImplicitHCount() << 'q'
         << atom->GetFormalCharge() << ':';
    for (const auto& [nbr, order] : nbrs) text << nbr << '/' << order << ' ';
    text << ';';
  }
  return text.str();
}

std::vector<std::string> TestMolecules() {
  std::vector<std::string> smiles = {
      "c1ccccc1",                          // all six in one class until ties are broken
      "CC(C)(C)c1ccc(cc1)C(C)(C)C",
      "C1CC2CCC1CC2",                      // bicyclooctane
      "C12C3C4C1C5C2C3C45",                // cubane
      "OCC.OCC",                           // two identical components
      "C1CC1.C1CC1C",
      "c1ccc2cc3ccccc3cc2c1",              // anthracene
      "C1CCC2(CC1)CCCCC2",                 // spiro
      "CC(=O)[O-].[Na+]",
      "N[C@@H](C)C(=O)O",
      "C1CCCCCCCCCCCCCCCCCCCCCCCCCCCCC1",  // a large plain ring
  };
  // If the file cannot be opened, the first getline fails and the test runs on the built-in
  // molecules alone.
  std::ifstream nci("/usr/share/RDKit/Data/NCI/first_5K.smi");
  std::string line;
  // The size is tested before a line is read, and the limit of 600 includes the built-in
  // molecules. The SMILES ends at the first blank or tab; a line with neither is taken whole.
  while (smiles.size() < 600 && std::getline(nci, line))
    smiles.push_back(line.substr(0, line.find_first_of(" \t")));
  return smiles;
}

TEST(CanonicalRankTest, OrderDoesNotDependOnInputOrder) {
  QvSystem::QvScopedErrorLevel quiet(QvSystem::QvErrorLevel::Error);
  // A fixed seed repeats the same shuffles on each run, so a failure can be reproduced.
  std::mt19937 random(20240611);
  for (const std::string& smiles : TestMolecules()) {
    SCOPED_TRACE(smiles);
    QvGraphMolecule mol;
    // Strings the parser rejects are skipped, because this test is about ordering and part of its
    // input comes from an external file.
    if (!QvParseSmiles(mol, smiles)) continue;
    QvPerceiveRings(mol);
    // One shuffled copy sets the expected text, and three more must reproduce it.
    QvGraphMolecule reference;
    PermutedCopy(mol, reference, random);
    QvCanonicalOrderAtoms(reference);
    const std::string expected = OrderedGraph(reference);
    for (int round = 0; round < 3; ++round) {
      QvGraphMolecule permuted;
      PermutedCopy(mol, permuted, random);
      QvCanonicalOrderAtoms(permuted);
      ASSERT_EQ(OrderedGraph(permuted), expected);
    }
  }
}

// Looks the position up by atom index, so the atom must belong to the molecule the table was built
// on. Equal results mean that the atoms are still tied.
unsigned PositionOf(const QvSmilesAtomTable& table, const QvAtomBase* atom) {
  return static_cast<unsigned>(table.AtomRecord(atom->GetIdx()).Position);
}

TEST(CanonicalRankTest, TiesBreakTowardsTheEarlierAtom) {
  QvGraphMolecule mol;
  ASSERT_TRUE(QvParseSmiles(mol, std::string("CC")));
  const std::vector<QvAtomBase*> atoms = Atoms(mol);
  QvSmilesAtomTable table(mol, 0);
  table.InitHCounts();
  table.ListPendingAtoms();
  table.RankAtoms();
  // Ranking alone cannot separate the two carbons of ethane; only BreakTies below gives them an
  // order, and it keeps the earlier atom first.
  EXPECT_EQ(PositionOf(table, atoms[0]), PositionOf(table, atoms[1]));
  table.FreeRingShells();
  table.BreakTies(QvSmilesAtomTable::CompareNeighbourClasses);
  EXPECT_EQ(table.ListAt(0), atoms[0]);
  EXPECT_EQ(table.ListAt(1), atoms[1]);

  // A lone ion has no bonds and no ties, so ordering has nothing to do and must keep the atom.
  QvGraphMolecule single;
  ASSERT_TRUE(QvParseSmiles(single, std::string("[Na+]")));
  QvCanonicalOrderAtoms(single);
  EXPECT_EQ(Atoms(single).size(), 1u);
}

// Benzene: one class; the last listed carbon is split off first and ranks last.
TEST(CanonicalRankTest, BenzeneSplitsFromItsLastAtom) {
  QvGraphMolecule mol;
  ASSERT_TRUE(QvParseSmiles(mol, std::string("c1ccccc1")));
  QvPerceiveRings(mol);
  const std::vector<QvAtomBase*> atoms = Atoms(mol);
  QvSmilesAtomTable table(mol, 0);
  table.InitHCounts();
  table.ListPendingAtoms();
  table.RankAtoms();
  // All six carbons share position 0 as one class. Once the ties are broken each atom stands alone
  // and its position equals its index in the list.
  for (const QvAtomBase* atom : atoms) EXPECT_EQ(PositionOf(table, atom), 0u);
  table.FreeRingShells();
  table.BreakTies(QvSmilesAtomTable::CompareNeighbourClasses);
  EXPECT_EQ(PositionOf(table, atoms[5]), 5u);
  for (uint32_t i = 0; i < table.ListCount(); ++i) EXPECT_EQ(PositionOf(table, table.ListAt(i)), i);
}

// Which atoms share a class under each ranking: groups of atom positions.
TEST(CanonicalRankTest, ClassesOfEachRanking) {
  // The atoms in same must all share one class. Different is either empty or holds exactly two
  // atoms that must not share one.
  struct Case {
    const char* smiles;
    int ranking;  // 0 RankAtoms, 1 RankAtomsForStereo, 2 RefineRanks
    std::vector<unsigned> same;
    std::vector<unsigned> different;
  };
  // In "C1CC1CC1CC1" atoms 0, 1, 5 and 6 are the four equivalent CH2 groups of the two rings. In
  // "C1CCC1C1CCCC1" atoms 0 and 5 are both CH2 groups next to the joining carbon, one in a
  // four-membered ring and the other in a five-membered ring.
  const Case cases[] = {
      {"CC(=O)[O-]", 2, {2, 3}, {}},        // charge and bond order ignored
      {"CC(=O)[O-]", 0, {}, {2, 3}},
      {"[13CH3]CC", 0, {0, 2}, {}},        // isotopes only count for stereo
      {"[13CH3]CC", 1, {}, {0, 2}},
      {"[*:1]CC[*:2]", 0, {}, {0, 3}},     // map indices of atomic number 0
      {"C1CC1CC1CC1", 0, {0, 1, 5, 6}, {}},
      {"C1CCC1C1CCCC1", 0, {}, {0, 5}},     // ring shells tell the rings apart
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.smiles) + " ranking " + std::to_string(c.ranking));
    QvGraphMolecule mol;
    ASSERT_TRUE(QvParseSmiles(mol, std::string(c.smiles)));
    QvPerceiveRings(mol);
    const std::vector<QvAtomBase*> atoms = Atoms(mol);
    // Each case needs a new table, and the hydrogen counts and the atom list must be ready before
    // a ranking runs.
    QvSmilesAtomTable table(mol, 0);
    table.InitHCounts();
    table.ListPendingAtoms();
    if (c.ranking == 0) {
      table.RankAtoms();
    } else if (c.ranking == 1) {
      table.RankAtomsForStereo();
    } else {
      table.RefineRanks();
    }
    // With an empty list the loop body never runs, so same[0] is not read.
    for (unsigned a : c.same) {
      EXPECT_EQ(PositionOf(table, atoms[a]), PositionOf(table, atoms[c.same[0]]));
    }
    if (!c.different.empty()) {
      EXPECT_NE(PositionOf(table, atoms[c.different[0]]), PositionOf(table, atoms[c.different[1]]));
    }
  }
}

TEST(CanonicalRankTest, ReactionRolesRankFirst) {
  // The atoms are created out of role order and with unrelated elements, so neither input order
  // nor atomic number can produce the expected result.
  QvGraphMolecule mol;
  QvAtomBase* product = mol.NewAtom(6);
  QvAtomBase* agent = mol.NewAtom(8);
  QvAtomBase* catalyst = mol.NewAtom(26);
  QvAtomBase* reactant = mol.NewAtom(17);
  QvAtomBase* none = mol.NewAtom(53);
  mol.SetRxn(true);
  product->SetRxnRole(3);
  agent->SetRxnRole(2);
  catalyst->SetRxnRole(4);
  reactant->SetRxnRole(1);
  QvCanonicalOrderAtoms(mol);
  // Atoms without a role come first, then roles 1, 2, 4 and 3. Role 4 ranks ahead of role 3, so
  // the numbers cannot simply be sorted.
  EXPECT_EQ(Atoms(mol), (std::vector<QvAtomBase*>{none, reactant, agent, catalyst, product}));
}

TEST(CanonicalRankTest, HydrogenFolding) {
  struct Case {
    const char* smiles;
    bool isotopes, atomStereo, bondStereo;
    unsigned listed;
  };
  // The deuterium in "C[2H]" stays listed while isotopes are kept and is folded otherwise. The
  // [C@] centre has five atoms: with atom stereo all of them stay, without it the plain hydrogen
  // folds and the deuterium remains, which gives 4.
  const Case cases[] = {
      {"[H][H]", true, false, false, 1},            // one keeps the other as its count
      {"C[H]", true, false, false, 1},
      {"C[2H]", true, false, false, 2},
      {"C[2H]", false, false, false, 1},
      {"C[H+]", true, false, false, 2},             // charged
      {"[H]1C[H]1", true, false, false, 3},         // a hydrogen with two bonds
      {"C=[H]", true, false, false, 2},             // on a double bond
      {"F[C@]([2H])([H])Cl", true, true, false, 5},  // keeps the centre told apart
      {"F[C@]([2H])([H])Cl", true, false, false, 4},
      {"[H]/N=C/C", true, false, true, 4},          // only reference on its side
      {"[H]/N=C/C", true, false, false, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.smiles);
    QvGraphMolecule mol;
    ASSERT_TRUE(QvParseSmiles(mol, std::string(c.smiles)));
    QvSmilesAtomTable table(mol, 0);
    // Folding must come before listing, because the list is expected to omit the folded hydrogens.
    table.FoldExplicitHydrogens(c.isotopes, c.atomStereo, c.bondStereo);
    table.ListPendingAtoms();
    EXPECT_EQ(table.ListCount(), c.listed);
  }
}

TEST(CanonicalRankTest, RingShellCounts) {
  struct Case {
    const char* smiles;
    std::vector<int32_t> shells;  // out[0] is the smallest ring
  };
  // After the ring size, each entry counts the ring atoms one bond further from the start.
  // Cyclohexane gives 2 neighbours, 2 beyond them and 1 opposite. In the bicycle, atom 0 has 2
  // neighbours, and the other 3 atoms are two bonds away.
  const Case cases[] = {
      {"C1CC1", {3, 2}},
      {"C1CCCCC1", {6, 2, 2, 1}},
      {"C1CC2CC1C2", {5, 2, 3}},  // in five-membered rings only, beside a four-ring
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.smiles);
    QvGraphMolecule mol;
    ASSERT_TRUE(QvParseSmiles(mol, std::string(c.smiles)));
    QvPerceiveRings(mol);
    // The buffer has one entry per atom index and its length is passed along; the returned count
    // then trims the unused tail.
    std::vector<int32_t> out(mol.GetMaxAtomIdx());
    const unsigned count = QvRingShellCounts(*Atoms(mol)[0], out.data(), mol.GetMaxAtomIdx());
    out.resize(count);
    EXPECT_EQ(out, c.shells);
  }
}

// Deep chains and wide symmetric molecules rank without recursion or quadratic blow-up.
TEST(CanonicalRankTest, LargeMolecules) {
  QvGraphMolecule chain;
  ASSERT_TRUE(QvParseSmiles(chain, std::string(4000, 'C')));
  QvCanonicalOrderAtoms(chain);
  EXPECT_EQ(Atoms(chain).size(), 4000u);
  std::string waters;
  // Builds 2000 separate oxygens joined by dots. They are all alike and have no bonds, so nothing
  // but tie breaking can order them.
  for (int i = 0; i < 2000; ++i) waters += i ? ".O" : "O";
  QvGraphMolecule salt;
  ASSERT_TRUE(QvParseSmiles(salt, waters));
  QvCanonicalOrderAtoms(salt);
  EXPECT_EQ(Atoms(salt).size(), 2000u);
}

// A long unbranched chain: each atom is tied only with its mirror image across the middle,
// and ranking does not re-sort the whole middle each time the ends split off an atom.
TEST(CanonicalRankTest, LongChainClassesPairMirrorAtoms) {
  constexpr unsigned kLength = 20000;
  QvGraphMolecule chain;
  ASSERT_TRUE(QvParseSmiles(chain, std::string(kLength, 'C')));
  QvPerceiveRings(chain);
  const std::vector<QvAtomBase*> atoms = Atoms(chain);
  ASSERT_EQ(atoms.size(), kLength);
  {
    // The table lives only inside this block and is gone before QvCanonicalOrderAtoms reorders the
    // same molecule.
    QvSmilesAtomTable table(chain, 0);
    table.InitHCounts();
    table.ListPendingAtoms();
    table.RankAtoms();
    // Counts atoms by class position; entries that are no class's position stay 0.
    std::vector<unsigned> classSizes(kLength, 0);
    for (unsigned k = 0; k < kLength; ++k) {
      ASSERT_EQ(PositionOf(table, atoms[k]), PositionOf(table, atoms[kLength - 1 - k])) << k;
      ++classSizes[PositionOf(table, atoms[k])];
    }
    // 20000 atoms in mirror pairs must give exactly 10000 classes of size 2.
    EXPECT_EQ(std::count(classSizes.begin(), classSizes.end(), 2u), long(kLength / 2));
    // Ends first, then inwards.
    EXPECT_EQ(PositionOf(table, atoms[0]), 0u);
    // Half the chain is enough, because the loop above has shown that the other half mirrors it.
    for (unsigned k = 1; k < kLength / 2; ++k)
      EXPECT_LT(PositionOf(table, atoms[k - 1]), PositionOf(table, atoms[k]));
  }
  QvCanonicalOrderAtoms(chain);
  EXPECT_EQ(Atoms(chain).size(), kLength);
}

}  // namespace
}  // namespace QvChem
