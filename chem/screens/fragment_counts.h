// Size features of the screens: the largest fragment of carbons, ring carbons, carbons joined
// by single bonds or any atoms joined by single bonds, the largest ring system, and the
// neighbourhoods found by a bounded breadth-first walk; each with its query twin, a lower
// bound for every matching molecule.

#ifndef QV_CHEM_SCREENS_FRAGMENT_COUNTS_H
#define QV_CHEM_SCREENS_FRAGMENT_COUNTS_H

#include <map>
#include <set>
#include <vector>

#include "chem/model/chem_predicates.h"
#include "chem/model/mol_base.h"
#include "chem/model/query_molecule.h"

namespace QvChem {

// Appends start and every atom reached from it through accepted atoms and bonds, depth first
// in neighbour order, each once; the fragment's final size.
unsigned QvCollectFragment(const QvAtomBase& start, std::vector<const QvAtomBase*>& fragment,
                           const QvAtomPred& atomPred, const QvBondPred& bondPred);
unsigned QvGetLargestFragmentSize(const QvMolBase& mol, const QvAtomPred& atomPred,
                                  const QvBondPred& bondPred);
unsigned QvGetLargestCarbonFragment(const QvMolBase& mol);
unsigned QvGetLargestCarbonRingFragment(const QvMolBase& mol);
// Bonds of order 1, aromatic or not.
unsigned QvGetLargestSaturatedCarbonFragment(const QvMolBase& mol);
unsigned QvGetLargestSaturatedFragment(const QvMolBase& mol);

// Masks by atom and bond index; the number of set entries.
unsigned QvMarkQueryCarbonAtoms(const QvQMolBase& query, std::vector<bool>& atomMask);
// Bonds that must be single: a definite order 1, or a default bond between atoms that are
// definitely aliphatic.
unsigned QvMarkQuerySingleBonds(const QvQMolBase& query, std::vector<bool>& bondMask);
unsigned QvGetLargestQueryFragmentSize(const QvQMolBase& query, const std::vector<bool>& atomMask,
                                       const std::vector<bool>& bondMask);
unsigned QvGetLargestQueryCarbonFragment(const QvQMolBase& query);
unsigned QvGetLargestQueryCarbonRingFragment(const QvQMolBase& query);
unsigned QvGetLargestQuerySaturatedCarbonFragment(const QvQMolBase& query);
unsigned QvGetLargestQuerySaturatedFragment(const QvQMolBase& query);
// Also serves queries: it reads the graph's ring flags.
unsigned QvGetLargestRingSystemSize(const QvMolBase& mol);

// The atoms within radius bonds of start that pred accepts, start excluded; their number.
unsigned QvCollectAtomsWithinRadius(std::set<const QvAtomBase*>& within, const QvAtomBase& start,
                                    unsigned radius, const QvAtomPred& pred);
// Atoms other than carbon (hydrogens included) within the radius.
unsigned QvCountHeteroAtomsWithinRadius(const QvAtomBase& atom, unsigned radius);
// Query atoms that must be hetero: a definite element other than carbon, a halogen demand,
// or allowed elements without hydrogen and carbon.
unsigned QvCountQueryHeteroAtomsWithinRadius(const QvQAtomBase& atom, unsigned radius);
unsigned QvCountAtomsWithNearbyHeteroAtoms(const QvMolBase& mol, unsigned minimum,
                                           unsigned radius);
unsigned QvCountQueryAtomsWithNearbyHeteroAtoms(const QvQMolBase& query, unsigned minimum,
                                                unsigned radius);
unsigned QvCountElementWithRingAtomsNearby(const QvMolBase& mol, int element, unsigned minimum,
                                           unsigned radius);
unsigned QvCountQueryElementWithRingAtomsNearby(const QvQMolBase& query, int element,
                                                unsigned minimum, unsigned radius);
// Neighbourhood size -> number of atoms with it; the number of distinct sizes.
unsigned QvBuildNeighborCountHistogram(std::map<int, int>& histogram, const QvMolBase& mol,
                                       unsigned radius, const QvAtomPred& pred);
// The same histogram over every atom within the radius (no atom test).
unsigned QvBuildNeighborCountHistogram(std::map<int, int>& histogram, const QvMolBase& mol,
                                       unsigned radius);
// atLeast[k], k = 0 .. cap: the atoms with at least k atoms within the radius; the histogram's
// sums without building it.
void QvCountNeighborhoodSizes(const QvMolBase& mol, unsigned radius, unsigned* atLeast,
                              unsigned cap);

}  // namespace QvChem

#endif
