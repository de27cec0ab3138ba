// Formal charges from valence: the element rules on small molecules read with their charges
// left out, metal ions by partial charge and residue, carbanion pairing, and a cross-check
// on the 3D SD files of rdkit-data with hydrogens (cdk2, egfr): the files' bond orders with
// charges stripped, and the orders perceived from 3D, against the files' charges.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "chem/model/chem_predicates.h"
#include "chem/model/graph_molecule.h"
#include "chem/perception/bond_orders_3d.h"
#include "chem/perception/formal_charges.h"
#include "chem/model/residue.h"
#include "chem/perception/rings.h"
#include "chem/smiles/smiles_to_mol.h"
#include "foundation/error_handler.h"
#include "tests/chem/perception/structure_files.h"

namespace {

std::vector<QvChem::QvAtomBase*> AtomList(const QvChem::QvMolBase& mol) {
  std::vector<QvChem::QvAtomBase*> atoms;
  std::unique_ptr<QvSystem::QvIterBase<QvChem::QvAtomBase>> iter(mol.GetAtoms());
  for (; iter->IsValid(); iter->Next()) atoms.push_back(iter->Target());
  return atoms;
}

std::string Charges(const QvChem::QvMolBase& mol) {
  std::string text;
  for (const QvChem::QvAtomBase* atom : AtomList(mol))
    text += std::to_string(atom->GetFormalCharge()) + " ";
  return text;
}

TEST(FormalChargesTest, ChargesFollowFromValence) {
  struct Case {
    const char* smiles;  // bracket atoms without charges: valence as written
    const char* charges;
  } cases[] = {
      {"CC(=O)[O]", "0 0 0 -1 "},           // acetate
      {"[NH4]", "1 "},                      // ammonium
      {"CC(=O)[NH]", "0 0 0 -1 "},          // amide anion
      {"[Na]", "1 "},                       // isolated sodium
      {"[Na]Cl", "0 0 "},                   // bonded sodium
      {"C[C](C)O", "0 1 0 0 "},             // trivalent carbon next to oxygen
      {"[C]#O", "-1 1 "},                   // carbon monoxide
      {"C[CH][CH]C", "0 0 0 0 "},           // two carbanions pair into a double bond
      {"[CH2][CH][CH2]", "0 0 -1 "},        // the first two of three pair
      {"[S]([Fe])([Fe])[Fe]", "0 0 0 0 "},  // iron-sulfur cluster sulfur stays neutral
      {"C[S](C)C", "0 1 0 0 "},             // sulfonium
      {"[SH3]", "0 "},                      // no neighbours counts as all iron
      {"[Cl](=O)=O", "3 0 0 "},
      {"[H]", "1 "},
      {"[Ca].[Al].[Ti].[W].[Re]", "2 3 4 6 7 "},
      {"[V]", "5 "},
      {"[Hg]", "1 "},
      {"C[CH-][CH]C", "0 -1 -1 0 "},        // a set charge stays and is not paired
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.smiles);
    QvChem::QvGraphMolecule mol;
    ASSERT_TRUE(QvChem::QvSmilesToMol(mol, c.smiles));
    QvChem::QvAssignFormalCharges(mol);
    EXPECT_EQ(Charges(mol), c.charges);
  }
  QvChem::QvGraphMolecule pair;
  ASSERT_TRUE(QvChem::QvSmilesToMol(pair, "C[CH][CH]C"));
  QvChem::QvAssignFormalCharges(pair);
  EXPECT_EQ(pair.GetBond(AtomList(pair)[1], AtomList(pair)[2])->GetOrder(), 2u);
}

TEST(FormalChargesTest, MetalIonsFromPartialChargeAndResidue) {
  struct Case {
    unsigned atomicNum;
    double partial;
    const char* residue;  // null: no record
    int charge;
  } cases[] = {
      {26, 2.7, nullptr, 2},  // truncated toward zero
      {26, 0.0, " FE", 3},
      {26, 0.0, "HEM", 2},
      {29, -0.0, " CU", 2},
      {80, 2.0, nullptr, 2},
      {80, 1.0, nullptr, 1},
      {23, 3.0, nullptr, 5},   // vanadium ignores the partial charge
      {23, 0.0, "  V", 3},
      {50, 4.5, nullptr, 4},   // other elements take the partial charge
      {50, -1.9, nullptr, -1},
      // Partial charges that are not numbers or no ion's are ignored.
      {26, std::numeric_limits<double>::quiet_NaN(), nullptr, 2},
      {26, std::numeric_limits<double>::infinity(), nullptr, 2},
      {26, 1e300, nullptr, 2},
      {50, -1e12, nullptr, 0},
      {50, 8.9, nullptr, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.atomicNum) + " " + std::to_string(c.partial) + " " +
                 (c.residue ? c.residue : "-"));
    QvChem::QvGraphMolecule mol;
    QvChem::QvAtomBase* atom = mol.NewAtom(c.atomicNum);
    atom->SetPartialCharge(c.partial);
    if (c.residue) {
      QvChem::QvResidue residue;
      residue.SetName(c.residue);
      QvChem::QvAtomSetResidue(*atom, residue);
    }
    QvChem::QvAssignFormalCharges(mol);
    EXPECT_EQ(atom->GetFormalCharge(), c.charge);
  }
  std::vector<QvChem::QvAtomBase*> list;
  QvChem::QvAssignAtomFormalCharge(nullptr, list);  // nothing happens
  EXPECT_TRUE(list.empty());
}

// Per atom its value (charge or valence), except that the terminal oxygens of one atom are
// interchangeable (which oxygen of a carboxylate carries the charge is arbitrary): each gets
// the sorted position of its value among its siblings'.
std::vector<int> ComparableValues(const QvTest::SdRecord& record, const std::vector<int>& charge) {
  const std::size_t n = record.atoms.size();
  std::vector<std::vector<unsigned>> nbrs(n);
  for (const QvTest::SdBond& bond : record.bonds)
    nbrs[bond.a].push_back(bond.b), nbrs[bond.b].push_back(bond.a);
  std::vector<int> out = charge;
  for (std::size_t a = 0; a < n; ++a) {
    std::vector<unsigned> oxygens;
    for (unsigned o : nbrs[a])
      if (record.atoms[o].atomicNum == 8 && nbrs[o].size() == 1) oxygens.push_back(o);
    std::vector<int> values;
    for (unsigned o : oxygens) values.push_back(charge[o]);
    std::sort(values.begin(), values.end());
    for (std::size_t k = 0; k < oxygens.size(); ++k) out[oxygens[k]] = values[k];
  }
  return out;
}

bool IsNitroAtom(const QvTest::SdRecord& record, std::size_t atom) {
  std::vector<unsigned> terminalOxygens(record.atoms.size(), 0), degree(record.atoms.size(), 0);
  for (const QvTest::SdBond& bond : record.bonds) ++degree[bond.a], ++degree[bond.b];
  for (const QvTest::SdBond& bond : record.bonds) {
    if (record.atoms[bond.b].atomicNum == 8 && degree[bond.b] == 1) ++terminalOxygens[bond.a];
    if (record.atoms[bond.a].atomicNum == 8 && degree[bond.a] == 1) ++terminalOxygens[bond.b];
  }
  const auto nitro = [&](std::size_t a) {
    return record.atoms[a].atomicNum == 7 && terminalOxygens[a] == 2;
  };
  if (nitro(atom)) return true;
  for (const QvTest::SdBond& bond : record.bonds)
    if ((bond.a == atom && nitro(bond.b)) || (bond.b == atom && nitro(bond.a))) return true;
  return false;
}

// The files' charges against those assigned from the files' own bond orders, and from bond
// orders perceived from the coordinates. Known difference of the second: nitro groups, which
// bond-order perception makes N(=O)=O and so neutral; molecules whose bond orders from 3D
// differ otherwise are listed in the bond-order cross-check.
TEST(FormalChargesTest, ChargesAgreeWithSdFilesWithHydrogens) {
  const char* const files[] = {"/usr/share/RDKit/Contrib/Fastcluster/testdata/cdk2.sdf",
                               "/usr/share/RDKit/Contrib/PBF/testData/egfr.sdf"};
  for (const char* file : files)
    if (!std::filesystem::exists(file)) GTEST_SKIP() << "rdkit-data is not installed";
  const QvSystem::QvScopedErrorLevel quiet(QvSystem::QvErrorLevel::Error);
  unsigned atoms = 0, charged = 0, fromFileOrders = 0, fromPerceived = 0, nitro = 0;
  unsigned otherOrders = 0;
  for (const char* file : files) {
    for (const QvTest::SdRecord& record : QvTest::ReadSdFile(file)) {
      QvChem::QvGraphMolecule fileOrders, perceived;
      QvTest::BuildBareMolecule(record, fileOrders);
      QvTest::BuildBareMolecule(record, perceived);
      std::unique_ptr<QvSystem::QvIterBase<QvChem::QvBondBase>> bonds(fileOrders.GetBonds());
      for (std::size_t i = 0; bonds->IsValid(); bonds->Next(), ++i)
        bonds->Target()->SetOrder(record.bonds[i].order);
      QvChem::QvAssignFormalCharges(fileOrders);
      QvChem::QvPerceiveRings(perceived);
      QvChem::QvPerceiveBondOrders(perceived);
      QvChem::QvAssignFormalCharges(perceived);
      std::vector<int> expected, fromFile, fromGeometry, fileValence, ourValence;
      for (const QvTest::SdAtom& atom : record.atoms) expected.push_back(atom.charge);
      for (const QvChem::QvAtomBase* atom : AtomList(fileOrders)) {
        fromFile.push_back(atom->GetFormalCharge());
        fileValence.push_back(int(atom->GetExplicitValence()));
      }
      for (const QvChem::QvAtomBase* atom : AtomList(perceived)) {
        fromGeometry.push_back(atom->GetFormalCharge());
        ourValence.push_back(int(atom->GetExplicitValence()));
      }
      expected = ComparableValues(record, expected);
      fromGeometry = ComparableValues(record, fromGeometry);
      const bool ordersAgree =
          ComparableValues(record, fileValence) == ComparableValues(record, ourValence);
      for (std::size_t i = 0; i < record.atoms.size(); ++i) {
        ++atoms;
        charged += expected[i] != 0;
        fromFileOrders += fromFile[i] == record.atoms[i].charge;
        EXPECT_EQ(fromFile[i], record.atoms[i].charge) << record.title << " atom " << i + 1;
        if (fromGeometry[i] == expected[i]) {
          ++fromPerceived;
        } else if (IsNitroAtom(record, i)) {
          ++nitro;
        } else if (!ordersAgree) {
          ++otherOrders;
        } else {
          ADD_FAILURE() << record.title << " atom " << i + 1 << " from 3D orders";
        }
      }
    }
  }
  std::printf("formal charges vs cdk2 and egfr (%u atoms, %u charged): from the files' orders "
              "%u agree; from orders perceived in 3D %u agree, %u nitro atoms and %u atoms of "
              "molecules with other orders differ\n",
              atoms, charged, fromFileOrders, fromPerceived, nitro, otherOrders);
  EXPECT_GT(atoms, 10000u);
}

}  // namespace
