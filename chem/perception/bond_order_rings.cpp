// The aromatic-ring step of bond-order perception: five- and six-membered rings of trigonal
// atoms are found by a bounded path search, their pi electrons counted by atom type, nudged
// towards 4n+2 by the hydrogen, charge and exocyclic-bond changes the rules allow, and marked
// aromatic when they get there. Ring double bonds are left to the Kekule step that follows.

#include "chem/perception/bond_order_passes.h"

namespace QvChem {

namespace {

// Pi electrons of each electron type; type 9 is never produced.
constexpr int kElectrons[11] = {2, 1, 1, 0, 1, 1, 2, 2, 1, 1, 1};
constexpr int kNotCandidate = -1;
constexpr unsigned kMaxRing = 6;

struct RingPath {
  const QvBondOrderWork& work;
  uint32_t atoms[kMaxRing];
  // Bond k joins atoms k and k + 1, the last one back to atom 0.
  const QvBondGraphEntry* bonds[kMaxRing];
};

const QvBondGraphEntry* QvGetExocyclicBond(const QvBondOrderWork& work, uint32_t atom) {
  for (const QvBondGraphEntry *e = work.Begin(atom), *end = work.End(atom); e != end; ++e)
    if (!work.InRing(e)) return e;
  return nullptr;
}

bool IsOSorSe(unsigned atomicNum) { return atomicNum == 8 || atomicNum == 16 || atomicNum == 34; }

int CarbonType(unsigned s, unsigned t, unsigned d, unsigned c, bool qTerminal) {
  switch (s) {
    case 1: return t == 1 ? 1 : kNotCandidate;
    case 2: return t == 1 && IsOSorSe(c) ? 3 : 1;
    case 3: return d == 6 ? 8 : IsOSorSe(d) && qTerminal ? 2 : 1;
    default: return kNotCandidate;
  }
}

int NitrogenType(unsigned s, unsigned t, unsigned d, unsigned c, bool qTerminal) {
  switch (s) {
    case 1: return 4;
    case 2: return t == 0 ? 5 : c == 8 ? 10 : 4;
    case 3: return d == 8 && qTerminal ? 7 : 6;
    default: return kNotCandidate;
  }
}

// The electron type (0 to 10) of a ring atom from its element, charge, hydrogens and bonds:
// s counts hydrogens and single connections, t double bonds; d and c are the elements last
// reached through exocyclic single and double bonds, q the last exocyclic neighbour.
int QvRingAtomElectronType(const QvBondOrderWork& work, uint32_t idx) {
  const unsigned z = work.AtomicNum(idx);
  const int charge = work.SmallCharge(idx);
  const unsigned hydrogens = work.SmallHCount(idx);
  const bool element = z == 6 || z == 7 || z == 8 || z == 16 || z == 34 || z == 52;
  if (!element || charge < -1 || charge > 1 || hydrogens > 1) return kNotCandidate;
  unsigned s = hydrogens, t = 0, d = 0, c = 0;
  uint32_t q = UINT32_MAX;
  // Without the bit every order is 1 at most.
  const bool multiple = work.MayBeMultiple(idx);
  for (const QvBondGraphEntry *e = work.Begin(idx), *end = work.End(idx); e != end; ++e) {
    const unsigned order = multiple ? work.Order(e) : 1;
    if (order > 2) return kNotCandidate;
    const bool single = order <= 1;
    single ? ++s : ++t;
    if (work.InRing(e)) continue;
    (single ? d : c) = work.AtomicNum(e->nbr);
    q = e->nbr;
  }
  if (s + t > 3) return kNotCandidate;
  const bool qTerminal = q != UINT32_MAX && work.IsTerminal(q);
  if (z == 6) return charge != 0 ? kNotCandidate : CarbonType(s, t, d, c, qTerminal);
  if (z == 7) {
    if (charge != 0) return charge == 1 ? 4 : kNotCandidate;
    return NitrogenType(s, t, d, c, qTerminal);
  }
  return charge == 0 && s == 2 && t == 0 ? 0 : kNotCandidate;
}

void MakeExocyclicDouble(const QvBondOrderWork& work, uint32_t atom) {
  if (const QvBondGraphEntry* bond = QvGetExocyclicBond(work, atom)) work.SetOrder(bond, 2);
}

// A pyrrole-type nitrogen: the hydrogen that makes it give two electrons.
void ProtonateNitrogen(const QvBondOrderWork& work, uint32_t atom) {
  work.Close(atom);
  work.SetImplicitHCount(atom, 1);
}

// Examines one closed path of n atoms; each examination sees what earlier ones changed.
void QvAssignRingElectrons(const RingPath& path, unsigned n) {
  const QvBondOrderWork& work = path.work;
  int type[kMaxRing];
  for (unsigned k = 0; k < n; ++k) {
    type[k] = QvRingAtomElectronType(work, path.atoms[k]);
    if (type[k] == kNotCandidate) return;
  }
  const auto at = [&](unsigned k) { return path.atoms[k % n]; };
  const auto typeAt = [&](unsigned k) { return type[k % n]; };

  // Atoms squeezed between closed ring atoms cannot take a ring double bond.
  for (unsigned k = 0; k < n; ++k) {
    const int t = type[k];
    if ((t != 7 && t != 5 && t != 2) || work.IsOpen(at(k + n - 1)) || work.IsOpen(at(k + 1)))
      continue;
    work.Close(path.atoms[k]);
    if (t == 5) ProtonateNitrogen(work, path.atoms[k]);
    if (t == 2) MakeExocyclicDouble(work, path.atoms[k]);
    type[k] = t == 2 ? 3 : 6;
  }

  int electrons = 0, typeSum = 0;
  for (unsigned k = 0; k < n; ++k) electrons += kElectrons[type[k]], typeSum += type[k];

  bool aromatic = false;
  if (n == 5 && electrons == 4 && typeSum == 15) {
    // Two pyrrole-type nitrogens around a carbonyl carbon: both take a hydrogen.
    for (unsigned k = 0; k < 5 && !aromatic; ++k) {
      if (typeAt(k) != 5 || typeAt(k + 1) != 3 || typeAt(k + 2) != 5 || typeAt(k + 3) != 1 ||
          typeAt(k + 4) != 1 || !work.IsOpen(at(k)) || !work.IsOpen(at(k + 2)))
        continue;
      for (unsigned m : {k, k + 2}) {
        ProtonateNitrogen(work, at(m));
        type[m % n] = 6;
      }
      electrons = 6;
      aromatic = true;
    }
  }
  if (!aromatic && n == 6 && electrons == 6 && typeSum == 8) {
    // A para-quinone with short C-O bonds is a quinone, not a hydroquinone.
    constexpr double kQuinoneCO2 = 1.65;  // 1.285
    for (unsigned k = 0; k < 6; ++k) {
      if (typeAt(k) != 2 || typeAt(k + 1) != 1 || typeAt(k + 2) != 1 || typeAt(k + 3) != 2 ||
          typeAt(k + 4) != 1 || typeAt(k + 5) != 1)
        continue;
      const QvBondGraphEntry* first = QvGetExocyclicBond(work, at(k));
      const QvBondGraphEntry* second = QvGetExocyclicBond(work, at(k + 3));
      const auto isShort = [&](uint32_t atom, const QvBondGraphEntry* bond) {
        return bond != nullptr && QvIsShorterBond(work.Distance2(atom, bond->nbr), kQuinoneCO2);
      };
      if (!isShort(at(k), first) || !isShort(at(k + 3), second)) continue;
      work.Close(at(k));
      work.Close(at(k + 3));
      work.SetOrder(first, 2);
      work.SetOrder(second, 2);
      return;
    }
  }

  if (!aromatic) {
    const auto firstOfType = [&](int wanted, auto&& also) -> int {
      for (unsigned k = 0; k < n; ++k)
        if (type[k] == wanted && also(k)) return static_cast<int>(k);
      return -1;
    };
    const auto any = [](unsigned) { return true; };
    int k = -1;
    if (electrons % 4 == 3 && (k = firstOfType(7, any)) >= 0) {
      MakeExocyclicDouble(work, path.atoms[k]);
      type[k] = 10;
      --electrons;
    }
    const auto nextToType3 = [&](unsigned m) {
      return typeAt(m + n - 1) == 3 || typeAt(m + 1) == 3;
    };
    for (bool needsNeighbour : {true, false}) {
      if (electrons % 4 != 1) break;
      k = needsNeighbour ? firstOfType(5, nextToType3) : firstOfType(5, any);
      if (k < 0) continue;
      ProtonateNitrogen(work, path.atoms[k]);
      type[k] = 6;
      ++electrons;
    }
    if (electrons % 4 == 3 && (k = firstOfType(2, any)) >= 0) {
      work.Close(path.atoms[k]);
      MakeExocyclicDouble(work, path.atoms[k]);
      type[k] = 3;
      --electrons;
    }
    const auto notAromatic = [&](unsigned m) { return !work.IsAromatic(path.atoms[m]); };
    if (electrons % 4 == 3 && (k = firstOfType(6, notAromatic)) >= 0) {
      work.SetFormalCharge(path.atoms[k], 1);
      type[k] = 4;
      --electrons;
    }
    if (electrons % 4 == 3 && (k = firstOfType(8, any)) >= 0) {
      work.SetFormalCharge(path.atoms[k], 1);
      type[k] = 3;
      --electrons;
    }
    aromatic = electrons % 4 == 2;
  }
  if (!aromatic) return;
  for (unsigned k = 0; k < n; ++k) {
    const int t = type[k];
    if (t == 0 || t == 3 || t == 6) work.Close(path.atoms[k]);
    work.SetAromatic(path.atoms[k]);
    work.SetAromatic(path.bonds[k]);
  }
}

// Depth-first over ring bonds to trigonal atoms; depth is the number of path atoms.
void QvExtendRingPath(RingPath& path, unsigned depth) {
  const QvBondOrderWork& work = path.work;
  const uint32_t last = path.atoms[depth - 1];
  for (const QvBondGraphEntry *e = work.Begin(last), *end = work.End(last); e != end; ++e) {
    if (!work.InRing(e)) continue;
    const uint32_t other = e->nbr;
    if (other == path.atoms[0]) {
      if (depth == 5 || depth == 6) {
        path.bonds[depth - 1] = e;
        QvAssignRingElectrons(path, depth);
      }
      continue;
    }
    if (depth >= kMaxRing || work.geometry[other] != QvGeometryCode::Trigonal) continue;
    // A path holds at most six atoms: looking along it beats flags over every atom.
    bool onPath = false;
    for (unsigned k = 1; k < depth && !onPath; ++k) onPath = path.atoms[k] == other;
    if (onPath) continue;
    path.bonds[depth - 1] = e;
    path.atoms[depth] = other;
    QvExtendRingPath(path, depth + 1);
  }
}

}  // namespace

void QvFindAromaticCandidateRings(const QvBondOrderWork& work,
                                  const QvAtomSelection& openAtoms) {
  RingPath path{work, {}, {}};
  // A second iterator a few atoms on fetches the entries of the coming atoms: in a large
  // molecule the ring atoms lie apart, and a search from each would first wait on them.
  constexpr unsigned kAhead = 8;
  QvAtomSelection::Iterator ahead = openAtoms.begin();
  const QvAtomSelection::Iterator end = openAtoms.end();
  for (unsigned k = 0; k < kAhead && ahead != end; ++k) ++ahead;
  for (const uint32_t idx : openAtoms) {
    if (ahead != end) {
      __builtin_prefetch(work.Begin(*ahead));
      __builtin_prefetch(work.End(*ahead) - 1);
      ++ahead;
    }
    if (!work.IsOpen(idx) || work.geometry[idx] != QvGeometryCode::Trigonal || !work.InRing(idx) ||
        work.IsAromatic(idx))
      continue;
    path.atoms[0] = idx;
    QvExtendRingPath(path, 1);
  }
}

}  // namespace QvChem
