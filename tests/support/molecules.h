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

// A molecule of copies copies of fragment, atoms and bonds in the fragment's order (a large
// molecule whose every copy should perceive as the fragment does). Each new atom takes the
// fragment atom's element and charge; copyAtom, when given, sets what else it needs from the
// fragment atom.
std::unique_ptr<QvChem::QvGraphMolecule> Repeated(
    const QvChem::QvMolBase& fragment, unsigned copies,
    void (*copyAtom)(const QvChem::QvAtomBase& from, QvChem::QvAtomBase& to) = nullptr);

}  // namespace QvTest

#endif
