// Molecules of the tests: read from SMILES (a failed read fails the test), and their atoms
// and bonds in index order.

#ifndef QV_TESTS_SUPPORT_MOLECULES_H
#define QV_TESTS_SUPPORT_MOLECULES_H

#include <memory>
#include <string>
#include <vector>

#include "chem/model/graph_molecule.h"

namespace QvTest {

// The molecule of the SMILES, kekulized unless noKekulize; a failed read adds a test failure
// and gives what was read.
std::unique_ptr<QvChem::QvGraphMolecule> MolFromSmiles(const std::string& smiles,
                                                      bool noKekulize = false);

// The molecule of the SMILES with rings and aromaticity perceived, as the descriptor sources
// expect it (QvSmilesToMol); a failed read adds a test failure and gives what was read.
std::unique_ptr<QvChem::QvGraphMolecule> PerceivedMolFromSmiles(const std::string& smiles);
std::vector<QvChem::QvAtomBase*> Atoms(const QvChem::QvMolBase& mol);
std::vector<QvChem::QvBondBase*> Bonds(const QvChem::QvMolBase& mol);

}  // namespace QvTest

#endif
