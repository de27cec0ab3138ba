// The ring and fragment features the creators compute, as text lines that the C++ tests
// evaluate on molecules and queries and the RDKit reference script evaluates in Python.

#ifndef QV_TESTS_CHEM_SCREENS_RING_CONFIGS_H
#define QV_TESTS_CHEM_SCREENS_RING_CONFIGS_H

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "chem/screens/exocyclic_atoms.h"
#include "chem/screens/fragment_counts.h"
#include "chem/screens/ring_composition.h"
#include "chem/screens/ring_groups.h"
#include "chem/screens/ring_pairs.h"
#include "chem/screens/ring_patterns.h"

namespace QvTest {

// "kind parameters...": rings N, carbonfrag, ringcarbonfrag, satcarbonfrag, satfrag,
// ringsystem, nearhetero MIN R, ringnear Z MIN R, pairs S D, exo Z ORDER; the query-only
// kinds arom S T, aromelem S Z N T, carbocycle S, mincarbons S N, minelem S Z N,
// heteroring S N, saturated S, satelem S Z N, hetpair S D, elempair S D E1 E2,
// ringhetpair S D R E, exomask Z ORDER S.
inline const std::vector<std::string>& RingConfigs() {
  // Built on the first call and kept for the whole run, so the returned reference stays valid. The
  // order is fixed: the ring sizes first, then the written lines.
  static const std::vector<std::string> configs = [] {
    std::vector<std::string> list;
    // Sizes 3 to 30 inclusive give 28 lines.
    for (int size = 3; size <= 30; ++size) list.push_back("rings " + std::to_string(size));
    for (const char* config : {"carbonfrag",
                               "ringcarbonfrag",
                               "satcarbonfrag",
                               "satfrag",
                               "ringsystem",
                               "nearhetero 2 2",
                               "nearhetero 1 3",
                               "ringnear 7 1 1",
                               "ringnear 7 1 2",
                               "ringnear 7 1 3",
                               "ringnear 8 1 1",
                               "ringnear 16 1 3",
                               "pairs 5 1",
                               "pairs 5 2",
                               "pairs 6 1",
                               "pairs 6 2",
                               "pairs 6 3",
                               "pairs 7 1",
                               "pairs 7 2",
                               "pairs 7 3",
                               "exo 6 1",
                               "exo 6 2",
                               "exo 7 1",
                               "exo 7 2",
                               "exo 8 1",
                               "exo 8 2",
                               "exo 16 1",
                               "exo 16 2",
                               "arom 5 1",
                               "arom 6 1",
                               "arom 6 2",
                               "arom 5 3",
                               "arom 6 3",
                               "aromelem 5 7 1 2",
                               "aromelem 6 7 1 2",
                               "carbocycle 5",
                               "carbocycle 6",
                               "mincarbons 6 4",
                               "minelem 5 7 1",
                               "minelem 6 7 1",
                               "minelem 5 8 1",
                               "minelem 5 16 1",
                               "heteroring 3 1",
                               "heteroring 5 2",
                               "heteroring 6 1",
                               "saturated 5",
                               "saturated 6",
                               "saturated 7",
                               "satelem 6 7 1",
                               "hetpair 6 1",
                               "hetpair 6 2",
                               "elempair 6 1 6 7",
                               "elempair 6 2 6 8",
                               "elempair 6 1 7 8",
                               "elempair 5 1 6 16",
                               "ringhetpair 6 1 7 6",
                               "ringhetpair 6 2 7 8",
                               "ringhetpair 6 3 7 7",
                               "exomask 8 2 6",
                               "exomask 7 1 5"})
      list.push_back(config);
    return list;
  }();
  return configs;
}

// Kinds that RDKit's reference script computes.
inline bool RingConfigHasPeer(const std::string& config) {
  // Takes the word before the first space. For a line without parameters, such as "satfrag", the
  // search finds no space and the whole line is the kind.
  const std::string kind = config.substr(0, config.find(' '));
  // Whole words are compared, so "exomask" is not taken for "exo". A kind missing from this list
  // gets no comparison with the script, but it can still be evaluated.
  for (const char* peer : {"rings", "carbonfrag", "ringcarbonfrag", "satcarbonfrag", "satfrag",
                           "ringsystem", "nearhetero", "ringnear", "pairs", "exo"})
    if (kind == peer) return true;
  return false;
}

// Evaluates one line on a molecule or a query; the flag selects which family of functions is
// called, and the type of the argument has to fit it. Kinds that share one function come first,
// then those of the chosen side. The pair kinds come last because they first need the rings
// partitioned.
template <bool Query, class Mol>
unsigned EvaluateRingConfigOn(const std::string& config, const Mol& mol) {
  using namespace QvChem;
  std::istringstream in(config);
  std::string kind;
  in >> kind;
  std::vector<int> v;
  // Reads integers until the line ends, so the parameters keep their written order and position 0
  // is the first number after the kind.
  for (int value; in >> value;) v.push_back(value);
  // A parameter the line doesn't give reads as 0 and not past the end of the list. This form stays
  // signed for elements and screen types.
  auto a = [&](std::size_t k) { return k < v.size() ? v[k] : 0; };
  // The unsigned form, for sizes, distances, minimum counts and masks.
  auto u = [&](std::size_t k) { return static_cast<unsigned>(a(k)); };
  // Partitions the rings of one size, fills both part lists and returns the number of groups. The
  // pair functions need all three results, and from the same ring size.
  auto groups = [&](unsigned size, QvRingParts& atoms, QvRingParts& bonds) {
    return QvPartitionRingsOfSize(mol, size, atoms, bonds);
  };
  // Empty until the partition fills them, so a pair function may be called only after it.
  QvRingParts atoms, bonds;
  if (kind == "ringsystem") return QvGetLargestRingSystemSize(mol);
  if (kind == "pairs") {
    // The line gives size then distance, but the function takes the distance first. "pairs 6 2"
    // partitions the rings of six and then passes 2 and 6.
    const unsigned g = groups(u(0), atoms, bonds);
    return QvCountRingSubstituentPairs(mol, u(1), u(0), g, atoms, bonds);
  }
  // The condition is known at compile time and the other branch is not instantiated. An ordinary
  // if would require the molecule type to fit the query functions too.
  if constexpr (Query) {
    if (kind == "rings") return QvCountQueryRingsOfSize(mol, u(0));
    if (kind == "carbonfrag") return QvGetLargestQueryCarbonFragment(mol);
    if (kind == "ringcarbonfrag") return QvGetLargestQueryCarbonRingFragment(mol);
    if (kind == "satcarbonfrag") return QvGetLargestQuerySaturatedCarbonFragment(mol);
    if (kind == "satfrag") return QvGetLargestQuerySaturatedFragment(mol);
    if (kind == "nearhetero") return QvCountQueryAtomsWithNearbyHeteroAtoms(mol, u(0), u(1));
    // In "ringnear 7 1 3" the element is 7, the minimum 1 and the radius 3.
    if (kind == "ringnear") return QvCountQueryElementWithRingAtomsNearby(mol, a(0), u(1), u(2));
    // The same function as for "exomask", with the last argument fixed at 0.
    if (kind == "exo") return QvCountQueryExocyclicElement(mol, a(0), u(1), 0);
    if (kind == "exomask") return QvCountQueryExocyclicElement(mol, a(0), u(1), u(2));
    if (kind == "arom") return QvCountQueryAromaticRingsOfSize(mol, u(0), a(1));
    // "aromelem 5 7 1 2" asks for rings of five with at least 1 atom of element 7, judged by
    // screen type 2.
    if (kind == "aromelem")
      return QvCountQueryAromaticRingsWithMinElement(mol, u(0), a(1), u(2), a(3));
    if (kind == "carbocycle") return QvCountQueryCarbocyclesOfSize(mol, u(0));
    if (kind == "mincarbons") return QvCountQueryRingsWithMinCarbons(mol, u(0), u(1));
    if (kind == "minelem") return QvCountQueryRingsWithMinElement(mol, u(0), a(1), u(2));
    if (kind == "heteroring") return QvCountQueryHeteroRingsOfSize(mol, u(0), u(1));
    if (kind == "saturated") return QvCountQuerySaturatedRingsOfSize(mol, u(0));
    if (kind == "satelem") return QvCountQuerySaturatedRingsWithMinElement(mol, u(0), a(1), u(2));
    // All kinds that need no partition have returned by now, so its cost falls on the remaining
    // ones only.
    const unsigned g = groups(u(0), atoms, bonds);
    if (kind == "hetpair")
      return QvQueryHasHeteroRingSubstituentPair(mol, u(1), u(0), g, atoms, bonds);
    // "elempair 6 1 7 8" passes distance 1, size 6 and then the elements 7 and 8, followed by the
    // partition.
    if (kind == "elempair")
      return QvQueryHasRingSubstituentElementPair(mol, u(1), u(0), a(2), a(3), g, atoms, bonds);
    if (kind == "ringhetpair")
      return QvQueryHasRingHeteroSubstituentPair(mol, u(1), u(0), a(2), a(3), g, atoms, bonds);
  } else {
    // Mirrors the query branch kind by kind and with the same parameter positions. A new kind has
    // to be added to both, or one side ends in the failure below.
    if (kind == "rings") return QvCountRingsOfSize(mol, u(0));
    if (kind == "carbonfrag") return QvGetLargestCarbonFragment(mol);
    if (kind == "ringcarbonfrag") return QvGetLargestCarbonRingFragment(mol);
    if (kind == "satcarbonfrag") return QvGetLargestSaturatedCarbonFragment(mol);
    if (kind == "satfrag") return QvGetLargestSaturatedFragment(mol);
    if (kind == "nearhetero") return QvCountAtomsWithNearbyHeteroAtoms(mol, u(0), u(1));
    if (kind == "ringnear") return QvCountElementWithRingAtomsNearby(mol, a(0), u(1), u(2));
    if (kind == "exo") return QvCountExocyclicElement(mol, a(0), u(1), 0);
    // The kinds listed as query-only are evaluated on molecules as well, so a query's value can be
    // set against that of a molecule it matches.
    if (kind == "exomask") return QvCountExocyclicElement(mol, a(0), u(1), u(2));
    if (kind == "arom") return QvCountAromaticRingsOfSize(mol, u(0), a(1));
    if (kind == "aromelem") return QvCountAromaticRingsWithMinElement(mol, u(0), a(1), u(2), a(3));
    if (kind == "carbocycle") return QvCountCarbocyclesOfSize(mol, u(0));
    if (kind == "mincarbons") return QvCountRingsWithMinCarbons(mol, u(0), u(1));
    if (kind == "minelem") return QvCountRingsWithMinElement(mol, u(0), a(1), u(2));
    if (kind == "heteroring") return QvCountHeteroRingsOfSize(mol, u(0), u(1));
    if (kind == "saturated") return QvCountSaturatedRingsOfSize(mol, u(0));
    if (kind == "satelem") return QvCountSaturatedRingsWithMinElement(mol, u(0), a(1), u(2));
    // As in the query branch, the partition has to be ready before any of the three pair functions
    // below is called.
    const unsigned g = groups(u(0), atoms, bonds);
    if (kind == "hetpair") return QvHasHeteroRingSubstituentPair(mol, u(1), u(0), g, atoms, bonds);
    if (kind == "elempair")
      return QvHasRingSubstituentElementPair(mol, u(1), u(0), a(2), a(3), g, atoms, bonds);
    if (kind == "ringhetpair")
      return QvHasRingHeteroSubstituentPair(mol, u(1), u(0), a(2), a(3), g, atoms, bonds);
  }
  // Reached only if no kind matched, so a misspelled line fails the test. The failure doesn't stop
  // the function, and the 0 merely gives it a value to return.
  ADD_FAILURE() << "unknown configuration " << config;
  return 0;
}

}  // namespace QvTest

#endif
