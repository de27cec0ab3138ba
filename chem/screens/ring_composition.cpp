/*
 * Counts the rings of one size in a molecule or a query by aromaticity, element content and bond
 * order. Molecule counts go through CountMoleculeRings, which reads facts kept on the molecule's
 * screen target when it has one and otherwise tests the ring objects, so each of them carries two
 * tests that must give the same answer. Query counts go through CountRings over the rings drawn in
 * the query and read elements, orders and aromaticity from the query expressions. Some query
 * counts first split the query into alternatives and take the smallest result.
 */
#include "chem/screens/ring_composition.h"

#include <algorithm>
#include <limits>
#include <vector>

#include "chem/perception/ring_sizes.h"
#include "chem/screens/element_sets.h"
#include "chem/screens/ring_patterns.h"
#include "chem/screens/screen_creator_base.h"
#include "chem/screens/screen_setter.h"
#include "chem/screens/screen_target.h"  // molecules with a screen target keep their ring facts
#include "chem/smiles/expr_deduction.h"
#include "chem/smiles/query_walkers.h"
#include "foundation/container_iterators.h"

namespace QvChem {

namespace {

using Ring = QvAtomBondSet;

unsigned CountAtoms(const Ring& ring, bool (*accept)(const QvAtomBase&, int), int value) {
  unsigned count = 0;
  for (const QvAtomBase* atom : ring.GetAtomVector()) count += accept(*atom, value) ? 1 : 0;
  return count;
}

bool IsElement(const QvAtomBase& atom, int element) {
  return static_cast<int>(atom.GetAtomicNum()) == element;
}

// A query atom passes only when its expression settles on the element; an atom that is no query
// atom fails the cast and counts as not fixed.
bool FixesElement(const QvAtomBase& atom, int element) {
  const auto* qatom = dynamic_cast<const QvQAtomBase*>(&atom);
  return qatom && QvQueryAtomIsElement(*qatom, element);
}

// Aromatic atoms all round are enough under every screen type. Only the MDL type gives a six-ring
// a second chance through its bonds, so a ring drawn without aromatic flags can still pass there.
bool IsMoleculeAromatic(const Ring& ring, unsigned size, int screenType) {
  const auto& atoms = ring.GetAtomVector();
  if (std::all_of(atoms.begin(), atoms.end(), [](const QvAtomBase* a) { return a->IsAromatic(); }))
    return true;
  if (size != 6 || !QvIsMDLScreenType(screenType)) return false;
  const auto& bonds = ring.GetBondVector();
  if (bonds.empty()) return false;
  bool alternating = true;
  // Each bond is compared with the one before it, and the first with the last, so the bonds must
  // come in ring order. Orders 1,2,1,2,1,2 sum to 3 at each step; 1,2,1,2,1,1 fails at once, since
  // its first and last bond sum to 2. The separate test for 1 or 2 keeps a pair such as 0 and 3
  // from passing on its sum.
  for (std::size_t k = 0; k < bonds.size() && alternating; ++k) {
    const unsigned order = bonds[k]->GetOrder();
    const unsigned previous = bonds[(k + bonds.size() - 1) % bonds.size()]->GetOrder();
    alternating = (order == 1 || order == 2) && order + previous == 3;
  }
  if (alternating) return true;
  // A ring that does not alternate still passes with one aromatic bond and three bonds that are
  // aromatic or single, the aromatic one included. One aromatic, two single and three double bonds
  // give 1 and 3 and pass; six single bonds give 0 and 6 and fail.
  unsigned aromatic = 0, aromaticOrSingle = 0;
  for (const QvBondBase* bond : bonds) {
    aromatic += bond->IsAromatic() ? 1 : 0;
    aromaticOrSingle += bond->IsAromatic() || bond->GetOrder() == 1 ? 1 : 0;
  }
  return aromatic >= 1 && aromaticOrSingle >= 3;
}

// The atoms decide for the molecule and SMARTS types, the bonds for the MDL type; under another
// type no query ring is aromatic. One atom that leaves its aromaticity open rejects the whole
// ring, since the atom it matches might not be aromatic.
bool IsQueryAromatic(const Ring& ring, unsigned size, int screenType) {
  if (QvIsMoleculeScreenType(screenType) || QvIsSMARTSScreenType(screenType)) {
    for (const QvAtomBase* atom : ring.GetAtomVector()) {
      const auto* qatom = dynamic_cast<const QvQAtomBase*>(atom);
      bool aromatic = false;
      if (!qatom || !QvQueryAtomAromaticity(*qatom, aromatic) || !aromatic) return false;
    }
    return true;
  }
  if (!QvIsMDLScreenType(screenType)) return false;
  unsigned definite = 0, either = 0;
  const auto& bonds = ring.GetBondVector();
  for (const QvBondBase* bond : bonds) {
    const auto* qbond = dynamic_cast<const QvQBondBase*>(bond);
    bool aromatic = false;
    const QvExprTriState state =
        qbond ? QvGetExprAromaticity(QvGetQueryExpr(*qbond), aromatic) : QvExprFalse;
    if (state == QvExprTrue && aromatic) ++definite;
    if (size == 6 && state == QvExprUndetermined && aromatic) ++either;
  }
  // There are two ways to pass: each bond is definite or either, or exactly one bond is not
  // definite. A five-ring with four definite bonds passes by the second (5 == 4 + 1). A six-ring
  // with four definite and two either passes by the first, but with four definite and one either
  // it fails.
  const std::size_t all = bonds.size();
  return definite + either == all || all == definite + 1;
}

template <class Accept>
unsigned CountRings(const QvMolBase& mol, unsigned size, Accept accept) {
  unsigned count = 0;
  std::vector<Ring> storage;
  for (const Ring& ring : QvScreenRingsOfSize(mol, size, storage)) count += accept(ring) ? 1 : 0;
  return count;
}

// What the molecule counts read of each ring of one size, worked out once per molecule with a
// screen target from the rings' atom and bond indices, without atom sets.
struct RingFact {
  std::uint32_t first;  // the ring's atoms at atoms[first, first + size)
  // A byte is enough for each tally, because facts are kept only for sizes below kFactSizes and no
  // tally exceeds the ring size.
  std::uint8_t carbons, hetero, singleBonds;
  bool aromaticAtoms;  // every atom aromatic
  bool kekuleSix;      // the further six-ring test of the MDL type
};
// Both index lists are flat, with size entries per ring, so a ring's atoms and its bonds start at
// the same offset first.
struct KeptRingFacts : QvScreenTarget::Kept {
  std::vector<unsigned> atoms, bonds;
  std::vector<RingFact> rings;
};

constexpr unsigned kFactSizes = 31;

// The same bond test as in IsMoleculeAromatic, on bond indices. Both must change together, or MDL
// counts would depend on whether the molecule has a screen target. It reads six entries in ring
// order, and (k + 5) % 6 is the bond before k.
bool IsKekuleSix(const QvScreenTarget& target, const unsigned* bonds) {
  bool alternating = true;
  for (std::size_t k = 0; k < 6 && alternating; ++k) {
    const int order = target.GetBondOrder(bonds[k]);
    const int previous = target.GetBondOrder(bonds[(k + 5) % 6]);
    alternating = (order == 1 || order == 2) && order + previous == 3;
  }
  if (alternating) return true;
  unsigned aromatic = 0, aromaticOrSingle = 0;
  for (std::size_t k = 0; k < 6; ++k) {
    const bool isAromatic = target.IsAromaticBond(bonds[k]);
    aromatic += isAromatic ? 1 : 0;
    aromaticOrSingle += isAromatic || target.GetBondOrder(bonds[k]) == 1 ? 1 : 0;
  }
  return aromatic >= 1 && aromaticOrSingle >= 3;
}

const KeptRingFacts* RingFactsOf(const QvMolBase& mol, unsigned size) {
  static const unsigned slots = QvScreenTarget::NewSlots(kFactSizes);
  QvScreenTarget* target = size < kFactSizes ? QvScreenTarget::Find(mol) : nullptr;
  if (!target) return nullptr;
  bool known = false;
  KeptRingFacts& kept = target->Keep<KeptRingFacts>(slots + size, known);
  // An entry filled earlier is returned as it stands, even with no rings in it, so a molecule
  // without rings of this size is searched only once.
  if (known) return &kept;
  kept.rings.clear();
  if (!QvScreenRingIndicesOfSize(mol, size, kept.atoms, kept.bonds)) {
    kept.atoms.clear();
    kept.bonds.clear();
  }
  // Steps through the flat lists ring by ring: with size 6 and 12 atom entries, first takes the
  // values 0 and 6.
  for (std::uint32_t first = 0; first + size <= kept.atoms.size(); first += size) {
    RingFact fact{first, 0, 0, 0, true, false};
    for (unsigned k = 0; k < size; ++k) {
      const QvAtomBase& atom = *target->GetAtom(kept.atoms[first + k]);
      fact.carbons += atom.GetAtomicNum() == 6 ? 1 : 0;
      fact.hetero += !atom.IsCarbon() && !atom.IsHydrogen() ? 1 : 0;
      fact.aromaticAtoms = fact.aromaticAtoms && atom.IsAromatic();
      fact.singleBonds += target->GetBondOrder(kept.bonds[first + k]) == 1 ? 1 : 0;
    }
    // The size test has to come first, since IsKekuleSix reads six bonds whatever the ring size.
    fact.kekuleSix = size == 6 && IsKekuleSix(*target, kept.bonds.data() + first);
    kept.rings.push_back(fact);
  }
  return &kept;
}

// The facts do not depend on the screen type; it is applied here, so one kept entry serves every
// type.
bool IsFactAromatic(const RingFact& ring, unsigned size, int screenType) {
  return ring.aromaticAtoms || (size == 6 && QvIsMDLScreenType(screenType) && ring.kekuleSix);
}

// The element is the caller's choice, so it is counted on demand from the kept atom indices. The
// target is used without a null test: facts exist only when RingFactsOf found one for this
// molecule.
unsigned FactElementCount(const QvMolBase& mol, const KeptRingFacts& facts, const RingFact& ring,
                          unsigned size, int element) {
  const QvScreenTarget& target = *QvScreenTarget::Find(mol);
  unsigned count = 0;
  for (unsigned k = 0; k < size; ++k)
    count += target.GetAtomicNum(facts.atoms[ring.first + k]) == element ? 1 : 0;
  return count;
}

// Counts the rings of the size accept takes, from the kept facts when mol has a screen
// target, else from the rings themselves (otherAccept).
template <class FactAccept, class RingAccept>
unsigned CountMoleculeRings(const QvMolBase& mol, unsigned size, FactAccept factAccept,
                            RingAccept ringAccept) {
  // Null means nothing is kept, not that there are no rings. An entry with an empty ring list
  // returns 0 here and does not go on to the ring objects.
  if (const KeptRingFacts* facts = RingFactsOf(mol, size)) {
    unsigned count = 0;
    for (const RingFact& ring : facts->rings) count += factAccept(*facts, ring) ? 1 : 0;
    return count;
  }
  return CountRings(mol, size, ringAccept);
}

// A match needs to satisfy just one alternative, so only the smallest count is certain:
// alternatives with 2 and 1 rings give 1. With no alternatives it returns false, leaves result
// alone, and the caller counts the query as a whole.
template <class Count>
bool MinimumOverAlternatives(const QvQMolBase& query, Count count, unsigned& result) {
  std::vector<const QvQMolBase*> alternatives;
  if (QvGetRecursiveOrAlternatives(alternatives, query) == 0) return false;
  result = std::numeric_limits<unsigned>::max();
  for (const QvQMolBase* alternative : alternatives) result = std::min(result, count(*alternative));
  return true;
}

bool QueryAtomIsHetero(const QvAtomBase& atom) {
  static const QvSystem::QvBitVector nops = QvMakeElementSetNOPS();
  const auto* qatom = dynamic_cast<const QvQAtomBase*>(&atom);
  if (!qatom) return false;
  int element = 0;
  if (QvQueryAtomElement(*qatom, element)) return element != 6;
  return QvQueryAtomInElementSet(*qatom, nops);
}

// The start value for N = 1: a query atom outside the query's rings of the size that demands
// a ring of exactly that size and passes the element test lies in a further ring of the
// molecule.
template <class Test>
unsigned ExtraAtomStart(const QvQMolBase& query, unsigned size, unsigned minimum, Test test) {
  // One such atom proves a ring with one fitting atom, which says nothing about a minimum of 2 or
  // more.
  if (minimum != 1) return 0;
  bool found = false;
  QvForEachQueryAtom(query, [&](const QvQAtomBase& atom) {
    // After the first hit the remaining atoms are passed over. The result stays at 1 because two
    // such atoms may lie in the same ring of the molecule.
    if (found || QvAtomIsInRingSize(&atom, size)) return;
    int ringSize = 0;
    found = QvGetExprRingSize(QvGetQueryExpr(atom), ringSize) == QvExprTrue &&
            ringSize == static_cast<int>(size) && test(atom);
  });
  return found ? 1 : 0;
}

}  // namespace

// Works on the ring objects even when facts are kept, because the iterator has to hold the rings.
// The caller must delete the iterator, also when it is empty.
QvSystem::QvIterBase<QvAtomBondSet>* QvGetAromaticRingsOfSize(const QvMolBase& mol,
                                                              unsigned size, int screenType) {
  std::vector<Ring> aromatic;
  for (Ring& ring : QvGetRingVectorOfSize(mol, size))
    if (IsMoleculeAromatic(ring, size, screenType)) aromatic.push_back(std::move(ring));
  return new QvSystem::QvVectorCacheIter<QvAtomBondSet>(std::move(aromatic));
}

QvSystem::QvIterBase<QvAtomBondSet>* QvGetQueryAromaticRingsOfSize(const QvQMolBase& query,
                                                                   unsigned size, int screenType) {
  std::vector<Ring> aromatic;
  for (Ring& ring : QvGetRingVectorOfSize(query, size))
    if (IsQueryAromatic(ring, size, screenType)) aromatic.push_back(std::move(ring));
  return new QvSystem::QvVectorCacheIter<QvAtomBondSet>(std::move(aromatic));
}

unsigned QvCountAromaticRingsOfSize(const QvMolBase& mol, unsigned size, int screenType) {
  return CountMoleculeRings(
      mol, size,
      [&](const KeptRingFacts&, const RingFact& ring) {
        return IsFactAromatic(ring, size, screenType);
      },
      [&](const Ring& ring) { return IsMoleculeAromatic(ring, size, screenType); });
}

unsigned QvCountQueryAromaticRingsOfSize(const QvQMolBase& query, unsigned size,
                                         int screenType) {
  unsigned result = 0;
  // Only the SMARTS type splits the query here. Each alternative goes through this same function,
  // so alternatives nested inside it are split in turn.
  if (QvIsSMARTSScreenType(screenType) &&
      MinimumOverAlternatives(
          query,
          [&](const QvQMolBase& part) {
            return QvCountQueryAromaticRingsOfSize(part, size, screenType);
          },
          result))
    return result;
  return CountRings(query, size,
                    [&](const Ring& ring) { return IsQueryAromatic(ring, size, screenType); });
}

// The match is exact: with element 7 and count 1, a pyridine ring is counted and a pyrimidine
// ring, with two nitrogens, is not.
unsigned QvCountAromaticRingsWithElementCount(const QvMolBase& mol, unsigned size, int element,
                                              unsigned count, int screenType) {
  return CountMoleculeRings(
      mol, size,
      [&](const KeptRingFacts& facts, const RingFact& ring) {
        return IsFactAromatic(ring, size, screenType) &&
               FactElementCount(mol, facts, ring, size, element) == count;
      },
      [&](const Ring& ring) {
        return IsMoleculeAromatic(ring, size, screenType) &&
               CountAtoms(ring, IsElement, element) == count;
      });
}

unsigned QvCountQueryAromaticRingsWithElementCount(const QvQMolBase& query, unsigned size,
                                                   int element, unsigned count, int screenType) {
  return CountRings(query, size, [&](const Ring& ring) {
    return IsQueryAromatic(ring, size, screenType) &&
           CountAtoms(ring, FixesElement, element) == count;
  });
}

unsigned QvCountAromaticRingsWithMinElement(const QvMolBase& mol, unsigned size, int element,
                                            unsigned minimum, int screenType) {
  return CountMoleculeRings(
      mol, size,
      [&](const KeptRingFacts& facts, const RingFact& ring) {
        return IsFactAromatic(ring, size, screenType) &&
               FactElementCount(mol, facts, ring, size, element) >= minimum;
      },
      [&](const Ring& ring) {
        return IsMoleculeAromatic(ring, size, screenType) &&
               CountAtoms(ring, IsElement, element) >= minimum;
      });
}

// A fixed atom keeps its element in each match, so the tally is a lower bound for the matched ring
// and an open atom can only raise it.
unsigned QvCountQueryAromaticRingsWithMinElement(const QvQMolBase& query, unsigned size,
                                                 int element, unsigned minimum, int screenType) {
  return CountRings(query, size, [&](const Ring& ring) {
    return IsQueryAromatic(ring, size, screenType) &&
           CountAtoms(ring, FixesElement, element) >= minimum;
  });
}

// Each ring atom must be carbon, so benzene counts for size 6 and pyridine, with 5 carbons, does
// not.
unsigned QvCountCarbocyclesOfSize(const QvMolBase& mol, unsigned size) {
  return CountMoleculeRings(
      mol, size, [&](const KeptRingFacts&, const RingFact& ring) { return ring.carbons == size; },
      [&](const Ring& ring) { return CountAtoms(ring, IsElement, 6) == size; });
}

unsigned QvCountQueryCarbocyclesOfSize(const QvQMolBase& query, unsigned size) {
  return CountRings(query, size, [&](const Ring& ring) {
    return CountAtoms(ring, FixesElement, 6) == size;
  });
}

unsigned QvCountRingsWithMinCarbons(const QvMolBase& mol, unsigned size, unsigned minimum) {
  return CountMoleculeRings(
      mol, size,
      [&](const KeptRingFacts&, const RingFact& ring) { return ring.carbons >= minimum; },
      [&](const Ring& ring) { return CountAtoms(ring, IsElement, 6) >= minimum; });
}

unsigned QvCountQueryRingsWithMinCarbons(const QvQMolBase& query, unsigned size,
                                         unsigned minimum) {
  return CountRings(query, size, [&](const Ring& ring) {
    return CountAtoms(ring, FixesElement, 6) >= minimum;
  });
}

unsigned QvCountRingsWithMinElement(const QvMolBase& mol, unsigned size, int element,
                                    unsigned minimum) {
  return CountMoleculeRings(
      mol, size,
      [&](const KeptRingFacts& facts, const RingFact& ring) {
        return FactElementCount(mol, facts, ring, size, element) >= minimum;
      },
      [&](const Ring& ring) { return CountAtoms(ring, IsElement, element) >= minimum; });
}

unsigned QvCountQueryRingsWithMinElement(const QvQMolBase& query, unsigned size, int element,
                                         unsigned minimum) {
  unsigned result = 0;
  auto self = [&](const QvQMolBase& part) {
    return QvCountQueryRingsWithMinElement(part, size, element, minimum);
  };
  if (MinimumOverAlternatives(query, self, result)) return result;
  // The start value adds to the drawn rings: one drawn six-ring with nitrogen plus an outside
  // nitrogen that demands a six-ring gives 2 for a minimum of 1.
  result = ExtraAtomStart(query, size, minimum,
                          [&](const QvAtomBase& atom) { return FixesElement(atom, element); });
  return result + CountRings(query, size, [&](const Ring& ring) {
           return CountAtoms(ring, FixesElement, element) >= minimum;
         });
}

// Anything but carbon and hydrogen is hetero here. A pyrimidine ring has 2 such atoms, so it
// counts for a minimum of 1 or 2 but not 3.
unsigned QvCountHeteroRingsOfSize(const QvMolBase& mol, unsigned size, unsigned minimum) {
  return CountMoleculeRings(
      mol, size, [&](const KeptRingFacts&, const RingFact& ring) { return ring.hetero >= minimum; },
      [&](const Ring& ring) {
        unsigned hetero = 0;
        for (const QvAtomBase* atom : ring.GetAtomVector())
          hetero += !atom->IsCarbon() && !atom->IsHydrogen() ? 1 : 0;
        return hetero >= minimum;
      });
}

unsigned QvCountQueryHeteroRingsOfSize(const QvQMolBase& query, unsigned size, unsigned minimum) {
  unsigned result = 0;
  auto self = [&](const QvQMolBase& part) {
    return QvCountQueryHeteroRingsOfSize(part, size, minimum);
  };
  if (MinimumOverAlternatives(query, self, result)) return result;
  result = ExtraAtomStart(query, size, minimum, QueryAtomIsHetero);
  return result + CountRings(query, size, [&](const Ring& ring) {
           unsigned hetero = 0;
           for (const QvAtomBase* atom : ring.GetAtomVector())
             hetero += QueryAtomIsHetero(*atom) ? 1 : 0;
           return hetero >= minimum;
         });
}

namespace {

unsigned SingleBonds(const Ring& ring) {
  unsigned count = 0;
  for (const QvBondBase* bond : ring.GetBondVector()) count += bond->GetOrder() == 1 ? 1 : 0;
  return count;
}

unsigned QuerySingleBonds(const Ring& ring) {
  unsigned count = 0;
  for (const QvBondBase* bond : ring.GetBondVector()) {
    const auto* qbond = dynamic_cast<const QvQBondBase*>(bond);
    int order = 0;
    // The order is looked at only after the expression has settled it; a bond whose order stays
    // open adds nothing.
    count += qbond && QvQueryBondOrder(*qbond, order) && order == 1 ? 1 : 0;
  }
  return count;
}

}  // namespace

// Only the ring's own bonds matter: cyclohexanone has 6 single ring bonds and counts, its C=O
// lying outside the ring, while cyclohexene has 5 and does not.
unsigned QvCountSaturatedRingsOfSize(const QvMolBase& mol, unsigned size) {
  return CountMoleculeRings(
      mol, size,
      [&](const KeptRingFacts&, const RingFact& ring) { return ring.singleBonds == size; },
      [&](const Ring& ring) { return SingleBonds(ring) == size; });
}

unsigned QvCountQuerySaturatedRingsOfSize(const QvQMolBase& query, unsigned size) {
  return CountRings(query, size, [&](const Ring& ring) { return QuerySingleBonds(ring) == size; });
}

unsigned QvCountSaturatedRingsWithMinElement(const QvMolBase& mol, unsigned size, int element,
                                             unsigned minimum) {
  return CountMoleculeRings(
      mol, size,
      [&](const KeptRingFacts& facts, const RingFact& ring) {
        return ring.singleBonds == size &&
               FactElementCount(mol, facts, ring, size, element) >= minimum;
      },
      [&](const Ring& ring) {
        return SingleBonds(ring) == size && CountAtoms(ring, IsElement, element) >= minimum;
      });
}

// One open bond rejects the ring, while open atoms do so only when too few fixed ones remain to
// reach the minimum.
unsigned QvCountQuerySaturatedRingsWithMinElement(const QvQMolBase& query, unsigned size,
                                                  int element, unsigned minimum) {
  return CountRings(query, size, [&](const Ring& ring) {
    return QuerySingleBonds(ring) == size && CountAtoms(ring, FixesElement, element) >= minimum;
  });
}

// Atoms are counted, not rings, and pred is asked first, so the element is examined only for atoms
// it accepts.
unsigned QvCountQueryAtomsOfElement(const QvQMolBase& query, const QvAtomPred& pred,
                                    int element) {
  unsigned count = 0;
  QvForEachQueryAtom(query, [&](const QvQAtomBase& atom) {
    count += pred(atom) && QvQueryAtomIsElement(atom, element) ? 1 : 0;
  });
  return count;
}

}  // namespace QvChem
