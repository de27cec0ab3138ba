#include "chem/structure/connectivity.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <new>
#include <set>
#include <string>
#include <tuple>
#include <type_traits>
#include <unordered_map>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>  // a candidate's x and y widened together
#endif

#include "chem/model/bond_base.h"
#include "chem/model/element_data.h"
#include "chem/model/geometry.h"
#include "chem/model/graph_molecule.h"  // the bonds and coordinates of a graph molecule directly
#include "chem/model/residue_tables.h"
#include "foundation/error_handler.h"
#include "foundation/scratch_array.h"
#include "foundation/tag_registry.h"

namespace QvChem {

using QvSystem::QvErrorHandler;

namespace {

constexpr double kMaxDistance2 = 19.63;
constexpr double kMinDistance2 = 0.16;
constexpr float kTolerance = 0.45f;
constexpr float kSweepMargin = 2.44f;
constexpr double kIronSulfur2 = 14.2884;
constexpr double kHalogenRatio = 1.4;
// Cell numbers beyond this make the 64-bit keys unsafe; such molecules use the sweep.
constexpr double kCellLimit = 1e15;
// The cells of the bond order (OrderRank): 1 / 4.43, the longest bond any two radii allow.
constexpr double kOrderCellFactor = 0.22573363431151244;

// An uninitialised array of trivial elements for one call, which may be given back before
// the call ends.
template <class T>
class LargeArray {
 public:
  explicit LargeArray(std::size_t count)
      : data_(count != 0 ? std::make_unique_for_overwrite<T[]>(count) : nullptr) {}
  T* get() const { return data_.get(); }
  void Release() { data_.reset(); }

 private:
  static_assert(std::is_trivial_v<T>);
  std::unique_ptr<T[]> data_;
};

using AtomIter = std::unique_ptr<QvSystem::QvIterBase<QvAtomBase>>;
using BondIter = std::unique_ptr<QvSystem::QvIterBase<QvBondBase>>;

// The covalent radii as the pair test sums them, for the atomic numbers below 256.
const float* RadiusTable() {
  static const auto table = [] {
    std::array<float, 256> radii{};
    for (unsigned z = 0; z < radii.size(); ++z)
      radii[z] = static_cast<float>(QvGetCovalentRadius(z));
    return radii;
  }();
  return table.data();
}

// Everything the pair test needs, gathered once per atom so that candidate pairs cost no
// look-ups of generic data; 24 bytes, as a million atoms take a page per 170 of them.
struct AtomEntry {
  uint32_t atom;  // its place in the atom table (ConnectivityBuilder::AtomOf)
  uint32_t run;   // its residue run (ResidueRuns)
  float x, y, z;
  uint8_t atomicNum;  // below 256: the others have no radius and take no part
  uint8_t degree;     // the explicit degree before bonding, kDegreeUnknown from there up
  uint8_t marks;      // the kMark bits below, set in one store
};
static_assert(sizeof(AtomEntry) <= 24);
constexpr uint8_t kDegreeUnknown = UINT8_MAX;
constexpr uint8_t kMarkMetal = 1;
constexpr uint8_t kMarkForeignExcluded = 2;  // solvent or excluded ligand: never bonded to another residue
constexpr uint8_t kMarkDisulfide = 4;        // cysteine " SG "
constexpr uint8_t kMarkHadBonds = 8;
constexpr uint8_t kMarkBlockedHydrogen = 16;  // a hydrogen already bonded by an mmCIF component definition

// The atoms the pruning passes after bonding may change, each list in the molecule's atom
// order: degrees only fall during pruning, so an atom within its limits after bonding stays
// there, and each pass checks its candidates again.
struct PruneCandidates {
  std::vector<QvAtomBase*> overDegree;  // above QvMaxExplicitDegree
  std::vector<QvAtomBase*> terminal;    // H, F, Cl, Br or I with more than one bond
  bool iron = false;                    // without iron no S-Fe rule applies
};

bool IsSolventResidue(unsigned code) {
  switch (code) {
    case 100: case 101: case 109: case 113: case 114: case 115: case 119: case 121: case 123:
      return true;
    default:
      return false;
  }
}

bool IsExcludedLigandResidue(const std::string& name) {
  static const char* const kPrefixes[] = {" OH", "ACY", "AZI", "HEX", "OCT", "PER", "TRD", "UND"};
  if (name.size() < 3) return false;
  for (const char* prefix : kPrefixes)
    if (name.compare(0, 3, prefix) == 0) return true;
  return false;
}

bool IsBlank(char c) { return c == '\0' || std::isspace(static_cast<unsigned char>(c)); }

bool HasFlag(const QvSystem::QvBase& object, unsigned tag) {
  return object.HasData(tag) && object.GetData<bool>(tag);
}

bool HasSpecBond(const QvAtomBase& atom, unsigned specTag) {
  BondIter bonds(atom.GetBonds());
  for (; bonds->IsValid(); bonds->Next())
    if (HasFlag(*bonds->Target(), specTag)) return true;
  return false;
}

// The state of a graph molecule (the exact class), else null.
QvGraphMolState* GraphState(QvMolBase& mol) {
  constexpr QvSystem::QvTypeId kGraphMolecule = QvSystem::QvGetTypeId<QvGraphMolecule>();
  return mol.GetTypeId() == kGraphMolecule ? &static_cast<QvGraphMolecule&>(mol).GetState()
                                           : nullptr;
}

bool DebugOn() { return QvErrorHandler::GetLevel() <= QvSystem::QvErrorLevel::Debug; }

std::string ResidueText(const QvResidue& residue) { return QvResidueToString(residue, " "); }

// The residue records of the entries, one per run of consecutive entries whose records agree
// in every field the residue test compares, the fragment and the alternate location: the
// pair test then reads these few records, not a record in each atom's store, which by then
// has long left the cache.
class ResidueRuns {
 public:
  // Room for a run per entry: only the pages the runs fill are taken, and none is copied.
  void Reserve(std::size_t entries) { runs_.reserve(entries); }
  // The run of the next entry, whose record is residue.
  uint32_t Add(const QvResidue& residue) {
    if (runs_.empty() || !QvSameResidue(runs_.back(), residue) ||
        runs_.back().GetFragmentNumber() != residue.GetFragmentNumber() ||
        runs_.back().GetAlternateLocation() != residue.GetAlternateLocation())
      runs_.push_back(residue);
    return uint32_t(runs_.size() - 1);
  }
  const QvResidue& operator[](uint32_t run) const { return runs_[run]; }

 private:
  std::vector<QvResidue> runs_;
};

// Above 100 entries bonds are made in the order of a spatial hash that files the entries one
// by one and tests each against those filed before it: by the later entry in array order, then
// by where the earlier entry's cell lies among the 27 around the later's (x outermost, z
// innermost), then from the most recently filed earlier entry back. That order is what the
// bond list shows and what the pruning walks (ties keep the earlier bond); the searches below
// find the pairs their own way and make the bonds in it. Its cells are 4.43 wide, numbered by
// truncation toward zero.
int64_t OrderCell(float v) {
  // Bounded: atoms that far apart bond only along axes on which they agree, and agree here.
  return int64_t(std::clamp(double(v) * kOrderCellFactor, -kCellLimit, kCellLimit));
}

// 0 to 26: the place of the earlier entry's cell among those around the later's. A bondable
// pair lies in neighbouring cells, as no bond is longer than a cell is wide.
unsigned OrderRank(float laterX, float laterY, float laterZ, float earlierX, float earlierY,
                   float earlierZ) {
  const float later[3] = {laterX, laterY, laterZ}, earlier[3] = {earlierX, earlierY, earlierZ};
  unsigned rank = 0;
  for (int k = 0; k < 3; ++k) {
    const int64_t step = std::clamp<int64_t>(OrderCell(earlier[k]) - OrderCell(later[k]), -1, 1);
    rank = 3 * rank + unsigned(step + 1);
  }
  return rank;
}

// A pair's place among the pairs of its later entry: rank first, then the earlier entry from
// the last.
uint64_t OrderKey(unsigned rank, uint32_t earlier) {
  return uint64_t(rank) << 32 | (UINT32_MAX - earlier);
}

class ConnectivityBuilder {
 public:
  ConnectivityBuilder(QvMolBase& mol, bool altLocs)
      : mol_(mol), graph_(GraphState(mol)), altLocs_(altLocs) {}

  void Build() {
    CollectEntries();
    const std::size_t n = entries_.size();
    // Entry indices of the column search are 32-bit, with UINT32_MAX a mark.
    const bool columns = n > 100 && n < kColumnEntries && CellsInRange();
    if (n < 2) {
    } else if (n <= 12) {
      ReserveBonds(0);
      AllPairs();
    } else if (n <= 100) {
      ReserveBonds(0);
      SortedSweep([&](uint32_t i, uint32_t j) { TryBond(entries_[i], entries_[j]); });
    } else if (!columns) {
      // Coordinates beyond the cells' range: the sweep finds the pairs.
      pairs_.clear();
      SortedSweep([&](uint32_t i, uint32_t j) {
        if (BondablePair(entries_[i], entries_[j])) FilePair(i, j);
      });
      BondInOrder();
    } else if (DenseBox() || (AssignKeys(), packedKeys_)) {
      return SearchColumns();
    } else {
      Hash();
      BondInOrder();
    }
    FindCandidates(
        n, [&](std::size_t i) { return AtomOf(entries_[i]); },
        [&](std::size_t i) { return AtomOf(entries_[i])->GetExplicitDegree(); },
        [&](std::size_t i) { return unsigned(entries_[i].atomicNum); });
  }

  // After Build: the candidates of the pruning passes.
  const PruneCandidates& Candidates() const { return candidates_; }

 private:
  static constexpr std::size_t kColumnEntries = std::size_t(1) << 31;
  static constexpr std::size_t kLargeBytes = std::size_t(4) << 20;

  // The candidates of the pruning passes from the atoms of the entries in their order, with
  // the bonded atoms left out merged in by their place.
  template <class AtomOf, class DegreeOf, class AtomicNumOf>
  void FindCandidates(std::size_t n, const AtomOf& atomOf, const DegreeOf& degreeOf,
                      const AtomicNumOf& atomicNumOf) {
    // By atomic number below 256: the maximum degree, and kTerminal for the elements
    // pruned to one bond.
    constexpr uint8_t kTerminal = 8;
    static const auto limits = [] {
      std::array<uint8_t, 256> table{};
      for (unsigned z = 0; z < table.size(); ++z)
        table[z] = uint8_t(QvMaxExplicitDegree(z) |
                           (z == 1 || z == 9 || z == 17 || z == 35 || z == 53 ? kTerminal : 0));
      return table;
    }();
    // By atomic number below 256: the degree above which an atom is a candidate of either
    // pass, so that most atoms take one test.
    static const auto above = [] {
      std::array<uint8_t, 256> table{};
      for (unsigned z = 0; z < table.size(); ++z)
        table[z] = uint8_t(limits[z] & kTerminal ? 1 : limits[z]);
      return table;
    }();
    const auto add = [&](QvAtomBase* atom, unsigned z, unsigned degree) {
      const unsigned limit = z < limits.size() ? limits[z] : QvMaxExplicitDegree(z);
      if (degree > (limit & (kTerminal - 1))) candidates_.overDegree.push_back(atom);
      if ((limit & kTerminal) && degree > 1) candidates_.terminal.push_back(atom);
    };
    std::size_t k = 0;
    const std::size_t skipped = skipped_.size();
    for (std::size_t i = 0; i <= n; ++i) {
      for (; k < skipped && skipped_[k].second <= i; ++k)
        add(skipped_[k].first, skipped_[k].first->GetAtomicNum(),
            skipped_[k].first->GetExplicitDegree());
      if (i == n) break;
      const unsigned degree = degreeOf(i);
      const unsigned z = atomicNumOf(i);
      if (degree > (z < above.size() ? above[z] : 1u)) add(atomOf(i), z, degree);
    }
  }

  void CollectEntries() {
    const unsigned specTag = QvSystem::QvGetTag(QvMMCIFSpecBondFlagName);
    entries_.reserve(mol_.NumAtoms());
    runs_.Reserve(mol_.NumAtoms());
    // A graph molecule's coordinates are read where it stores them (zeros from its capacity
    // up, as it reads them); a small molecule's come in one call, into scratch; a large one's
    // atom by atom, which costs no pages for a copy of them all.
    const float* const stored = graph_ != nullptr ? graph_->GetCoordArray() : nullptr;
    const std::size_t storedAtoms = stored != nullptr ? graph_->GetCoordCapacity() : 0;
    const std::size_t values = 3 * std::size_t(mol_.GetMaxAtomIdx());
    const bool bulk = stored == nullptr && values * sizeof(float) <= kLargeBytes;
    QV_SCRATCH_ARRAY(float, coords, bulk ? values : 0);
    if (bulk && values != 0 && !mol_.GetCoords(coords)) std::fill(coords, coords + values, 0.0f);
    // A graph molecule without deleted atoms: its atom list, each atom's fields read without
    // a virtual call, and the generic data that holds its residue fetched ahead.
    const std::vector<QvAtomBase*>* const list =
        graph_ != nullptr && graph_->GetAtomVector().size() == mol_.NumAtoms()
            ? &graph_->GetAtomVector()
            : nullptr;
    AtomIter atoms(list == nullptr ? mol_.GetAtoms() : nullptr);
    constexpr std::size_t kAhead = 8;
    // What the searches need of the entries, kept here until the end; one scalar each, so
    // that they stay in registers.
    float loX = lo_[0], loY = lo_[1], loZ = lo_[2], hiX = hi_[0], hiY = hi_[1], hiZ = hi_[2];
    float largestRadius = largestRadius_;
    bool iron = false;
    for (std::size_t k = 0;; ++k) {
      QvAtomBase* atom;
      unsigned atomicNum, degree;
      std::size_t idx = 0;
      if (list != nullptr) {
        if (k == list->size()) break;
        // The atom first, then, once it has come, the store its residue lies in.
        if (k + 2 * kAhead < list->size()) {
          const auto* ahead = reinterpret_cast<const char*>((*list)[k + 2 * kAhead]);
          __builtin_prefetch(ahead);
          __builtin_prefetch(ahead + sizeof(QvGraphAtom) - 1);
        }
        if (k + kAhead < list->size())
          if (const QvSystem::QvBaseImpl* store = (*list)[k + kAhead]->GetImpl())
            __builtin_prefetch(store);
        atom = (*list)[k];
        const QvAtomBaseImpl& state = static_cast<const QvGraphAtom*>(atom)->GetState();
        atomicNum = state.GetAtomicNum();
        degree = state.GetExplicitDegree();
        idx = state.GetIdx();
      } else {
        if (!atoms->IsValid()) break;
        atom = atoms->Target();
        atoms->Next();
        atomicNum = atom->GetAtomicNum();
        degree = atom->GetExplicitDegree();
        if (stored != nullptr || bulk) idx = atom->GetIdx();
      }
      iron = iron || atomicNum == 26;
      const float radius = atomicNum < 256 ? radii_[atomicNum] : 0.0f;
      float x = 0.0f, y = 0.0f, z = 0.0f;
      if (stored != nullptr ? idx < storedAtoms : bulk) {
        const float* const at = (stored != nullptr ? stored : coords) + 3 * idx;
        x = at[0];
        y = at[1];
        z = at[2];
      } else if (stored == nullptr) {
        float at[3];
        mol_.GetCoords(atom, at[0], at[1], at[2]);  // zeros where it has none
        x = at[0];
        y = at[1];
        z = at[2];
      }
      if (!(radius > 0.0f) || !std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z)) {
        // It keeps the bonds it has; it comes before the entry collected next.
        if (degree > 0) skipped_.push_back({atom, uint32_t(entries_.size())});
        continue;
      }
      const QvResidue* residue = &QvAtomGetResidue(*atom);
      const NameClass& kind = ClassOf(residue->GetName());
      const bool hadBonds = degree > 0;
      unsigned marks = (IsMetal(*atom, atomicNum) ? kMarkMetal : 0u) |
                       (kind.foreignExcluded ? kMarkForeignExcluded : 0u) |
                       (hadBonds ? kMarkHadBonds : 0u);
      if (kind.cysteine && QvGetPDBAtomIndex(*atom) == QvPDBAtomIndex::SG) marks |= kMarkDisulfide;
      if (hadBonds && atom->IsHydrogen() && HasSpecBond(*atom, specTag))
        marks |= kMarkBlockedHydrogen;
      loX = std::min(loX, x);
      loY = std::min(loY, y);
      loZ = std::min(loZ, z);
      hiX = std::max(hiX, x);
      hiY = std::max(hiY, y);
      hiZ = std::max(hiZ, z);
      largestRadius = std::max(largestRadius, radius);
      seen_[atomicNum] = true;
      // The list's atoms by their place in it, the iterator's in the order collected.
      if (list == nullptr) iterated_.push_back(atom);
      const auto ref = uint32_t(list != nullptr ? k : iterated_.size() - 1);
      entries_.push_back(AtomEntry{ref, runs_.Add(*residue), x, y, z,
                                   uint8_t(atomicNum),
                                   uint8_t(std::min<unsigned>(degree, kDegreeUnknown)),
                                   uint8_t(marks)});
    }
    atomTable_ = list != nullptr ? list->data() : iterated_.data();
    lo_[0] = loX;
    lo_[1] = loY;
    lo_[2] = loZ;
    hi_[0] = hiX;
    hi_[1] = hiY;
    hi_[2] = hiZ;
    largestRadius_ = largestRadius;
    candidates_.iron = iron;
  }

  // The pair test apart from the distance, which the searches may have tested already.
  // Inlined: the column search asks it once per pair in a tight loop.
  [[gnu::always_inline]] bool BondableRules(const AtomEntry& a, const AtomEntry& b) const {
    if ((a.marks | b.marks) & kMarkBlockedHydrogen) return false;
    if ((a.marks & b.marks & kMarkHadBonds) && AtomOf(a)->IsConnected(AtomOf(b))) return false;
    // One run: one model, fragment, residue and alternate location.
    if (a.run == b.run) return true;

    const QvResidue& ra = runs_[a.run];
    const QvResidue& rb = runs_[b.run];
    const bool disulfide = (a.marks & b.marks & kMarkDisulfide) != 0;
    if (ra.GetModelNumber() != rb.GetModelNumber()) return false;
    if (ra.GetFragmentNumber() != rb.GetFragmentNumber() && !disulfide) return false;
    if (QvSameResidue(ra, rb)) {
      const char altA = ra.GetAlternateLocation(), altB = rb.GetAlternateLocation();
      return !(altLocs_ && altA != altB && !IsBlank(altA) && !IsBlank(altB));
    }
    return ((a.marks | b.marks) & (kMarkMetal | kMarkForeignExcluded)) == 0;
  }

  bool BondablePair(const AtomEntry& a, const AtomEntry& b) const {
    // The distance first: it refuses almost every candidate and costs no look-up.
    const double dx = double(a.x) - double(b.x);
    double d2 = dx * dx;
    if (d2 > kMaxDistance2) return false;
    const double dy = double(a.y) - double(b.y);
    d2 += dy * dy;
    if (d2 > kMaxDistance2) return false;
    const double dz = double(a.z) - double(b.z);
    d2 += dz * dz;
    if (d2 > kMaxDistance2 || d2 < kMinDistance2) return false;
    const float sum = radii_[a.atomicNum] + radii_[b.atomicNum] + kTolerance;
    if (d2 > double(sum) * double(sum)) return false;
    return BondableRules(a, b);
  }

  QvAtomBase* AtomOf(const AtomEntry& e) const { return atomTable_[e.atom]; }

  // QvAtomBase::IsMetal, which depends on the atomic number alone, asked once per element.
  bool IsMetal(const QvAtomBase& atom, unsigned atomicNum) {
    if (atomicNum >= metal_.size()) return atom.IsMetal();
    uint8_t& known = metal_[atomicNum];
    if (known == 0) known = atom.IsMetal() ? 2 : 1;
    return known == 2;
  }

  // What a residue name says about bonding, looked up once per name: records share one held
  // text per name, so its address is the key.
  struct NameClass {
    bool foreignExcluded, cysteine;
  };
  const NameClass& ClassOf(const std::string& name) {
    if (&name == lastName_) return lastClass_;
    auto found = nameClasses_.find(&name);
    if (found == nameClasses_.end()) {
      const unsigned code = QvGetResidueIndexByName(name.c_str());
      found = nameClasses_
                  .emplace(&name, NameClass{IsSolventResidue(code) || IsExcludedLigandResidue(name),
                                            code == QvResidueIndex::CYS})
                  .first;
    }
    lastName_ = &name;
    lastClass_ = found->second;
    return lastClass_;
  }

  // The single bond of two entries' atoms; false when the molecule refuses it. The atoms
  // of a graph molecule's entries are its own live atoms, which it takes without tests.
  bool Bond(QvAtomBase* bgn, QvAtomBase* end) {
    if (graph_ == nullptr) return mol_.NewBond(bgn, end, 1) != nullptr;
    graph_->NewOwnBond(static_cast<QvGraphAtom*>(bgn), static_cast<QvGraphAtom*>(end), 1);
    return true;
  }
  void ReserveBonds(std::size_t count) {
    if (graph_ != nullptr) graph_->ReserveBonds(count);
  }

  void TryBond(AtomEntry& a, AtomEntry& b) {
    if (BondablePair(a, b)) Bond(AtomOf(a), AtomOf(b));
  }

  void AllPairs() {
    for (std::size_t i = 0; i < entries_.size(); ++i)
      for (std::size_t j = i + 1; j < entries_.size(); ++j) TryBond(entries_[i], entries_[j]);
  }

  // Each pair of the sweep along z, test(i, j) by entry index, in the sweep's order. The
  // entries keep their array order, which the pruning candidates follow.
  template <class Test>
  void SortedSweep(const Test& test) {
    std::vector<uint32_t> byZ(entries_.size());
    for (std::size_t i = 0; i < byZ.size(); ++i) byZ[i] = uint32_t(i);
    std::stable_sort(byZ.begin(), byZ.end(),
                     [&](uint32_t a, uint32_t b) { return entries_[a].z < entries_[b].z; });
    for (std::size_t i = 0; i < byZ.size(); ++i) {
      const AtomEntry& self = entries_[byZ[i]];
      const float zLimit = self.z + Radius(self) + kSweepMargin;
      for (std::size_t j = i + 1; j < byZ.size() && entries_[byZ[j]].z <= zLimit; ++j)
        test(byZ[i], byZ[j]);
    }
  }

  // A pair that passed the pair test, filed for BondInOrder.
  void FilePair(uint32_t i, uint32_t j) { pairs_.push_back(i < j ? Pair{j, i} : Pair{i, j}); }

  // The bonds of the filed (later, earlier) pairs, in the order of the hash (above).
  void BondInOrder() {
    std::vector<std::pair<uint32_t, uint64_t>> keyed(pairs_.size());  // later, OrderKey
    for (std::size_t k = 0; k < pairs_.size(); ++k) {
      const AtomEntry& later = entries_[pairs_[k].first];
      const AtomEntry& earlier = entries_[pairs_[k].second];
      const unsigned rank = OrderRank(later.x, later.y, later.z, earlier.x, earlier.y, earlier.z);
      keyed[k] = {pairs_[k].first, OrderKey(rank, pairs_[k].second)};
    }
    std::sort(keyed.begin(), keyed.end());
    ReserveBonds(keyed.size());
    for (const auto& [later, key] : keyed)
      Bond(AtomOf(entries_[UINT32_MAX - uint32_t(key)]), AtomOf(entries_[later]));
    decltype(pairs_)().swap(pairs_);
  }

  // Cells from floor and keys in 64 bits: truncation toward zero and 32-bit keys would
  // overflow for large coordinates. False when some coordinate is out of the keys' range.
  // A cell is as wide as the longest bond the molecule's elements allow (not the 4.43 of
  // the largest radius of all): every bondable pair still lies in neighbouring cells, and
  // proteins test about a fifth of the pairs.
  //
  // The cell size and whether every cell number is in the keys' range: floor is monotonic,
  // so the corners of the entries' box (CollectEntries) tell for every entry.
  bool CellsInRange() {
    cellSize_ = 2.0 * double(largestRadius_) + double(kTolerance) + 1e-3;
    const double cellFactor = 1.0 / cellSize_;
    for (int k = 0; k < 3; ++k)
      for (const float v : {lo_[k], hi_[k]})
        if (!(std::fabs(std::floor(double(v) * cellFactor)) < kCellLimit)) return false;
    return true;
  }

  // Whether the box holds few enough cells for a dense grid of them (below).
  bool DenseBox() const {
    double cells = 1.0;
    for (int k = 0; k < 3; ++k)
      cells *= double(int64_t((double(hi_[k]) - double(lo_[k])) / cellSize_) + 1);
    return cells <= double(std::max<std::size_t>(8 * entries_.size(), 4096));
  }

  // The cells of the sparse box, once CellsInRange holds: where cell numbers from the lowest
  // fit in 20 bits along each axis, the columns number them (WideCell). Wider boxes take the
  // spatial hash, whose mixed keys put far cells under one key.
  void AssignKeys() {
    const double cellFactor = 1.0 / cellSize_;
    packedKeys_ = true;
    for (int k = 0; k < 3; ++k) {
      // The lowest and highest cells are those of the box's corners, as floor is monotonic.
      const int64_t lo = int64_t(std::floor(double(lo_[k]) * cellFactor));
      const int64_t hi = int64_t(std::floor(double(hi_[k]) * cellFactor));
      packedKeys_ = packedKeys_ && hi - lo < (int64_t(1) << 20) - 2;
    }
    if (packedKeys_) return;
    keys_.resize(entries_.size());
    for (std::size_t i = 0; i < entries_.size(); ++i) {
      const AtomEntry& entry = entries_[i];
      keys_[i] = 239 * int64_t(std::floor(double(entry.x) * cellFactor)) +
                 137 * int64_t(std::floor(double(entry.y) * cellFactor)) +
                 13 * int64_t(std::floor(double(entry.z) * cellFactor));
    }
  }

  // An entry's column, two cells wide along x and y from the box's lowest corner, numbered
  // from 1 so that a spare column lies at either end; and the halves of it that hold the entry
  // (bit 0: the upper half along x, bit 1 along y). A bondable pair in neighbouring columns
  // lies in the halves that face each other: it spans less than a cell by a margin (1e-3) far
  // above the rounding of the scaled coordinates, which it meets only along an axis on which
  // the two differ, so at magnitudes the cells' range allows.
  //
  // The scaled coordinate doubled is exact, and its integer part is twice the column's plus
  // the half: the fraction the scaled coordinate leaves is at least 0.5 just where the doubled
  // one's integer part is odd.
  struct WideCells {
    double factor, loX, loY;  // 0.5 / cell size, the box's lowest corner
    void Of(float x, float y, uint32_t c[2], uint8_t& halves) const {
      const double scaledX = (double(x) - loX) * factor, scaledY = (double(y) - loY) * factor;
      const auto halfX = int64_t(scaledX + scaledX), halfY = int64_t(scaledY + scaledY);
      c[0] = uint32_t((halfX >> 1) + 1);
      c[1] = uint32_t((halfY >> 1) + 1);
      halves = uint8_t((halfX & 1) | (halfY & 1) << 1);
    }
  };
  WideCells WideCell() const { return {0.5 / cellSize_, double(lo_[0]), double(lo_[1])}; }
  // Entries packed for the pair loops: coordinates and radius beside the entry's index.
  struct Packed {
    float x, y, z, radius;
    uint32_t index;
  };

  void TestPacked(const Packed& self, const Packed& other) {
    const double ddx = double(self.x) - double(other.x);
    const double ddy = double(self.y) - double(other.y);
    const double ddz = double(self.z) - double(other.z);
    const float sum = self.radius + other.radius + kTolerance;
    if (ddx * ddx + ddy * ddy + ddz * ddz > double(sum) * double(sum)) return;
    if (BondablePair(entries_[other.index], entries_[self.index]))
      FilePair(other.index, self.index);
  }

  // Entry indices in ascending order of rank, those of one rank in ascending index order:
  // a stable radix sort, linear in the entries, where ranks fit below 2^maxBits.
  static void SortByRank(const uint64_t* rank, std::size_t n, unsigned maxBits,
                         std::vector<uint32_t>& sorted) {
    constexpr unsigned kDigitBits = 11;
    constexpr std::size_t kDigits = std::size_t(1) << kDigitBits;
    sorted.resize(n);
    for (std::size_t i = 0; i < n; ++i) sorted[i] = uint32_t(i);
    std::vector<uint32_t> other(n);
    std::vector<uint32_t> count(kDigits);
    for (unsigned shift = 0; shift < maxBits; shift += kDigitBits) {
      std::fill(count.begin(), count.end(), 0u);
      for (std::size_t i = 0; i < n; ++i) ++count[(rank[i] >> shift) & (kDigits - 1)];
      uint32_t sum = 0;
      for (uint32_t& c : count) {
        const uint32_t here = c;
        c = sum;
        sum += here;
      }
      for (uint32_t i : sorted) other[count[(rank[i] >> shift) & (kDigits - 1)]++] = i;
      sorted.swap(other);
    }
  }

  // The spatial hash of keys shared by far cells (a box too wide for keys of one cell each):
  // each pair of entries whose keys are neighbour keys is tested once, the earlier entry in
  // array order first, and filed for BondInOrder. The entries are grouped by key, with their coordinates packed beside
  // them, and the keys are visited in ascending order; each of the 27 neighbour offsets has
  // its own cursor that only moves forward through the sorted keys.
  void Hash() {
    const std::size_t n = entries_.size();
    pairs_.clear();
    std::vector<uint32_t> byKey(n);
    {
      std::vector<std::pair<int64_t, uint32_t>> pairs(n);
      for (std::size_t i = 0; i < n; ++i) pairs[i] = {keys_[i], uint32_t(i)};
      std::sort(pairs.begin(), pairs.end());
      for (std::size_t i = 0; i < n; ++i) byKey[i] = pairs[i].second;
    }
    std::vector<Packed> packed(n);
    std::vector<int64_t> keys;       // distinct keys, ascending
    std::vector<uint32_t> runStart;  // their runs in packed, closed by n
    for (std::size_t p = 0; p < n; ++p) {
      const AtomEntry& e = entries_[byKey[p]];
      packed[p] = Packed{e.x, e.y, e.z, Radius(e), byKey[p]};
      if (p == 0 || keys_[byKey[p]] != keys.back()) {
        keys.push_back(keys_[byKey[p]]);
        runStart.push_back(uint32_t(p));
      }
    }
    runStart.push_back(uint32_t(n));
    int64_t offsets[27];
    int count = 0;
    for (int dx = -1; dx <= 1; ++dx)
      for (int dy = -1; dy <= 1; ++dy)
        for (int dz = -1; dz <= 1; ++dz) offsets[count++] = 239 * dx + 137 * dy + 13 * dz;
    std::sort(std::begin(offsets), std::end(offsets));
    std::size_t cursor[27] = {};
    const std::size_t cells = keys.size();
    for (std::size_t cell = 0; cell < cells; ++cell) {
      const uint32_t selfBegin = runStart[cell], selfEnd = runStart[cell + 1];
      for (int o = 0; o < 27; ++o) {
        const int64_t target = keys[cell] + offsets[o];
        std::size_t& c = cursor[o];
        while (c < cells && keys[c] < target) ++c;
        if (c == cells || keys[c] != target) continue;
        const uint32_t otherBegin = runStart[c], otherEnd = runStart[c + 1];
        for (uint32_t p = selfBegin; p < selfEnd; ++p) {
          const Packed& self = packed[p];
          // A run holds its entries in array order: those before self come first.
          for (uint32_t q = otherBegin; q < otherEnd && packed[q].index < self.index; ++q)
            TestPacked(self, packed[q]);
        }
      }
    }
  }

  // The cell search of a dense box or of the packed keys' range, over cells at least as wide
  // as the longest bond. Bonds are made in the order of the hash (OrderRank).
  //
  // The pairs are found in columns two cells wide along x and y, each column's entries sorted
  // by z: an entry is tested against the entries after it in its own column and, from the
  // halves of its column it lies in, against the facing halves of the neighbouring columns
  // that come after its own, within the reach of its radius: about 2.5 columns visited an
  // entry instead of 5 with columns one cell wide, for as many candidates. Each pair is met
  // once and filed under its later entry; the bond order then needs only the few pairs of one
  // entry sorted, by insertion.
  void SearchColumns() {
    const std::size_t n = entries_.size();
    // The per-entry arrays in three blocks: the placed entries, given back after the search;
    // one whose parts serve the placing's columns and halves and then the pairs filed, with
    // the counts of the bonding; the atoms, taken for the bonding. Large blocks go back as
    // soon as they are done with; smaller ones are scratch.
    static_assert(kSlots * sizeof(uint32_t) == sizeof(uint64_t));
    const std::size_t secondWords = (11 * n + 7) / 8;
    const bool large = n * sizeof(Placed) > kLargeBytes;
    QV_SCRATCH_ARRAY(Placed, placedScratch, large ? 0 : n);
    LargeArray<Placed> placedHeap(large ? n : 0);
    QV_SCRATCH_ARRAY(uint64_t, secondScratch, large ? 0 : secondWords);
    const LargeArray<uint64_t> secondHeap(large ? secondWords : 0);
    auto* const second = reinterpret_cast<unsigned char*>(large ? secondHeap.get() : secondScratch);
    Placed* const placed = large ? placedHeap.get() : placedScratch;
    // The positions of placed entries by the halves of their columns (PlaceInColumns).
    QV_SCRATCH_ARRAY(uint32_t, sidesScratch, large ? 0 : 3 * n);
    LargeArray<uint32_t> sidesHeap(large ? 3 * n : 0);
    uint32_t* const sides = large ? sidesHeap.get() : sidesScratch;
    auto* const slots = reinterpret_cast<uint32_t*>(second);  // 8 bytes each
    auto* const count = second + 10 * n;                       // 1
    AssignRadiusClasses();
    PlaceInColumns(placed, sides, reinterpret_cast<uint64_t*>(second), count);
    std::memset(count, 0, n);
    overflow_.clear();
    // Each batch of (earlier, later) pairs filed under its later entry. The later entries lie
    // anywhere in the entry order, so their counts and slots are fetched for the whole batch
    // first. The arrays are read from locals: the counts are bytes, whose stores could
    // otherwise change any pointer read through a reference.
    ColumnPairs(placed, sides, [&](const Pair* begin, const Pair* end) {
      uint8_t* const counts = count;
      uint32_t* const filedSlots = slots;
      for (const Pair* h = begin; h < end; ++h) {
        __builtin_prefetch(counts + h->second, 1);
        __builtin_prefetch(filedSlots + kSlots * h->second, 1);
      }
      for (const Pair* h = begin; h < end; ++h) {
        const auto [earlier, later] = *h;
        const unsigned filed = counts[later];
        if (filed < kSlots)
          filedSlots[kSlots * later + filed] = earlier;
        else
          overflow_.push_back({later, earlier});
        if (filed < UINT8_MAX) counts[later] = uint8_t(filed + 1);
      }
    });
    std::sort(overflow_.begin(), overflow_.end());
    // The rules of the pair test, in entry order: the entries a pair reads then lie close in
    // the array. Refused pairs leave their slots; they depend on no bond made here.
    std::size_t kept = 0;
    for (std::size_t k = 0; k < overflow_.size(); ++k)
      if (BondableRules(entries_[overflow_[k].second], entries_[overflow_[k].first]))
        overflow_[kept++] = overflow_[k];
    overflow_.resize(kept);
    // The bonds take room as they are made: the bonding reads only an entry's atom (and its
    // coordinates, for the few groups to sort), so the placed entries go first and the full
    // entries after this pass.
    placedHeap.Release();
    sidesHeap.Release();
    // Where every atom of a graph molecule is an entry, its atom list is the entries' atoms.
    const std::vector<QvAtomBase*>* const ownAtoms =
        graph_ != nullptr && graph_->GetAtomVector().size() == n ? &graph_->GetAtomVector()
                                                                : nullptr;
    const bool copyAtoms = ownAtoms == nullptr;
    QV_SCRATCH_ARRAY(QvAtomBase*, atomsScratch, large || !copyAtoms ? 0 : n);
    const LargeArray<QvAtomBase*> atomsHeap(large && copyAtoms ? n : 0);
    QvAtomBase** const copied = large ? atomsHeap.get() : atomsScratch;
    QvAtomBase* const* const atoms = copyAtoms ? copied : ownAtoms->data();
    // The degrees and elements the pruning candidates need, kept here as the bonds are made:
    // the candidates then read no atom. Taken in the same pass, which reads every entry.
    uint8_t* const degrees = second + 8 * n;
    uint8_t* const atomicNums = second + 9 * n;
    const std::size_t bondCount =
        kept + KeepBondableSlots(count, slots, copyAtoms ? copied : nullptr, degrees, atomicNums);
    decltype(entries_)().swap(entries_);
    ReserveBonds(bondCount);
    BondFiled(count, slots, atoms, degrees, n);
    FindCandidates(
        n, [&](std::size_t i) { return atoms[i]; },
        [&](std::size_t i) {
          return degrees[i] < kDegreeUnknown ? unsigned(degrees[i]) : atoms[i]->GetExplicitDegree();
        },
        [&](std::size_t i) { return unsigned(atomicNums[i]); });
  }

  // The rules of the pair test over the pairs filed in each entry's slots, in entry order:
  // the entries a pair reads then lie close in the array. Refused pairs leave their slots; a
  // full count keeps telling that the overflow may hold more. The same pass, which reads
  // every entry, takes the entries' atoms (where atoms is not null), degrees and elements.
  // Returns the pairs kept. Separate from the search, so that its pointers keep registers.
  std::size_t KeepBondableSlots(uint8_t* count, uint32_t* slots, QvAtomBase** atoms,
                                uint8_t* degrees, uint8_t* atomicNums) const {
    const std::size_t n = entries_.size();
    // Held here: a stored byte could otherwise change the vector's own pointer.
    const AtomEntry* const entries = entries_.data();
    std::size_t kept = 0;
    for (std::size_t j = 0; j < n; ++j) {
      const AtomEntry& later = entries[j];
      if (atoms != nullptr) atoms[j] = AtomOf(later);
      degrees[j] = later.degree;
      atomicNums[j] = later.atomicNum;
      const unsigned filedCount = count[j];
      if (filedCount == 0) continue;
      uint32_t* const own = slots + kSlots * j;
      const unsigned filed = std::min<unsigned>(filedCount, kSlots);
      unsigned left = 0;
      for (unsigned s = 0; s < filed; ++s) {
        const uint32_t i = own[s];
        if (BondableRules(entries[i], later)) own[left++] = i;
      }
      kept += left;
      if (filedCount <= kSlots)
        count[j] = uint8_t(left);
      else if (left < kSlots)
        own[left] = UINT32_MAX;
    }
    return kept;
  }

  // The bonds of the pairs KeepBondableSlots kept, by the later entry, each entry's pairs in
  // the order of the hash (OrderRank); degrees count them. count, slots and atoms are held in
  // locals: a bond is a call, and a stored degree a byte, after which anything read through
  // a reference is read again.
  void BondFiled(const uint8_t* count, const uint32_t* slots, QvAtomBase* const* atoms,
                 uint8_t* degrees, std::size_t n) {
    const auto bond = [this, atoms, degrees](uint32_t earlier, uint32_t later) {
      if (!Bond(atoms[earlier], atoms[later])) return;
      if (degrees[earlier] < kDegreeUnknown) ++degrees[earlier];
      if (degrees[later] < kDegreeUnknown) ++degrees[later];
    };
    // The pairs of one later entry, its slots then its overflow.
    const auto gather = [this, count, slots](uint32_t j) {
      for (unsigned s = 0, filed = std::min<unsigned>(count[j], kSlots); s < filed; ++s) {
        if (slots[kSlots * j + s] == UINT32_MAX) break;
        group_.push_back({j, slots[kSlots * j + s]});
      }
      if (count[j] > kSlots) {
        auto at = std::lower_bound(overflow_.begin(), overflow_.end(), Pair{j, 0});
        for (; at != overflow_.end() && at->first == j; ++at) group_.push_back(*at);
      }
    };
    // The pairs of one later entry, in the order of the hash; their coordinates are read
    // again for the few entries of more than one pair.
    const auto sortGroup = [this, atoms](uint32_t later) {
      float x, y, z;
      mol_.GetCoords(atoms[later], x, y, z);
      keyed_.clear();
      for (const Pair& pr : group_) {
        float ex, ey, ez;
        mol_.GetCoords(atoms[pr.second], ex, ey, ez);
        keyed_.push_back({OrderKey(OrderRank(x, y, z, ex, ey, ez), pr.second), pr});
      }
      SortSmall(keyed_);
      for (std::size_t k = 0; k < group_.size(); ++k) group_[k] = keyed_[k].second;
    };
    // The atoms a bond adds itself to, fetched ahead: a large molecule's atoms are each a
    // miss of their own, and the earlier atom of a pair lies some way back.
    constexpr uint32_t kAhead = 16;
    const auto fetch = [atoms](uint32_t i) {
      const auto* atom = reinterpret_cast<const char*>(atoms[i]);
      __builtin_prefetch(atom);
      __builtin_prefetch(atom + kAtomBondListEnd - 1);
    };
    for (uint32_t j = 0; j < n; ++j) {
      if (const uint32_t ahead = j + kAhead; ahead < n && count[ahead] != 0) {
        fetch(ahead);
        if (const uint32_t earlier = slots[kSlots * ahead]; earlier < n) fetch(earlier);
      }
      const unsigned filed = count[j];
      if (filed == 0) continue;
      if (filed == 1) {
        bond(slots[kSlots * j], j);
        continue;
      }
      group_.clear();
      gather(j);
      if (group_.size() > 1) sortGroup(j);
      for (const Pair& pr : group_) bond(pr.second, pr.first);
    }
  }

  static constexpr unsigned kSlots = 2;  // pairs filed in place per later entry
  // The bytes of an atom up to the end of its bond list, which bonding writes.
  static constexpr std::size_t kAtomBondListEnd = 56;
  using Pair = std::pair<uint32_t, uint32_t>;
  using KeyedPair = std::pair<uint64_t, Pair>;  // OrderKey first

  // Insertion sort for the few pairs of a group; a crowded group takes the library sort.
  static void SortSmall(std::vector<KeyedPair>& list) {
    if (list.size() > 16) {
      std::sort(list.begin(), list.end());
      return;
    }
    for (std::size_t k = 1; k < list.size(); ++k) {
      const KeyedPair item = list[k];
      std::size_t at = k;
      for (; at > 0 && item < list[at - 1]; --at) list[at] = list[at - 1];
      list[at] = item;
    }
  }

  // Entries placed for the pair loops: coordinates, the entry's index, radius class
  // (AssignRadiusClasses) and column halves (WideCell). The coordinates stay floats, widened
  // where they are read, so that a million entries map 20 MB instead of 32: every fresh page
  // costs the kernel's zeroing, more than the widening costs the tests.
  struct Placed {
    float x, y, z;
    uint32_t index;
    uint8_t radiusClass, halves;
  };
  static_assert(sizeof(Placed) == 20);

  // Columns above this size are spread by z before their insertion sort.
  static constexpr uint32_t kSpreadFrom = 12;

  // The entries placed by column (x, then y) and, within a column, by z. Where the columns are
  // few enough, a counting sort that reads the entries in their order (writes scattered over
  // the columns cost less than reads); otherwise a radix sort by column. The order of the
  // entries within a column of one z is of no matter: the bonds are made in their own order.
  // Then sides holds, in three parts of n, each column's positions in placed by the half along
  // x (lower first), by the half along y, and by the quarter (lower x and y, upper x, upper y,
  // both upper), each run in the columns' order; halves_ tells where the runs after the first
  // begin.
  // halfOf holds each entry's halves (WideCell) until it is placed.
  void PlaceInColumns(Placed* placed, uint32_t* sides, uint64_t* column, uint8_t* halfOf) {
    const std::size_t n = entries_.size();
    // The highest columns are those of the box's upper corner, as WideCell is monotonic; so
    // the numbers are known before the entries are read. Columns numbered along x then y;
    // the spare numbers make the neighbours of a column along y the numbers around its own.
    const WideCells cells = WideCell();
    uint32_t hi[2];
    {
      uint8_t halves;
      cells.Of(hi_[0], hi_[1], hi, halves);
    }
    stride_ = uint64_t(hi[1]) + 2;
    columnTop_ = (uint64_t(hi[0]) + 2) * stride_;
    const uint64_t countable = std::max<uint64_t>(8 * uint64_t(n), 4096);
    const bool counted = columnTop_ <= countable;
    // Each entry's column, and where the columns are few enough their sizes, in one pass.
    std::vector<uint32_t> start(counted ? columnTop_ + 1 : 0, 0);
    {
      // Held here: the stored halves are bytes, which could otherwise change what a
      // reference reads.
      const AtomEntry* const entries = entries_.data();
      const uint64_t stride = stride_;
      uint32_t* const sizes = start.data();
      for (std::size_t i = 0; i < n; ++i) {
        uint32_t c[2];
        cells.Of(entries[i].x, entries[i].y, c, halfOf[i]);
        column[i] = uint64_t(c[0]) * stride + c[1];
        if (counted) ++sizes[column[i] + 1];
      }
    }
    // By value: a placed entry holds bytes, whose stores could otherwise change what a
    // reference reads.
    const auto make = [entries = entries_.data(), classOf = classOf_.data(), halfOf](uint32_t i) {
      const AtomEntry& e = entries[i];
      return Placed{e.x, e.y, e.z, i, classOf[e.atomicNum], halfOf[i]};
    };
    columnKey_.clear();
    columnStart_.clear();
    if (counted) {
      for (uint64_t k = 0; k < columnTop_; ++k) start[k + 1] += start[k];
      for (uint64_t k = 0; k < columnTop_; ++k)
        if (start[k + 1] != start[k]) {
          columnKey_.push_back(k);
          columnStart_.push_back(start[k]);
        }
      for (std::size_t i = 0; i < n; ++i) placed[start[column[i]]++] = make(uint32_t(i));
    } else {
      unsigned bits = 1;
      while (bits < 64 && (uint64_t(1) << bits) < columnTop_) ++bits;
      std::vector<uint32_t> order;
      SortByRank(column, n, bits, order);
      for (std::size_t p = 0; p < n; ++p) placed[p] = make(order[p]);
      for (std::size_t p = 0; p < n; ++p) {
        const uint64_t key = column[placed[p].index];
        if (p == 0 || key != columnKey_.back()) {
          columnKey_.push_back(key);
          columnStart_.push_back(uint32_t(p));
        }
      }
    }
    columnStart_.push_back(uint32_t(n));
    // Each column sorted by z by insertion; a larger one first spread by a counting sort over
    // as many even stretches of its z range as it has entries, which leaves the insertion few
    // moves and few mispredicted ends (a comparison sort mispredicts about every other one).
    uint32_t longest = 0;
    for (std::size_t c = 0; c + 1 < columnStart_.size(); ++c)
      longest = std::max(longest, columnStart_[c + 1] - columnStart_[c]);
    std::vector<Placed> spread(longest);
    std::vector<uint32_t> stretch(longest + 1), stretchOf(longest);
    halves_.resize(kHalfRuns * (columnStart_.size() - 1));
    uint32_t* const byX = sides;
    uint32_t* const byY = sides + n;
    uint32_t* const byQuarter = sides + 2 * n;
    for (std::size_t c = 0; c + 1 < columnStart_.size(); ++c) {
      const uint32_t begin = columnStart_[c], end = columnStart_[c + 1];
      Placed* const first = placed + begin;
      Placed* const last = placed + end;
      const auto size = uint32_t(last - first);
      if (size > kSpreadFrom) {
        double lo = first->z, hi = first->z;
        for (const Placed* p = first; p < last; ++p) {
          lo = std::min(lo, double(p->z));
          hi = std::max(hi, double(p->z));
        }
        if (hi > lo) {
          // Monotonic in z, so the stretches come in order; within one, insertion sorts.
          const double scale = double(size - 1) / (hi - lo);
          std::fill(stretch.begin(), stretch.begin() + size + 1, 0u);
          for (uint32_t k = 0; k < size; ++k) {
            stretchOf[k] = std::min(size - 1, uint32_t((first[k].z - lo) * scale));
            ++stretch[stretchOf[k] + 1];
          }
          for (uint32_t k = 0; k < size; ++k) stretch[k + 1] += stretch[k];
          for (uint32_t k = 0; k < size; ++k) spread[stretch[stretchOf[k]]++] = first[k];
          std::copy(spread.begin(), spread.begin() + size, first);
        }
      }
      // The column's quarters are counted as it is sorted.
      uint32_t quarters[4] = {};
      ++quarters[first->halves];
      for (Placed* p = first + 1; p < last; ++p) {
        const Placed item = *p;
        ++quarters[item.halves];
        Placed* at = p;
        for (; at > first && item.z < at[-1].z; --at) *at = at[-1];
        *at = item;
      }
      // The next free place of each run: by x (2), by y (2), by quarter (4).
      const uint32_t lowX = quarters[0] + quarters[2], lowY = quarters[0] + quarters[1];
      uint32_t next[8] = {begin, begin + lowX, begin, begin + lowY, begin};
      for (int q = 1; q < 4; ++q) next[4 + q] = next[3 + q] + quarters[q - 1];
      uint32_t* const run = &halves_[kHalfRuns * c];
      run[0] = next[1];
      run[1] = next[3];
      for (int q = 1; q < 4; ++q) run[1 + q] = next[4 + q];
      for (uint32_t p = begin; p < end; ++p) {
        const unsigned h = placed[p].halves;
        byX[next[h & 1]++] = p;
        byY[next[2 + (h >> 1)]++] = p;
        byQuarter[next[4 + h]++] = p;
      }
    }
  }

  // The radii of the entries in classes of one value each, and for each two classes the
  // squared distance a pair may not exceed: the bonding distance of the two radii, capped at
  // the longest bond allowed. The pair loops then test a pair with one look-up.
  void AssignRadiusClasses() {
    classOf_.fill(0);
    classRadius_.clear();
    for (unsigned z = 0; z < 256; ++z) {
      if (!seen_[z]) continue;
      const auto known = std::find(classRadius_.begin(), classRadius_.end(), radii_[z]);
      classOf_[z] = uint8_t(known - classRadius_.begin());
      if (known == classRadius_.end()) classRadius_.push_back(radii_[z]);
    }
    const std::size_t classes = classRadius_.size();
    classLimit_.resize(classes * classes);
    for (std::size_t a = 0; a < classes; ++a)
      for (std::size_t b = 0; b < classes; ++b) {
        const float sum = classRadius_[a] + classRadius_[b] + kTolerance;
        classLimit_[a * classes + b] = std::min(double(sum) * double(sum), kMaxDistance2);
      }
  }

  // The tests of self against placed[at(q)] for q from `from` while q < last and the z there
  // is at most high, each pair written at out and kept (out moved on) only when it passes: no
  // test branches on its result. Most runs hold few entries, so the first candidate is tested
  // without a loop branch (from may be last where mayBeEmpty) and only a longer run loops.
  // Everything comes by value, so that the loop keeps it in registers.
  template <bool mayBeEmpty, class At>
  [[gnu::always_inline]] static Pair* TestRun(const Placed* placed, const Placed& self,
                                              uint32_t from, uint32_t last, double high,
                                              const double* limit, const At& at, Pair* out) {
#if defined(__SSE2__)
    // x and y in two lanes, widened in one instruction: the same operations in the same
    // order as three scalars.
    const __m128d xy = _mm_set_pd(self.y, self.x);
    const auto distance2 = [&xy, z = double(self.z)](const Placed& other) {
      // __m128i may alias the floats it loads.
      const __m128 otherXY =
          _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(&other.x)));
      const __m128d dxy = _mm_sub_pd(xy, _mm_cvtps_pd(otherXY));
      const __m128d squares = _mm_mul_pd(dxy, dxy);
      const double ddz = z - double(other.z);
      return (_mm_cvtsd_f64(squares) + _mm_cvtsd_f64(_mm_unpackhi_pd(squares, squares))) +
             ddz * ddz;
    };
#else
    const auto distance2 = [x = double(self.x), y = double(self.y), z = double(self.z)](
                               const Placed& other) {
      const double ddx = x - double(other.x);
      const double ddy = y - double(other.y);
      const double ddz = z - double(other.z);
      return ddx * ddx + ddy * ddy + ddz * ddz;
    };
#endif
    const uint32_t index = self.index;
    const auto test = [&](const Placed& other, unsigned valid) {
      const double d2 = distance2(other);
      *out = {index, other.index};
      out += valid & unsigned(d2 <= limit[other.radiusClass]) & unsigned(d2 >= kMinDistance2);
    };
    const bool inRun = !mayBeEmpty || from < last;
    const Placed& first = placed[at(inRun ? from : last - 1)];
    test(first, unsigned(inRun) & unsigned(first.z <= high));
    for (uint32_t q = from + 1; q < last; ++q) {
      const Placed& other = placed[at(q)];
      if (!(other.z <= high)) break;
      test(other, 1u);
    }
    return out;
  }

  // Each pair, earlier entry first, that may bond by distance: within the bonding distance of
  // their radii and no closer than the pair test allows; found(begin, end) takes them in
  // batches of (earlier, later) pairs. Entries of a neighbouring column are read only within
  // the reach of self's radius and the column's largest radius: rounding is monotonic, so no
  // pair those bounds leave out could pass.
  template <class Found>
  void ColumnPairs(const Placed* placed, const uint32_t* sides, const Found& found) {
    const std::size_t n = entries_.size();
    const std::size_t columns = columnKey_.size();
    const std::size_t classes = classRadius_.size();
    const float* const classRadius = classRadius_.data();
    // Each column's largest radius, as the class that has it.
    columnClass_.resize(columns);
    uint32_t longest = 0;
    for (std::size_t c = 0; c < columns; ++c) {
      uint8_t widest = placed[columnStart_[c]].radiusClass;
      for (uint32_t p = columnStart_[c] + 1; p < columnStart_[c + 1]; ++p)
        if (classRadius[placed[p].radiusClass] > classRadius[widest]) widest = placed[p].radiusClass;
      columnClass_[c] = widest;
      longest = std::max(longest, columnStart_[c + 1] - columnStart_[c]);
    }
    // By a column's class, then by self's (or the other column's): the sum of the two radii
    // and the tolerance, in the precision the bounds take it.
    reachSum_.resize(classes * classes);
    for (std::size_t b = 0; b < classes; ++b)
      for (std::size_t a = 0; a < classes; ++a)
        reachSum_[b * classes + a] = double(classRadius[a] + classRadius[b] + kTolerance);
    const double* const reachSum = reachSum_.data();
    const double* const classLimit = classLimit_.data();
    constexpr double kMargin = 1e-3;
    // The pairs that pass are filed in hits and handed to found in batches.
    const std::size_t batch = 2 * (std::size_t(longest) + 1) + 64;
    hits_.resize(batch + std::size_t(longest) + 1);
    Pair* const hits = hits_.data();
    Pair* const full = hits + batch;
    const auto flush = [&](Pair* end) {
      // Earlier first, without a branch: the order of a pair's two entries is a coin toss.
      for (Pair* h = hits; h < end; ++h) {
        const uint32_t a = h->first, b = h->second;
        const uint32_t earlier = b < a ? b : a;
        *h = {earlier, a ^ b ^ earlier};
      }
      found(static_cast<const Pair*>(hits), static_cast<const Pair*>(end));
      return hits;
    };
    // The entries at sides[selfFrom, selfTo) of column c against those at sides[from, to) of
    // column t, both in ascending z. What the loop reads is copied into locals first: the
    // flush it may call could otherwise change anything it reads by reference.
    const auto visit = [&](std::size_t c, uint32_t selfFrom, uint32_t selfTo, std::size_t t,
                           uint32_t from, uint32_t to, Pair* out) {
      const Placed* const entries = placed;
      const uint32_t* const at = sides;
      const double* const limits = classLimit;
      const std::size_t stride = classes;
      Pair* const last = full;
      const double* const reach = reachSum + stride * columnClass_[t];  // by self's class
      // The cursor only moves forward: its bound must grow with z, so it takes the reach of
      // the two columns' largest radii.
      const double back = reach[columnClass_[c]] + kMargin;
      uint32_t q0 = from;
      for (uint32_t s = selfFrom; s < selfTo; ++s) {
        const Placed& self = entries[at[s]];
        const double z = self.z;
        const double low = z - back;
        while (q0 < to && entries[at[q0]].z < low) ++q0;
        if (q0 == to) break;
        out = TestRun<false>(entries, self, q0, to, z + (reach[self.radiusClass] + kMargin),
                             limits + self.radiusClass * stride,
                             [at](uint32_t q) { return at[q]; }, out);
        if (out >= last) out = flush(out);
      }
      return out;
    };
    const auto same = [](uint32_t q) { return q; };
    const uint32_t byX = 0, byY = uint32_t(n), byQuarter = uint32_t(2 * n);
    Pair* out = hits;
    std::size_t next = 0;  // the first column of the next x with keys from this y - 1
    for (std::size_t c = 0; c < columns; ++c) {
      const uint32_t begin = columnStart_[c], end = columnStart_[c + 1];
      const double* const reach = reachSum + classes * columnClass_[c];
      for (uint32_t p = begin; p < end; ++p) {
        const Placed& self = placed[p];
        out = TestRun<true>(placed, self, p + 1, end,
                            double(self.z) + reach[self.radiusClass] + kMargin,
                            classLimit + self.radiusClass * classes, same, out);
        if (out >= full) out = flush(out);
      }
      // Where the runs of sides begin, here and in a neighbour t (PlaceInColumns).
      const auto runs = [&](std::size_t t) { return &halves_[kHalfRuns * t]; };
      const uint32_t* const run = runs(c);
      // The next column along y: the upper half here against the lower half there.
      if (c + 1 < columns && columnKey_[c + 1] == columnKey_[c] + 1)
        out = visit(c, byY + run[1], byY + end, c + 1, byY + end, byY + runs(c + 1)[1], out);
      // The columns of the next x, from this y - 1 to y + 1, against the upper half along x
      // here; the lower half along x there, and along y the half that faces this column.
      const uint64_t first = columnKey_[c] + stride_ - 1;
      while (next < columns && columnKey_[next] < first) ++next;
      for (std::size_t t = next; t < columns && columnKey_[t] <= first + 2; ++t) {
        const uint32_t* const tRun = runs(t);
        const uint32_t tBegin = columnStart_[t];
        if (columnKey_[t] == first)  // lower y here, upper y there
          out = visit(c, byQuarter + run[2], byQuarter + run[3], t, byQuarter + tRun[3],
                      byQuarter + tRun[4], out);
        else if (columnKey_[t] == first + 1)
          out = visit(c, byX + run[0], byX + end, t, byX + tBegin, byX + tRun[0], out);
        else  // upper y here, lower y there
          out = visit(c, byQuarter + run[4], byQuarter + end, t, byQuarter + tBegin,
                      byQuarter + tRun[2], out);
      }
      out = flush(out);
    }
  }

  float Radius(const AtomEntry& e) const { return radii_[e.atomicNum]; }

  QvMolBase& mol_;
  QvGraphMolState* const graph_;  // mol_'s state when it is a graph molecule
  bool altLocs_;
  const float* radii_ = RadiusTable();
  std::unordered_map<const std::string*, NameClass> nameClasses_;
  const std::string* lastName_ = nullptr;
  NameClass lastClass_{};
  double cellSize_ = 0.0;
  // What CollectEntries finds of the entries: their largest radius, box and elements.
  float largestRadius_ = 0.0f;
  float lo_[3] = {HUGE_VALF, HUGE_VALF, HUGE_VALF}, hi_[3] = {-HUGE_VALF, -HUGE_VALF, -HUGE_VALF};
  std::array<bool, 256> seen_{};
  std::array<uint8_t, 256> metal_{};  // by atomic number: 0 not asked yet, 1 no, 2 metal
  // The columns of SearchColumns: numbers below columnTop_, stride_ apart along x, and the
  // runs of the sorted entries of the occupied ones.
  uint64_t stride_ = 0, columnTop_ = 0;
  std::vector<uint64_t> columnKey_;
  std::vector<uint32_t> columnStart_;
  std::vector<uint8_t> columnClass_;  // the class of the largest radius of each column's entries
  // Per column, where the runs of sides after the first begin: the upper half along x, along
  // y, and the quarters of upper x, upper y and both (PlaceInColumns).
  static constexpr std::size_t kHalfRuns = 5;
  std::vector<uint32_t> halves_;
  std::array<uint8_t, 256> classOf_{};  // the radius class of each atomic number
  std::vector<float> classRadius_;
  std::vector<double> classLimit_;  // by the two classes
  std::vector<double> reachSum_;    // by a column's class and self's (ColumnPairs)
  std::vector<Pair> hits_;  // pairs of the column search not yet handed on
  bool packedKeys_ = false;  // keys from AssignKeys are one per cell
  std::vector<int64_t> keys_;  // the spatial hash's keys, by entry
  std::vector<KeyedPair> keyed_;
  std::vector<AtomEntry> entries_;
  ResidueRuns runs_;
  // The entries' atoms (AtomOf): a graph molecule's atom list, else iterated_.
  QvAtomBase* const* atomTable_ = nullptr;
  std::vector<QvAtomBase*> iterated_;
  std::vector<Pair> overflow_;  // (later, earlier) pairs beyond an entry's slots
  std::vector<Pair> pairs_;     // (later, earlier) pairs for BondInOrder
  std::vector<Pair> group_;     // the pairs bonded next, in their order
  // Bonded atoms left out, with the number of entries before them.
  std::vector<std::pair<QvAtomBase*, uint32_t>> skipped_;
  PruneCandidates candidates_;
};

double Distance2(const QvMolBase& mol, const QvAtomBase* a, const QvAtomBase* b) {
  float pa[3], pb[3];
  mol.GetCoords(a, pa[0], pa[1], pa[2]);
  mol.GetCoords(b, pb[0], pb[1], pb[2]);
  double d2 = 0.0;
  for (int k = 0; k < 3; ++k) {
    const double d = double(pa[k]) - double(pb[k]);
    d2 += d * d;
  }
  return d2;
}

std::vector<QvBondBase*> BondsOf(const QvAtomBase& atom) {
  std::vector<QvBondBase*> bonds;
  BondIter it(atom.GetBonds());
  for (; it->IsValid(); it->Next()) bonds.push_back(it->Target());
  return bonds;
}

// The atoms of each residue, found through the fields QvSameResidue compares apart from the
// fragment (which it may skip); members are then confirmed with QvSameResidue itself.
class ResidueIndex {
 public:
  explicit ResidueIndex(const QvMolBase& mol) {
    AtomIter atoms(mol.GetAtoms());
    for (; atoms->IsValid(); atoms->Next())
      members_[KeyOf(QvAtomGetResidue(*atoms->Target()))].push_back(atoms->Target());
  }
  const std::vector<QvAtomBase*>* Candidates(const QvResidue& residue) const {
    auto found = members_.find(KeyOf(residue));
    return found == members_.end() ? nullptr : &found->second;
  }

 private:
  using Key = std::tuple<int, std::string, std::string, int, char, std::string>;
  static Key KeyOf(const QvResidue& r) {
    return Key(r.GetModelNumber(), r.GetChainID(), r.GetEntityID(), r.GetResidueNumber(),
               r.GetInsertCode(), r.GetName());
  }
  std::map<Key, std::vector<QvAtomBase*>> members_;
};

// Walking the atoms of a reaches every bond between a and b, whichever end comes first.
void BreakBetween(QvMolBase& mol, const ResidueIndex& index, const QvResidue& a,
                  const QvResidue& b, unsigned linkTag) {
  const std::vector<QvAtomBase*>* candidates = index.Candidates(a);
  if (candidates == nullptr) return;
  for (QvAtomBase* atom : *candidates) {
    if (atom->IsDeleted() || !QvSameResidue(QvAtomGetResidue(*atom), a)) continue;
    for (QvBondBase* bond : BondsOf(*atom)) {
      QvAtomBase* nbr = bond->GetNbr(atom);
      if (nbr == nullptr || !QvSameResidue(QvAtomGetResidue(*nbr), b)) continue;
      if (HasFlag(*atom, linkTag) && HasFlag(*nbr, linkTag)) continue;
      mol.DeleteBond(bond);
    }
  }
}

// Insert codes compared as characters; blank means any white-space character here.
bool AdjacentResidues(const QvResidue& r, const QvResidue& g) {
  const char ri = r.GetInsertCode(), gi = g.GetInsertCode();
  const bool rBlank = std::isspace(static_cast<unsigned char>(ri)) != 0;
  const bool gBlank = std::isspace(static_cast<unsigned char>(gi)) != 0;
  const int64_t rn = r.GetResidueNumber(), gn = g.GetResidueNumber();
  if (rBlank && gBlank) return rn - gn == 1 || gn - rn == 1;
  if (!rBlank && !gBlank) return rn == gn && (ri - gi == 1 || gi - ri == 1);
  if (!rBlank) return gn == rn + 1 || (rn == gn && ri == 'A');
  return rn == gn + 1 || (rn == gn && gi == 'A');
}

unsigned CountDistinctNeighbourNames(const QvAtomBase& atom) {
  std::set<std::string> names;
  AtomIter nbrs(atom.GetAtoms());
  for (; nbrs->IsValid(); nbrs->Next()) names.insert(nbrs->Target()->GetName());
  return unsigned(names.size());
}

void AddOnce(std::vector<QvResidue>& list, const QvResidue& residue) {
  for (const QvResidue& known : list)
    if (QvSameResidue(known, residue)) return;
  list.push_back(residue);
}

void LimitExplicitDegree(QvMolBase& mol, const std::vector<QvAtomBase*>& candidates) {
  const unsigned linkTag = QvSystem::QvGetTag(QvLinkBondFlagName);
  std::unique_ptr<ResidueIndex> index;  // built on the first atom that needs it
  for (QvAtomBase* atom : candidates) {
    const unsigned maxDegree = QvMaxExplicitDegree(atom->GetAtomicNum());
    if (atom->GetExplicitDegree() <= maxDegree) continue;
    const QvResidue residue = QvAtomGetResidue(*atom);
    std::vector<QvResidue> others, adjacent;
    AtomIter nbrs(atom->GetAtoms());
    for (; nbrs->IsValid(); nbrs->Next()) {
      const QvResidue& nbrResidue = QvAtomGetResidue(*nbrs->Target());
      if (QvSameResidue(residue, nbrResidue)) continue;
      const bool near = QvSameChain(residue, nbrResidue) && AdjacentResidues(residue, nbrResidue);
      // A residue already collected in either list is not collected again.
      bool known = false;
      for (const std::vector<QvResidue>* list : {&others, &adjacent})
        for (const QvResidue& r : *list) known = known || QvSameResidue(r, nbrResidue);
      if (!known) AddOnce(near ? adjacent : others, nbrResidue);
    }
    nbrs.reset();
    if (others.empty() && adjacent.empty()) continue;
    if (!index) index = std::make_unique<ResidueIndex>(mol);
    for (const QvResidue& other : others) {
      if (DebugOn())
        QvErrorHandler::Debug(
            "Breaking the bond(s) between %s and %s: maximum explicit degree exceeded for %s",
            ResidueText(residue).c_str(), ResidueText(other).c_str(), atom->GetName());
      BreakBetween(mol, *index, residue, other, linkTag);
    }
    if (CountDistinctNeighbourNames(*atom) <= maxDegree) continue;
    for (const QvResidue& near : adjacent) {
      if (DebugOn())
        QvErrorHandler::Debug(
            "Breaking the bond(s) between adjacent residues, %s and %s: maximum explicit "
            "degree exceeded for %s",
            ResidueText(residue).c_str(), ResidueText(near).c_str(), atom->GetName());
      BreakBetween(mol, *index, residue, near, linkTag);
    }
  }
}

void PruneTerminalAtomBonds(QvMolBase& mol, const std::vector<QvAtomBase*>& candidates) {
  for (QvAtomBase* atom : candidates) {
    const unsigned atomicNum = atom->GetAtomicNum();
    const bool single = atomicNum == 1 || atomicNum == 9;
    const bool halogen = atomicNum == 17 || atomicNum == 35 || atomicNum == 53;
    if ((!single && !halogen) || atom->GetExplicitDegree() <= 1) continue;
    const std::vector<QvBondBase*> bonds = BondsOf(*atom);
    if (single) {
      QvBondBase* kept = bonds.front();
      for (std::size_t i = 1; i < bonds.size(); ++i) {
        QvBondBase* bond = bonds[i];
        const QvAtomBase* keptNbr = kept->GetNbr(atom);
        const QvAtomBase* nbr = bond->GetNbr(atom);
        bool replace;
        if (keptNbr->IsHydrogen() != nbr->IsHydrogen()) replace = keptNbr->IsHydrogen();
        else replace = Distance2(mol, atom, nbr) < Distance2(mol, atom, keptNbr);
        if (replace) {
          mol.DeleteBond(kept);
          kept = bond;
        } else {
          mol.DeleteBond(bond);
        }
      }
    } else {
      double nearest = HUGE_VAL;
      for (QvBondBase* bond : bonds)
        nearest = std::min(nearest, Distance2(mol, atom, bond->GetNbr(atom)));
      for (QvBondBase* bond : bonds)
        if (Distance2(mol, atom, bond->GetNbr(atom)) > kHalogenRatio * nearest)
          mol.DeleteBond(bond);
    }
  }
}

bool HasNbrBondedTo(const QvAtomBase& a, unsigned nbrAtomicNum, const QvAtomBase* b) {
  AtomIter nbrs(a.GetAtoms());
  for (; nbrs->IsValid(); nbrs->Next()) {
    const QvAtomBase* nbr = nbrs->Target();
    if (nbr != b && nbr->GetAtomicNum() == nbrAtomicNum && nbr->IsConnected(b)) return true;
  }
  return false;
}

void PruneIronSulfurBonds(QvMolBase& mol) {
  std::vector<QvBondBase*> candidates;
  {
    BondIter bonds(mol.GetBonds());
    for (; bonds->IsValid(); bonds->Next()) {
      QvBondBase* bond = bonds->Target();
      const unsigned a = bond->GetBgn()->GetAtomicNum(), b = bond->GetEnd()->GetAtomicNum();
      if ((a == 16 || a == 26) && (b == 16 || b == 26)) candidates.push_back(bond);
    }
  }
  for (QvBondBase* bond : candidates) {
    if (mol.IsDeleted(bond)) continue;
    QvAtomBase* a = bond->GetBgn();
    QvAtomBase* b = bond->GetEnd();
    const unsigned za = a->GetAtomicNum(), zb = b->GetAtomicNum();
    bool drop;
    if (za == 16 && zb == 16) {
      drop = HasNbrBondedTo(*a, 26, b);
    } else if (za == 26 && zb == 26) {
      drop = HasNbrBondedTo(*a, 16, b);
    } else {
      const QvAtomBase* sulfur = za == 16 ? a : b;
      drop = sulfur->GetExplicitDegree() > 3 && QvGetDistance2(mol, a, b) > kIronSulfur2;
    }
    if (drop) mol.DeleteBond(bond);
  }
}

}  // namespace

unsigned QvMaxExplicitDegree(unsigned atomicNum) {
  switch (atomicNum) {
    case 1: case 9: case 35: return 1;
    case 8: return 2;
    case 5: case 53: return 3;
    default: return 4;
  }
}

void QvDetermineConnectivity(QvMolBase& mol, bool altLocs) {
  if (mol.NumAtoms() == 0) return;
  if (mol.GetDimension() != 3) {
    QvErrorHandler::Warning("%s requires 3D coordinates!", "QvDetermineConnectivity()");
    return;
  }
  ConnectivityBuilder builder(mol, altLocs);
  builder.Build();
  const PruneCandidates& candidates = builder.Candidates();
  LimitExplicitDegree(mol, candidates.overDegree);
  PruneTerminalAtomBonds(mol, candidates.terminal);
  if (candidates.iron) PruneIronSulfurBonds(mol);
}

bool QvFormLinkBond(QvAtomBase* p, QvAtomBase* q, QvMolBase& mol) {
  if (p == nullptr || q == nullptr) return true;
  const QvResidue residueP = QvAtomGetResidue(*p);
  const QvResidue residueQ = QvAtomGetResidue(*q);
  // The residue texts only go into debug messages.
  const bool debug = DebugOn();
  const std::string textP = debug ? ResidueText(residueP) : std::string();
  const std::string textQ = debug ? ResidueText(residueQ) : std::string();
  if (p->IsMetal() || q->IsMetal()) {
    QvErrorHandler::Debug("Skipping metal atom LINK record bond between %s in %s and %s in %s",
                          p->GetName(), textP.c_str(), q->GetName(), textQ.c_str());
    return true;
  }
  if (QvIsAminoAcid(residueP) && QvIsAminoAcid(residueQ) &&
      !(QvGetResidueIndex(residueP) == QvResidueIndex::CYS &&
        QvGetResidueIndex(residueQ) == QvResidueIndex::CYS)) {
    QvErrorHandler::Debug(
        "Incorrect LINK record bond between two standard amino acids between %s in %s and %s "
        "in %s, skipped.",
        p->GetName(), textP.c_str(), q->GetName(), textQ.c_str());
    return true;
  }
  const double d = QvGetDistance(mol, p, q);
  const double radii = QvGetCovalentRadius(p->GetAtomicNum()) + QvGetCovalentRadius(q->GetAtomicNum());
  const double lo = 0.5 * radii, hi = 1.5 * radii;
  if (!(d > lo) || !(d < hi)) {
    if (debug)
      QvErrorHandler::Debug(
          "Incorrect LINK record bond skipped between %s in %s and %s in %s. The distance is %f, "
          "should be between %f and %f",
          p->GetName(), textP.c_str(), q->GetName(), textQ.c_str(), d, lo, hi);
    return false;
  }
  static const unsigned linkTag = QvSystem::QvGetTag(QvLinkBondFlagName);
  p->SetData<bool>(linkTag, true);
  q->SetData<bool>(linkTag, true);
  if (mol.GetBond(p, q) != nullptr) {
    if (debug)
      QvErrorHandler::Debug("Link record bond between %s in %s and %s in %s already exists, skipping",
                            p->GetName(), textP.c_str(), q->GetName(), textQ.c_str());
    return true;
  }
  if (QvBondBase* bond = mol.NewBond(p, q, 1)) bond->SetData<bool>(linkTag, true);
  if (debug)
    QvErrorHandler::Debug("Forming LINK record bond between %s in %s and %s in %s with a distance of %f",
                          p->GetName(), textP.c_str(), q->GetName(), textQ.c_str(), d);
  return true;
}

void QvBreakResidueBonds(QvMolBase& mol, const QvResidue& a, const QvResidue& b) {
  const QvResidue first = a, second = b;  // the records may belong to atoms of mol
  const unsigned linkTag = QvSystem::QvGetTag(QvLinkBondFlagName);
  std::vector<QvBondBase*> doomed;
  BondIter bonds(mol.GetBonds());
  for (; bonds->IsValid(); bonds->Next()) {
    QvBondBase* bond = bonds->Target();
    const QvAtomBase* bgn = bond->GetBgn();
    const QvAtomBase* end = bond->GetEnd();
    const QvResidue& rb = QvAtomGetResidue(*bgn);
    const QvResidue& re = QvAtomGetResidue(*end);
    const bool between = (QvSameResidue(rb, first) && QvSameResidue(re, second)) ||
                         (QvSameResidue(rb, second) && QvSameResidue(re, first));
    if (between && !(HasFlag(*bgn, linkTag) && HasFlag(*end, linkTag))) doomed.push_back(bond);
  }
  bonds.reset();
  for (QvBondBase* bond : doomed) mol.DeleteBond(bond);
}

void QvClearMMCIFBondFlags(QvMolBase& mol) {
  const unsigned specTag = QvSystem::QvGetTag(QvMMCIFSpecBondFlagName);
  BondIter bonds(mol.GetBonds());
  for (; bonds->IsValid(); bonds->Next()) bonds->Target()->DeleteData(specTag);
}

}  // namespace QvChem
