// The atoms and bonds of the rings of one size, marked through the ring finder (one ring per
// unmarked ring atom), and the connected groups those rings form.

#ifndef QV_CHEM_SCREENS_RING_GROUPS_H
#define QV_CHEM_SCREENS_RING_GROUPS_H

#include <cstdint>
#include <vector>

#include "chem/model/mol_base.h"

namespace QvChem {

// Masks are sized by GetMaxAtomIdx and GetMaxBondIdx; true when some atom was marked.
bool QvMarkRingsOfSize(const QvMolBase& mol, unsigned size, std::vector<bool>& atomMask,
                       std::vector<bool>& bondMask);
bool QvGetRingAtomsOfSize(const QvMolBase& mol, unsigned size, std::vector<bool>& atomMask);
// The same without a copy: atomMask points to the mask mol's screen target keeps (valid while
// it stands for mol), or to scratch filled with it when there is none.
bool QvRingAtomsOfSize(const QvMolBase& mol, unsigned size, const std::vector<bool>*& atomMask,
                       std::vector<bool>& scratch);
// Group numbers 1 .. g of the marked atoms, and of every ring bond whose ends share a group;
// g, or 0 (bond parts untouched) without a ring of the size.
unsigned QvPartitionRingsOfSize(const QvMolBase& mol, unsigned size,
                                std::vector<std::uint32_t>& atomParts,
                                std::vector<std::uint32_t>& bondParts);
// The same without copies: the parts point to those mol's screen target keeps (valid while it
// stands for mol), or to the scratch filled with them when there is none; the bond parts are
// meaningful only for g > 0.
unsigned QvRingPartsOfSize(const QvMolBase& mol, unsigned size,
                           const std::vector<std::uint32_t>*& atomParts,
                           const std::vector<std::uint32_t>*& bondParts,
                           std::vector<std::uint32_t>& atomScratch,
                           std::vector<std::uint32_t>& bondScratch);

}  // namespace QvChem

#endif
