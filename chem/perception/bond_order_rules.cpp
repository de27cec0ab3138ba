// Element rules of bond-order perception: one visit per atom decides whether it may still
// take a multiple bond and settles the groups whose orders follow from local rules alone.

#include "chem/perception/bond_order_passes.h"

namespace QvChem {

namespace {

using Entry = QvBondGraphEntry;

bool IsChalcogen(unsigned atomicNum) {
  return atomicNum == 8 || atomicNum == 16 || atomicNum == 34 || atomicNum == 52;
}

// Among the bonds to terminal chalcogens, the shortest becomes double (the earliest on ties).
bool QvDoubleBondToNearestChalcogen(const QvBondOrderWork& work, uint32_t atom) {
  const Entry* best = nullptr;
  double bestDistance2 = 0.0;
  for (const Entry *e = work.Begin(atom), *end = work.End(atom); e != end; ++e) {
    if (!work.IsTerminal(e->nbr) || !IsChalcogen(work.AtomicNum(e->nbr))) continue;
    const double distance2 = work.Distance2(atom, e->nbr);
    if (best == nullptr || distance2 < bestDistance2) best = e, bestDistance2 = distance2;
  }
  if (best == nullptr) return false;
  work.SetOrder(best, 2);
  return true;
}

// A linear chain carbon between two terminal atoms: nitrile, isonitrile-like, carbon dioxide,
// cumulated or triple carbon-carbon bonds. True when the caller is to close the carbon.
bool QvAssignLinearCarbon(const QvBondOrderWork& work, uint32_t c) {
  if (work.HasBondAbove1(c)) return true;
  if (work.geometry[c] != QvGeometryCode::Linear || work.InRing(c)) return false;
  const Entry* r = work.Begin(c);
  const Entry* s = r + 1;
  if (!work.IsTerminal(r->nbr) || !work.IsTerminal(s->nbr)) return false;
  const unsigned a = work.AtomicNum(r->nbr), b = work.AtomicNum(s->nbr);
  const auto isCOS = [](unsigned z) { return z == 6 || z == 8 || z == 16; };
  if (a == 7 && isCOS(b)) {
    work.SetOrder(r, 3);
  } else if (isCOS(a) && b == 7) {
    work.SetOrder(s, 3);
  } else if (a == 7 && b == 7) {
    work.SetOrder(QvNearerBond(work, c, r, s), 3);
  } else if (a == 8 && b == 8) {
    work.SetOrder(r, 2);
    work.SetOrder(s, 2);
  } else if (a == 6 && b == 6) {
    constexpr double kTripleCC2 = 1.5625;  // 1.25
    if (QvIsShorterBond(work.Distance2(c, r->nbr), kTripleCC2)) {
      work.SetOrder(r, 3);
    } else if (QvIsShorterBond(work.Distance2(c, s->nbr), kTripleCC2)) {
      work.SetOrder(s, 3);
    } else {
      work.SetOrder(r, 2);
      work.SetOrder(s, 2);
    }
  } else {
    return false;
  }
  return true;
}

// Carbonyl and thiocarbonyl carbons with a partner atom (acids, esters, amides, thioamides),
// then amidines and oximes of chain carbons. True when the caller is to close the carbon.
bool QvAssignCarbonHeteroDouble(const QvBondOrderWork& work, uint32_t c) {
  if (work.HasBondAbove1(c)) return true;
  // Every group below needs a nitrogen, oxygen or sulfur neighbour; most carbons have none,
  // and most others lack the oxygen, the sulfur or the second nitrogen that a group takes its
  // double bond from: those groups are passed over.
  unsigned nitrogens = 0, oxygens = 0, sulfurs = 0;
  for (const Entry *e = work.Begin(c), *end = work.End(c); e != end; ++e) {
    const unsigned z = work.AtomicNum(e->nbr);
    nitrogens += z == 7, oxygens += z == 8, sulfurs += z == 16;
  }
  if (nitrogens + oxygens + sulfurs == 0) return false;
  const bool inRing = work.InRing(c);
  // In a ring only a flat carbon lets its oxygens and nitrogens count as partners.
  const bool counts = !inRing || work.geometry[c] == QvGeometryCode::Trigonal;

  const Entry* candidate = nullptr;
  bool partner = false;
  for (const Entry *e = work.Begin(c), *end = oxygens != 0 ? work.End(c) : e; e != end; ++e) {
    const unsigned z = work.AtomicNum(e->nbr);
    const bool terminal = work.IsTerminal(e->nbr);
    if (z == 8) {
      if (terminal && candidate == nullptr) {
        candidate = e;
      } else if (counts) {
        if (terminal) candidate = QvNearerBond(work, c, candidate, e);
        partner = true;
      }
    } else if (z == 7) {
      if (counts) partner = true;
    } else if (z == 16) {
      partner = true;
    }
  }
  if (candidate != nullptr && partner) {
    work.SetOrder(candidate, 2);
    return true;
  }

  candidate = nullptr;
  partner = false;
  for (const Entry *e = work.Begin(c), *end = sulfurs != 0 ? work.End(c) : e; e != end; ++e) {
    const unsigned z = work.AtomicNum(e->nbr);
    if (z == 7) {
      partner = true;
    } else if (z == 16) {
      if (!work.IsTerminal(e->nbr)) {
        partner = true;
      } else if (candidate == nullptr) {
        candidate = e;
      } else {
        candidate = QvNearerBond(work, c, candidate, e);
        partner = true;
      }
    }
  }
  if (candidate != nullptr && partner) {
    work.SetOrder(candidate, 2);
    return true;
  }
  if (inRing) return false;

  // Amidines: a terminal nitrogen is preferred, then the nearer one.
  candidate = nullptr;
  bool candidateTerminal = false, twoNitrogens = false;
  for (const Entry *e = work.Begin(c), *end = nitrogens > 1 ? work.End(c) : e; e != end; ++e) {
    if (work.AtomicNum(e->nbr) != 7) continue;
    const bool terminal = work.IsTerminal(e->nbr);
    if (candidate == nullptr) {
      candidate = e, candidateTerminal = terminal;
      continue;
    }
    twoNitrogens = true;
    if (terminal && !candidateTerminal) {
      candidate = e, candidateTerminal = true;
    } else if (terminal == candidateTerminal) {
      candidate = QvNearerBond(work, c, candidate, e);
    }
  }
  if (twoNitrogens) {
    work.SetOrder(candidate, 2);
    return true;
  }

  // Oximes: one chain nitrogen bearing only this carbon and a low-degree oxygen.
  candidate = nullptr;
  for (const Entry *e = work.Begin(c), *end = work.End(c); e != end; ++e) {
    const unsigned z = work.AtomicNum(e->nbr);
    if (z == 6 || z == 1) continue;
    if (z != 7 || candidate != nullptr || work.InRing(e->nbr) || work.Degree(e->nbr) != 2)
      return false;
    for (const Entry *n = work.Begin(e->nbr), *nEnd = work.End(e->nbr); n != nEnd; ++n) {
      if (n->nbr == c) continue;
      if (work.AtomicNum(n->nbr) != 8 || work.Degree(n->nbr) > 2) return false;
    }
    candidate = e;
  }
  if (candidate == nullptr) return false;
  work.SetOrder(candidate, 2);
  return true;
}

// Azides (charged, cumulated) and azo groups of a two-connected nitrogen. True when the
// caller is to close it.
bool QvAssignDivalentNitrogen(const QvBondOrderWork& work, uint32_t n) {
  const Entry* r = work.Begin(n);
  const Entry* s = r + 1;
  const uint32_t a = r->nbr, b = s->nbr;
  if (work.AtomicNum(a) == 7 && work.AtomicNum(b) == 7) {
    const uint32_t terminal = work.IsTerminal(a) ? a : work.IsTerminal(b) ? b : UINT32_MAX;
    if (terminal == UINT32_MAX) return false;
    work.SetFormalCharge(n, 1);
    work.SetFormalCharge(terminal, -1);
    work.SetOrder(r, 2);
    work.SetOrder(s, 2);
    return true;
  }
  if (work.HasBondAbove1(n)) return false;
  constexpr double kAzo2 = 1.7;  // 1.304
  for (const Entry* e : {r, s}) {
    if (work.AtomicNum(e->nbr) == 7 && !work.InRing(e) && work.Degree(e->nbr) == 2 &&
        !work.HasDoubleBond(e->nbr) && QvIsShorterBond(work.Distance2(n, e->nbr), kAzo2)) {
      work.SetOrder(e, 2);
      return true;
    }
  }
  return false;
}

void QvAssignSulfurDioxide(const QvBondOrderWork& work, uint32_t s) {
  if (work.InRing(s)) return;
  const Entry* r = work.Begin(s);
  const Entry* t = r + 1;
  for (const Entry* e : {r, t})
    if (work.AtomicNum(e->nbr) != 8 || !work.IsTerminal(e->nbr)) return;
  work.SetOrder(r, 2);
  work.SetOrder(t, 2);
}

// Sulfones, sulfonates and sulfates keep two S=O; sulfur diimides take two S=N instead.
void QvAssignTetravalentSulfur(const QvBondOrderWork& work, uint32_t s) {
  unsigned made = 0;
  for (const Entry* e = work.Begin(s); e != work.End(s) && made < 2; ++e) {
    if (work.AtomicNum(e->nbr) != 8 || !work.IsTerminal(e->nbr)) continue;
    work.SetOrder(e, 2);
    ++made;
  }
  if (made != 0) return;
  const Entry* first = nullptr;
  for (const Entry *e = work.Begin(s), *end = work.End(s); e != end; ++e) {
    if (work.AtomicNum(e->nbr) != 7 || !work.IsTerminal(e->nbr)) continue;
    if (first == nullptr) {
      first = e;
      continue;
    }
    work.SetOrder(first, 2);
    work.SetOrder(e, 2);
    return;
  }
}

bool OpenUnlessTetrahedral(const QvBondOrderWork& work, uint32_t atom) {
  return work.geometry[atom] != QvGeometryCode::Tetrahedral;
}

bool CarbonIsOpen(const QvBondOrderWork& work, uint32_t c) {
  const unsigned degree = work.Degree(c);
  if (degree == 1) return true;
  if (degree != 2 && degree != 3) return false;
  if (degree == 2 && QvAssignLinearCarbon(work, c)) return false;
  if (QvAssignCarbonHeteroDouble(work, c)) return false;
  return OpenUnlessTetrahedral(work, c);
}

bool NitrogenIsOpen(const QvBondOrderWork& work, uint32_t n) {
  const unsigned degree = work.Degree(n);
  if (degree == 1) return true;
  if (degree != 2 && degree != 3) return false;
  if (degree == 2 && (QvAssignDivalentNitrogen(work, n) || work.HasDoubleBond(n))) return false;
  if (work.HasBondAbove1(n)) return false;
  // Nitro groups: both terminal oxygens double, no charges.
  const Entry* firstOxygen = nullptr;
  for (const Entry *e = work.Begin(n), *end = work.End(n); e != end; ++e) {
    if (work.AtomicNum(e->nbr) != 8 || !work.IsTerminal(e->nbr)) continue;
    if (firstOxygen == nullptr) {
      firstOxygen = e;
      continue;
    }
    work.SetOrder(firstOxygen, 2);
    work.SetOrder(e, 2);
    return false;
  }
  return OpenUnlessTetrahedral(work, n);
}

bool SulfurIsOpen(const QvBondOrderWork& work, uint32_t s) {
  switch (work.Degree(s)) {
    case 1: return !QvDoubleBondToNearestChalcogen(work, s);
    case 2: QvAssignSulfurDioxide(work, s); return false;
    case 3: QvDoubleBondToNearestChalcogen(work, s); return false;
    case 4: QvAssignTetravalentSulfur(work, s); return false;
    default: return false;
  }
}

void AssignPhosphorus(const QvBondOrderWork& work, uint32_t p) {
  if (!QvDoubleBondToNearestChalcogen(work, p)) return;
  QvAtomBase* atom = work.Atom(p);
  work.ApplyWrites();  // the valence sums the bonds' own orders
  if (atom->GetValence() == 3) work.SetImplicitHCount(p, 2);
}

// Chlorate, bromate, periodate and perchlorate: every terminal oxygen but the first double.
void AssignOxoHalogen(const QvBondOrderWork& work, uint32_t x) {
  bool first = true;
  for (const Entry *e = work.Begin(x), *end = work.End(x); e != end; ++e) {
    if (work.AtomicNum(e->nbr) != 8 || !work.IsTerminal(e->nbr)) continue;
    if (first) {
      first = false;
      continue;
    }
    work.SetOrder(e, 2);
  }
}

}  // namespace

const QvBondGraphEntry* QvNearerBond(const QvBondOrderWork& work, uint32_t x,
                                     const QvBondGraphEntry* r, const QvBondGraphEntry* s) {
  // The same widened floats and the same sums, up to signs, without a virtual call per atom.
  if (work.ownCoords) return work.Distance2(x, s->nbr) < work.Distance2(x, r->nbr) ? s : r;
  double px = 0, py = 0, pz = 0;
  work.mol.GetCoords(work.Atom(x), px, py, pz);
  const auto distance2 = [&](uint32_t idx) {
    double qx = 0, qy = 0, qz = 0;
    work.mol.GetCoords(work.Atom(idx), qx, qy, qz);
    return (qx - px) * (qx - px) + (qy - py) * (qy - py) + (qz - pz) * (qz - pz);
  };
  return distance2(s->nbr) < distance2(r->nbr) ? s : r;
}

void QvAssignOpenAtoms(const QvBondOrderWork& work) {
  const QvBondGraph& graph = work.graph;
  for (const uint32_t idx : QvLiveAtoms(graph)) {
    bool open = false;
    switch (work.AtomicNum(idx)) {
      case 5: case 34: open = OpenUnlessTetrahedral(work, idx); break;
      case 6: open = CarbonIsOpen(work, idx); break;
      case 7: open = NitrogenIsOpen(work, idx); break;
      case 8: open = work.IsTerminal(idx); break;
      case 15: AssignPhosphorus(work, idx); break;
      case 16: open = SulfurIsOpen(work, idx); break;
      case 33: QvDoubleBondToNearestChalcogen(work, idx); break;
      case 17: case 35: case 53: AssignOxoHalogen(work, idx); break;
      default: break;
    }
    work.open[idx] = open ? 1 : 0;
  }
}

}  // namespace QvChem
