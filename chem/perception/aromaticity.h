// Aromaticity perception under five models: each model says how many pi electrons each
// kind of ring atom gives (or that it cannot be aromatic), and one shared ring search applies
// the 4n+2 rule. The model last assigned is kept on the molecule under tag 58.

#ifndef QV_CHEM_PERCEPTION_AROMATICITY_H
#define QV_CHEM_PERCEPTION_AROMATICITY_H

#include "chem/model/atom_base.h"
#include "chem/model/mol_base.h"

namespace QvChem {

struct QvBondGraph;
struct QvAtomFlagCensus;

// Aromaticity models; 0 means no aromaticity.
namespace QvAromaticityModel {
enum : unsigned {
  None = 0,
  MaxModel = 5,
};
}

// Sets the aromatic flags of atoms and bonds under model (0 to 5). overwrite false only
// adds flags; maxRingSize 0 means no limit (rings of up to 6 atoms are always found);
// iterate drops atoms whose double bond is left out of the aromatic rings and searches
// again. Perceives rings first. Returns at once when QvPerceived::Aromaticity is set and the
// stored model is the one asked for. A model above 5 is reported and changes nothing.
void QvAssignAromaticFlags(QvMolBase& mol, unsigned model, bool overwrite = true,
                           unsigned maxRingSize = 0, bool iterate = false);

// The same over a snapshot the caller has already taken of mol, unchanged since. census, when
// given, holds the atoms' ring and aromatic flags as they stand, read while rings were
// perceived; a large graph molecule's search then reads the ring atoms only.
void QvAssignAromaticFlags(QvMolBase& mol, const QvBondGraph& graph, unsigned model,
                           bool overwrite = true, unsigned maxRingSize = 0, bool iterate = false,
                           const QvAtomFlagCensus* census = nullptr);
// Clears every aromatic flag and stores model 0; the perception bits stay as they are.
void QvClearAromaticFlags(QvMolBase& mol);

// The model stored on the molecule, 0 when none is.
unsigned QvGetAromaticityModel(const QvMolBase& mol);

// The atom class (0 to 30) that the model tables are indexed by; 0 for atoms that cannot
// be aromatic in any model. Reads stored bond orders and ring flags.
unsigned QvGetAromaticAtomClass(const QvAtomBase& atom);

// Pi electrons (0, 1 or 2) an atom of the class gives under the model, or 3 when it cannot
// be part of an aromatic ring; 3 for classes and models out of range.
unsigned QvGetAromaticElectronCode(unsigned model, unsigned atomClass);

}  // namespace QvChem

#endif
