// Hybridization codes of atoms from a rule table over element group, formal charge,
// valence and degree, with a conjugation test for three-connected nitrogen-group atoms.

#ifndef QV_CHEM_PERCEPTION_HYBRIDIZATION_H
#define QV_CHEM_PERCEPTION_HYBRIDIZATION_H

#include "chem/model/atom_base.h"
#include "chem/model/mol_base.h"

namespace QvChem {

// The codes stored with QvAtomBase::SetHyb.
namespace QvHybridization {
enum : unsigned {
  Undetermined = 0,
  Sp = 1,
  Sp2 = 2,  // every aromatic atom
  Sp3 = 3,
  ExpandedOctet = 4,       // halogens with three or five bonds, halide anions with two
  ExpandedOctetSeven = 5,  // halogens with seven bonds
};
}

// The code of the atom from its current aromatic flag, charge and bonds; changes nothing.
unsigned QvComputeAtomHybridization(const QvAtomBase& atom);
// The same from the atom's valence and degree (implicit hydrogens included), for callers that
// already hold them: both are sums over the atom's bonds.
unsigned QvComputeAtomHybridization(const QvAtomBase& atom, unsigned valence, unsigned degree);

// Stores the code of every atom. Does nothing while QvPerceived::Hybridization is set;
// assigns model 2 aromaticity first when QvPerceived::Aromaticity is not set. Always true.
bool QvPerceiveHybridization(QvMolBase& mol);

}  // namespace QvChem

#endif
