// The default implicit-hydrogen rules read from a bond graph snapshot, shared by the
// hydrogen step and the pass that runs it together with the formal charges.

#ifndef QV_CHEM_PERCEPTION_GRAPH_HYDROGEN_RULES_H
#define QV_CHEM_PERCEPTION_GRAPH_HYDROGEN_RULES_H

#include <cstdint>

#include "chem/perception/bond_graph.h"

namespace QvChem {

// QvDefaultImplicitHCount read from a bond graph: the same rules over the snapshot's entries
// (each atom's live bonds in its bond order), the atoms' elements and each entry's bond order
// as orderOf gives it, without a call; the rules themselves make no calls.
template <class OrderOf>
class QvGraphHydrogenRules {
 public:
  QvGraphHydrogenRules(const QvBondGraph& graph, const uint8_t* atomicNum, OrderOf orderOf)
      : entries_(graph.entries),
        first_(graph.first),
        last_(graph.last),
        z_(atomicNum),
        orderOf_(orderOf) {}

  unsigned Count(uint32_t atom) const {
    unsigned valence;
    return Count(atom, valence);
  }
  // The same, giving the atom's explicit valence too (the sum of its entries' orders).
  unsigned Count(uint32_t atom, unsigned& valence) const {
    // The one walk every atom needs; the rules that ask more walk the bonds again.
    const uint32_t begin = first_[atom], end = last_[atom];
    unsigned hydrogens = 0;
    valence = 0;
    for (uint32_t e = begin; e != end; ++e) {
      hydrogens |= z_[entries_[e].nbr] == 1;
      valence += Order(e);
    }
    if (hydrogens != 0) return 0;
    const int x = static_cast<int>(valence);
    const unsigned degree = end - begin;
    int count = 0;
    switch (z_[atom]) {
      case 6: {
        count = 4 - x;
        if (degree == 1) {
          const uint32_t partner = NbrAcross(atom, 3);
          if (partner != kNone && z_[partner] == 7 && Degree(partner) > 1)
            count = 3 - x;  // isocyanide carbon
        }
        break;
      }
      case 7: return NitrogenCount(atom, x, degree);
      case 8: {
        const uint32_t nbr = x == 1 && degree > 0 ? entries_[begin].nbr : kNone;
        count = nbr != kNone && HasDoubleBondTo(nbr, 8) ? 0 : 2 - x;  // acid oxygen
        break;
      }
      case 15: count = HasOrderAbove1(atom) ? 5 - x : 3 - x; break;
      case 16:
      case 34:
      case 52: count = 2 - x; break;
      default: return 0;
    }
    return count > 0 ? unsigned(count) : 0u;
  }

 private:
  static constexpr uint32_t kNone = UINT32_MAX;

  unsigned Order(uint32_t e) const { return orderOf_(entries_[e]); }

  unsigned Degree(uint32_t atom) const { return last_[atom] - first_[atom]; }
  unsigned Valence(uint32_t atom) const {
    unsigned valence = 0;
    for (uint32_t e = first_[atom]; e != last_[atom]; ++e) valence += Order(e);
    return valence;
  }
  // The far atom of the atom's first bond of the order, kNone when there is none.
  uint32_t NbrAcross(uint32_t atom, unsigned order) const {
    for (uint32_t e = first_[atom]; e != last_[atom]; ++e)
      if (Order(e) == order) return entries_[e].nbr;
    return kNone;
  }
  bool HasOrderAbove1(uint32_t atom) const {
    for (uint32_t e = first_[atom]; e != last_[atom]; ++e)
      if (Order(e) > 1) return true;
    return false;
  }
  // A double bond, to an atom of the element when atomicNum is not 0.
  bool HasDoubleBondTo(uint32_t atom, unsigned atomicNum) const {
    for (uint32_t e = first_[atom]; e != last_[atom]; ++e)
      if (Order(e) == 2 && (atomicNum == 0 || z_[entries_[e].nbr] == atomicNum)) return true;
    return false;
  }

  unsigned NitrogenCount(uint32_t atom, int x, unsigned degree) const {
    if (degree == 1) {
      const uint32_t partner = NbrAcross(atom, 2);
      if (partner != kNone && z_[partner] == 7 && Valence(partner) == 4)
        return x <= 2 ? unsigned(2 - x) : 0u;  // terminal azide nitrogen
    }
    int count = 3 - x;
    if (HasOrderAbove1(atom)) {
      const uint32_t partner = degree == 1 ? NbrAcross(atom, 2) : kNone;
      if (partner != kNone && z_[partner] == 6 && Degree(partner) > 2)
        count = 4 - x;  // terminal imine on a three-connected carbon
    } else {
      bool saturatedNbrs = true;
      for (uint32_t e = first_[atom]; e != last_[atom]; ++e) {
        const uint32_t nbr = entries_[e].nbr;
        const unsigned z = z_[nbr];
        if (!(z == 1 || (z == 6 && !HasDoubleBondTo(nbr, 0)))) {
          saturatedNbrs = false;
          break;
        }
      }
      if (saturatedNbrs) count = 4 - x;  // amine counted in its protonated form
    }
    return count > 0 ? unsigned(count) : 0u;
  }

  const QvBondGraphEntry* entries_;
  const uint32_t* first_;
  const uint32_t* last_;
  const uint8_t* z_;
  OrderOf orderOf_;
};

}  // namespace QvChem

#endif
