#include "chem/perception/aromaticity.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "chem/model/mol_factory.h"
#include "chem/perception/bond_graph.h"
#include "chem/perception/rings.h"
#include "foundation/error_handler.h"
#include "foundation/tag_registry.h"
#include "tests/chem/perception/mol_builder.h"
#include "tests/support/molecules.h"

namespace {

using QvChem::QvPerceived::Aromaticity;
using QvTest::MolBuilder;

// A five-ring hetero atom-C=C-C=C-, the hetero atom first.
void FiveRing(MolBuilder& m, unsigned hetero, int charge = 0) {
  m.Atom(hetero, charge);
  m.Atoms(6, 4);
  m.Ring({0, 1, 2, 3, 4}, {1, 2, 1, 2, 1});
  m.FillHydrogens();
}

// Alternating six-ring with atom 0 replaced.
void SixRing(MolBuilder& m, unsigned first, int charge = 0) {
  m.Annulene(6);
  m.At(0)->SetAtomicNum(first);
  m.At(0)->SetFormalCharge(charge);
  m.FillHydrogens();
}

unsigned AromaticRingAtoms(const MolBuilder& m) {
  unsigned count = 0;
  for (const auto* atom : m.AtomList()) count += atom->IsInRing() && atom->IsAromatic();
  return count;
}

bool AllRingMembersAromatic(const MolBuilder& m) {
  for (const auto* atom : m.AtomList())
    if (atom->IsInRing() != atom->IsAromatic()) return false;
  for (const auto* bond : m.BondList())
    if (bond->IsInRing() != bond->IsAromatic()) return false;
  return true;
}

TEST(AssignAromaticFlags, ModelsOnCommonRings) {
  struct Case {
    const char* name;
    void (*build)(MolBuilder&);
    bool aromatic[5];  // models 1 to 5
  };
  const Case cases[] = {
      {"benzene", [](MolBuilder& m) { m.Annulene(6), m.FillHydrogens(); }, {1, 1, 1, 1, 1}},
      {"pyrrole", [](MolBuilder& m) { FiveRing(m, 7); }, {1, 1, 0, 1, 0}},
      {"furan", [](MolBuilder& m) { FiveRing(m, 8); }, {1, 1, 0, 1, 0}},
      {"thiophene", [](MolBuilder& m) { FiveRing(m, 16); }, {1, 1, 0, 1, 0}},
      {"tellurophene", [](MolBuilder& m) { FiveRing(m, 52); }, {0, 1, 0, 0, 0}},
      {"pyridine", [](MolBuilder& m) { SixRing(m, 7); }, {1, 1, 1, 1, 1}},
      {"pyridinium", [](MolBuilder& m) { SixRing(m, 7, 1); }, {1, 1, 1, 1, 1}},
      {"2-pyridone: 4 + 2 + 0 electrons",
       [](MolBuilder& m) {
         m.Atom(7);
         m.Atoms(6, 5);
         m.Ring({0, 1, 2, 3, 4, 5}, {1, 1, 2, 1, 2, 1});
         m.Bond(1, m.Atom(8), 2);
         m.FillHydrogens();
       },
       {1, 1, 0, 0, 0}},
      {"cyclooctatetraene: 8 electrons",
       [](MolBuilder& m) { m.Annulene(8), m.FillHydrogens(); },
       {0, 0, 0, 0, 0}},
      {"cyclopentadiene: the CH2 is pruned",
       [](MolBuilder& m) {
         m.Ring(m.Atoms(6, 5), {2, 1, 2, 1, 1});
         m.FillHydrogens();
       },
       {0, 0, 0, 0, 0}},
      {"cyclopentadienyl anion",
       [](MolBuilder& m) {
         m.Ring(m.Atoms(6, 5), {2, 1, 2, 1, 1});
         m.At(4)->SetFormalCharge(-1);
         m.FillHydrogens();
       },
       {1, 1, 0, 0, 0}},
      {"tropylium cation",
       [](MolBuilder& m) {
         m.Ring(m.Atoms(6, 7), {2, 1, 2, 1, 2, 1, 1});
         m.At(6)->SetFormalCharge(1);
         m.FillHydrogens();
       },
       {1, 1, 0, 0, 0}},
      {"naphthalene, Kekule input",
       [](MolBuilder& m) {
         m.Atoms(6, 10);
         m.Ring({0, 1, 2, 3, 4, 5}, {2, 1, 2, 1, 1, 1});
         m.Bond(4, 6, 2), m.Bond(6, 7), m.Bond(7, 8, 2), m.Bond(8, 9), m.Bond(9, 5, 2);
         m.FillHydrogens();
       },
       {1, 1, 1, 1, 1}},
  };
  for (const Case& c : cases) {
    for (unsigned model = 1; model <= 5; ++model) {
      SCOPED_TRACE(std::string(c.name) + ", model " + std::to_string(model));
      MolBuilder m;
      c.build(m);
      QvChem::QvAssignAromaticFlags(m.Mol(), model);
      const bool expected = c.aromatic[model - 1];
      EXPECT_EQ(AromaticRingAtoms(m) != 0, expected);
      if (expected) {
        EXPECT_TRUE(AllRingMembersAromatic(m));
      }
      EXPECT_TRUE(m.Mol().HasPerceived(Aromaticity));
      EXPECT_EQ(QvChem::QvGetAromaticityModel(m.Mol()), model);
      EXPECT_EQ(m.Mol().GetData<unsigned int>(QvSystem::QvFixedTag::AromaticityModel), model);
    }
  }
}

TEST(AssignAromaticFlags, InvalidModelIsReportedAndChangesNothing) {
  MolBuilder m;
  m.Annulene(6);
  m.FillHydrogens();
  testing::internal::CaptureStderr();
  QvChem::QvAssignAromaticFlags(m.Mol(), 6);
  const std::string printed = testing::internal::GetCapturedStderr();
  EXPECT_NE(printed.find("QvAssignAromaticFlags() called with an invalid aromaticity model "
                         "value: 6"),
            std::string::npos)
      << printed;
  EXPECT_FALSE(m.Mol().HasPerceived(QvChem::QvPerceived::Rings | Aromaticity));
  EXPECT_EQ(AromaticRingAtoms(m), 0u);
  EXPECT_FALSE(m.Mol().HasData(QvSystem::QvFixedTag::AromaticityModel));
}

TEST(AssignAromaticFlags, SameModelIsKeptOtherModelRecomputes) {
  MolBuilder m;
  FiveRing(m, 7);
  QvChem::QvAssignAromaticFlags(m.Mol(), 2);
  ASSERT_TRUE(m.At(0)->IsAromatic());
  m.At(0)->SetAromatic(false);  // a hand edit does not clear the bit
  QvChem::QvAssignAromaticFlags(m.Mol(), 2);
  EXPECT_FALSE(m.At(0)->IsAromatic());

  QvChem::QvAssignAromaticFlags(m.Mol(), 3);
  EXPECT_EQ(AromaticRingAtoms(m), 0u);
  QvChem::QvAssignAromaticFlags(m.Mol(), 4);
  EXPECT_TRUE(AllRingMembersAromatic(m));

  // A property edit clears the bit, so the same model is computed again.
  m.At(0)->SetFormalCharge(0);
  m.At(0)->SetAromatic(false);
  EXPECT_FALSE(m.Mol().HasPerceived(Aromaticity));
  QvChem::QvAssignAromaticFlags(m.Mol(), 4);
  EXPECT_TRUE(m.At(0)->IsAromatic());
}

TEST(AssignAromaticFlags, ModelZeroClearsAndKeepsTheBit) {
  MolBuilder m;
  m.Annulene(6);
  m.FillHydrogens();
  QvChem::QvAssignAromaticFlags(m.Mol(), 2);
  m.Mol().SetPerceived(QvChem::QvPerceived::Hybridization, true);
  QvChem::QvAssignAromaticFlags(m.Mol(), 0);
  EXPECT_EQ(AromaticRingAtoms(m), 0u);
  EXPECT_FALSE(m.BondAt(0)->IsAromatic());
  EXPECT_EQ(QvChem::QvGetAromaticityModel(m.Mol()), 0u);
  EXPECT_TRUE(m.Mol().HasPerceived(Aromaticity));
  EXPECT_TRUE(m.Mol().HasPerceived(QvChem::QvPerceived::Hybridization));

  QvChem::QvAssignAromaticFlags(m.Mol(), 2);
  EXPECT_TRUE(AllRingMembersAromatic(m));
  EXPECT_FALSE(m.Mol().HasPerceived(QvChem::QvPerceived::Hybridization));

  QvChem::QvClearAromaticFlags(m.Mol());
  EXPECT_EQ(AromaticRingAtoms(m), 0u);
  EXPECT_EQ(QvChem::QvGetAromaticityModel(m.Mol()), 0u);
  EXPECT_TRUE(m.Mol().HasPerceived(Aromaticity));
}

TEST(AssignAromaticFlags, OverwriteFalseOnlyAdds) {
  MolBuilder m;
  m.Annulene(8);  // never aromatic
  m.FillHydrogens();
  for (auto* atom : m.AtomList()) atom->SetAromatic(true);
  for (auto* bond : m.BondList()) bond->SetAromatic(true);
  QvChem::QvAssignAromaticFlags(m.Mol(), 2, false);
  EXPECT_EQ(AromaticRingAtoms(m), 8u);
  EXPECT_TRUE(m.BondAt(3)->IsAromatic());

  QvChem::QvAssignAromaticFlags(m.Mol(), 1, true);
  EXPECT_EQ(AromaticRingAtoms(m), 0u);
  EXPECT_FALSE(m.BondAt(3)->IsAromatic());
}

TEST(AssignAromaticFlags, NoRingAtomsClearsEvenWithoutOverwrite) {
  MolBuilder m;
  m.Atoms(6, 4);
  m.Chain({0, 1, 2, 3});
  for (auto* atom : m.AtomList()) atom->SetAromatic(true);
  m.BondAt(1)->SetAromatic(true);
  QvChem::QvAssignAromaticFlags(m.Mol(), 2, false);
  for (auto* atom : m.AtomList()) EXPECT_FALSE(atom->IsAromatic());
  EXPECT_FALSE(m.BondAt(1)->IsAromatic());
}

// A 16-ring of 18 electrons: seven C=C, an NH and an O.
void SixteenRing(MolBuilder& m) {
  const auto carbons = m.Atoms(6, 14);
  const unsigned n = m.Atom(7);
  const unsigned o = m.Atom(8);
  for (unsigned i = 0; i + 1 < 14; ++i) m.Bond(carbons[i], carbons[i + 1], i % 2 ? 1 : 2);
  m.Bond(carbons[13], n), m.Bond(n, o), m.Bond(o, carbons[0]);
  m.FillHydrogens();
}

TEST(AssignAromaticFlags, MacrocycleNeedsTheMaximumRingSize) {
  struct Case {
    unsigned maxRingSize;
    bool aromatic;
  };
  const Case cases[] = {{0, true}, {6, false}, {10, false}, {15, false}, {16, true}, {40, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.maxRingSize);
    MolBuilder m;
    SixteenRing(m);
    QvChem::QvAssignAromaticFlags(m.Mol(), 2, true, c.maxRingSize);
    EXPECT_EQ(AromaticRingAtoms(m), c.aromatic ? 16u : 0u);
  }
}

TEST(AssignAromaticFlags, IterateDropsRingsWithExocyclicDoubleBonds) {
  // p-Quinodimethane: six ring electrons, but two of them sit in exocyclic double bonds.
  MolBuilder m;
  m.Ring(m.Atoms(6, 6), {1, 2, 1, 1, 2, 1});
  m.Bond(0, m.Atom(6), 2);
  m.Bond(3, m.Atom(6), 2);
  m.FillHydrogens();
  QvChem::QvAssignAromaticFlags(m.Mol(), 2, true, 0, false);
  EXPECT_EQ(AromaticRingAtoms(m), 6u);
  m.Mol().SetPerceived(Aromaticity, false);
  QvChem::QvAssignAromaticFlags(m.Mol(), 2, true, 0, true);
  EXPECT_EQ(AromaticRingAtoms(m), 0u);
}

TEST(AssignAromaticFlags, LargeAnnuleneDoesNotRecurse) {
  constexpr unsigned kAtoms = 20002;  // 4n + 2
  MolBuilder m;
  m.Annulene(kAtoms);
  m.FillHydrogens();
  QvChem::QvAssignAromaticFlags(m.Mol(), 2);
  EXPECT_EQ(AromaticRingAtoms(m), kAtoms);
}

// A closed sheet of six-rings on a torus, width x height atoms (both even): every atom has
// two ring neighbours across and one up or down, that vertical bond having bondOrder.
void HoneycombTorus(MolBuilder& m, unsigned width, unsigned height, unsigned element,
                    unsigned verticalOrder) {
  m.Atoms(element, width * height);
  auto at = [&](unsigned i, unsigned j) { return (j % height) * width + (i % width); };
  for (unsigned j = 0; j < height; ++j)
    for (unsigned i = 0; i < width; ++i) {
      m.Bond(at(i, j), at(i + 1, j));
      if ((i + j) % 2 == 0) m.Bond(at(i, j), at(i, j + 1), verticalOrder);
    }
}

TEST(AssignAromaticFlags, CarbonCageIsAromatic) {
  MolBuilder m;
  HoneycombTorus(m, 12, 10, 6, 2);
  m.FillHydrogens();
  QvChem::QvAssignAromaticFlags(m.Mol(), 2);
  EXPECT_TRUE(AllRingMembersAromatic(m));
  EXPECT_EQ(AromaticRingAtoms(m), 120u);
}

TEST(AssignAromaticFlags, CageWithoutAromaticRingsEndsWithinTheWalkBudget) {
  // Three-connected nitrogens give two electrons each; the sheet is bipartite, so no ring
  // has 4n + 2 electrons and the walks for larger rings search without finding one.
  MolBuilder m;
  HoneycombTorus(m, 12, 10, 7, 1);
  QvChem::QvAssignAromaticFlags(m.Mol(), 2);
  EXPECT_EQ(AromaticRingAtoms(m), 0u);
}

// Atom and bond flags in molecule order, 'a' for aromatic.
std::string Flags(const QvChem::QvMolBase& mol) {
  std::string flags;
  for (const QvChem::QvAtomBase* atom : QvTest::Atoms(mol)) flags += atom->IsAromatic() ? 'a' : '.';
  flags += '|';
  for (const QvChem::QvBondBase* bond : QvTest::Bonds(mol)) flags += bond->IsAromatic() ? 'a' : '.';
  return flags;
}

// The search reads a graph molecule's lists in place and asks anything else through its
// interface; a deleted atom, another molecule kind, stale flags on chain atoms and bonds, or
// a chain bond left marked as a ring bond must not change the answer.
TEST(AssignAromaticFlags, MoleculeKindsAndStaleFlagsGiveTheSameFlags) {
  const QvSystem::QvScopedErrorLevel quiet(QvSystem::QvErrorLevel::Error);
  const char* const smiles[] = {
      "Cc1ccccc1",                      // a methyl bond at a ring atom
      "c1ccc2[nH]ccc2c1CCO",            // indole with a chain
      "Cn1cnc2c1c(=O)n(C)c(=O)n2C",     // caffeine: exocyclic double bonds
      "c1ccc2cc3ccccc3cc2c1",           // anthracene
      "C1=CC=CC=CC=CC=CC=CC=CC=CC=C1",  // [18]annulene: found by the larger-ring walks
      "O=C1C=CC=C1",                    // cyclopentadienone
      "c1ccccc1-c1ccncc1",              // biphenyl-like chain bond between rings
  };
  for (const char* text : smiles) {
    for (unsigned model = 1; model <= QvChem::QvAromaticityModel::MaxModel; ++model) {
      SCOPED_TRACE(std::string(text) + " model " + std::to_string(model));
      const auto assign = [model](QvChem::QvMolBase& mol) {
        mol.SetPerceived(Aromaticity, false);
        QvChem::QvAssignAromaticFlags(mol, model);
      };
      const std::unique_ptr<QvChem::QvGraphMolecule> reference = QvTest::MolFromSmiles(text);
      assign(*reference);
      const std::string expected = Flags(*reference);
      if (text == smiles[0]) {
        EXPECT_EQ(expected, ".aaaaaa|.aaaaaa");  // benzene in every model
      }

      const std::unique_ptr<QvChem::QvGraphMolecule> source = QvTest::MolFromSmiles(text);
      const std::unique_ptr<QvChem::QvMolBase> mini(
          QvChem::QvNewMolBase(*source, QvChem::QvMolKind::Mini));
      assign(*mini);
      EXPECT_EQ(Flags(*mini), expected) << "mini molecule";

      const std::unique_ptr<QvChem::QvGraphMolecule> edited = QvTest::MolFromSmiles(text);
      edited->DeleteAtom(edited->NewAtom(6u));
      assign(*edited);
      EXPECT_EQ(Flags(*edited), expected) << "deleted atom not swept";

      // Every chain atom and bond flagged aromatic, and the first chain bond also marked as
      // a ring bond while the ring bit stays set.
      const std::unique_ptr<QvChem::QvGraphMolecule> stale = QvTest::MolFromSmiles(text);
      QvChem::QvPerceiveRings(*stale);
      for (QvChem::QvAtomBase* atom : QvTest::Atoms(*stale))
        if (!atom->IsInRing()) atom->SetAromatic(true);
      bool marked = false;
      for (QvChem::QvBondBase* bond : QvTest::Bonds(*stale)) {
        if (bond->IsInRing()) continue;
        bond->SetAromatic(true);
        if (!marked) bond->SetInRing(marked = true);
      }
      assign(*stale);
      EXPECT_EQ(Flags(*stale), expected) << "stale flags";
    }
  }
}

// Molecules of many bonds read bond orders and flags by bond index, small ones read each bond
// where it lies: every copy of a fragment in a large molecule must get the flags of the
// fragment alone, in every model, with stale flags on the chain atoms and bonds.
TEST(AssignAromaticFlags, LargeMoleculesGiveEveryCopyTheFlagsOfOneAlone) {
  const char* const smiles[] = {
      "Cn1cnc2c1c(=O)n(C)c(=O)n2C",     // caffeine: exocyclic double bonds
      "c1ccccc1-c1ccncc1CC[O-]",        // a chain bond between rings, a charged chain end
      "C1=CC=CC=CC=CC=CC=CC=CC=CC=C1",  // [18]annulene: found by the larger-ring walks
      "C1=CC2=CC=CC=CC2=C1",            // azulene: the perimeter, from new start atoms
      "C1=CC2=NC1=CC1=CC=C(N1)C=C1C=CC(=N1)C=C1C=CC(N1)=C2",  // porphine: fused large rings
  };
  const auto staleAssign = [](QvChem::QvMolBase& mol, unsigned model) {
    mol.SetPerceived(Aromaticity, false);
    QvChem::QvPerceiveRings(mol);
    for (QvChem::QvAtomBase* atom : QvTest::Atoms(mol))
      if (!atom->IsInRing()) atom->SetAromatic(true);
    for (QvChem::QvBondBase* bond : QvTest::Bonds(mol))
      if (!bond->IsInRing()) bond->SetAromatic(true);
    QvChem::QvAssignAromaticFlags(mol, model);
  };
  for (const char* text : smiles) {
    const std::unique_ptr<QvChem::QvGraphMolecule> fragment = QvTest::MolFromSmiles(text);
    const std::vector<QvChem::QvAtomBase*> atoms = QvTest::Atoms(*fragment);
    const unsigned copies = QvChem::kQvBondsReadInPlace / fragment->NumBonds() + 1;
    QvChem::QvGraphMolecule large;
    for (unsigned c = 0; c < copies; ++c) {
      std::vector<QvChem::QvAtomBase*> made;
      for (const QvChem::QvAtomBase* atom : atoms) {
        made.push_back(large.NewAtom(atom->GetAtomicNum()));
        made.back()->SetFormalCharge(atom->GetFormalCharge());
        made.back()->SetImplicitHCount(atom->GetImplicitHCount());
      }
      for (const QvChem::QvBondBase* bond : QvTest::Bonds(*fragment))
        large.NewBond(made[bond->GetBgn()->GetIdx()], made[bond->GetEnd()->GetIdx()],
                      bond->GetOrder());
    }
    ASSERT_GT(large.GetMaxBondIdx(), QvChem::kQvBondsReadInPlace);
    for (unsigned model = 1; model <= QvChem::QvAromaticityModel::MaxModel; ++model) {
      SCOPED_TRACE(std::string(text) + " model " + std::to_string(model));
      staleAssign(*fragment, model);
      const std::string alone = Flags(*fragment);
      const std::size_t bar = alone.find('|');
      std::string expected;
      for (unsigned c = 0; c < copies; ++c) expected += alone.substr(0, bar);
      expected += '|';
      for (unsigned c = 0; c < copies; ++c) expected += alone.substr(bar + 1);
      staleAssign(large, model);
      EXPECT_EQ(Flags(large), expected);
    }
  }
}

// Ring flags set by hand on chain bonds (the first at a ring atom, the last between chain
// atoms) send a large molecule's search over every bond's ring flag, as a small one's: each
// copy must still get the flags of the fragment alone, marked the same way, with stale flags
// on the chain atoms and bonds.
TEST(AssignAromaticFlags, LargeMoleculesWithChainBondsMarkedAsRingGiveTheFragmentFlags) {
  const char* const smiles[] = {
      "Cc1ccccc1CCO",             // a methyl at the ring, a chain of three
      "c1ccccc1-c1ccncc1CC[O-]",  // a link between rings, a charged chain end
  };
  for (const char* text : smiles) {
    const std::unique_ptr<QvChem::QvGraphMolecule> fragment = QvTest::MolFromSmiles(text);
    QvChem::QvPerceiveRings(*fragment);
    const std::vector<QvChem::QvBondBase*> fragmentBonds = QvTest::Bonds(*fragment);
    std::vector<unsigned> marked;
    for (unsigned b = 0; b < fragmentBonds.size() && marked.empty(); ++b) {
      const QvChem::QvBondBase& bond = *fragmentBonds[b];
      if (!bond.IsInRing() && (bond.GetBgn()->IsInRing() || bond.GetEnd()->IsInRing()))
        marked.push_back(b);
    }
    for (unsigned b = fragmentBonds.size(); b-- > 0 && marked.size() == 1;) {
      const QvChem::QvBondBase& bond = *fragmentBonds[b];
      if (!bond.GetBgn()->IsInRing() && !bond.GetEnd()->IsInRing()) marked.push_back(b);
    }
    ASSERT_EQ(marked.size(), 2u) << text;

    const unsigned bondCount = fragment->NumBonds();
    const unsigned copies = QvChem::kQvBondsReadInPlace / bondCount + 1;
    const std::unique_ptr<QvChem::QvGraphMolecule> large = QvTest::Repeated(
        *fragment, copies, [](const QvChem::QvAtomBase& from, QvChem::QvAtomBase& to) {
          to.SetImplicitHCount(from.GetImplicitHCount());
        });
    ASSERT_GT(large->GetMaxBondIdx(), QvChem::kQvBondsReadInPlace);
    const auto markAndAssign = [&](QvChem::QvMolBase& mol, unsigned model) {
      mol.SetPerceived(QvChem::QvPerceived::Rings | Aromaticity, false);
      QvChem::QvPerceiveRings(mol);
      for (QvChem::QvAtomBase* atom : QvTest::Atoms(mol))
        if (!atom->IsInRing()) atom->SetAromatic(true);
      const std::vector<QvChem::QvBondBase*> bonds = QvTest::Bonds(mol);
      for (std::size_t b = 0; b < bonds.size(); ++b) {
        if (bonds[b]->IsInRing()) continue;
        bonds[b]->SetAromatic(true);
        for (unsigned m : marked)
          if (b % bondCount == m) bonds[b]->SetInRing(true);
      }
      QvChem::QvAssignAromaticFlags(mol, model);
    };
    for (unsigned model = 1; model <= QvChem::QvAromaticityModel::MaxModel; ++model) {
      SCOPED_TRACE(std::string(text) + " model " + std::to_string(model));
      markAndAssign(*fragment, model);
      const std::string alone = Flags(*fragment);
      const std::size_t bar = alone.find('|');
      std::string expected;
      for (unsigned k = 0; k < copies; ++k) expected += alone.substr(0, bar);
      expected += '|';
      for (unsigned k = 0; k < copies; ++k) expected += alone.substr(bar + 1);
      markAndAssign(*large, model);
      EXPECT_EQ(Flags(*large), expected);
    }
  }
}

TEST(AromaticAtomClass, TableLookupsStayInRange) {
  EXPECT_EQ(QvChem::QvGetAromaticElectronCode(2, 9), 2u);
  EXPECT_EQ(QvChem::QvGetAromaticElectronCode(3, 9), 3u);
  EXPECT_EQ(QvChem::QvGetAromaticElectronCode(0, 1), 3u);
  EXPECT_EQ(QvChem::QvGetAromaticElectronCode(6, 1), 3u);
  EXPECT_EQ(QvChem::QvGetAromaticElectronCode(2, 31), 3u);
  EXPECT_EQ(QvChem::QvGetAromaticElectronCode(1, 25), 3u);
}

}  // namespace
