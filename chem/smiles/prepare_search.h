// Brings a target molecule into the state a search pattern needs before it is searched:
// the pattern's aromaticity model, hybridization, atom and bond stereo and, on request,
// explicit or implicit hydrogens as the pattern's terms expect.

#ifndef QV_CHEM_SMILES_PREPARE_SEARCH_H
#define QV_CHEM_SMILES_PREPARE_SEARCH_H

namespace QvChem {

class QvMolBase;
class QvSubSearch;

// Writes the target's perception state (and its hydrogens when adjustHydrogens is set);
// no other thread may search or prepare the target meanwhile. Warns and leaves the target
// alone when the search is not valid.
void QvPrepareSearch(QvMolBase& target, const QvSubSearch& search, bool adjustHydrogens = false);

}  // namespace QvChem

#endif
