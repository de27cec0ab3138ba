// The driver of bond-order perception from 3D, with the geometry codes, the settling of open
// atoms and the passes that make multiple bonds after the element rules and the ring step.

#include "chem/perception/bond_orders_3d.h"

#include <algorithm>
#include <cmath>
#include <cstring>  // bond orders read eight at a time
#include <limits>
#include <memory>
#include <string>
#include <utility>  // std::swap
#include <vector>

#include "chem/model/geometry.h"
#include "chem/model/graph_bond.h"  // a graph bond's fields, read in place
#include "chem/model/graph_molecule.h"  // a graph molecule's coordinates, read in place
#include "chem/model/residue.h"
#include "chem/model/residue_tables.h"
#include "chem/perception/aromaticity.h"
#include "chem/perception/bond_order_passes.h"
#include "chem/perception/kekulize.h"
#include "chem/perception/rings.h"
#include "foundation/error_handler.h"
#include "foundation/scratch_array.h"

namespace QvChem {

namespace {

using Entry = QvBondGraphEntry;
constexpr double kDegreesPerRadian = 57.29577951308232;

// Mean angle in degrees over every unordered pair of neighbours; a pair with a zero-length
// arm counts as 0 degrees.
double QvAverageNeighbourAngle(const QvBondOrderWork& work, uint32_t atom) {
  const float* p = work.coords + 3 * std::size_t(atom);
  double sum = 0.0;
  unsigned pairs = 0;
  for (const Entry *i = work.Begin(atom), *iEnd = work.End(atom); i != iEnd; ++i) {
    const float* a = work.coords + 3 * std::size_t(i->nbr);
    const double ax = double(a[0]) - p[0], ay = double(a[1]) - p[1], az = double(a[2]) - p[2];
    for (const Entry* j = i + 1; j != work.End(atom); ++j) {
      const float* b = work.coords + 3 * std::size_t(j->nbr);
      const double bx = double(b[0]) - p[0], by = double(b[1]) - p[1], bz = double(b[2]) - p[2];
      const double lengths = std::sqrt(ax * ax + ay * ay + az * az) *
                             std::sqrt(bx * bx + by * by + bz * bz);
      ++pairs;
      if (lengths == 0.0) continue;
      const double cosine = (ax * bx + ay * by + az * bz) / lengths;
      if (cosine >= 1.0) continue;
      sum += cosine <= -1.0 ? 180.0 : std::acos(cosine) * kDegreesPerRadian;
    }
  }
  return pairs == 0 ? 0.0 : sum / pairs;
}

// The float coordinates of an atom, as the molecule's GetCoords gives them.
const float* PointOf(const QvBondOrderWork& work, uint32_t atom) {
  return work.coords + 3 * std::size_t(atom);
}

double AbsDihedralOf(const QvBondOrderWork& work, uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
  return QvAbsDihedral(PointOf(work, a), PointOf(work, b), PointOf(work, c), PointOf(work, d));
}

double CyclicAbsDihedralSum(const QvBondOrderWork& work, const uint32_t* ring, unsigned n) {
  double sum = 0.0;
  for (unsigned i = 0; i < n; ++i)
    sum += AbsDihedralOf(work, ring[i], ring[(i + 1) % n], ring[(i + 2) % n], ring[(i + 3) % n]);
  return sum;
}

// The cosine whose acos QvAbsDihedral takes for the torsion a-b-c-d, from the same widened
// floats and products; not a number where a normal is near zero length (three atoms almost in
// line), where the cosine means little and callers take the angle itself.
double TorsionCosine(const QvBondOrderWork& work, uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
  const float* p1 = PointOf(work, a);
  const float* p2 = PointOf(work, b);
  const float* p3 = PointOf(work, c);
  const float* p4 = PointOf(work, d);
  double b1[3], b2[3], b3[3];
  for (unsigned k = 0; k < 3; ++k)
    b1[k] = double(p2[k]) - p1[k], b2[k] = double(p3[k]) - p2[k], b3[k] = double(p4[k]) - p3[k];
  const auto cross = [](const double* u, const double* v, double* out) {
    out[0] = u[1] * v[2] - u[2] * v[1];
    out[1] = u[2] * v[0] - u[0] * v[2];
    out[2] = u[0] * v[1] - u[1] * v[0];
  };
  double n1[3], n2[3];
  cross(b1, b2, n1);
  cross(b2, b3, n2);
  const auto dot = [](const double* u, const double* v) {
    return u[0] * v[0] + u[1] * v[1] + u[2] * v[2];
  };
  const double length = std::sqrt(dot(n1, n1) * dot(n2, n2));
  constexpr double kShortNormals = 1e-6;  // bonded atoms give normals near 1 angstrom squared
  return length < kShortNormals ? std::numeric_limits<double>::quiet_NaN() : dot(n1, n2) / length;
}

// acos within 6.8e-5 (Abramowitz and Stegun 4.4.45), for cosines inside (-1, 1).
double QuickAcos(double cosine) {
  const double x = std::fabs(cosine);
  const double poly = 1.5707288 + x * (-0.2121144 + x * (0.0742610 + x * -0.0187293));
  const double angle = std::sqrt(1.0 - x) * poly;
  return cosine < 0.0 ? 3.141592653589793 - angle : angle;
}

// CyclicAbsDihedralSum(work, ring, n) < limit, mostly without an acos: each torsion is
// bounded through QuickAcos, and only a sum whose bounds straddle the limit is taken exactly.
// Torsions are never negative, so a lower bound past the limit settles the ring early.
bool IsCyclicAbsDihedralSumBelow(const QvBondOrderWork& work, const uint32_t* ring, unsigned n,
                                 double limit) {
  // Above QuickAcos's error, with room for the rounding of the exact sum.
  constexpr double kTermError = 1e-4;
  double low = 0.0, high = 0.0;
  for (unsigned i = 0; i < n; ++i) {
    const double cosine =
        TorsionCosine(work, ring[i], ring[(i + 1) % n], ring[(i + 2) % n], ring[(i + 3) % n]);
    double angle = 0.0, error = 0.0;
    if (cosine <= -1.0) {
      angle = 3.141592653589793;
    } else if (cosine < 1.0) {
      angle = QuickAcos(cosine), error = kTermError;
    } else if (!(cosine >= 1.0)) {
      return CyclicAbsDihedralSum(work, ring, n) < limit;
    }
    low += angle - error, high += angle + error;
    if (low >= limit) return false;
  }
  if (high < limit) return true;
  return CyclicAbsDihedralSum(work, ring, n) < limit;
}

bool AreBonded(const QvBondOrderWork& work, uint32_t a, uint32_t b) {
  for (const Entry *e = work.Begin(a), *end = work.End(a); e != end; ++e)
    if (e->nbr == b) return true;
  return false;
}

// The torsion q-i-j-s is within 30 degrees of cis or trans, as its angle in degrees says
// (outside [30, 150]): told by the cosine against cos 30 degrees, but for a cosine within a
// hair of it, whose angle is taken.
bool IsNearCisOrTrans(const QvBondOrderWork& work, uint32_t q, uint32_t i, uint32_t j,
                      uint32_t s) {
  constexpr double kCos30 = 0.8660254037844387;
  constexpr double kMargin = 1e-9;  // far above the rounding of the cosine, acos and degrees
  const double size = std::fabs(TorsionCosine(work, q, i, j, s));
  if (size > kCos30 + kMargin) return true;
  if (size < kCos30 - kMargin) return false;
  const double torsion = AbsDihedralOf(work, q, i, j, s) * kDegreesPerRadian;
  return !(torsion >= 30.0 && torsion <= 150.0);
}

// No heavy substituent of two bonded ring atoms leaves the ring plane: each of their
// torsions is within 30 degrees of cis or trans.
bool QvHasInPlaneSubstituents(const QvBondOrderWork& work, const uint32_t* ring, unsigned n) {
  for (unsigned k = 0; k < n; ++k) {
    const uint32_t i = ring[k];
    const uint32_t j = ring[(k + 1) % n];
    if (!AreBonded(work, i, j)) continue;
    for (const Entry *qe = work.Begin(i), *qeEnd = work.End(i); qe != qeEnd; ++qe) {
      const uint32_t q = qe->nbr;
      if (q == j || work.AtomicNum(q) == 1) continue;
      for (const Entry *se = work.Begin(j), *seEnd = work.End(j); se != seEnd; ++se) {
        const uint32_t s = se->nbr;
        if (s == i || work.AtomicNum(s) == 1) continue;
        if (!IsNearCisOrTrans(work, q, i, j, s)) return false;
      }
    }
  }
  return true;
}

// True for the names whose PDB atom code is N or CA: those read " N  " and " CA " in their
// first four characters, what QvGetPDBAtomIndexByName compares, without its lookup.
bool IsBackboneNOrCA(const char* name) {
  if (name == nullptr || name[0] != ' ') return false;
  if (name[1] == 'N') return name[2] == ' ' && name[3] == ' ';
  return name[1] == 'C' && name[2] == 'A' && name[3] == ' ';
}

// What the backbone rule and the planar-ring rescue ask of an atom's name and residue, read
// once per atom in the walk that copies the atoms' flags, where atoms, their data stores and
// their residue entries are met in memory order: asked later, each atom is a chain of misses.
namespace QvResidueBits {
enum : unsigned char {
  Backbone = 1,  // a carbon or nitrogen named N or CA, of an amino acid residue
  Read = 2,      // the residue was read, and Proline tells whether it is a proline
  Proline = 4,
};
}

// Residue names are held texts, one object per text: a few slots keyed by the text's address
// ask each name's residue code about once.
class ResidueCodes {
 public:
  struct Code {
    const std::string* name;
    bool aminoAcid;
    bool proline;
  };
  // An atom without a residue reads the default one, whose blank name is no amino acid.
  const Code& Of(const QvAtomBase& atom) {
    const std::string& residueName = QvAtomGetResidue(atom).GetName();
    Code& slot = slots_[(reinterpret_cast<std::uintptr_t>(&residueName) >> 4) % kSlots];
    if (slot.name != &residueName) {
      const unsigned code = QvGetResidueIndexByName(residueName.c_str());
      slot = Code{&residueName, QvGetAminoAcidCode(code) != '\0', code == QvResidueIndex::PRO};
    }
    return slot;
  }

 private:
  static constexpr unsigned kSlots = 64;
  Code slots_[kSlots] = {};
};

// The QvResidueBits of an atom: the residue is read for ring atoms, which the rescue may ask
// about, and for carbons and nitrogens named N or CA, which the backbone rule asks about.
unsigned char ResidueBitsOf(const QvAtomBase& atom, unsigned atomicNum, bool inRing,
                            ResidueCodes& codes) {
  const bool backboneName = (atomicNum == 6 || atomicNum == 7) && IsBackboneNOrCA(atom.GetName());
  if (!backboneName && !inRing) return 0;
  const ResidueCodes::Code& code = codes.Of(atom);
  return static_cast<unsigned char>(QvResidueBits::Read |
                                    (code.proline ? QvResidueBits::Proline : 0) |
                                    (backboneName && code.aminoAcid ? QvResidueBits::Backbone : 0));
}

// The rescue's proline test: from the residue bits where the residue was read, else from the
// atom's residue, the last name asked remembered.
struct ProlineMemo {
  const unsigned char* residueBits;
  const std::string* name = nullptr;
  bool proline = false;
};

// An atom without a residue reads the default one, whose blank name is no proline.
bool IsProlineAtom(const QvBondOrderWork& work, uint32_t idx, ProlineMemo& memo) {
  const unsigned char bits = memo.residueBits[idx];
  if ((bits & QvResidueBits::Read) != 0) return (bits & QvResidueBits::Proline) != 0;
  const std::string& name = QvAtomGetResidue(*work.Atom(idx)).GetName();
  if (&name != memo.name) {
    memo.name = &name;
    memo.proline = QvGetResidueIndexByName(name.c_str()) == QvResidueIndex::PRO;
  }
  return memo.proline;
}

// The squared length below which a bond between the two elements is conjugated: shorter than
// any single bond of the pair (sp2-sp3 C-C 1.48, C-N 1.45, hydrazine N-N 1.45, ether C-O 1.43,
// hydroxylamine N-O 1.45, sulfide C-S 1.80), longer than the bonds of five-membered aromatics
// (pyrrole's C3-C4 1.42, a twisted triazole's N-N 1.40, isoxazole's N-O 1.41, thiophene's
// C-S 1.72). 0 for pairs the test does not know.
double ConjugatedLength2(unsigned a, unsigned b) {
  if (a > b) std::swap(a, b);
  if (a == 6 && b == 6) return 1.44 * 1.44;
  if (a == 6 && b == 7) return 1.42 * 1.42;
  if (a == 6 && b == 8) return 1.40 * 1.40;
  if (a == 6 && b == 16) return 1.76 * 1.76;
  if (a == 7 && b == 7) return 1.42 * 1.42;
  if (a == 7 && b == 8) return 1.43 * 1.43;
  return 0.0;
}

// Every bond of the ring is conjugated by its length, so that no ring atom is saturated.
bool HasConjugatedRingBonds(const QvBondOrderWork& work, const uint32_t* ring, unsigned n) {
  for (unsigned k = 0; k < n; ++k) {
    const uint32_t a = ring[k], b = ring[(k + 1) % n];
    if (!(work.Distance2(a, b) < ConjugatedLength2(work.AtomicNum(a), work.AtomicNum(b))))
      return false;
  }
  return true;
}

// A flat five-membered ring with a hetero atom, not a proline ring, whose substituents lie
// in its plane: its atoms become trigonal. So does a twisted one (a poorly restrained ligand's
// aromatic ring) whose bonds are all conjugated by their lengths, up to the mean torsion of
// the six-membered rings taken as flat.
bool QvIsPlanarFiveRing(const QvBondOrderWork& work, const uint32_t* ring, ProlineMemo& memo) {
  constexpr double kFlatFiveRing = 0.6544984687;     // 37.5 degrees of torsion in all
  constexpr double kTwistedFiveRing = 1.0471975512;  // 60 degrees, 12 per torsion
  constexpr unsigned kSize = 5;
  bool hetero = false;
  for (unsigned k = 0; k < kSize; ++k) hetero = hetero || work.AtomicNum(ring[k]) != 6;
  if (!hetero) return false;
  // The residues first: the walk over the atoms has read them for ring atoms, and about half
  // the proline rings of a large structure are flat enough to reach the torsions otherwise.
  bool allProline = true;
  for (unsigned k = 0; k < kSize; ++k)
    allProline = allProline && IsProlineAtom(work, ring[k], memo);
  if (allProline) return false;
  const bool flat = IsCyclicAbsDihedralSumBelow(work, ring, kSize, kFlatFiveRing) &&
                    QvHasInPlaneSubstituents(work, ring, kSize);
  if (!flat && !(HasConjugatedRingBonds(work, ring, kSize) &&
                 IsCyclicAbsDihedralSumBelow(work, ring, kSize, kTwistedFiveRing)))
    return false;
  for (unsigned k = 0; k < kSize; ++k) work.geometry[ring[k]] = QvGeometryCode::Trigonal;
  return true;
}

// QvGetAtomRingOfSize (ring_sizes.h) over the snapshot, for sizes up to kMaxSearchedRing: the same
// depth-first walk over ring bonds in each atom's bond order, from every ring bond of the start but
// its last, so the same ring in the same order, without a bond iterator per step.
constexpr unsigned kMaxSearchedRing = 8;
// ring receives the size atoms.
bool RingOfSize(const QvBondOrderWork& work, uint32_t start, unsigned size, uint32_t* ring) {
  if (size < 3 || size > kMaxSearchedRing || !work.InRing(start) || size > work.mol.NumAtoms())
    return false;
  struct Frame {
    uint32_t atom;
    const Entry* next;
    uint32_t reachedBy;  // bond index
  };
  Frame frames[kMaxSearchedRing];
  uint32_t path[kMaxSearchedRing];
  path[0] = start;
  unsigned ringBonds = 0;
  for (const Entry *e = work.Begin(start), *end = work.End(start); e != end; ++e)
    ringBonds += work.InRing(e);
  unsigned tried = 0;
  for (const Entry *first = work.Begin(start), *firstEnd = work.End(start); first != firstEnd;
       ++first) {
    if (!work.InRing(first)) continue;
    if (++tried >= ringBonds) break;  // the last ring bond closes rings already met
    // The walk from first->nbr: depth d holds path[d]; a path of size atoms must close back.
    unsigned depth = 1;
    path[1] = first->nbr;
    frames[1] = Frame{first->nbr, work.Begin(first->nbr), first->bondIdx};
    if (first->nbr == start) continue;
    bool found = false;
    while (depth > 0 && !found) {
      Frame& top = frames[depth];
      if (top.next == work.End(top.atom)) {
        --depth;
        continue;
      }
      const Entry* e = top.next++;
      if (e->bondIdx == top.reachedBy || !work.InRing(e)) continue;
      const uint32_t nbr = e->nbr;
      if (depth + 1 == size) {
        found = nbr == start;
        continue;
      }
      bool onPath = nbr == start;
      for (unsigned k = 1; k <= depth && !onPath; ++k) onPath = path[k] == nbr;
      if (onPath) continue;
      ++depth;
      path[depth] = nbr;
      frames[depth] = Frame{nbr, work.Begin(nbr), e->bondIdx};
    }
    if (found) {
      std::copy(path, path + size, ring);
      return true;
    }
  }
  return false;
}

// The position of idx in the ascending list atoms[0, count), where it is, searched outwards
// from the position hint: the two ends of a bond, and bonds one after the other, lie close
// together in the list, so the search takes a few steps however long the list.
uint32_t FindNear(const uint32_t* atoms, uint32_t count, uint32_t idx, uint32_t hint) {
  if (hint >= count) hint = count - 1;
  // Many lookups land on the hint or next to it, the other end of a ring bond among them.
  if (atoms[hint] == idx) return hint;
  if (hint + 1 < count && atoms[hint + 1] == idx) return hint + 1;
  if (hint > 0 && atoms[hint - 1] == idx) return hint - 1;
  uint32_t lo = 0, hi = 0;
  uint64_t bound = 1;
  if (atoms[hint] < idx) {
    // atoms[hint + bound / 2] < idx at every step.
    while (hint + bound < count && atoms[hint + bound] < idx) bound *= 2;
    lo = static_cast<uint32_t>(hint + bound / 2 + 1);
    hi = static_cast<uint32_t>(std::min<uint64_t>(hint + bound + 1, count));
  } else {
    // atoms[hint - bound / 2] >= idx at every step.
    while (bound <= hint && atoms[hint - bound] >= idx) bound *= 2;
    lo = bound > hint ? 0 : static_cast<uint32_t>(hint - bound + 1);
    hi = static_cast<uint32_t>(hint - bound / 2 + 1);
  }
  return static_cast<uint32_t>(std::lower_bound(atoms + lo, atoms + hi, idx) - atoms);
}

// Fetches ahead what a ring walk from each coming candidate reads first, in three waves a few
// candidates apart (the atom's entry range, then its entries, then their ring flags): the
// candidates lie apart in a large molecule, and each walk would otherwise wait on its misses.
class RingWalkPrefetch {
 public:
  RingWalkPrefetch(const QvBondOrderWork& work, const uint32_t* candidates, uint32_t count)
      : work_(work), candidates_(candidates), count_(count) {}
  void Before(uint32_t c) const {
    if (c + kRangeAhead < count_) {
      const uint32_t idx = candidates_[c + kRangeAhead];
      __builtin_prefetch(work_.first + idx);
      __builtin_prefetch(work_.last + idx);
      __builtin_prefetch(work_.ringAtom + idx);
    }
    if (c + kEntriesAhead < count_) {
      const QvBondGraphEntry* e = work_.Begin(candidates_[c + kEntriesAhead]);
      // The ring's other atoms come next in most files: a few lines beyond the atom's own.
      for (unsigned line = 0; line < 4; ++line) __builtin_prefetch(e + 4 * line);
    }
    if (c + kFlagsAhead < count_) {
      const uint32_t idx = candidates_[c + kFlagsAhead];
      for (const QvBondGraphEntry *e = work_.Begin(idx), *end = work_.End(idx); e != end; ++e)
        __builtin_prefetch(work_.ringBond + e->bondIdx);
    }
  }

 private:
  static constexpr uint32_t kRangeAhead = 24, kEntriesAhead = 12, kFlagsAhead = 4;
  const QvBondOrderWork& work_;
  const uint32_t* candidates_;
  uint32_t count_;
};

// True when every atom of the ring found has two ring bonds: the ring is then all its ring
// system, and no other ring passes through its atoms.
bool IsLoneRing(const QvBondOrderWork& work, const uint32_t* ring, unsigned size) {
  for (unsigned k = 0; k < size; ++k) {
    unsigned ringBonds = 0;
    for (const Entry *e = work.Begin(ring[k]), *end = work.End(ring[k]); e != end; ++e)
      ringBonds += work.InRing(e);
    if (ringBonds != 2) return false;
  }
  return true;
}

// Flat rings whose two-connected atoms look tetrahedral (saturated-looking hetero rings,
// distorted aromatics) are taken as trigonal. candidates lists, in molecule order, the
// two-connected ring atoms that were tetrahedral before the first size was looked at. Only
// candidates are asked whether a ring already took them: when the list ascends, visited holds
// a flag per candidate, found by search, else one per atom index. visited is all 0 on entry
// and on return. The walks depend on the bonds alone, so the pass of size 5 also tells, in
// onSixRing (when not null, one flag per candidate), which candidates lie on a six-membered
// ring: by a walk from memory its own walk has just fetched, or at once for the candidates of
// a lone five-membered ring it found. The pass of size 6 given that as onRing walks from those
// alone.
void RescuePlanarRings(const QvBondOrderWork& work, unsigned size, const uint32_t* candidates,
                       uint32_t candidateCount, bool ascending, unsigned char* visited,
                       std::vector<uint32_t>& marked, const unsigned char* onRing,
                       unsigned char* onSixRing, const unsigned char* residueBits) {
  constexpr double kFlatSixRing = 1.25663706;  // 72 degrees of torsion in all
  constexpr uint32_t kNotCandidate = UINT32_MAX;
  constexpr unsigned char kNotWalked = 2;
  const auto slotOf = [&](uint32_t atom, uint32_t hint) -> uint32_t {
    if (!ascending) return atom;
    const uint32_t at = FindNear(candidates, candidateCount, atom, hint);
    return at != candidateCount && candidates[at] == atom ? at : kNotCandidate;
  };
  if (onSixRing != nullptr) std::fill(onSixRing, onSixRing + candidateCount, kNotWalked);
  ProlineMemo memo{residueBits};
  marked.clear();
  const RingWalkPrefetch prefetch(work, candidates, candidateCount);
  uint32_t ring[kMaxSearchedRing];
  for (uint32_t c = 0; c < candidateCount; ++c) {
    const uint32_t idx = candidates[c];
    if (onSixRing != nullptr) prefetch.Before(c);
    if ((onRing == nullptr || onRing[c]) && !visited[ascending ? c : idx] &&
        work.geometry[idx] == QvGeometryCode::Tetrahedral && RingOfSize(work, idx, size, ring)) {
      if (size == 5) {
        QvIsPlanarFiveRing(work, ring, memo);
      } else if (IsCyclicAbsDihedralSumBelow(work, ring, size, kFlatSixRing)) {
        for (unsigned k = 0; k < size; ++k) work.geometry[ring[k]] = QvGeometryCode::Trigonal;
      }
      const bool lone = onSixRing != nullptr && ascending && IsLoneRing(work, ring, size);
      for (unsigned k = 0; k < size; ++k) {
        const uint32_t slot = slotOf(ring[k], c);
        if (slot == kNotCandidate) continue;
        if (lone) onSixRing[slot] = 0;
        if (visited[slot]) continue;
        visited[slot] = 1;
        marked.push_back(slot);
      }
    }
    if (onSixRing != nullptr && onSixRing[c] == kNotWalked)
      onSixRing[c] = RingOfSize(work, idx, 6, ring) ? 1 : 0;
  }
  for (const uint32_t slot : marked) visited[slot] = 0;
}

// acos in degrees within 0.004 degree (Abramowitz and Stegun 4.4.45); cosines beyond 1 in
// size, from rounding, count as 0 or 180 degrees as in QvAverageNeighbourAngle.
double QuickAcosDegrees(double cosine) {
  const double x = std::fabs(cosine);
  if (x >= 1.0) return cosine < 0.0 ? 180.0 : 0.0;
  const double poly = 1.5707288 + x * (-0.2121144 + x * (0.0742610 + x * -0.0187293));
  const double angle = std::sqrt(1.0 - x) * poly;
  return (cosine < 0.0 ? 3.141592653589793 - angle : angle) * kDegreesPerRadian;
}

// The mean neighbour angle of n arms (x, y, z, 1 / length each, all lengths non-zero) from
// QuickAcosDegrees, pairs as QvAverageNeighbourAngle takes them: no table, so that the first
// call in a process pays nothing. A fixed n unrolls.
template <unsigned N>
inline double QuickMeanAngle(const double (*arm)[4], unsigned count = N) {
  const unsigned n = N != 0 ? N : count;
  double sum = 0.0;
  for (unsigned i = 0; i < n; ++i)
    for (unsigned j = i + 1; j < n; ++j) {
      const double cosine =
          (arm[i][0] * arm[j][0] + arm[i][1] * arm[j][1] + arm[i][2] * arm[j][2]) * arm[i][3] *
          arm[j][3];
      sum += QuickAcosDegrees(cosine);
    }
  return sum / (n * (n - 1) / 2);
}

// Most atoms have every neighbour angle on one side of the trigonal limit (sp2 carbons near
// 120 degrees, sp3 atoms near 109.5), and then the mean is on that side too. Each cosine is
// compared with the limit's through squares (dot^2 against cos^2 * |a|^2 * |b|^2, no square
// root); the margin in cosine (an angle of about 6e-5 degree) is far beyond the rounding of
// these products and of the library acos, so the code is the one the exact mean gives. n arms
// (x, y, z, squared length each, all lengths non-zero) of an atom of degree 3 or more, which
// cannot be linear.
constexpr unsigned char kMixedAngles = 0xFF;
template <unsigned N>
[[gnu::always_inline]] inline unsigned char OneSidedCode(const double (*arm)[4],
                                                         unsigned count = N) {
  constexpr double kCosTrigonal = -0.4226182617406994;  // cos 115
  constexpr double kCosMargin = 1e-6;
  constexpr double kWide2 = (kCosTrigonal - kCosMargin) * (kCosTrigonal - kCosMargin);
  constexpr double kNarrow2 = (kCosTrigonal + kCosMargin) * (kCosTrigonal + kCosMargin);
  const unsigned n = N != 0 ? N : count;
  // Bitwise and: every pair is looked at anyway, and branches on angles mispredict.
  bool allWide = true, allNarrow = true;
#pragma GCC unroll 8
  for (unsigned i = 0; i < n; ++i)
#pragma GCC unroll 8
    for (unsigned j = i + 1; j < n; ++j) {
      const double dot = arm[i][0] * arm[j][0] + arm[i][1] * arm[j][1] + arm[i][2] * arm[j][2];
      const double lengths2 = arm[i][3] * arm[j][3];
      const double dot2 = dot * dot;
      // Wider than the limit: cosine below it; narrower: cosine above it.
      allWide &= (dot < 0.0) & (dot2 > kWide2 * lengths2);
      allNarrow &= (dot >= 0.0) | (dot2 < kNarrow2 * lengths2);
    }
  if (allWide) return QvGeometryCode::Trigonal;
  if (allNarrow) return QvGeometryCode::Tetrahedral;
  return kMixedAngles;
}

// The geometry code of an atom of the given degree whose mean neighbour angle is angle.
unsigned char CodeOfMeanAngle(unsigned degree, double angle) {
  constexpr double kLinear = 155.0, kTrigonal = 115.0;
  return degree == 2 && angle > kLinear ? QvGeometryCode::Linear
         : angle > kTrigonal            ? QvGeometryCode::Trigonal
                                        : QvGeometryCode::Tetrahedral;
}

// The geometry code of an atom of degree 2 from its two arms: its one angle compared through
// its cosine with those of the limits; kMixedAngles when the cosine lies too near a limit to
// tell.
inline unsigned char TwoArmCode(const double (*arm)[4]) {
  constexpr double kCosLinear = -0.9063077870366499;    // cos 155
  constexpr double kCosTrigonal = -0.4226182617406994;  // cos 115
  constexpr double kCosMargin = 1e-6;
  const double cosine = (arm[0][0] * arm[1][0] + arm[0][1] * arm[1][1] + arm[0][2] * arm[1][2]) /
                        std::sqrt(arm[0][3] * arm[1][3]);
  // Written so that a cosine that is not a number is too near.
  if (!(std::fabs(cosine - kCosLinear) > kCosMargin &&
        std::fabs(cosine - kCosTrigonal) > kCosMargin))
    return kMixedAngles;
  return cosine < kCosLinear     ? QvGeometryCode::Linear
         : cosine < kCosTrigonal ? QvGeometryCode::Trigonal
                                 : QvGeometryCode::Tetrahedral;
}

// The geometry code of an atom of degree 2 or more from the arms to its n neighbours (x, y,
// z, squared length each), as GeometryCodeOf says. A fixed n unrolls, and its arms stay in
// registers.
template <unsigned N>
unsigned char CodeOfArms(const QvBondOrderWork& work, uint32_t atom, double (*arm)[4],
                         unsigned count = N) {
  constexpr double kTrigonal = 115.0;
  // The quick mean is within 0.06 degree: the polynomial acos adds at most 0.004,
  // and the inverse arm lengths, taken in float, put cosines out by 4e-7 at most, which moves
  // an angle by 0.05 degree where the cosine is near 1 in size and far less elsewhere.
  constexpr double kMargin = 0.25;
  const unsigned n = N != 0 ? N : count;
  if (n == 2) {
    const unsigned char code = TwoArmCode(arm);
    return code != kMixedAngles ? code : CodeOfMeanAngle(n, QvAverageNeighbourAngle(work, atom));
  }
  const unsigned char oneSided = OneSidedCode<N>(arm, n);
  if (oneSided != kMixedAngles) return oneSided;
  for (unsigned i = 0; i < n; ++i) arm[i][3] = 1.0f / std::sqrt(static_cast<float>(arm[i][3]));
  const double mean = QuickMeanAngle<N>(arm, n);
  if (std::fabs(mean - kTrigonal) < kMargin)
    return CodeOfMeanAngle(n, QvAverageNeighbourAngle(work, atom));
  return CodeOfMeanAngle(n, mean);
}

// The arm from the atom at p to the one at a, and its squared length; false for a length
// too short or too long for float, or not a number.
inline bool FillArm(const float* p, const float* a, double* arm) {
  arm[0] = double(a[0]) - p[0];
  arm[1] = double(a[1]) - p[1];
  arm[2] = double(a[2]) - p[2];
  arm[3] = arm[0] * arm[0] + arm[1] * arm[1] + arm[2] * arm[2];
  return (arm[3] > 1e-20) & (arm[3] < 1e20);
}

// CodeOfMeanAngle of the library acos's mean, out of the loops that rarely need it.
[[gnu::noinline]] unsigned char ExactCode(const QvBondOrderWork& work, uint32_t atom,
                                          unsigned degree) {
  return CodeOfMeanAngle(degree, QvAverageNeighbourAngle(work, atom));
}

// CodeOfArms for arms whose angles lie on both sides of the trigonal limit, out of line.
template <unsigned N>
[[gnu::noinline]] unsigned char MixedArmsCode(const QvBondOrderWork& work, uint32_t atom,
                                              double (*arm)[4]) {
  return CodeOfArms<N>(work, atom, arm);
}

// GeometryCodeOf for atoms of degree N, the most common ones, inside the loop over the atoms:
// no loop over a runtime count, no call, and the arms in registers. Each step is the one
// CodeOfArms takes.
template <unsigned N>
[[gnu::always_inline]] inline unsigned char FixedDegreeCode(const QvBondOrderWork& work,
                                                            uint32_t atom) {
  double arm[N][4];
  const float* p = work.coords + 3 * std::size_t(atom);
  const Entry* e = work.Begin(atom);
  bool armsOk = true;
#pragma GCC unroll 4
  for (unsigned n = 0; n < N; ++n)
    armsOk &= FillArm(p, work.coords + 3 * std::size_t(e[n].nbr), arm[n]);
  // A zero-length arm counts as a 0 degree angle: the exact mean takes care of it, and of
  // arm lengths too short or too long for float.
  if (!armsOk) return ExactCode(work, atom, N);
  if constexpr (N == 2) {
    const unsigned char code = TwoArmCode(arm);
    return code != kMixedAngles ? code : ExactCode(work, atom, N);
  } else {
    const unsigned char oneSided = OneSidedCode<N>(arm);
    if (oneSided != kMixedAngles) return oneSided;
    return MixedArmsCode<N>(work, atom, arm);
  }
}

// The geometry code of an atom from the mean of its neighbour angles. The quick answer works
// on cosines and a polynomial acos; a mean that comes within a margin of a limit, far beyond
// the quick answer's error, is taken again with QvAverageNeighbourAngle, so the codes are
// those of the library acos.
unsigned char GeometryCodeOf(const QvBondOrderWork& work, uint32_t atom) {
  constexpr unsigned kMaxArms = 8;
  const unsigned degree = work.Degree(atom);
  if (degree <= 1) return QvGeometryCode::Terminal;
  if (degree == 4) return FixedDegreeCode<4>(work, atom);
  if (degree > kMaxArms) return CodeOfMeanAngle(degree, QvAverageNeighbourAngle(work, atom));
  double arm[kMaxArms][4];
  const float* p = work.coords + 3 * std::size_t(atom);
  unsigned n = 0;
  bool armsOk = true;
  for (const Entry *e = work.Begin(atom), *end = work.End(atom); e != end; ++e, ++n)
    armsOk &= FillArm(p, work.coords + 3 * std::size_t(e->nbr), arm[n]);
  if (!armsOk) return CodeOfMeanAngle(degree, QvAverageNeighbourAngle(work, atom));
  return CodeOfArms<0>(work, atom, arm, n);
}

// residueBits holds the QvResidueBits of each atom index.
void QvAssignGeometryCodes(const QvBondOrderWork& work, const unsigned char* residueBits) {
  const QvBondGraph& graph = work.graph;
  // The two-connected ring atoms that look tetrahedral, in molecule order; pages of the
  // array are touched only as far as it is filled.
  QV_SCRATCH_ARRAY(uint32_t, candidates, graph.atomCount);
  uint32_t count = 0;
  for (const uint32_t idx : QvLiveAtoms(graph)) {
    // Terminal atoms, the hydrogens of a protein among them, and atoms of degree 2 and 3, most
    // of the others, skip the call and its frame.
    unsigned char code = QvGeometryCode::Terminal;
    switch (work.Degree(idx)) {
      case 0:
      case 1: break;
      case 2: code = FixedDegreeCode<2>(work, idx); break;
      case 3: code = FixedDegreeCode<3>(work, idx); break;
      default: code = GeometryCodeOf(work, idx); break;
    }
    work.geometry[idx] = code;
    if (code == QvGeometryCode::Tetrahedral && work.Degree(idx) == 2 && work.InRing(idx))
      candidates[count++] = idx;
  }
  if (count == 0) return;
  const bool ascending = std::is_sorted(candidates, candidates + count);
  const uint32_t flags = ascending ? count : graph.atomIdxCount;
  QV_SCRATCH_ARRAY(unsigned char, visited, flags);
  std::fill(visited, visited + flags, static_cast<unsigned char>(0));
  std::vector<uint32_t> marked;
  QV_SCRATCH_ARRAY(unsigned char, onSixRing, count);
  RescuePlanarRings(work, 5, candidates, count, ascending, visited, marked, nullptr, onSixRing,
                    residueBits);
  RescuePlanarRings(work, 6, candidates, count, ascending, visited, marked, onSixRing, nullptr,
                    residueBits);
}

// Protein backbone N and CA are sp3 however flat they look, so that the peptide bond stays
// single and the carbonyl takes the double bond. residueBits holds the QvResidueBits of each
// atom index.
void ApplyBackboneRule(const QvBondOrderWork& work, const unsigned char* residueBits) {
  for (const uint32_t idx : QvLiveAtoms(work.graph))
    if ((residueBits[idx] & QvResidueBits::Backbone) != 0 &&
        work.geometry[idx] == QvGeometryCode::Trigonal)
      work.geometry[idx] = QvGeometryCode::Tetrahedral;
}

bool HasOpenNbr(const QvBondOrderWork& work, uint32_t atom, unsigned char code1,
                unsigned char code2) {
  for (const Entry *e = work.Begin(atom), *end = work.End(atom); e != end; ++e)
    if (work.IsOpen(e->nbr) && (work.geometry[e->nbr] == code1 || work.geometry[e->nbr] == code2))
      return true;
  return false;
}

// An open atom with no open partner left is not unsaturated after all: a linear one becomes
// trigonal, a trigonal one tetrahedral and closed. Amide-like nitrogens next to a closed
// trigonal atom stay as they are.
void QvSettleOpenAtom(const QvBondOrderWork& work, uint32_t atom) {
  if (work.geometry[atom] == QvGeometryCode::Linear) {
    if (HasOpenNbr(work, atom, QvGeometryCode::Terminal, QvGeometryCode::Linear)) return;
    work.geometry[atom] = QvGeometryCode::Trigonal;
  }
  if (work.geometry[atom] != QvGeometryCode::Trigonal) return;
  if (HasOpenNbr(work, atom, QvGeometryCode::Terminal, QvGeometryCode::Trigonal)) return;
  if (work.AtomicNum(atom) == 7) {
    for (const Entry *e = work.Begin(atom), *end = work.End(atom); e != end; ++e)
      if (!work.IsOpen(e->nbr) && work.geometry[e->nbr] == QvGeometryCode::Trigonal) return;
  }
  work.Close(atom);
  work.geometry[atom] = QvGeometryCode::Tetrahedral;
}

// The molecule's bonds in its bond order, each as the bond graph entry seen from its end bgn
// (the other end is the entry's nbr). Which end is bgn does not matter to the passes.
struct MolBond {
  uint32_t entry;
  uint32_t bgn;
};

struct MolBondList {
  const MolBond* bonds;
  uint32_t count;
  const Entry* entries;
  // The molecule's bond order is the snapshot's bond index order: bonds is then empty, and the
  // passes take the snapshot's bonds from their ends of lower index, in bond index order.
  bool indexOrder;
  const Entry& At(const MolBond& bond) const { return entries[bond.entry]; }
};

// True when the bond would enter the list by its own ends: both live atoms of the snapshot,
// and different.
bool HasSnapshotEnds(const QvBondGraph& graph, const QvBondBase& bond, uint32_t& b, uint32_t& e) {
  const QvAtomBase* bgn = bond.GetBgn();
  const QvAtomBase* end = bond.GetEnd();
  if (bgn == nullptr || end == nullptr) return false;
  b = bgn->GetIdx(), e = end->GetIdx();
  return b < graph.atomIdxCount && e < graph.atomIdxCount && graph.atoms[b] == bgn &&
         graph.atoms[e] == end && b != e;
}

// The list from the molecule's own bond walk, for molecules whose bond order is not their
// bond index order. A bond missing from its atom's snapshot entries is left out.
uint32_t MolBondsInWalkOrder(const QvBondGraph& graph, MolBond* out) {
  uint32_t count = 0;
  const std::unique_ptr<QvSystem::QvIterBase<QvBondBase>> bonds(graph.mol->GetBonds());
  for (; bonds->IsValid(); bonds->Next()) {
    QvBondBase* bond = bonds->Target();
    uint32_t b = 0, e = 0;
    if (bond->GetIdx() >= graph.bondIdxCount || !HasSnapshotEnds(graph, *bond, b, e)) continue;
    for (uint32_t pos = graph.first[b]; pos != graph.last[b]; ++pos)
      if (graph.entries[pos].bond == bond) {
        out[count++] = MolBond{pos, b};
        break;
      }
  }
  return count;
}

// Sorts keys[0, count) by their high halves, distinct bond indices below indexLimit, each
// key carrying what its caller needs in its low half: a radix sort over 11-bit digits of the
// bond index, as many as indexLimit needs (two passes over the free bonds of a molecule of a
// million atoms, where a comparison sort takes the logarithm of their count). The keys hold
// what is sorted by, so the passes read one compact array.
void SortBondKeys(uint64_t* keys, uint32_t count, uint32_t indexLimit) {
  if (std::is_sorted(keys, keys + count)) return;
  constexpr uint32_t kSmallCount = 256;
  if (count < kSmallCount) {
    std::sort(keys, keys + count);
    return;
  }
  constexpr unsigned kDigitBits = 11;
  constexpr uint32_t kBuckets = 1u << kDigitBits;
  QV_SCRATCH_ARRAY(uint64_t, spare, count);
  uint64_t* from = keys;
  uint64_t* to = spare;
  uint32_t start[kBuckets];
  const uint32_t largest = indexLimit == 0 ? 0 : indexLimit - 1;
  for (unsigned shift = 0; shift == 0 || (shift < 32 && (largest >> shift) != 0);
       shift += kDigitBits) {
    const auto digit = [shift](uint64_t key) {
      return static_cast<uint32_t>(key >> (32 + shift)) & (kBuckets - 1);
    };
    std::fill(start, start + kBuckets, 0u);
    for (uint32_t k = 0; k < count; ++k) ++start[digit(from[k])];
    uint32_t sum = 0;
    for (uint32_t& bucket : start) {
      const uint32_t size = bucket;
      bucket = sum;
      sum += size;
    }
    // Each pass keeps the order of the last among equal digits, so the passes compose.
    for (uint32_t k = 0; k < count; ++k) to[start[digit(from[k])]++] = from[k];
    std::swap(from, to);
  }
  if (from != keys) std::copy(from, from + count, keys);
}

// A bond and its index mixed into one word: the sums of these over two sets of bonds with
// distinct indices tell the sets apart without a list of either.
uint64_t BondMark(const QvBondBase* bond, uint32_t idx) {
  const uint64_t x = (reinterpret_cast<std::uintptr_t>(bond) ^ (idx * 0x9e3779b97f4a7c15ULL)) *
                     0xbf58476d1ce4e5b9ULL;
  return x ^ (x >> 31);
}

// The one walk over the molecule's bonds, which clears every aromatic flag and copies orders
// and ring flags into the work arrays (ringBond has room for graph.bondIdxCount + 1 flags).
// True when the molecule's bond order is the snapshot's bond index order: the walk meets the
// snapshot's bonds in ascending index, each listed once from its end of lower index, and meets
// no other bond with both ends in the snapshot. Bonds the bond graph left out (a missing end,
// an index outside the index spaces) are left out of the passes too. bondEnds tells whether
// ringBond holds the bonds' QvRingBondBits::BgnLower bits: for graph bonds in index order.
bool FillBondArrays(const QvBondOrderWork& work, unsigned char* ringBond, bool& bondEnds) {
  bondEnds = false;
  const QvBondGraph& graph = work.graph;
  std::fill(work.order, work.order + graph.bondIdxCount, static_cast<unsigned char>(0));
  std::fill(ringBond, ringBond + graph.bondIdxCount + 1, static_cast<unsigned char>(0));
  // Each snapshot bond from its end of lower index marks its index (2), counted in slots and
  // summed in snapshotSum; the other end marks the spare flag at ringBond[bondIdxCount]
  // instead of taking a branch it would mispredict half the time.
  constexpr unsigned char kListed = 2;
  uint32_t slots = 0, repeats = 0;
  uint64_t snapshotSum = 0;
  {
    // Locals: a store through ringBond may alias the snapshot's members, which would be read
    // again.
    const uint32_t* const atomOrder = graph.order;
    const uint32_t* const first = graph.first;
    const uint32_t* const last = graph.last;
    const Entry* const entries = graph.entries;
    const uint32_t spare = graph.bondIdxCount;
    for (uint32_t k = 0, count = graph.atomCount; k < count; ++k) {
      const uint32_t idx = atomOrder[k];
      for (uint32_t pos = first[idx], end = last[idx]; pos != end; ++pos) {
        const Entry& e = entries[pos];
        const bool lower = e.nbr > idx;
        const uint32_t slot = lower ? e.bondIdx : spare;
        repeats += lower ? ringBond[slot] / kListed : 0;
        ringBond[slot] = kListed;
        slots += lower ? 1 : 0;
        if (lower) snapshotSum += BondMark(e.bond, e.bondIdx);
      }
    }
  }
  bool inIndexOrder = repeats == 0;
  uint32_t matched = 0, previous = 0;
  uint64_t walkSum = 0;
  unsigned char* const orders = work.order;
  const uint32_t bondIdxCount = graph.bondIdxCount;
  const auto visit = [&](const QvBondBase* bond, unsigned idx, unsigned order, bool inRing,
                         bool bgnLower) {
    if (idx >= bondIdxCount) return;
    const bool listed = ringBond[idx] == kListed;
    orders[idx] = static_cast<unsigned char>(order);
    ringBond[idx] = !inRing    ? 0
                    : bgnLower ? QvRingBondBits::InRing | QvRingBondBits::BgnLower
                               : QvRingBondBits::InRing;
    if (!inIndexOrder) return;
    if (!listed) {
      uint32_t b = 0, e = 0;
      if (HasSnapshotEnds(graph, *bond, b, e)) inIndexOrder = false;
      return;
    }
    if (matched != 0 && idx <= previous) inIndexOrder = false;
    walkSum += BondMark(bond, idx);
    previous = idx;
    ++matched;
  };
  // A graph molecule without deleted bonds walks its own bond list, without an iterator.
  static const QvSystem::QvTypeId kGraphMolecule = QvSystem::QvGetTypeId<QvGraphMolecule>();
  const QvMolBase& mol = *graph.mol;
  const std::vector<QvBondBase*>* bondList =
      mol.GetTypeId() == kGraphMolecule
          ? &static_cast<const QvGraphMolecule&>(mol).GetState().GetBondVector()
          : nullptr;
  const bool graphBonds = bondList != nullptr && bondList->size() == mol.NumBonds();
  if (graphBonds) {
    // A graph molecule's bonds are graph bonds: their fields are read in place, and the
    // aromatic flag is cleared only where it is set.
    // Bonds are fetched a few ahead: they lie apart in memory, each its own object.
    constexpr std::size_t kAhead = 16;
    const std::size_t count = bondList->size();
    for (std::size_t i = 0; i < count; ++i) {
      if (i + kAhead < count) __builtin_prefetch((*bondList)[i + kAhead], 1);
      QvBondBase* bond = (*bondList)[i];
      const QvBondBaseImpl& state = static_cast<const QvGraphBond*>(bond)->GetState();
      if (state.IsAromatic()) bond->SetAromatic(false);
      // The ends are read for ring bonds alone, the only ones whose direction is asked.
      const bool inRing = state.IsInRing();
      const bool bgnLower = inRing && reinterpret_cast<std::uintptr_t>(state.GetBgn()) <
                                          reinterpret_cast<std::uintptr_t>(state.GetEnd());
      visit(bond, state.GetIdx(), state.GetOrder(), inRing, bgnLower);
    }
  } else {
    const std::unique_ptr<QvSystem::QvIterBase<QvBondBase>> bonds(mol.GetBonds());
    for (; bonds->IsValid(); bonds->Next()) {
      QvBondBase* bond = bonds->Target();
      bond->SetAromatic(false);
      visit(bond, bond->GetIdx(), bond->GetOrder(), bond->IsInRing(), false);
    }
  }
  // The walk met the snapshot's bonds (the same indices, each once, and the same bonds by
  // their sums) in index order.
  if (inIndexOrder && matched == slots && walkSum == snapshotSum) {
    // Each snapshot bond then holds the bits its own walk set.
    bondEnds = graphBonds;
    return true;
  }
  // Snapshot bonds the walk did not meet are no ring bonds.
  for (uint32_t i = 0; i < bondIdxCount; ++i)
    if (ringBond[i] == kListed) ringBond[i] = 0;
  return false;
}

// Sets the MayBeMultiple bit of the atoms with a bond of order above 1, after the walk that
// copies the orders.
void NoteMultipleBonds(const QvBondOrderWork& work) {
  const QvBondGraph& graph = work.graph;
  // Every order or-ed, eight at a time: some order is 2 or more when a bit above each byte's
  // lowest is set.
  const unsigned char* const orders = work.order;
  const uint32_t count = graph.bondIdxCount;
  uint64_t high = 0;
  uint32_t i = 0;
  for (; i + 8 <= count; i += 8) {
    uint64_t word;
    std::memcpy(&word, orders + i, sizeof word);
    high |= word;
  }
  for (; i < count; ++i) high |= orders[i];
  if ((high & 0xFEFEFEFEFEFEFEFEull) == 0) return;
  for (const uint32_t idx : QvLiveAtoms(graph))
    for (const Entry *e = work.Begin(idx), *end = work.End(idx); e != end; ++e)
      if (work.Order(e) > 1) work.NoteMultiple(idx);
}

// The snapshot's bonds whose two ends are both open and that pass keep (which must not change
// in the pass), each as (entry, end of lower index), in bond index order, to visit(entry, bgn).
// A pass over every bond in index order that skips bonds with a closed end, or failing keep,
// visits the same bonds in the same order, as the passes close atoms and never open them.
// openAtoms holds every atom that may still be open.
template <class Keep, class Visit>
void ForOpenBondsInIndexOrder(const QvBondOrderWork& work, const QvAtomSelection& openAtoms,
                              Keep&& keep, Visit&& visit) {
  const QvBondGraph& graph = work.graph;
  const auto wanted = [&](uint32_t x, const Entry& e) {
    return e.nbr > x && work.IsOpen(e.nbr) && keep(x, e.nbr);
  };
  uint32_t count = 0;
  for (const uint32_t x : openAtoms) {
    if (!work.IsOpen(x)) continue;
    for (const Entry *e = work.Begin(x), *end = work.End(x); e != end; ++e)
      if (wanted(x, *e)) ++count;
  }
  if (count == 0) return;
  QV_SCRATCH_ARRAY(const Entry*, found, count);
  QV_SCRATCH_ARRAY(uint32_t, owner, count);
  QV_SCRATCH_ARRAY(uint64_t, keys, count);
  uint32_t k = 0;
  for (const uint32_t x : openAtoms) {
    if (!work.IsOpen(x)) continue;
    for (const Entry *e = work.Begin(x), *end = work.End(x); e != end; ++e) {
      if (!wanted(x, *e)) continue;
      found[k] = e, owner[k] = x;
      keys[k] = (uint64_t(e->bondIdx) << 32) | k;
      ++k;
    }
  }
  SortBondKeys(keys, count, graph.bondIdxCount);
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t at = static_cast<uint32_t>(keys[i]);
    visit(*found[at], owner[at]);
  }
}

// The passes' walk over the bonds: in bond index order, or the molecule's walk order.
template <class Keep, class Visit>
void ForOpenBonds(const QvBondOrderWork& work, MolBondList bonds,
                  const QvAtomSelection& openAtoms, Keep&& keep, Visit&& visit) {
  if (bonds.indexOrder) return ForOpenBondsInIndexOrder(work, openAtoms, keep, visit);
  for (const MolBond* b = bonds.bonds; b != bonds.bonds + bonds.count; ++b)
    visit(bonds.At(*b), b->bgn);
}

// The squared length below which atoms of elements za and zb (those of a and b) are doubly
// bonded; 0 for pairs without a threshold.
double DoubleBondLimit2(unsigned za, unsigned zb, const QvAtomBase& a, const QvAtomBase& b) {
  // Limits in angstrom: C=C 1.38, C=O 1.28, C=S 1.70, N=N 1.32, N=O 1.31, O=O 1.30, P=S 2.0.
  switch (za * 256 + zb) {
    case 6 * 256 + 6: return 1.9044;
    case 6 * 256 + 8:
    case 8 * 256 + 6: return 1.6384;
    case 6 * 256 + 16:
    case 16 * 256 + 6: return 2.89;
    case 7 * 256 + 7: return 1.7424;
    case 7 * 256 + 8: return QvIsNitrosoNitrogen(a) ? 1.7161 : 0.0;
    case 8 * 256 + 7: return QvIsNitrosoNitrogen(b) ? 1.7161 : 0.0;
    case 8 * 256 + 8: return 1.69;
    case 15 * 256 + 16:
    case 16 * 256 + 15: return 4.0;
    default: return 0.0;
  }
}

bool IsDoubleBondPair(const QvBondOrderWork& work, uint32_t a, uint32_t b) {
  const double limit2 =
      DoubleBondLimit2(work.AtomicNum(a), work.AtomicNum(b), *work.Atom(a), *work.Atom(b));
  return limit2 != 0.0 && QvIsShorterBond(work.Distance2(a, b), limit2);
}

void MakeBond(const QvBondOrderWork& work, const Entry& bond, uint32_t bgn, unsigned order) {
  work.SetOrder(&bond, order);
  work.Close(bgn);
  work.Close(bond.nbr);
}

bool TerminalOrTrigonal(unsigned char code) {
  return code == QvGeometryCode::Terminal || code == QvGeometryCode::Trigonal;
}

// A ring atom's double bond to a chain atom: exocyclic C=O, C=C, C=N-like groups on rings
// that the ring step did not take as aromatic.
void QvAssignExocyclicDoubleBonds(const QvBondOrderWork& work, MolBondList bonds,
                                  const QvAtomSelection& openAtoms) {
  const auto exocyclic = [&](uint32_t x, uint32_t y) {
    return work.geometry[x] == QvGeometryCode::Trigonal && TerminalOrTrigonal(work.geometry[y]) &&
           work.InRing(x) && !work.InRing(y) && !work.IsAromatic(x);
  };
  // Geometry codes, ring flags and aromatic flags stay as they are in the pass.
  const auto either = [&](uint32_t x, uint32_t y) { return exocyclic(x, y) || exocyclic(y, x); };
  ForOpenBonds(work, bonds, openAtoms, either, [&](const Entry& bond, uint32_t x) {
    const uint32_t y = bond.nbr;
    if (!work.IsOpen(x) || !work.IsOpen(y)) return;
    if (either(x, y) && IsDoubleBondPair(work, x, y))
      MakeBond(work, bond, x, 2);
  });
}

// The free bonds of the Kekule step (ring bonds between open atoms that may share double
// bonds) in bond index order, numbered from 0: the solver and its arrays then cost the free
// bonds, not the molecule. Per free bond f: bonds[f], its index idx[f], and open[f], fixed[f]
// and orders[f] as QvKekulizeBondSet takes them.
struct FreeBonds {
  QvBondBase** bonds;
  uint32_t* idx;
  QvBondBase** open;
  unsigned char* fixed;
  unsigned char* orders;
  uint32_t count;
};

constexpr uint32_t kNotFree = UINT32_MAX;

// Numbers the connected sets of free bonds: set[a] is the first atom of a's set, or kNoSet.
// freeOf maps a bond index to its free bond number, or kNotFree.
constexpr uint32_t kNoSet = UINT32_MAX;
void LabelFreeSets(const QvBondOrderWork& work, const uint32_t* freeOf, uint32_t* set,
                   uint32_t* stack) {
  const QvBondGraph& graph = work.graph;
  for (uint32_t a = 0; a < graph.atomIdxCount; ++a) set[a] = kNoSet;
  for (const uint32_t seed : QvLiveAtoms(graph)) {
    if (set[seed] != kNoSet) continue;
    uint32_t depth = 0;
    for (const Entry *e = work.Begin(seed), *end = work.End(seed); e != end; ++e)
      if (freeOf[e->bondIdx] != kNotFree) {
        set[seed] = seed, stack[depth++] = seed;
        break;
      }
    while (depth > 0) {
      const uint32_t atom = stack[--depth];
      for (const Entry *e = work.Begin(atom), *end = work.End(atom); e != end; ++e) {
        if (freeOf[e->bondIdx] == kNotFree || set[e->nbr] != kNoSet) continue;
        set[e->nbr] = seed;
        stack[depth++] = e->nbr;
      }
    }
  }
}

unsigned FreeDoubleBonds(const QvBondOrderWork& work, const uint32_t* freeOf,
                         const unsigned char* orders, uint32_t atom) {
  unsigned count = 0;
  for (const Entry *e = work.Begin(atom), *end = work.End(atom); e != end; ++e)
    if (freeOf[e->bondIdx] != kNotFree && orders[freeOf[e->bondIdx]] == 2) ++count;
  return count;
}

// What an atom of a free set needs for its set to count as solved.
enum DoubleBondNeed : unsigned char { kNoDouble = 0, kOneDouble = 1, kAtMostOneDouble = 2 };

// Marks (unsolved[first atom] = 1) each set that is still marked and in which some atom's
// double bonds fall short of its need; true when some set is marked.
bool MarkUnsolvedSets(const QvBondOrderWork& work, const uint32_t* freeOf,
                      const unsigned char* need, const unsigned char* orders, const uint32_t* set,
                      unsigned char* unsolved) {
  const QvBondGraph& graph = work.graph;
  for (uint32_t a = 0; a < graph.atomIdxCount; ++a)
    if (set[a] == a && unsolved[a] == 1) unsolved[a] = 2;  // 2: still to be confirmed
  for (uint32_t a = 0; a < graph.atomIdxCount; ++a) {
    if (set[a] == kNoSet || unsolved[set[a]] == 0) continue;
    const unsigned doubles = FreeDoubleBonds(work, freeOf, orders, a);
    const bool met = need[a] == kNoDouble    ? doubles == 0
                     : need[a] == kOneDouble ? doubles == 1
                                             : doubles <= 1;
    if (!met) unsolved[set[a]] = 1;
  }
  bool any = false;
  for (uint32_t a = 0; a < graph.atomIdxCount; ++a) {
    if (set[a] != a) continue;
    if (unsolved[a] == 2) unsolved[a] = 0;
    any = any || unsolved[a] == 1;
  }
  return any;
}

// An amide-like nitrogen: not aromatic and next to a closed trigonal atom (a carbonyl
// carbon); read without its hydrogen it has no ring double bond to take.
bool IsAmideLikeNitrogen(const QvBondOrderWork& work, uint32_t atom) {
  if (work.AtomicNum(atom) != 7 || work.IsAromatic(atom)) return false;
  for (const Entry *e = work.Begin(atom), *end = work.End(atom); e != end; ++e)
    if (!work.IsOpen(e->nbr) && work.geometry[e->nbr] == QvGeometryCode::Trigonal) return true;
  return false;
}

// After a failed solve: the sets that failed are solved again, first with their amide-like
// nitrogens going without a double bond, then with their aromatic rings cut off from the
// atoms around them, which may go without. Sets that fail even so keep single bonds.
// Returns the number of open atoms left without a double bond.
unsigned SolveFailedSetsAgain(const QvBondOrderWork& work, const FreeBonds& free,
                              const unsigned char* atomFixed, unsigned char* satisfied) {
  const uint32_t atomCount = work.graph.atomIdxCount;
  QV_SCRATCH_ARRAY(uint32_t, freeOf, work.graph.bondIdxCount);
  for (uint32_t i = 0; i < work.graph.bondIdxCount; ++i) freeOf[i] = kNotFree;
  for (uint32_t f = 0; f < free.count; ++f) freeOf[free.idx[f]] = f;
  QV_SCRATCH_ARRAY(uint32_t, set, atomCount);
  QV_SCRATCH_ARRAY(uint32_t, stack, atomCount);
  QV_SCRATCH_ARRAY(unsigned char, unsolved, atomCount);
  QV_SCRATCH_ARRAY(unsigned char, need, atomCount);
  LabelFreeSets(work, freeOf, set, stack);
  for (uint32_t a = 0; a < atomCount; ++a) {
    unsolved[a] = set[a] == a ? 1 : 0;
    need[a] = atomFixed[a] ? kNoDouble : kOneDouble;
  }
  const auto retried = [&](uint32_t atom) { return set[atom] != kNoSet && unsolved[set[atom]]; };
  bool failing = MarkUnsolvedSets(work, freeOf, need, free.orders, set, unsolved);
  for (int attempt = 0; attempt < 2 && failing; ++attempt) {
    for (uint32_t a = 0; a < atomCount; ++a) {
      if (!retried(a) || atomFixed[a]) continue;
      if (attempt == 0)
        need[a] = IsAmideLikeNitrogen(work, a) ? kNoDouble : kOneDouble;
      else
        need[a] = work.IsAromatic(a) ? kOneDouble : kAtMostOneDouble;
      satisfied[a] = need[a] == kNoDouble ? 1 : 0;
    }
    for (uint32_t f = 0; f < free.count; ++f) {
      QvBondBase* bond = free.bonds[f];
      if (!retried(bond->GetBgnIdx())) {
        free.open[f] = nullptr;
        continue;
      }
      const bool open = attempt == 0 ||
                        work.IsAromatic(bond->GetBgnIdx()) == work.IsAromatic(bond->GetEndIdx());
      free.open[f] = open ? bond : nullptr;
      free.fixed[f] = open ? 0 : 1;
      free.orders[f] = 1;
    }
    QvKekulizeBondSet(free.open, satisfied, atomCount, free.fixed, free.count, free.orders);
    failing = MarkUnsolvedSets(work, freeOf, need, free.orders, set, unsolved);
  }
  for (uint32_t f = 0; f < free.count; ++f)
    if (retried(free.bonds[f]->GetBgnIdx())) free.orders[f] = 1;
  unsigned stranded = 0;
  for (uint32_t a = 0; a < atomCount; ++a)
    if (set[a] != kNoSet && !atomFixed[a] && FreeDoubleBonds(work, freeOf, free.orders, a) == 0)
      ++stranded;
  return stranded;
}

// Fetches ahead, for a pass over the listed atoms at position k, the entry range of the atom
// twice kAhead positions on and the entries of the one kAhead positions on: the open ring
// atoms lie apart in a large molecule, and each one's entries would be a miss of its own.
inline void PrefetchEntriesAhead(const QvBondOrderWork& work, const uint32_t* atoms,
                                 uint32_t count, uint32_t k) {
  constexpr uint32_t kAhead = 16;
  if (k + 2 * kAhead < count) {
    __builtin_prefetch(work.first + atoms[k + 2 * kAhead]);
    __builtin_prefetch(work.last + atoms[k + 2 * kAhead]);
  }
  if (k + kAhead < count) {
    const uint32_t idx = atoms[k + kAhead];
    __builtin_prefetch(work.Begin(idx));
    __builtin_prefetch(work.End(idx) - 1);
  }
}

// Whether the Kekule step keeps an atom's bonds as they are: a closed atom, a tetrahedral or
// linear one, or a flat three-connected ring nitrogen outside an aromatic ring (an amine or
// amide).
bool IsFixedInKekuleStep(const QvBondOrderWork& work, uint32_t idx) {
  if (!work.IsOpen(idx) || !TerminalOrTrigonal(work.geometry[idx])) return true;
  return work.AtomicNum(idx) == 7 && work.Degree(idx) == 3 && work.InRing(idx) &&
         !work.IsAromatic(idx);
}

// The remaining open ring atoms share the ring double bonds: aromatic rings get a Kekule
// structure, other rings their isolated or conjugated double bonds. A connected set with no
// structure in which every open atom gets one double bond (an odd count: an amide nitrogen,
// or an exocyclic double bond the rules cannot see) is solved again, first letting its
// amide-like nitrogens go without, then with its aromatic rings solved apart from the atoms
// around them, which may go without. A set that still fails keeps single bonds: a half-made
// structure would hide the impossible valence. Any atom left without is reported.
void QvKekulizeOpenRingBonds(const QvBondOrderWork& work, MolBondList bonds,
                             const QvAtomSelection& openAtoms, const QvAtomSelection& ringAtoms) {
  const QvBondGraph& graph = work.graph;
  const uint32_t atomCount = graph.atomIdxCount;
  // The solver numbers only the open atoms (local numbers, in molecule order): its memory
  // and its passes then cost the open ring atoms, not the molecule.
  // A bit per atom index, set for fixed atoms.
  const std::size_t fixedWords = (std::size_t(atomCount) + 63) / 64;
  QV_SCRATCH_ARRAY(uint64_t, fixedBits, fixedWords);
  const auto isFixed = [&](uint32_t idx) { return (fixedBits[idx / 64] >> (idx % 64)) & 1; };
  QV_SCRATCH_ARRAY(uint32_t, localAtoms, ringAtoms.size());
  // Atoms closed before this step are fixed; the open ones on ring bonds to open atoms are
  // looked at in molecule order. The far end of a free bond is one of them, listed with the
  // same bond, so the others may keep their bits.
  std::fill(fixedBits, fixedBits + fixedWords, ~uint64_t{0});
  uint32_t localCount = 0;
  for (const uint32_t idx : ringAtoms) {
    if (IsFixedInKekuleStep(work, idx)) continue;
    fixedBits[idx / 64] &= ~(uint64_t{1} << (idx % 64));
    localAtoms[localCount++] = idx;
  }
  const auto isFree = [&](uint32_t x, const Entry& bond) {
    return !isFixed(x) && !isFixed(bond.nbr) && work.InRing(&bond);
  };
  // Only the atoms on free bonds take local numbers: the solver's work is the same whatever
  // the numbering, and most open atoms (terminal ones, chain atoms) have none. When the bond
  // list is the snapshot's in index order, the same look at their entries lists the free
  // bonds at their ends of lower index, in the order found (atom by atom), with the local
  // number of that end: a second look would wait on the entries again.
  struct FoundBond {
    const Entry* entry;
    uint32_t owner;
    uint32_t bondIdx;
  };
  std::vector<FoundBond> foundBonds;
  if (bonds.indexOrder) foundBonds.reserve(std::size_t(localCount) + localCount / 2);
  {
    uint32_t kept = 0;
    for (uint32_t l = 0; l < localCount; ++l) {
      PrefetchEntriesAhead(work, localAtoms, localCount, l);
      const uint32_t x = localAtoms[l];
      bool any = false;
      for (const Entry *e = work.Begin(x), *end = work.End(x); e != end; ++e) {
        if (!isFree(x, *e)) continue;
        any = true;
        if (bonds.indexOrder && e->nbr > x) foundBonds.push_back(FoundBond{e, kept, e->bondIdx});
      }
      if (any) localAtoms[kept++] = x;
    }
    localCount = kept;
  }
  if (localCount == 0) return;
  bool localSorted = true;
  for (uint32_t l = 1; l < localCount && localSorted; ++l)
    localSorted = localAtoms[l - 1] < localAtoms[l];
  // The local number of an open atom: found in the list when it is in index order, as in
  // files read in order; otherwise from a map written for the open atoms only.
  QV_SCRATCH_ARRAY(uint32_t, localMap, localSorted ? 0 : atomCount);
  if (!localSorted)
    for (uint32_t l = 0; l < localCount; ++l) localMap[localAtoms[l]] = l;
  uint32_t hint = 0;
  const auto localOf = [&](uint32_t idx) -> uint32_t {
    if (!localSorted) return localMap[idx];
    return hint = FindNear(localAtoms, localCount, idx, hint);
  };

  // Free bonds, in bond index order: from the open atoms' entries when the bond list is
  // the snapshot's in index order (each bond at its lower end), else from the list.
  uint32_t freeCount = 0;
  if (bonds.indexOrder) {
    freeCount = static_cast<uint32_t>(foundBonds.size());
  } else {
    for (const MolBond* b = bonds.bonds; b != bonds.bonds + bonds.count; ++b)
      if (isFree(b->bgn, bonds.At(*b))) ++freeCount;
  }
  if (freeCount == 0) return;
  // Each free bond as its sort key: its index, then its place k in the order it was found
  // (atom by atom), where found[k] keeps its entry and the local number of the atom whose
  // entries hold it.
  if (!bonds.indexOrder) {
    foundBonds.reserve(freeCount);
    for (const MolBond* b = bonds.bonds; b != bonds.bonds + bonds.count; ++b) {
      const Entry& e = bonds.At(*b);
      if (isFree(b->bgn, e)) foundBonds.push_back(FoundBond{&e, localOf(b->bgn), e.bondIdx});
    }
  }
  const FoundBond* const found = foundBonds.data();
  QV_SCRATCH_ARRAY(uint64_t, keys, freeCount);
  for (uint32_t k = 0; k < freeCount; ++k) keys[k] = (uint64_t(found[k].bondIdx) << 32) | k;
  // The solver takes bonds in index order: free bond f is the one of rank f. Each is filled in
  // the order it was found, where its entry and atom lie close to the last one's, at its rank.
  SortBondKeys(keys, freeCount, graph.bondIdxCount);
  QV_SCRATCH_ARRAY(uint32_t, rankOf, freeCount);
  for (uint32_t f = 0; f < freeCount; ++f) rankOf[static_cast<uint32_t>(keys[f])] = f;

  QV_SCRATCH_ARRAY(QvBondBase*, freeBonds, freeCount);
  QV_SCRATCH_ARRAY(uint32_t, freeIdx, freeCount);
  QV_SCRATCH_ARRAY(uint32_t, localBgn, freeCount);
  QV_SCRATCH_ARRAY(uint32_t, localEnd, freeCount);
  QV_SCRATCH_ARRAY(unsigned char, freeOpen, freeCount);
  QV_SCRATCH_ARRAY(unsigned char, bondFixed, freeCount);
  QV_SCRATCH_ARRAY(unsigned char, orders, freeCount);
  QV_SCRATCH_ARRAY(unsigned char, localSatisfied, localCount);
  for (uint32_t l = 0; l < localCount; ++l) localSatisfied[l] = 0;
  // The entries are fetched a few ahead, as the found order goes from atom to atom; without
  // the bonds' direction bits, the bonds too: each is its own object, and its first end is
  // read.
  constexpr uint32_t kAhead = 16;
  for (uint32_t k = 0; k < freeCount; ++k) {
    if (k + 2 * kAhead < freeCount) __builtin_prefetch(found[k + 2 * kAhead].entry);
    if (!work.bondEnds && k + kAhead < freeCount) __builtin_prefetch(found[k + kAhead].entry->bond);
    const Entry* e = found[k].entry;
    const uint32_t owner = found[k].owner;
    const uint32_t f = rankOf[k];
    QvBondBase* bond = e->bond;
    freeBonds[f] = bond;
    freeIdx[f] = found[k].bondIdx;
    // The bond's own ends, in its own direction, as the solver has always taken them: its
    // first end is the owner or the far atom, told apart without asking an atom.
    hint = owner;
    const uint32_t nbr = localOf(e->nbr);
    const bool ownerFirst = work.BgnOf(e, localAtoms[owner]) == localAtoms[owner];
    localBgn[f] = ownerFirst ? owner : nbr;
    localEnd[f] = ownerFirst ? nbr : owner;
    freeOpen[f] = 1, bondFixed[f] = 0, orders[f] = 1;
  }

  if (!QvKekulizeIndexedBondSet(localBgn, localEnd, freeOpen, localSatisfied, localCount, bondFixed,
                                freeCount, orders)) {
    // The rare retry works over the molecule's numbering.
    QV_SCRATCH_ARRAY(unsigned char, satisfied, atomCount);
    QV_SCRATCH_ARRAY(QvBondBase*, openBonds, freeCount);
    for (uint32_t a = 0; a < atomCount; ++a) satisfied[a] = 1;
    for (uint32_t l = 0; l < localCount; ++l) satisfied[localAtoms[l]] = localSatisfied[l];
    for (uint32_t f = 0; f < freeCount; ++f) openBonds[f] = freeBonds[f];
    const FreeBonds free{freeBonds, freeIdx, openBonds, bondFixed, orders, freeCount};
    QV_SCRATCH_ARRAY(unsigned char, atomFixed, atomCount);
    std::fill(atomFixed, atomFixed + atomCount, static_cast<unsigned char>(1));
    for (const uint32_t idx : openAtoms)
      atomFixed[idx] = IsFixedInKekuleStep(work, idx) ? 1 : 0;
    const unsigned stranded = SolveFailedSetsAgain(work, free, atomFixed, satisfied);
    QvSystem::QvErrorHandler::Warning(
        "QvPerceiveBondOrders: %u trigonal ring atoms of molecule '%s' get no double bond",
        stranded, work.mol.GetTitle());
  }
  // A graph bond whose order stays as it is needs no visit (about half the free bonds stay
  // single), but the first one is written all the same: a graph bond's write also clears the
  // molecule's aromaticity and bond-stereo perception, as every write here did before.
  bool wroteSame = false;
  for (uint32_t f = 0; f < freeCount; ++f) {
    if (orders[f] > 1) {
      work.NoteMultiple(localAtoms[localBgn[f]]);
      work.NoteMultiple(localAtoms[localEnd[f]]);
    }
    const bool same = work.bondEnds && work.order[freeIdx[f]] == orders[f];
    if (!same || !wroteSame) work.SetOrder(freeBonds[f], freeIdx[f], orders[f]);
    wroteSame = wroteSame || same;
    work.Close(localAtoms[localBgn[f]]);
    work.Close(localAtoms[localEnd[f]]);
  }
}

// Ketones, thioketones, imines and similar groups: a trigonal atom's double bond to a terminal
// partner of the given element. True when one was made; the partner is closed.
bool QvDoubleBondToTerminalNeighbour(const QvBondOrderWork& work, uint32_t atom,
                                     unsigned atomicNum) {
  for (const Entry *e = work.Begin(atom), *end = work.End(atom); e != end; ++e) {
    if (!work.IsOpen(e->nbr) || work.geometry[e->nbr] != QvGeometryCode::Terminal ||
        work.AtomicNum(e->nbr) != atomicNum || !IsDoubleBondPair(work, atom, e->nbr))
      continue;
    work.SetOrder(e, 2);
    work.Close(e->nbr);
    return true;
  }
  return false;
}

// Chain double bonds between open atoms, then triple bonds between linear or terminal ones.
void QvAssignRemainingMultipleBonds(const QvBondOrderWork& work, MolBondList bonds,
                                    const QvAtomSelection& openAtoms) {
  constexpr double kTripleLinearCC2 = 2.1025;  // 1.45
  constexpr double kTripleCC2 = 1.5625;        // 1.25
  constexpr double kTripleCN2 = 1.4884;        // 1.22
  const auto terminalOrLinear = [](unsigned char code) {
    return code == QvGeometryCode::Terminal || code == QvGeometryCode::Linear;
  };
  const auto any = [](uint32_t, uint32_t) { return true; };
  ForOpenBonds(work, bonds, openAtoms, any, [&](const Entry& bond, uint32_t x) {
    const uint32_t y = bond.nbr;
    if (!work.IsOpen(x) || !work.IsOpen(y)) return;
    const unsigned char cx = work.geometry[x], cy = work.geometry[y];
    if (TerminalOrTrigonal(cx) && TerminalOrTrigonal(cy) && IsDoubleBondPair(work, x, y))
      MakeBond(work, bond, x, 2);
    if (!terminalOrLinear(cx) || !terminalOrLinear(cy)) return;
    const unsigned zx = work.AtomicNum(x), zy = work.AtomicNum(y);
    double limit2 = 0.0;
    if (zx == 6 && zy == 6)
      limit2 = cx == QvGeometryCode::Linear && cy == QvGeometryCode::Linear ? kTripleLinearCC2
                                                                            : kTripleCC2;
    else if ((zx == 6 && zy == 7) || (zx == 7 && zy == 6))
      limit2 = kTripleCN2;
    if (QvIsShorterBond(work.Distance2(x, y), limit2)) MakeBond(work, bond, x, 3);
  });
}

// The float coordinates a graph molecule stores, when they cover every atom index of the
// snapshot; null otherwise.
const float* StoredCoords(const QvMolBase& mol, const QvBondGraph& graph) {
  static const QvSystem::QvTypeId kGraphMolecule = QvSystem::QvGetTypeId<QvGraphMolecule>();
  if (mol.GetTypeId() != kGraphMolecule) return nullptr;
  const QvGraphMolState& state = static_cast<const QvGraphMolecule&>(mol).GetState();
  if (state.GetCoordArray() == nullptr || state.GetMaxAtomIdx() != graph.atomIdxCount ||
      state.GetCoordCapacity() < graph.atomIdxCount)
    return nullptr;
  return state.GetCoordArray();
}

// Stored dimension 2, or every atom on one point: nothing to measure.
bool LacksGeometry(const QvMolBase& mol, const QvBondGraph& graph, const float* coords) {
  if (mol.GetDimension() == 2) return true;
  if (graph.atomCount < 2) return false;
  const float* first = coords + 3 * std::size_t(graph.order[0]);
  for (uint32_t k = 1; k < graph.atomCount; ++k) {
    const float* p = coords + 3 * std::size_t(graph.order[k]);
    if (p[0] != first[0] || p[1] != first[1] || p[2] != first[2]) return false;
  }
  return true;
}

}  // namespace

uint32_t QvBondOrderWork::OwnerOf(const QvBondGraphEntry* e) const {
  for (const Entry *back = Begin(e->nbr), *end = End(e->nbr); back != end; ++back)
    if (back->bondIdx == e->bondIdx && back->bond == e->bond) return back->nbr;
  // A bond listed at one end only: its owner is the atom whose entry range holds it.
  const std::size_t pos = static_cast<std::size_t>(e - entries);
  for (const uint32_t idx : QvLiveAtoms(graph))
    if (first[idx] <= pos && pos < last[idx]) return idx;
  return e->nbr;
}

double QvBondOrderWork::Distance2(uint32_t a, uint32_t b) const {
  const float* p = coords + 3 * std::size_t(a);
  const float* q = coords + 3 * std::size_t(b);
  const double dx = double(p[0]) - q[0], dy = double(p[1]) - q[1], dz = double(p[2]) - q[2];
  return dx * dx + dy * dy + dz * dz;
}

bool QvIsNitrosoNitrogen(const QvAtomBase& nitrogen) {
  const unsigned degree = nitrogen.GetExplicitDegree();
  if (degree == 1) return true;
  if (degree != 2) return false;
  const std::unique_ptr<QvSystem::QvIterBase<QvAtomBase>> nbrs(nitrogen.GetAtoms());
  for (; nbrs->IsValid(); nbrs->Next()) {
    const QvAtomBase* nbr = nbrs->Target();
    if (nbr->IsOxygen()) continue;
    if (!nbr->IsCarbon()) return false;
    const std::unique_ptr<QvSystem::QvIterBase<QvAtomBase>> next(nbr->GetAtoms());
    for (; next->IsValid(); next->Next()) {
      const QvAtomBase* other = next->Target();
      if (other != &nitrogen && !other->IsCarbon() && !other->IsHydrogen()) return false;
    }
  }
  return true;
}

bool QvIsDoubleBondLength(const QvAtomBase& a, const QvAtomBase& b, double distance2) {
  const double limit2 = DoubleBondLimit2(a.GetAtomicNum(), b.GetAtomicNum(), a, b);
  return limit2 != 0.0 && QvIsShorterBond(distance2, limit2);
}

void QvPerceiveBondOrders(QvMolBase& mol) {
  if (!mol.IsValid()) return;
  QvPerceiveRings(mol);
  QV_BOND_GRAPH(graph, mol);
  QvPerceiveBondOrders(mol, graph);
}

void QvPerceiveBondOrders(QvMolBase& mol, const QvBondGraph& graph) {
  if (!mol.IsValid()) return;
  QvPerceiveRings(mol, graph);
  // A graph molecule's own float coordinates are read in place; others are copied.
  const float* stored = StoredCoords(mol, graph);
  QV_SCRATCH_ARRAY(float, copied, stored != nullptr ? 0 : 3 * std::size_t(graph.atomIdxCount));
  if (stored == nullptr) {
    for (std::size_t i = 0; i < 3 * std::size_t(graph.atomIdxCount); ++i) copied[i] = 0.0f;
    mol.GetCoords(copied);
  }
  const float* const coords = stored != nullptr ? stored : copied;
  QV_SCRATCH_ARRAY(unsigned char, geometry, graph.atomIdxCount);
  QV_SCRATCH_ARRAY(unsigned char, open, graph.atomIdxCount);
  if (LacksGeometry(mol, graph, coords)) {
    QvSystem::QvErrorHandler::Warning(
        "QvPerceiveBondOrders: molecule '%s' has no 3D coordinates; bond orders left as they are",
        mol.GetTitle());
    return;
  }
  // The snapshot's elements serve when it has them: 0 there for elements above 255, which
  // no rule names, as none names 255.
  const bool ownElements = graph.atomicNum == nullptr;
  QV_SCRATCH_ARRAY(unsigned char, elements, ownElements ? graph.atomIdxCount : 0);
  unsigned char* const atomicNum = ownElements ? elements : graph.atomicNum;
  QV_SCRATCH_ARRAY(unsigned char, ringAtom, graph.atomIdxCount);
  QV_SCRATCH_ARRAY(unsigned char, ringBond, std::size_t(graph.bondIdxCount) + 1);
  QV_SCRATCH_ARRAY(unsigned char, order, graph.bondIdxCount);
  if (graph.atomCount != graph.atomIdxCount) {
    std::fill(ringAtom, ringAtom + graph.atomIdxCount, static_cast<unsigned char>(0));
    if (ownElements)
      std::fill(atomicNum, atomicNum + graph.atomIdxCount, static_cast<unsigned char>(0));
  }
  // As QvClearAromaticFlags, without a second walk over the atoms and the bonds: atoms
  // here, bonds in FillMolBonds.
  const bool clearAtoms = graph.atomCount == mol.NumAtoms();
  // The atoms' residue bits, in open until the element rules set it.
  unsigned char* const residueBits = open;
  ResidueCodes residueCodes;
  const std::span<const uint32_t> live = QvLiveAtoms(graph);
  for (std::size_t k = 0; k < live.size(); ++k) {
    // Atoms are fetched a few ahead, as the bonds are in the bond walk, then their data stores
    // and the stores' entries, which hold their names and residues.
    constexpr std::size_t kAhead = 32, kStoreAhead = 16, kEntriesAhead = 8;
    if (k + kAhead < live.size()) __builtin_prefetch(graph.atoms[live[k + kAhead]], 1);
    if (k + kStoreAhead < live.size())
      __builtin_prefetch(graph.atoms[live[k + kStoreAhead]]->GetImpl());
    if (k + kEntriesAhead < live.size())
      if (const QvSystem::QvBaseImpl* store = graph.atoms[live[k + kEntriesAhead]]->GetImpl())
        for (const QvSystem::QvBaseData* entry : store->GetEntries()) __builtin_prefetch(entry);
    const uint32_t idx = live[k];
    QvAtomBase& atom = *graph.atoms[idx];
    if (const QvAtomBaseImpl* state = graph.GraphState(idx)) {
      ringAtom[idx] = static_cast<unsigned char>(
          (state->IsInRing() ? QvRingAtomBits::InRing : 0) |
          QvRingAtomBits::ChargeAndHCountOf(state->GetFormalCharge(), state->GetImplicitHCount()));
      if (clearAtoms && state->IsAromatic()) atom.SetAromatic(false);
    } else {
      ringAtom[idx] = static_cast<unsigned char>(
          (atom.IsInRing() ? QvRingAtomBits::InRing : 0) |
          QvRingAtomBits::ChargeAndHCountOf(atom.GetFormalCharge(), atom.GetImplicitHCount()));
      if (clearAtoms) atom.SetAromatic(false);
    }
    if (ownElements) {
      const unsigned z = atom.GetAtomicNum();
      atomicNum[idx] = static_cast<unsigned char>(z < 255 ? z : 255);
    }
    const bool inRing = (ringAtom[idx] & QvRingAtomBits::InRing) != 0;
    residueBits[idx] = ResidueBitsOf(atom, atomicNum[idx], inRing, residueCodes);
  }
  QvPendingWrites pending;
  QvBondOrderWork work{mol,      graph,    coords, geometry,          open,    atomicNum,
                       ringAtom, ringBond, order,  stored != nullptr, &pending};
  bool bondEnds = false;
  const bool indexOrder = FillBondArrays(work, ringBond, bondEnds);
  work.bondEnds = bondEnds;
  NoteMultipleBonds(work);
  // Only a molecule whose bond order is not the snapshot's needs its bonds listed.
  QV_SCRATCH_ARRAY(MolBond, molBonds, indexOrder ? 0 : std::size_t(graph.EntryCount()));
  const uint32_t bondCount = indexOrder ? 0 : MolBondsInWalkOrder(graph, molBonds);
  const MolBondList bonds{molBonds, bondCount, graph.entries, indexOrder};

  if (clearAtoms)
    mol.SetData<unsigned int>(QvSystem::QvFixedTag::AromaticityModel, QvAromaticityModel::None);
  else
    QvClearAromaticFlags(mol);
  QvAssignGeometryCodes(work, residueBits);
  ApplyBackboneRule(work, residueBits);
  QvAssignOpenAtoms(work);
  // The atoms still open once settled, in molecule order: the later passes only close atoms,
  // so they look at these alone.
  const std::size_t openWords = (std::size_t(graph.atomCount) + 63) / 64;
  QV_SCRATCH_ARRAY(uint64_t, openBits, openWords);
  std::fill(openBits, openBits + openWords, uint64_t{0});
  uint32_t openCount = 0;
  {
    const std::span<const uint32_t> live = QvLiveAtoms(graph);
    for (uint32_t k = 0; k < live.size(); ++k) {
      const uint32_t idx = live[k];
      if (!work.IsOpen(idx)) continue;
      QvSettleOpenAtom(work, idx);
      if (!work.IsOpen(idx)) continue;
      openBits[k / 64] |= uint64_t{1} << (k % 64);
      ++openCount;
    }
  }
  const QvAtomSelection openAtoms(openBits, graph.order, graph.atomCount, openCount);
  // Of those, the ones with an open neighbour: the passes that make a bond between two open
  // atoms need no other, as no neighbour opens again. A terminal oxygen whose carbon the rules
  // closed is open for good, yet takes no bond after them.
  // And the ones the ring steps may start from: ring atoms, and atoms with a ring bond to an
  // open atom (one the ring flags of the atoms missed). Most open atoms of a protein are
  // carbonyl oxygens, which the ring steps would look at for nothing.
  QV_SCRATCH_ARRAY(uint64_t, pairedBits, openWords);
  QV_SCRATCH_ARRAY(uint64_t, ringBits, openWords);
  uint32_t pairedCount = 0, ringCount = 0;
  for (std::size_t w = 0; w < openWords; ++w) {
    uint64_t paired = 0, ring = 0;
    for (uint64_t rest = openBits[w]; rest != 0; rest &= rest - 1) {
      const unsigned bit = unsigned(__builtin_ctzll(rest));
      const uint32_t idx = graph.order[64 * w + bit];
      bool openNbr = false, ringBond = work.InRing(idx);
      for (const Entry *e = work.Begin(idx), *end = work.End(idx); e != end; ++e) {
        if (!work.IsOpen(e->nbr)) continue;
        openNbr = true;
        ringBond = ringBond || work.InRing(e);
      }
      paired |= uint64_t{openNbr} << bit;
      ring |= uint64_t{ringBond} << bit;
      pairedCount += openNbr, ringCount += ringBond;
    }
    pairedBits[w] = paired;
    ringBits[w] = ring;
  }
  const QvAtomSelection pairedAtoms(pairedBits, graph.order, graph.atomCount, pairedCount);
  const QvAtomSelection ringAtoms(ringBits, graph.order, graph.atomCount, ringCount);
  QvFindAromaticCandidateRings(work, ringAtoms);
  QvAssignExocyclicDoubleBonds(work, bonds, pairedAtoms);
  QvKekulizeOpenRingBonds(work, bonds, openAtoms, ringAtoms);
  for (const uint32_t idx : pairedAtoms) {
    if (!work.IsOpen(idx) || geometry[idx] != QvGeometryCode::Trigonal) continue;
    if (QvDoubleBondToTerminalNeighbour(work, idx, 8) ||
        QvDoubleBondToTerminalNeighbour(work, idx, 16) ||
        QvDoubleBondToTerminalNeighbour(work, idx, 7))
      work.Close(idx);
  }
  QvAssignRemainingMultipleBonds(work, bonds, pairedAtoms);
  work.ApplyWrites();
}

}  // namespace QvChem
