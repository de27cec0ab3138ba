// Building amino-acid residues from built-in templates: atoms with elements, hydrogen
// counts, charges and PDB names, bonds with orders, L configuration, the residue record on
// every atom and the peptide bond to the previous residue. The sequence reader calls it
// once per one-letter code.

#ifndef QV_CHEM_PERCEPTION_RESIDUE_BUILDER_H
#define QV_CHEM_PERCEPTION_RESIDUE_BUILDER_H

#include "chem/model/atom_base.h"
#include "chem/model/mol_base.h"
#include "chem/model/residue.h"

namespace QvChem {

// Templates exist for residue codes 1 to 23 (index = code - 1).
constexpr unsigned QvResidueTemplateCount = 23;

// Appends the residue of the template to mol and returns its " C  " atom, to be passed as
// previousCarbon of the next call. previousCarbon (null for the first residue) gets a
// peptide bond to the new N; without it, chargedNTerminus makes the N an ammonium. addOXT
// adds a carboxylate oxygen. Every atom carries a copy of residue whose serial number is
// taken from *serialNumber, which rises by one per atom (null: the record's own number).
// Null, after a warning and with mol unchanged, for an index without a template or a
// previous carbon of another molecule.
QvAtomBase* QvAddResidueFromTemplate(QvMolBase& mol, QvAtomBase* previousCarbon,
                                     unsigned templateIndex, const QvResidue& residue,
                                     int* serialNumber, bool chargedNTerminus, bool addOXT);

}  // namespace QvChem

#endif
