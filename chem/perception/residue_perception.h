// Residue perception from the molecular graph: peptide and nucleic-acid chains are found by
// labelling atoms with backbone roles and tracing each chain from its start; side chains and
// bases are named from templates, caps, hetero groups, ions and waters from their own rules.
// Every atom ends with a residue record and a PDB atom name, in residue order.

#ifndef QV_CHEM_PERCEPTION_RESIDUE_PERCEPTION_H
#define QV_CHEM_PERCEPTION_RESIDUE_PERCEPTION_H

#include "chem/model/mol_base.h"

namespace QvChem {

// Fields of records already on the atoms that perception keeps.
namespace QvResiduePreserve {
enum : unsigned {
  None = 0,
  ChainID = 0x001,
  ResidueNumber = 0x002,
  ResidueName = 0x004,
  SerialNumber = 0x008,  // and serial numbers are completed instead of renumbered
  AlternateLocation = 0x010,
  InsertCode = 0x020,
  HetAtom = 0x040,
  AtomNames = 0x080,  // an atom that has a name keeps it
  FragmentNumber = 0x100,
  BFactor = 0x200,
  Occupancy = 0x400,
  All = 4095,
};
}

// Gives every atom a residue record and a PDB atom name, reorders the atoms by residue and
// numbers their serial numbers. Coordinates are used for one tie-break only.
void QvPerceiveResidues(QvMolBase& mol, unsigned preserve);

}  // namespace QvChem

#endif
