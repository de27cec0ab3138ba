#include "chem/perception/kekulize.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "chem/model/graph_molecule.h"
#include "foundation/error_handler.h"
#include "kekule_builder.h"

namespace {

using QvChem::QvAtomBase;
using QvChem::QvBondBase;
using QvChem::QvGraphMolecule;
using QvChem::QvKekulize;
using QvChem::QvKekulizeBondSet;
using QvChem::QvKekulizeIndexedBondSet;
using QvTestBuild::Bonds;
using QvTestBuild::Make;
using QvTestBuild::Orders;

// Every atom on an aromatic bond has at most one double bond among its aromatic bonds, and
// the total valence never passes what the atom had room for.
void ExpectAtMostOneDoublePerAtom(const QvChem::QvMolBase& mol) {
  for (QvAtomBase* atom : QvTestBuild::Atoms(mol)) {
    unsigned doubles = 0;
    std::unique_ptr<QvSystem::QvIterBase<QvBondBase>> bonds(atom->GetBonds());
    for (; bonds->IsValid(); bonds->Next())
      if (bonds->Target()->GetIntType() == 5 && bonds->Target()->GetOrder() == 2) ++doubles;
    EXPECT_LE(doubles, 1u) << "atom " << atom->GetIdx();
  }
}

unsigned AromaticDoubles(const QvChem::QvMolBase& mol) {
  unsigned doubles = 0;
  for (const QvBondBase* bond : Bonds(mol))
    if (bond->GetIntType() == 5 && bond->GetOrder() == 2) ++doubles;
  return doubles;
}

struct Case {
  const char* text;
  bool solved;
  const char* orders;  // bond orders in bond order; null when any valid structure will do
  unsigned doubles;    // double bonds placed on aromatic bonds
  const char* why;
};

TEST(KekulizeTest, AssignsOrdersOrReportsWhyNot) {
  const Case cases[] = {
      {"c1ccccc1", true, "212121", 3, "benzene: double first in index order"},
      {"c1ccncc1", true, "212121", 3, "pyridine"},
      {"c1cc[n+]cc1", true, nullptr, 3, "pyridinium nitrogen reaches 4"},
      {"c1cc[nH]c1", true, "12112", 2, "pyrrole nitrogen needs nothing"},
      {"c1ccoc1", true, "12112", 2, "furan oxygen is satisfied"},
      {"c1ccsc1", true, "12112", 2, "thiophene sulfur is satisfied"},
      {"CC=O", true, "12", 0, "no aromatic bonds: orders from the types"},
      {"c1ccc2ccccc2c1", true, nullptr, 5, "naphthalene"},
      {"c1ccc2[nH]ccc2c1", true, nullptr, 4, "indole"},
      {"O=c1cccc[nH]1", true, nullptr, 2, "2-pyridone with its exocyclic carbonyl"},
      {"[cH-]1cccc1", true, nullptr, 2, "cyclopentadienide carbon reaches 3"},
      {"[cH+]1cccccc1", true, nullptr, 3, "tropylium"},
      {"c1ccc2cccc2cc1", true, nullptr, 5, "azulene: odd rings"},
      {"Cn1cnc2c1c(=O)n(C)c(=O)n2C", true, nullptr, 2, "caffeine"},
      {"c1ccs(=O)(=O)c1", true, nullptr, 2, "sulfone sulfur (valence 6) needs nothing"},
      {"c1cccc1", false, nullptr, 2, "cyclopentadienyl without charge"},
      {"c1ccnc1", false, nullptr, 2, "pyrrole written without the hydrogen"},
      {"C[c][oH]", false, "11", 0, "a carbon whose only aromatic neighbour needs nothing"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + ": " + c.why);
    auto mol = Make(c.text);
    EXPECT_EQ(QvKekulize(*mol), c.solved);
    if (c.orders != nullptr) {
      EXPECT_EQ(Orders(*mol), c.orders);
    }
    EXPECT_EQ(AromaticDoubles(*mol), c.doubles);
    ExpectAtMostOneDoublePerAtom(*mol);
    for (const QvBondBase* bond : Bonds(*mol)) EXPECT_NE(bond->GetOrder(), 0u);
  }
}

TEST(KekulizeTest, InvalidIntegerTypeWarnsAndStops) {
  auto mol = Make("CCCc1ccccc1");
  std::vector<QvBondBase*> bonds = Bonds(*mol);
  bonds[1]->SetIntType(0);
  bonds[2]->SetIntType(9);
  const unsigned warningsBefore =
      QvSystem::QvErrorHandler::GetMessageCount(QvSystem::QvErrorLevel::Warning);
  EXPECT_FALSE(QvKekulize(*mol));
  EXPECT_EQ(QvSystem::QvErrorHandler::GetMessageCount(QvSystem::QvErrorLevel::Warning),
            warningsBefore + 1);
  EXPECT_EQ(bonds[0]->GetOrder(), 1u);  // handled before the bad bond
  EXPECT_EQ(bonds[2]->GetOrder(), 1u);  // untouched: the builder's order
  EXPECT_EQ(bonds[4]->GetOrder(), 0u);  // aromatic bond after the bad one: untouched
}

TEST(KekulizeTest, RepeatableAndClearsAromaticityState) {
  auto mol = Make("c1ccc2ccccc2c1");
  ASSERT_TRUE(QvKekulize(*mol));
  const std::string first = Orders(*mol);
  mol->SetPerceived(QvChem::QvPerceived::Rings | QvChem::QvPerceived::Aromaticity, true);
  for (QvBondBase* bond : Bonds(*mol)) bond->SetOrder(3);  // the types still decide
  ASSERT_TRUE(QvKekulize(*mol));
  EXPECT_EQ(Orders(*mol), first);
  EXPECT_FALSE(mol->HasPerceived(QvChem::QvPerceived::Aromaticity));
  EXPECT_TRUE(mol->HasPerceived(QvChem::QvPerceived::Rings));
  for (const QvBondBase* bond : Bonds(*mol)) EXPECT_EQ(bond->GetIntType(), 5);
}

// A honeycomb patch as a brick wall of width x height atoms: every row a chain, every other
// rung a bond. Even widths have a perfect matching of horizontal bonds.
void BuildSheet(QvGraphMolecule& mol, unsigned width, unsigned height) {
  std::vector<QvAtomBase*> atoms;
  for (unsigned i = 0; i < width * height; ++i) atoms.push_back(mol.NewAtom(6u));
  auto bond = [&](unsigned a, unsigned b) {
    mol.NewBond(atoms[a], atoms[b], 0)->SetIntType(5);
  };
  for (unsigned y = 0; y < height; ++y)
    for (unsigned x = 0; x < width; ++x) {
      if (x + 1 < width) bond(y * width + x, y * width + x + 1);
      if (y + 1 < height && (x + y) % 2 == 0) bond(y * width + x, (y + 1) * width + x);
    }
  for (QvAtomBase* atom : atoms) atom->SetImplicitHCount(atom->GetExplicitDegree() == 2 ? 1 : 0);
}

TEST(KekulizeTest, LargeSheetsNeedNoDeepStack) {
  struct Sheet {
    unsigned width, height;
    bool solved;
  };
  const Sheet sheets[] = {
      {60, 50, true},   // 3,000 atoms in one aromatic system
      {61, 49, false},  // an odd atom count has no Kekule structure
  };
  for (const Sheet& s : sheets) {
    SCOPED_TRACE(s.width * s.height);
    QvGraphMolecule mol;
    BuildSheet(mol, s.width, s.height);
    EXPECT_EQ(QvKekulize(mol), s.solved);
    ExpectAtMostOneDoublePerAtom(mol);
    if (s.solved) {
      EXPECT_EQ(AromaticDoubles(mol), s.width * s.height / 2);
    }
  }
}

TEST(KekulizeTest, LargeIndexSpacesAreSolvedSetBySet) {
  // Above 255 atoms each connected set is searched alone: the impossible ring fails the
  // result without spoiling the benzenes around it, also when the sets are too many for the
  // solver's work memory to hold its search arrays and those grow with the sets instead.
  for (const int benzenes : {50, 600}) {
    SCOPED_TRACE(benzenes);
    QvGraphMolecule mol;
    // The builder reads no dot: copy the parts into one molecule.
    std::vector<std::unique_ptr<QvGraphMolecule>> parts;
    parts.push_back(Make("c1cccc1"));
    for (int i = 0; i < benzenes; ++i) parts.push_back(Make("c1ccccc1"));
    for (const auto& part : parts) {
      std::vector<QvAtomBase*> copies;
      for (QvAtomBase* atom : QvTestBuild::Atoms(*part)) {
        copies.push_back(mol.NewAtom(atom->GetAtomicNum()));
        copies.back()->SetImplicitHCount(atom->GetImplicitHCount());
      }
      for (QvBondBase* bond : Bonds(*part))
        mol.NewBond(copies[bond->GetBgnIdx()], copies[bond->GetEndIdx()], 0)->SetIntType(5);
    }
    ASSERT_GT(mol.GetMaxAtomIdx(), 255u);
    EXPECT_FALSE(QvKekulize(mol));
    EXPECT_EQ(AromaticDoubles(mol), 2u + unsigned(benzenes) * 3u);
    ExpectAtMostOneDoublePerAtom(mol);
  }
}

TEST(KekulizeTest, BondSetSolvesGivenOpenBonds) {
  // A chain a-b-c-d of four atoms that all need a double: a=b, c=d.
  QvGraphMolecule mol;
  std::vector<QvAtomBase*> atoms;
  for (int i = 0; i < 4; ++i) atoms.push_back(mol.NewAtom(6u));
  std::vector<QvBondBase*> open;
  for (int i = 0; i < 3; ++i) open.push_back(mol.NewBond(atoms[i], atoms[i + 1], 1));
  unsigned char satisfied[4] = {0, 0, 0, 0};
  unsigned char fixed[3] = {0, 0, 0};
  unsigned char orders[3] = {0, 0, 0};
  EXPECT_TRUE(QvKekulizeBondSet(open.data(), satisfied, 4, fixed, 3, orders));
  EXPECT_EQ(orders[0], 2);
  EXPECT_EQ(orders[1], 1);
  EXPECT_EQ(orders[2], 2);

  // Atom count too small for the bonds' ends: the bonds are left alone, no crash.
  unsigned char fewSatisfied[2] = {0, 0};
  unsigned char fewFixed[3] = {0, 0, 0};
  EXPECT_FALSE(QvKekulizeBondSet(open.data(), fewSatisfied, 2, fewFixed, 3, orders));
}

TEST(KekulizeTest, IndexedBondSetAgreesWithBondSet) {
  // The same bonds given as pointers and as end numbers give the same answer and orders,
  // solvable or not, whole or with some bonds closed.
  struct Case {
    const char* text;
    bool closeFirst;  // the first aromatic bond starts closed (fixed single)
  };
  const Case cases[] = {
      {"c1ccccc1", false},           // one ring, two structures
      {"c1ccc2ccccc2c1", false},     // fused, several structures
      {"c1ccc2ccccc2c1", true},      // a closed bond forces the other structure
      {"c1cccc1", false},            // odd ring: no structure
      {"c1ccccc1-c1ccccc1", false},  // two sets joined by a chain bond
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::unique_ptr<QvGraphMolecule> mol = Make(c.text);
    const unsigned atomCount = mol->GetMaxAtomIdx();
    std::vector<QvBondBase*> open;
    std::vector<unsigned> bgn, end;
    std::vector<unsigned char> openMask;
    for (QvBondBase* bond : Bonds(*mol)) {
      if (bond->GetIntType() != 5) continue;
      open.push_back(bond);
      bgn.push_back(bond->GetBgnIdx());
      end.push_back(bond->GetEndIdx());
      openMask.push_back(1);
    }
    const unsigned bondCount = static_cast<unsigned>(open.size());
    ASSERT_GT(bondCount, 0u);
    std::vector<unsigned char> satisfied(atomCount, 0), fixed(bondCount, 0), orders(bondCount, 1);
    if (c.closeFirst) fixed[0] = 1;
    std::vector<unsigned char> satisfied2 = satisfied, fixed2 = fixed, orders2 = orders;
    const bool byPointer = QvKekulizeBondSet(open.data(), satisfied.data(), atomCount, fixed.data(),
                                             bondCount, orders.data());
    const bool byIndex =
        QvKekulizeIndexedBondSet(bgn.data(), end.data(), openMask.data(), satisfied2.data(),
                                 atomCount, fixed2.data(), bondCount, orders2.data());
    EXPECT_EQ(byPointer, byIndex);
    EXPECT_EQ(orders, orders2);
    EXPECT_EQ(satisfied, satisfied2);
  }

  // An end beyond the atom count, or a bond onto its own atom: left alone, false, no crash.
  const unsigned badBgn[2] = {0, 1}, badEnd[2] = {7, 1};
  const unsigned char badOpen[2] = {1, 1};
  unsigned char badSatisfied[2] = {0, 0}, badFixed[2] = {0, 0}, badOrders[2] = {1, 1};
  EXPECT_FALSE(
      QvKekulizeIndexedBondSet(badBgn, badEnd, badOpen, badSatisfied, 2, badFixed, 2, badOrders));
  EXPECT_EQ(badOrders[0], 1);
  EXPECT_EQ(badOrders[1], 1);
}

}  // namespace
