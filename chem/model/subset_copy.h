// Copies the part of a molecule that an atom predicate selects into another molecule: the
// selected atoms, the bonds between them, coordinates, stereo, groups and header data,
// with bonds that leave the selection optionally capped by hydrogens or attachment points.

#ifndef QV_CHEM_MODEL_SUBSET_COPY_H
#define QV_CHEM_MODEL_SUBSET_COPY_H

#include <vector>

#include "chem/model/atom_base.h"
#include "chem/model/bond_base.h"
#include "chem/model/mol_base.h"
#include "foundation/iterator.h"
#include "foundation/predicate.h"

namespace QvChem {

// Rebuilds dst from the live atoms of src that pred accepts and the live bonds whose two
// ends it accepts. A bond leaving the selection adds its order to the kept atom's implicit
// hydrogens with adjustHydrogens, else, with attachmentPoints, becomes a bond to a new atom
// of atomic number 0 whose map index counts the caps from 1; adjustHydrogens wins. The maps,
// when given, must hold src.GetMaxAtomIdx() and src.GetMaxBondIdx() entries and receive the
// image of each source member (null for members not copied). Always true.
bool QvSubsetMol(QvMolBase& dst, const QvMolBase& src,
                 const QvSystem::QvUnaryPredicate<QvAtomBase>& pred, bool adjustHydrogens = false,
                 bool attachmentPoints = false, QvAtomBase** atomMap = nullptr,
                 QvBondBase** bondMap = nullptr);

// The copy proper over selections it takes ownership of (either may be null). The maps are
// sized to src's index spaces and receive the images.
bool QvSubsetMolCore(QvMolBase& dst, const QvMolBase& src, QvSystem::QvIterBase<QvAtomBase>* atoms,
                     QvSystem::QvIterBase<QvBondBase>* bonds, bool adjustHydrogens,
                     bool attachmentPoints, std::vector<QvAtomBase*>& atomMap,
                     std::vector<QvBondBase*>& bondMap);

// dst's generic data become a copy of src's; title, reaction flag and dimension follow.
// The energy does not.
void QvCopyMolHeader(QvMolBase& dst, const QvMolBase& src);

// Caps the broken bond b at kept, the copy of its source end x: adds b's order to kept's
// implicit hydrogens, or (without adjustHydrogens) bonds kept to a new attachment atom with
// map index mapIdx. False, with nothing changed, for a null kept atom or one of atomic
// number 0.
bool QvCapBrokenBond(QvMolBase& dst, QvAtomBase* kept, const QvAtomBase* x, const QvBondBase* b,
                     unsigned mapIdx, bool adjustHydrogens, std::vector<QvAtomBase*>& atomMap,
                     std::vector<QvBondBase*>& bondMap);

}  // namespace QvChem

#endif
