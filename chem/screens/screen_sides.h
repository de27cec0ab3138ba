// The two sides every screen creator sets bits for. The creators are templates over a Side:
// the molecule side counts what a molecule holds, the query side swaps every count for its
// twin, which counts only what every matching molecule is certain to hold, so query bits
// never exceed molecule bits. One pair of sides serves all creators.

#ifndef QV_CHEM_SCREENS_SCREEN_SIDES_H
#define QV_CHEM_SCREENS_SCREEN_SIDES_H

#include <initializer_list>
#include <vector>

#include "chem/model/mol_base.h"
#include "chem/model/query_molecule.h"
#include "chem/screens/atom_paths.h"
#include "chem/screens/bond_setters.h"
#include "chem/screens/element_setters.h"
#include "chem/screens/exocyclic_atoms.h"
#include "chem/screens/fragment_counts.h"
#include "chem/screens/ring_composition.h"
#include "chem/screens/ring_pairs.h"
#include "chem/screens/ring_patterns.h"
#include "chem/screens/saturated_neighbor_bits.h"
#include "chem/screens/screen_pattern.h"
#include "chem/screens/screen_setter.h"
#include "chem/screens/valence_setters.h"
#include "foundation/bit_vector.h"

namespace QvChem {

// The general patterns of the remainder tests; one set per side, built on first use.
struct QvScreenGeneralPatterns {
  // In SMARTS * is any atom and ~ any bond, so these four test connectivity alone and the alkane
  // names say nothing of elements. They nest: a centre with four neighbours matches quaternary and
  // also tertiary, propane and ethane, so a hit on a small pattern does not rule out a larger one.
  QvScreenPattern ethane{"*~*"};
  QvScreenPattern propane{"*~*~*"};
  QvScreenPattern tertiary{"*(~*)(~*)~*"};
  QvScreenPattern quaternary{"*(~*)(~*)(~*)~*"};
};

// Holds no state of its own objects: the members are static and a creator uses the type alone as
// its Side argument. A name that a creator calls needs a twin in QvScreenQuerySide with the same
// argument order, because the template is compiled against both. A change made on one side alone
// breaks the build or, worse, lets the two sides measure different features.
struct QvScreenMoleculeSide {
  using Mol = QvMolBase;
  using Bits = QvSystem::QvBitVector;
  // Known at compile time, so a creator can choose a branch that only one side should run.
  static constexpr bool kQuery = false;

  // The local static is built once, at the first call, and C++ makes concurrent first calls wait
  // for it. The reference stays good for the rest of the run, so callers need not copy the
  // patterns.
  static const QvScreenGeneralPatterns& Patterns() {
    static const QvScreenGeneralPatterns patterns;
    return patterns;
  }
  static bool Matches(const QvScreenPatternBase& p, const Mol& m) { return p.Matches(m); }
  // The returned count is the one the bits were set from, so a creator can use it again without a
  // second walk over the molecule.
  static unsigned Setter(const QvScreenSetterBase& s, Bits& b, const Mol& m) {
    return s.SetMoleculeBits(b, m);
  }
  // Both bit and total are unsigned and stand side by side, so a swapped call still compiles; bit
  // comes first, as in the function it forwards to.
  static void RemainderBit(Bits& b, const Mol& m, unsigned bit, unsigned total,
                           const QvScreenPatternList& list) {
    QvSetRemainderBit(b, m, bit, total, list);
  }
  // Each bit belongs to the list that follows it: bitA to listA and bitB to listB. The two pairs
  // have the same types, so the compiler does not notice when they are mixed up.
  static void PatternRemainderBits(Bits& b, const Mol& m, const QvScreenPatternBase& general,
                                   unsigned bitA, const QvScreenPatternList& listA, unsigned bitB,
                                   const QvScreenPatternList& listB) {
    QvSetPatternRemainderBits(b, m, general, bitA, listA, bitB, listB);
  }
  static void SaturatedAndNeighborBits(const std::vector<unsigned>& named, Bits& b, const Mol& m) {
    QvSetSaturatedAndNeighborBits(named, b, m);
  }

  static unsigned CarbonFragment(const Mol& m) { return QvGetLargestCarbonFragment(m); }
  static unsigned SaturatedCarbonFragment(const Mol& m) {
    return QvGetLargestSaturatedCarbonFragment(m);
  }
  static unsigned CarbonRingFragment(const Mol& m) { return QvGetLargestCarbonRingFragment(m); }

  // The ring counts pass n on as the ring size. Their other arguments mix int and unsigned, which
  // convert silently, so keeping the order right is up to the caller.
  static unsigned Rings(const Mol& m, unsigned n) { return QvCountRingsOfSize(m, n); }
  static unsigned HeteroRings(const Mol& m, unsigned n, unsigned min) {
    return QvCountHeteroRingsOfSize(m, n, min);
  }
  // The model goes through unchanged, and a creator has to give both sides the same one: a ring
  // that is aromatic in the query under one model may not be so in the molecule under another.
  static unsigned AromaticRings(const Mol& m, unsigned n, int model) {
    return QvCountAromaticRingsOfSize(m, n, model);
  }
  static unsigned SaturatedRings(const Mol& m, unsigned n) {
    return QvCountSaturatedRingsOfSize(m, n);
  }
  static unsigned RingsWithMinCarbons(const Mol& m, unsigned n, unsigned min) {
    return QvCountRingsWithMinCarbons(m, n, min);
  }
  static unsigned RingsWithMinElement(const Mol& m, unsigned n, int z, unsigned min) {
    return QvCountRingsWithMinElement(m, n, z, min);
  }
  static unsigned AromaticRingsWithElementCount(const Mol& m, unsigned n, int z, unsigned c,
                                                int model) {
    return QvCountAromaticRingsWithElementCount(m, n, z, c, model);
  }
  static unsigned AromaticRingsWithMinElement(const Mol& m, unsigned n, int z, unsigned min,
                                              int model) {
    return QvCountAromaticRingsWithMinElement(m, n, z, min, model);
  }
  static unsigned SaturatedRingsWithMinElement(const Mol& m, unsigned n, int z, unsigned min) {
    return QvCountSaturatedRingsWithMinElement(m, n, z, min);
  }
  static unsigned Carbocycles(const Mol& m, unsigned n) { return QvCountCarbocyclesOfSize(m, n); }
  static bool RingSequence(const Mol& m, const std::vector<int>& seq,
                           const std::vector<bool>& mask) {
    return QvHasRingSequence(m, seq, mask);
  }

  // The three pair tests take d and n first and g just before the two ring parts; ElementPair and
  // RingHeteroPair put their two int arguments in between. Everything but the ring parts is an
  // integer, so a misplaced value still compiles.
  static bool HeteroPair(const Mol& m, unsigned d, unsigned n, unsigned g, const QvRingParts& a,
                         const QvRingParts& b) {
    return QvHasHeteroRingSubstituentPair(m, d, n, g, a, b);
  }
  static bool ElementPair(const Mol& m, unsigned d, unsigned n, int x, int y, unsigned g,
                          const QvRingParts& a, const QvRingParts& b) {
    return QvHasRingSubstituentElementPair(m, d, n, x, y, g, a, b);
  }
  static bool RingHeteroPair(const Mol& m, unsigned d, unsigned n, int r, int x, unsigned g,
                             const QvRingParts& a, const QvRingParts& b) {
    return QvHasRingHeteroSubstituentPair(m, d, n, r, x, g, a, b);
  }

  // The last argument is fixed at 0 here and in the query twin, and Charged does the same. Such a
  // constant has to change on both sides together, or the query may count a feature that the
  // molecule count leaves out.
  static unsigned Exo(const Mol& m, int e, unsigned order) {
    return QvCountExocyclicElement(m, e, order, 0);
  }
  static unsigned ExoInMask(const Mol& m, int e, unsigned order, unsigned n,
                            const std::vector<bool>& mask) {
    return QvCountExocyclicElementInMask(m, e, order, n, mask);
  }
  static unsigned Triple(const Mol& m) { return QvCountTripleBonds(m); }
  static unsigned Charged(const Mol& m, int q) { return QvCountChargedElement(m, q, 0); }
  static unsigned RingMinH(const Mol& m, int e, unsigned h) {
    return QvCountRingElementWithMinHCount(m, e, h);
  }
  static unsigned MinH(const Mol& m, int e, unsigned h) {
    return QvCountElementWithMinHCount(m, e, h);
  }
  static unsigned HAndOrder(const Mol& m, int e, int order, unsigned h) {
    return QvCountElementWithHAndBondOrder(m, e, order, h);
  }
  static unsigned Element(const Mol& m, int e) { return QvCountElement(m, e); }
  static unsigned AromaticElement(const Mol& m, int e) { return QvCountAromaticElement(m, e); }
  static unsigned AliphaticElement(const Mol& m, int e) { return QvCountAliphaticElement(m, e); }
  static unsigned RingElement(const Mol& m, int e) { return QvCountRingElement(m, e); }
  static unsigned MinHvyValence(const Mol& m, int e, unsigned v) {
    return QvCountElementWithMinHvyValence(m, e, v);
  }
  // The trailing 1 is fixed here and in the query twin, so a creator chooses only the element and
  // the order.
  static unsigned BondOrder(const Mol& m, int e, int k) {
    return QvCountElementWithBondOrder(m, e, k, 1);
  }
  static unsigned Degree(const Mol& m, int e, int d) { return QvCountElementWithDegree(m, e, d); }
  static unsigned HCount(const Mol& m, int e, int h) { return QvCountElementWithHCount(m, e, h); }
  // The fixed 1 goes between the element and r, not at the end as in BondOrder.
  static unsigned RingNearby(const Mol& m, int e, unsigned r) {
    return QvCountElementWithRingAtomsNearby(m, e, 1, r);
  }
  static unsigned HeteroNeighbors(const Mol& m, unsigned k, unsigned r) {
    return QvCountAtomsWithNearbyHeteroAtoms(m, k, r);
  }
  // Takes a vector the caller already holds. A braced list of ints at the call picks the
  // initializer_list overload instead, since that is the closer match.
  static bool Path(const Mol& m, const std::vector<int>& p) { return QvHasAtomPath(m, p); }
  static bool Environment(const Mol& m, int e, const std::vector<int>& env, bool ring) {
    return QvHasAtomEnvironment(m, e, env, ring);
  }
  // Sequences written at the call: a thread's kept vector, not a new one per molecule; it
  // never holds more than one literal's few values, so it needs no trimming.
  static bool Path(const Mol& m, std::initializer_list<int> p) { return Path(m, Kept(p)); }
  // Kept returns a const vector reference, so the inner call resolves to the vector overload and
  // does not call itself.
  static bool Environment(const Mol& m, int e, std::initializer_list<int> env, bool ring) {
    return Environment(m, e, Kept(env), ring);
  }

 private:
  // Returns a reference to one vector per thread, shared by Path and Environment, so the contents
  // last only until the next Kept call on that thread. Two results must not be held at once: after
  // Kept({6, 7}) and then Kept({8}), both references read {8}.
  static const std::vector<int>& Kept(std::initializer_list<int> values) {
    thread_local std::vector<int> kept;
    // Replaces the old values but reuses the storage, so memory is needed only when a list is
    // longer than the capacity reached so far.
    kept.assign(values);
    return kept;
  }
};

// Counts here have to be lower bounds. The query C[C,N] also matches CN, which has one carbon, so
// Element for 6 may answer at most 1. An answer of 2 would set a bit with minimum 2 that CN lacks,
// and the screen would reject a true match.
struct QvScreenQuerySide {
  using Mol = QvQMolBase;
  using Bits = QvSystem::QvBitVector;
  static constexpr bool kQuery = true;

  // A separate instance from the molecule side's, since each struct has its own function and its
  // own static. It costs nothing until a query is first screened with it.
  static const QvScreenGeneralPatterns& Patterns() {
    static const QvScreenGeneralPatterns patterns;
    return patterns;
  }
  // The same pattern object serves both sides and only the method differs, so a pattern list can
  // be shared between them.
  static bool Matches(const QvScreenPatternBase& p, const Mol& q) { return p.MatchesQuery(q); }
  static unsigned Setter(const QvScreenSetterBase& s, Bits& b, const Mol& q) {
    return s.SetQueryBits(b, q);
  }
  static void RemainderBit(Bits& b, const Mol& q, unsigned bit, unsigned total,
                           const QvScreenPatternList& list) {
    QvSetQueryRemainderBit(b, q, bit, total, list);
  }
  static void PatternRemainderBits(Bits& b, const Mol& q, const QvScreenPatternBase& general,
                                   unsigned bitA, const QvScreenPatternList& listA, unsigned bitB,
                                   const QvScreenPatternList& listB) {
    QvSetQueryPatternRemainderBits(b, q, general, bitA, listA, bitB, listB);
  }
  static void SaturatedAndNeighborBits(const std::vector<unsigned>& named, Bits& b, const Mol& q) {
    QvSetQuerySaturatedAndNeighborBits(named, b, q);
  }

  static unsigned CarbonFragment(const Mol& q) { return QvGetLargestQueryCarbonFragment(q); }
  static unsigned SaturatedCarbonFragment(const Mol& q) {
    return QvGetLargestQuerySaturatedCarbonFragment(q);
  }
  static unsigned CarbonRingFragment(const Mol& q) {
    return QvGetLargestQueryCarbonRingFragment(q);
  }

  static unsigned Rings(const Mol& q, unsigned n) { return QvCountQueryRingsOfSize(q, n); }
  static unsigned HeteroRings(const Mol& q, unsigned n, unsigned min) {
    return QvCountQueryHeteroRingsOfSize(q, n, min);
  }
  static unsigned AromaticRings(const Mol& q, unsigned n, int model) {
    return QvCountQueryAromaticRingsOfSize(q, n, model);
  }
  static unsigned SaturatedRings(const Mol& q, unsigned n) {
    return QvCountQuerySaturatedRingsOfSize(q, n);
  }
  static unsigned RingsWithMinCarbons(const Mol& q, unsigned n, unsigned min) {
    return QvCountQueryRingsWithMinCarbons(q, n, min);
  }
  static unsigned RingsWithMinElement(const Mol& q, unsigned n, int z, unsigned min) {
    return QvCountQueryRingsWithMinElement(q, n, z, min);
  }
  static unsigned AromaticRingsWithElementCount(const Mol& q, unsigned n, int z, unsigned c,
                                                int model) {
    return QvCountQueryAromaticRingsWithElementCount(q, n, z, c, model);
  }
  static unsigned AromaticRingsWithMinElement(const Mol& q, unsigned n, int z, unsigned min,
                                              int model) {
    return QvCountQueryAromaticRingsWithMinElement(q, n, z, min, model);
  }
  static unsigned SaturatedRingsWithMinElement(const Mol& q, unsigned n, int z, unsigned min) {
    return QvCountQuerySaturatedRingsWithMinElement(q, n, z, min);
  }
  static unsigned Carbocycles(const Mol& q, unsigned n) {
    return QvCountQueryCarbocyclesOfSize(q, n);
  }
  // A yes or no feature follows the same rule as a count: true has to hold for every molecule the
  // query matches. A false given in doubt only makes the screen less selective and loses no match.
  static bool RingSequence(const Mol& q, const std::vector<int>& seq,
                           const std::vector<bool>& mask) {
    return QvQueryHasRingSequence(q, seq, mask);
  }

  static bool HeteroPair(const Mol& q, unsigned d, unsigned n, unsigned g, const QvRingParts& a,
                         const QvRingParts& b) {
    return QvQueryHasHeteroRingSubstituentPair(q, d, n, g, a, b);
  }
  static bool ElementPair(const Mol& q, unsigned d, unsigned n, int x, int y, unsigned g,
                          const QvRingParts& a, const QvRingParts& b) {
    return QvQueryHasRingSubstituentElementPair(q, d, n, x, y, g, a, b);
  }
  static bool RingHeteroPair(const Mol& q, unsigned d, unsigned n, int r, int x, unsigned g,
                             const QvRingParts& a, const QvRingParts& b) {
    return QvQueryHasRingHeteroSubstituentPair(q, d, n, r, x, g, a, b);
  }

  static unsigned Exo(const Mol& q, int e, unsigned order) {
    return QvCountQueryExocyclicElement(q, e, order, 0);
  }
  static unsigned ExoInMask(const Mol& q, int e, unsigned order, unsigned n,
                            const std::vector<bool>& mask) {
    return QvCountQueryExocyclicElementInMask(q, e, order, n, mask);
  }
  static unsigned Triple(const Mol& q) { return QvCountQueryTripleBonds(q); }
  // The charge is called c here because q already names the query; on the molecule side q is the
  // charge.
  static unsigned Charged(const Mol& q, int c) { return QvCountQueryChargedElement(q, c, 0); }
  static unsigned RingMinH(const Mol& q, int e, unsigned h) {
    return QvCountQueryRingElementWithMinHCount(q, e, h);
  }
  static unsigned MinH(const Mol& q, int e, unsigned h) {
    return QvCountQueryElementWithMinHCount(q, e, h);
  }
  // The order comes before h, although the name puts H first. One is int and the other unsigned,
  // so a swap converts without an error.
  static unsigned HAndOrder(const Mol& q, int e, int order, unsigned h) {
    return QvCountQueryElementWithHAndBondOrder(q, e, order, h);
  }
  static unsigned Element(const Mol& q, int e) { return QvCountQueryElement(q, e); }
  static unsigned AromaticElement(const Mol& q, int e) { return QvCountQueryAromaticElement(q, e); }
  static unsigned AliphaticElement(const Mol& q, int e) {
    return QvCountQueryAliphaticElement(q, e);
  }
  static unsigned RingElement(const Mol& q, int e) { return QvCountQueryRingElement(q, e); }
  static unsigned MinHvyValence(const Mol& q, int e, unsigned v) {
    return QvCountQueryElementWithMinHvyValence(q, e, v);
  }
  static unsigned BondOrder(const Mol& q, int e, int k) {
    return QvCountQueryElementWithBondOrder(q, e, k, 1);
  }
  static unsigned Degree(const Mol& q, int e, int d) {
    return QvCountQueryElementWithDegree(q, e, d);
  }
  static unsigned HCount(const Mol& q, int e, int h) {
    return QvCountQueryElementWithHCount(q, e, h);
  }
  static unsigned RingNearby(const Mol& q, int e, unsigned r) {
    return QvCountQueryElementWithRingAtomsNearby(q, e, 1, r);
  }
  static unsigned HeteroNeighbors(const Mol& q, unsigned k, unsigned r) {
    return QvCountQueryAtomsWithNearbyHeteroAtoms(q, k, r);
  }
  // Only the vector overload exists on this side, so a braced list at the call builds a temporary
  // vector each time. Creator code can still be written the same way for both sides.
  static bool Path(const Mol& q, const std::vector<int>& p) { return QvQueryHasAtomPath(q, p); }
  static bool Environment(const Mol& q, int e, const std::vector<int>& env, bool ring) {
    return QvQueryHasAtomEnvironment(q, e, env, ring);
  }
};

}  // namespace QvChem

#endif
