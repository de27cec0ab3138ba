// Example program: reads a few real molecules from SMILES, perceives rings, aromaticity,
// chirality and CIP labels, and prints what it found, one line per molecule.

#include <cstdio>
#include <memory>

#include "chem/model/graph_molecule.h"
#include "chem/perception/cip.h"
#include "chem/smiles/smiles_to_mol.h"
#include "foundation/error_handler.h"

namespace {

struct Example {
  const char* name;
  const char* smiles;
};

const Example kExamples[] = {
    {"aspirin", "CC(=O)Oc1ccccc1C(=O)O"},
    {"caffeine", "Cn1cnc2c1c(=O)n(C)c(=O)n2C"},
    {"ibuprofen", "CC(C)Cc1ccc(cc1)[C@@H](C)C(=O)O"},
    {"nicotine", "CN1CCC[C@H]1c2cccnc2"},
    {"(E)-but-2-ene", "C/C=C/C"},
};

const char* AtomLabel(unsigned code) {
  static const char* const labels[] = {"", "S", "R", "unspecified"};
  return code < 4 ? labels[code] : "";
}

}  // namespace

int main() {
  // A demo on fixed input should report, never exit, on a problem.
  QvSystem::QvErrorHandler::SetErrorsFatal(false);
  std::printf("%-14s %5s %5s %5s %9s %5s  %s\n", "molecule", "atoms", "bonds", "ring",
              "aromatic", "Hs", "stereo centres");
  for (const Example& example : kExamples) {
    QvChem::QvGraphMolecule mol;
    if (!QvChem::QvSmilesToMol(mol, example.smiles)) {
      std::printf("%-14s could not be read\n", example.name);
      continue;
    }
    unsigned ringAtoms = 0, aromaticAtoms = 0, hydrogens = 0;
    std::string centres;
    std::unique_ptr<QvSystem::QvIterBase<QvChem::QvAtomBase>> atoms(mol.GetAtoms());
    for (; atoms->IsValid(); atoms->Next()) {
      const QvChem::QvAtomBase* atom = atoms->Target();
      ringAtoms += atom->IsInRing();
      aromaticAtoms += atom->IsAromatic();
      hydrogens += atom->GetTotalHCount();
      if (atom->IsChiral()) {
        unsigned cip = QvChem::QvPerceiveAtomCIPStereo(mol, *atom);
        centres += "atom " + std::to_string(atom->GetIdx()) + " " + AtomLabel(cip) + "; ";
      }
    }
    std::printf("%-14s %5u %5u %5u %9u %5u  %s\n", example.name, mol.NumAtoms(), mol.NumBonds(),
                ringAtoms, aromaticAtoms, hydrogens, centres.c_str());
  }
  return 0;
}
