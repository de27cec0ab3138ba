#include "chem/perception/residue_naming.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "chem/model/graph_molecule.h"
#include "chem/model/residue.h"
#include "foundation/error_handler.h"
#include "tests/chem/perception/residue_fixtures.h"

namespace {

using QvChem::QvAtomBase;
using QvChem::QvResidue;
using Strings = std::vector<std::string>;

QvResidue Residue(const char* name, int number = 1) {
  QvResidue residue;
  residue.SetName(name);
  residue.SetResidueNumber(number);
  return residue;
}

TEST(ResidueNaming, ElementCounterNames) {
  struct Case {
    unsigned atomicNum, n;
    const char* name;
  };
  const Case cases[] = {
      {6, 5, " C5 "},   {6, 12, " C12"},  {6, 123, "C123"},
      {6, 12345, "C123"},                // digits that do not fit are dropped
      {26, 1, "FE1 "},  {26, 12, "FE12"}, {26, 123, "FE12"},
      {6, 0, " C3 "},                     // 0: the atom's index plus 1
      {0, 7, " UNK"},                     // no symbol
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QvChem::QvGraphMolecule mol;
    mol.NewAtom(6);
    mol.NewAtom(6);
    const QvAtomBase* atom = mol.NewAtom(c.atomicNum);  // index 2
    char name[5] = {'x', 'x', 'x', 'x', 'x'};
    QvChem::QvElementCounterName(*atom, name, c.n);
    EXPECT_STREQ(name, c.name);
  }
}

// A heavy atom with a name and a residue, and count explicit hydrogens.
struct HeavyWithHydrogens {
  QvChem::QvGraphMolecule mol;
  QvAtomBase* heavy;
  std::vector<QvAtomBase*> hydrogens;
  HeavyWithHydrogens(unsigned atomicNum, const char* name, const char* residue, unsigned count,
                     unsigned isotope = 0) {
    heavy = mol.NewAtom(atomicNum);
    heavy->SetName(name);
    QvChem::QvAtomSetResidue(*heavy, Residue(residue));
    for (unsigned i = 0; i < count; ++i) {
      QvAtomBase* h = mol.NewAtom(1);
      h->SetIsotope(isotope);
      mol.NewBond(heavy, h, 1);
      hydrogens.push_back(h);
    }
  }
  Strings Names() const {
    Strings names;
    for (const QvAtomBase* h : hydrogens) names.push_back(h->GetName());
    return names;
  }
};

TEST(ResidueNaming, HydrogenNames) {
  struct Case {
    unsigned atomicNum;
    const char* heavy;
    const char* residue;
    unsigned style;
    Strings names;
  };
  const Case cases[] = {
      {6, " CB ", "ALA", 2, {" HB1", " HB2", " HB3"}},
      {6, " CB ", "ALA", 1, {"1HB ", "2HB ", "3HB "}},
      {6, " CB ", "SER", 2, {" HB2", " HB3"}},   // a CH2 counts 2 and 3
      {7, " ND2", "ASN", 2, {"HD21", "HD22"}},    // an NH2 counts 1 and 2
      {6, " CG1", "ILE", 2, {"HG12", "HG13"}},
      {7, " N  ", "ALA", 2, {" H1 ", " H2 ", " H3 "}},  // the digit in the third column
      {7, " N  ", "PRO", 2, {" H2 ", " H3 "}},
      {8, " O  ", "HOH", 2, {" H1 ", " H2 "}},
      {6, " CA ", "ALA", 2, {" HA "}},
      {6, " C  ", "FOR", 2, {" H1 "}},
      {6, " C  ", "GLY", 2, {" H' "}},
      {8, "O", "GLY", 2, {" H  "}},  // a short heavy name gives no suffix
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.residue) + " '" + c.heavy + "' style " + std::to_string(c.style));
    HeavyWithHydrogens group(c.atomicNum, c.heavy, c.residue,
                             static_cast<unsigned>(c.names.size()));
    QvChem::QvNameHydrogens(group.mol, c.style);
    EXPECT_EQ(group.Names(), c.names);
    for (const QvAtomBase* h : group.hydrogens)
      EXPECT_EQ(QvChem::QvAtomGetResidue(*h).GetName(), c.residue);
  }

  HeavyWithHydrogens deuterated(6, " CA ", "ALA", 1, 2);
  QvChem::QvNameHydrogens(deuterated.mol, 2);
  EXPECT_EQ(deuterated.Names(), (Strings{" DA "}));

  // In a UNL residue a hydrogen keeps its name, or gets one from its index.
  HeavyWithHydrogens ligand(6, " C1 ", "UNL", 2);
  ligand.hydrogens[0]->SetName("HXYZextra");
  QvChem::QvNameHydrogens(ligand.mol, 2);
  EXPECT_EQ(ligand.Names(), (Strings{"HXYZ", " H3 "}));

  // One atom's hydrogens are numbered against its total count, implicit ones included.
  HeavyWithHydrogens methyl(6, " CB ", "ALA", 1);
  methyl.heavy->SetImplicitHCount(2);
  QvChem::QvNameAtomHydrogens(*methyl.heavy, 2);
  EXPECT_EQ(methyl.Names(), (Strings{" HB1"}));
}

TEST(ResidueNaming, HydrogenRecordsFollowTheHeavyAtom) {
  HeavyWithHydrogens group(6, " CB ", "ALA", 2);
  QvResidue heavyRecord = Residue("ALA", 7);
  heavyRecord.SetChainID("Q");
  heavyRecord.SetSerialNumber(50);
  QvChem::QvAtomSetResidue(*group.heavy, heavyRecord);
  QvResidue own;
  own.SetSerialNumber(51);
  own.SetOccupancy(0.5f);
  QvChem::QvAtomSetResidue(*group.hydrogens[0], own);
  QvChem::QvNameHydrogens(group.mol, 2);
  const QvResidue& h = QvChem::QvAtomGetResidue(*group.hydrogens[0]);
  EXPECT_EQ(h.GetResidueNumber(), 7);
  EXPECT_EQ(h.GetChainID(), "Q");
  EXPECT_EQ(h.GetSerialNumber(), 51);
  EXPECT_EQ(h.GetOccupancy(), 0.5f);
}

// More than nine numbered hydrogens cannot be named: a warning, never the end of the
// process, and the hydrogens past the ninth keep their names.
TEST(ResidueNaming, TenHydrogensOnOneAtomAreReportedNotFatal) {
  const QvSystem::QvScopedErrorLevel counted(QvSystem::QvErrorLevel::Warning);
  const bool fatal = QvSystem::QvErrorHandler::GetErrorsFatal();
  QvSystem::QvErrorHandler::SetErrorsFatal(true);
  HeavyWithHydrogens crowded(6, " CB ", "ALA", 10);
  crowded.hydrogens[9]->SetName("KEEP");
  const unsigned warnings = QvSystem::QvErrorHandler::GetMessageCount(QvSystem::QvErrorLevel::Warning);
  QvChem::QvNameHydrogens(crowded.mol, 2);
  QvSystem::QvErrorHandler::SetErrorsFatal(fatal);
  EXPECT_EQ(QvSystem::QvErrorHandler::GetMessageCount(QvSystem::QvErrorLevel::Warning),
            warnings + 1);
  EXPECT_STREQ(crowded.hydrogens[8]->GetName(), " HB9");
  EXPECT_STREQ(crowded.hydrogens[9]->GetName(), "KEEP");
  EXPECT_EQ(QvChem::QvAtomGetResidue(*crowded.hydrogens[9]).GetName(), "ALA");
}

TEST(ResidueNaming, UnnamedAtomsCountPerResidue) {
  // A chain of 1300 carbons in one residue, then a lone oxygen and a dummy atom in others.
  QvChem::QvGraphMolecule mol;
  QvAtomBase* previous = nullptr;
  std::vector<QvAtomBase*> chain;
  for (int i = 0; i < 1300; ++i) {
    QvAtomBase* atom = mol.NewAtom(6);
    QvChem::QvAtomSetResidue(*atom, Residue("LIG"));
    if (previous != nullptr) mol.NewBond(previous, atom, 1);
    previous = atom;
    chain.push_back(atom);
  }
  QvAtomBase* hydrogen = mol.NewAtom(1);
  mol.NewBond(chain[0], hydrogen, 1);
  QvChem::QvAtomSetResidue(*hydrogen, Residue("LIG"));
  QvAtomBase* oxygen = mol.NewAtom(8);
  QvChem::QvAtomSetResidue(*oxygen, Residue("HOH", 2));
  QvAtomBase* iron = mol.NewAtom(26);
  QvChem::QvAtomSetResidue(*iron, Residue("HEM", 3));
  QvAtomBase* dummy = mol.NewAtom(0);
  QvChem::QvAtomSetResidue(*dummy, Residue("UNL", 4));
  QvAtomBase* chlorine = mol.NewAtom(17);
  QvAtomBase* carbon = mol.NewAtom(6);
  mol.NewBond(chlorine, carbon, 1);
  QvChem::QvAtomSetResidue(*chlorine, Residue("CL2", 5));
  QvChem::QvAtomSetResidue(*carbon, Residue("CL2", 5));
  QvChem::QvNameUnnamedAtoms(mol);

  struct Case {
    unsigned position;
    const char* name;
  };
  const Case cases[] = {{0, " C1 "},    {8, " C9 "},    {9, " C10"},   {98, " C99"},
                        {99, " C1A"},   {124, " C1Z"},  {125, " C2A"}, {332, " C9Z"},
                        {333, " CA1"},  {341, " CA9"},  {342, " CAA"}, {367, " CAZ"},
                        {368, " CB1"},  {1242, " CZZ"}, {1243, " C??"}, {1299, " C??"}};
  for (const Case& c : cases) EXPECT_STREQ(chain[c.position]->GetName(), c.name) << c.position;
  EXPECT_STREQ(hydrogen->GetName(), " H1 ");  // the counter of its heavy atom
  EXPECT_STREQ(oxygen->GetName(), " O  ");
  EXPECT_STREQ(iron->GetName(), "FE  ");
  EXPECT_STREQ(dummy->GetName(), " UNK");
  EXPECT_STREQ(chlorine->GetName(), "CL1 ");  // the counter restarts in a new residue
  EXPECT_STREQ(carbon->GetName(), " C2 ");
}

TEST(ResidueNaming, SerialNumbers) {
  QvChem::QvGraphMolecule mol;
  std::vector<QvAtomBase*> atoms;
  for (int fragment : {1, 1, 2, 2, -1, 2}) {
    QvAtomBase* atom = mol.NewAtom(6);
    if (fragment >= 0) {
      QvResidue record;
      record.SetFragmentNumber(fragment);
      QvChem::QvAtomSetResidue(*atom, record);
    }
    atoms.push_back(atom);
  }
  QvChem::QvRenumberSerialNumbers(mol);
  // A number is skipped between fragments and after an atom without a record.
  const int expected[] = {1, 2, 4, 5, 0, 8};
  for (unsigned i = 0; i < atoms.size(); ++i)
    EXPECT_EQ(QvChem::QvAtomGetResidue(*atoms[i]).GetSerialNumber(), expected[i]) << i;

  // Completing keeps the numbers there are and numbers the rest after the largest; an atom
  // without a record receives one.
  QvResidue record = QvChem::QvAtomGetResidue(*atoms[1]);
  record.SetSerialNumber(0);
  QvChem::QvAtomSetResidue(*atoms[1], record);
  QvChem::QvCompleteSerialNumbers(mol);
  EXPECT_EQ(QvChem::QvAtomGetResidue(*atoms[0]).GetSerialNumber(), 1);
  EXPECT_EQ(QvChem::QvAtomGetResidue(*atoms[1]).GetSerialNumber(), 9);
  EXPECT_EQ(QvChem::QvAtomGetResidue(*atoms[4]).GetSerialNumber(), 10);
  EXPECT_TRUE(QvChem::QvHasResidue(*atoms[4]));
}

}  // namespace
