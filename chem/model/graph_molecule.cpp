#include "chem/model/graph_molecule.h"

namespace QvChem {

// The graph molecule's code is compiled once, here.
template class QvMolBaseImpl<QvGraphAtom, QvGraphBond>;
template class QvMolTmplt<QvGraphMolState>;

}  // namespace QvChem
