#include "fp/core/morgan_graph.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "foundation/error_handler.h"
#include "fp/core/morgan_environments.h"
#include "fp/core/morgan_generator.h"
#include "tests/fp/core/fingerprint_test_util.h"
#include "tests/fp/core/throws.h"

namespace QvFP {
namespace {

using QvFPTest::Mol;

MorganGraph GraphOfBonds(std::uint32_t atoms,
                         const std::vector<std::pair<std::uint32_t, std::uint32_t>>& bonds) {
  MorganGraph graph;
  graph.atoms.resize(atoms);
  for (const auto& [begin, end] : bonds) {
    MorganGraphBond bond;
    bond.begin = begin;
    bond.end = end;
    graph.bonds.push_back(bond);
  }
  return graph;
}

std::vector<std::uint32_t> Bits(const MorganGraph& graph) {
  std::vector<std::uint32_t> bits;
  for (const MorganGraphBond& bond : graph.bonds) bits.push_back(bond.bit);
  return bits;
}

// Primary bonds come first (by higher, then lower atom), ring closures after them.
TEST(MorganGraphTest, BondBits) {
  struct Case {
    const char* why;
    std::uint32_t atoms;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> bonds;
    std::vector<std::uint32_t> bits;
  };
  const Case cases[] = {
      {"four-ring: 0-3 is the closure, atom 3's highest lower neighbour being 2", 4,
       {{0, 3}, {0, 1}, {1, 2}, {2, 3}}, {3, 0, 1, 2}},
      {"chain written backwards", 3, {{2, 1}, {1, 0}}, {1, 0}},
      {"two bonds joining one pair: the earlier stays primary", 2, {{0, 1}, {1, 0}}, {0, 1}},
      {"no bonds", 3, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    MorganGraph graph = GraphOfBonds(c.atoms, c.bonds);
    assign_morgan_bond_bits(graph);
    EXPECT_EQ(Bits(graph), c.bits);
  }
}

// Atom indices with a gap: positions are dense, the gap maps to no position, and bonds are
// numbered in bond-index order with their ends as positions.
TEST(MorganGraphTest, GraphOfMoleculeWithDeletedAtom) {
  auto mol = Mol("NCCO");
  std::unique_ptr<QvSystem::QvIterBase<QvChem::QvAtomBase>> first(mol->GetAtoms());
  mol->DeleteAtom(first->Target());
  const MorganGraph graph = build_morgan_graph(*mol, MorganOptions());
  ASSERT_EQ(graph.atoms.size(), 3u);
  EXPECT_EQ(graph.index_map, (std::vector<std::uint32_t>{kNoMorganPosition, 0, 1, 2}));
  for (std::uint32_t p = 0; p < 3; ++p) {
    EXPECT_EQ(graph.atoms[p].position, p);
    EXPECT_EQ(graph.atoms[p].index, p + 1);
  }
  ASSERT_EQ(graph.bonds.size(), 2u);
  EXPECT_EQ(graph.bonds[0].begin, 0u);
  EXPECT_EQ(graph.bonds[0].end, 1u);
  EXPECT_EQ(graph.atoms[1].bonds, (std::vector<std::uint32_t>{0, 1}));
}

TEST(MorganGraphTest, AtomIndexOutsideStorageIsRefused) {
  auto mol = Mol("CCO");
  std::unique_ptr<QvSystem::QvIterBase<QvChem::QvAtomBase>> atom(mol->GetAtoms());
  atom->Target()->SetIdx(50);
  EXPECT_TRUE(QvFPTest::Throws<std::runtime_error>(
      [&] { build_morgan_graph(*mol, MorganOptions()); },
      "Trelvan atom index exceeds molecule atom storage."));
}

// Cl, Br and I double-bonded to a bare oxygen enter charge-separated, with bond invariant 1,
// so both ways of writing perchloric acid give RDKit's identifiers for it.
TEST(MorganGraphTest, HalogenOxidesEnterChargeSeparated) {
  const MorganGraph graph = build_morgan_graph(*Mol("OCl(=O)(=O)=O"), MorganOptions());
  EXPECT_EQ(graph.atoms[1].charge_adjust, 3);
  for (std::uint32_t p : {2u, 3u, 4u}) EXPECT_EQ(graph.atoms[p].charge_adjust, -1);
  EXPECT_EQ(graph.atoms[0].charge_adjust, 0);
  for (const MorganGraphBond& bond : graph.bonds) EXPECT_EQ(bond.invariant, 1);

  const QvFPTest::EntryList rdkit = {
      {864662311, 1}, {864942795, 3}, {980083357, 3}, {995997648, 1}, {1744369851, 1}, {3858440414, 1}};
  for (const char* smiles : {"OCl(=O)(=O)=O", "O[Cl+3]([O-])([O-])[O-]"}) {
    SCOPED_TRACE(smiles);
    EXPECT_EQ(QvFPTest::Entries(MakeMorganSparseCountFingerprint(*Mol(smiles), MorganOptions())),
              rdkit);
  }

  struct Case {
    const char* smiles;
    std::int32_t adjust;  // of atom 1
  };
  const Case untouched[] = {
      {"OS(=O)(=O)O", 0},  // not a halogen
      {"O[Cl+](=O)", 0},   // charged halogen
      {"CCl=[OH+]", 0},    // the oxygen carries a hydrogen and a charge
  };
  for (const Case& c : untouched) {
    SCOPED_TRACE(c.smiles);
    EXPECT_EQ(build_morgan_graph(*Mol(c.smiles), MorganOptions()).atoms[1].charge_adjust, c.adjust);
  }
}

// Radius-0 identifiers of isotope-labelled atoms, as RDKit 2022.09 gives them: the mass term is
// the truncated difference from the three-decimal atomic weight, so 13C reads like plain carbon
// and 17O and 18O differ from oxygen by 1 and 2. An isotope missing from the table takes its
// mass number as its mass (RDKit does the same), so it never reads lighter than the element;
// dummy atoms have no mass.
TEST(MorganGraphTest, MassDeltaOfIsotopes) {
  struct Case {
    const char* smiles;
    QvFPTest::EntryList ids;
  };
  const Case cases[] = {
      {"C", {{2246733040, 1}}},
      {"[13CH4]", {{2246733040, 1}}},
      {"[14CH4]", {{2246733047, 1}}},
      {"[100CH4]", {{2246733145, 1}}},  // not in the table
      {"[3CH4]", {{2246733049, 1}}},    // not in the table, lighter than carbon
      {"O", {{864666390, 1}}},
      {"[17OH2]", {{864666389, 1}}},
      {"[18OH2]", {{864666388, 1}}},
      {"*", {{2346609317, 1}}},
      {"[2*]", {{2346609317, 1}}},
      {"[2H]Cl", {{1016845826, 1}, {4277593707, 1}}},
      {"[9H]Cl", {{1016845826, 1}, {4277593709, 1}}},  // not in the table
  };
  MorganOptions options;
  options.radius = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.smiles);
    EXPECT_EQ(QvFPTest::Entries(MakeMorganSparseCountFingerprint(*Mol(c.smiles), options)), c.ids);
  }
}

// Feature invariants as RDKit's feature invariant generator gives them (radius-0 ids).
TEST(MorganGraphTest, FeatureInvariants) {
  struct Case {
    const char* smiles;
    QvFPTest::EntryList ids;
  };
  const Case cases[] = {
      {"CC(=O)O", {{0, 1}, {1, 1}, {2, 1}, {32, 1}}},  // donor, acceptor, acidic carbon
      {"c1ccncc1", {{4, 5}, {6, 1}}},                  // aromatic, aromatic acceptor
      {"CCN", {{0, 2}, {19, 1}}},                      // basic amine: donor, acceptor, basic
      {"Clc1ccccc1", {{4, 6}, {8, 1}}},
      {"CC(=O)[O-]", {{0, 1}, {2, 2}, {32, 1}}},
      {"C[NH3+]", {{0, 1}, {17, 1}}},
  };
  MorganOptions options;
  options.radius = 0;
  options.use_features = true;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.smiles);
    EXPECT_EQ(QvFPTest::Entries(MakeMorganSparseCountFingerprint(*Mol(c.smiles), options)), c.ids);
  }
}

// Every aromatic atom gets its feature, however many matches that makes: a para-polyphenyl of
// 1,200 aromatic atoms is past the substructure search's default limit of 1,024.
TEST(MorganGraphTest, FeaturesReachEveryAtomOfLargeMolecules) {
  std::string smiles;
  for (int ring = 0; ring < 199; ++ring) smiles += "c1ccc(cc1)";
  smiles += "c1ccccc1";
  auto mol = Mol(smiles);
  const MorganGraph graph = build_morgan_graph(*mol, MorganOptions());
  ASSERT_EQ(graph.atoms.size(), 1200u);
  const unsigned warnings = QvSystem::QvErrorHandler::GetMessageCount(QvSystem::QvErrorLevel::Warning);
  const std::vector<std::uint32_t> features = morgan_feature_invariants(*mol, graph);
  EXPECT_TRUE(std::all_of(features.begin(), features.end(), [](std::uint32_t f) { return f == 4; }));
  EXPECT_EQ(QvSystem::QvErrorHandler::GetMessageCount(QvSystem::QvErrorLevel::Warning), warnings);
}

// Without perceived aromaticity CIP perception has no stereo to offer: one warning for the
// call (not one per atom and double bond), and the fingerprint of the achiral reading.
TEST(MorganGraphTest, UnperceivedAromaticityWarnsOncePerCall) {
  auto mol = Mol("N[C@@H](C)C(=O)O.C/C=C/C[C@H](O)CC");
  MorganOptions achiral;
  const QvFP expected = MakeMorganFingerprint(*mol, achiral);
  mol->SetPerceived(QvChem::QvPerceived::Aromaticity, false);
  MorganOptions chiral;
  chiral.use_chirality = true;
  const unsigned before = QvSystem::QvErrorHandler::GetMessageCount(QvSystem::QvErrorLevel::Warning);
  const QvFP fp = MakeMorganFingerprint(*mol, chiral);
  EXPECT_EQ(QvSystem::QvErrorHandler::GetMessageCount(QvSystem::QvErrorLevel::Warning), before + 1);
  EXPECT_EQ(fp.Words(), expected.Words());
}

}  // namespace
}  // namespace QvFP
