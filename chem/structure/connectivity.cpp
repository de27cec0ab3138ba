#include "chem/structure/connectivity.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "chem/model/bond_base.h"
#include "chem/model/element_data.h"
#include "chem/model/geometry.h"
#include "chem/model/residue_tables.h"
#include "foundation/error_handler.h"
#include "foundation/sort_utils.h"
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

using AtomIter = std::unique_ptr<QvSystem::QvIterBase<QvAtomBase>>;
using BondIter = std::unique_ptr<QvSystem::QvIterBase<QvBondBase>>;

// Everything the pair test needs, gathered once per atom so that candidate pairs cost no
// look-ups of generic data.
struct AtomEntry {
  QvAtomBase* atom;
  float x, y, z;
  float radius;
  int64_t key;
  const QvResidue* residue;
  bool metal;
  bool foreignExcluded;  // solvent or excluded ligand: never bonded to another residue
  bool disulfide;        // cysteine " SG "
  bool hadBonds;
  bool blockedHydrogen;  // a hydrogen already bonded by an mmCIF component definition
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

bool DebugOn() { return QvErrorHandler::GetLevel() <= QvSystem::QvErrorLevel::Debug; }

std::string ResidueText(const QvResidue& residue) { return QvResidueToString(residue, " "); }

inline bool BondablePair(const AtomEntry& a, const AtomEntry& b, bool altLocs) {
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
  const float sum = a.radius + b.radius + kTolerance;
  if (d2 > double(sum) * double(sum)) return false;
  if (a.blockedHydrogen || b.blockedHydrogen) return false;
  if (a.hadBonds && b.hadBonds && a.atom->IsConnected(b.atom)) return false;

  const QvResidue& ra = *a.residue;
  const QvResidue& rb = *b.residue;
  const bool disulfide = a.disulfide && b.disulfide;
  if (ra.GetModelNumber() != rb.GetModelNumber()) return false;
  if (ra.GetFragmentNumber() != rb.GetFragmentNumber() && !disulfide) return false;
  if (QvSameResidue(ra, rb)) {
    const char altA = ra.GetAlternateLocation(), altB = rb.GetAlternateLocation();
    return !(altLocs && !IsBlank(altA) && !IsBlank(altB) && altA != altB);
  }
  return !(a.metal || b.metal || a.foreignExcluded || b.foreignExcluded);
}

class ConnectivityBuilder {
 public:
  ConnectivityBuilder(QvMolBase& mol, bool altLocs) : mol_(mol), altLocs_(altLocs) {}

  void Build() {
    coords_.assign(3 * std::size_t(mol_.GetMaxAtomIdx()), 0.0f);
    if (!coords_.empty()) mol_.GetCoords(coords_.data());
    CollectEntries();
    const std::size_t n = entries_.size();
    if (n < 2) return;
    if (n <= 12) AllPairs();
    else if (n <= 100 || !AssignKeys()) SortedSweep();
    else if (!Grid()) Hash();
  }

  const std::vector<float>& Coords() const { return coords_; }

 private:
  void CollectEntries() {
    const unsigned specTag = QvSystem::QvGetTag(QvMMCIFSpecBondFlagName);
    entries_.reserve(mol_.NumAtoms());
    AtomIter atoms(mol_.GetAtoms());
    for (; atoms->IsValid(); atoms->Next()) {
      QvAtomBase* atom = atoms->Target();
      const unsigned atomicNum = atom->GetAtomicNum();
      const float radius = static_cast<float>(QvGetCovalentRadius(atomicNum));
      if (!(radius > 0.0f)) continue;
      const float* xyz = coords_.data() + 3 * std::size_t(atom->GetIdx());
      if (!std::isfinite(xyz[0]) || !std::isfinite(xyz[1]) || !std::isfinite(xyz[2])) continue;
      AtomEntry entry{};
      entry.atom = atom;
      entry.x = xyz[0];
      entry.y = xyz[1];
      entry.z = xyz[2];
      entry.radius = radius;
      entry.residue = &QvAtomGetResidue(*atom);
      entry.metal = atom->IsMetal();
      const NameClass& kind = ClassOf(entry.residue->GetName());
      entry.foreignExcluded = kind.foreignExcluded;
      entry.disulfide = kind.cysteine && QvGetPDBAtomIndex(*atom) == QvPDBAtomIndex::SG;
      entry.hadBonds = atom->GetExplicitDegree() > 0;
      entry.blockedHydrogen = entry.hadBonds && atom->IsHydrogen() && HasSpecBond(*atom, specTag);
      entries_.push_back(entry);
    }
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

  void TryBond(const AtomEntry& a, const AtomEntry& b) {
    if (BondablePair(a, b, altLocs_)) mol_.NewBond(a.atom, b.atom, 1);
  }

  void AllPairs() {
    for (std::size_t i = 0; i < entries_.size(); ++i)
      for (std::size_t j = i + 1; j < entries_.size(); ++j) TryBond(entries_[i], entries_[j]);
  }

  static int CompareZ(const void* a, const void* b) {
    const float za = static_cast<const AtomEntry*>(a)->z;
    const float zb = static_cast<const AtomEntry*>(b)->z;
    return za < zb ? -1 : zb < za ? 1 : 0;
  }

  void SortedSweep() {
    QvSystem::QvMergeSort(entries_.data(), entries_.size(), sizeof(AtomEntry), CompareZ);
    for (std::size_t i = 0; i < entries_.size(); ++i) {
      const float zLimit = entries_[i].z + entries_[i].radius + kSweepMargin;
      for (std::size_t j = i + 1; j < entries_.size() && entries_[j].z <= zLimit; ++j)
        TryBond(entries_[i], entries_[j]);
    }
  }

  // Cells from floor and keys in 64 bits: truncation toward zero and 32-bit keys would
  // overflow for large coordinates. False when some coordinate is out of the keys' range.
  // A cell is as wide as the longest bond the molecule's elements allow (not the 4.43 of
  // the largest radius of all): every bondable pair still lies in neighbouring cells, and
  // proteins test about a fifth of the pairs.
  bool AssignKeys() {
    float largestRadius = 0.0f;
    for (const AtomEntry& entry : entries_) largestRadius = std::max(largestRadius, entry.radius);
    cellSize_ = 2.0 * double(largestRadius) + double(kTolerance) + 1e-3;
    const double cellFactor = 1.0 / cellSize_;
    int64_t lo[3] = {INT64_MAX, INT64_MAX, INT64_MAX}, hi[3] = {INT64_MIN, INT64_MIN, INT64_MIN};
    for (AtomEntry& entry : entries_) {
      const double cx = std::floor(double(entry.x) * cellFactor);
      const double cy = std::floor(double(entry.y) * cellFactor);
      const double cz = std::floor(double(entry.z) * cellFactor);
      if (!(std::fabs(cx) < kCellLimit && std::fabs(cy) < kCellLimit && std::fabs(cz) < kCellLimit))
        return false;
      const int64_t c[3] = {int64_t(cx), int64_t(cy), int64_t(cz)};
      for (int k = 0; k < 3; ++k) {
        lo[k] = std::min(lo[k], c[k]);
        hi[k] = std::max(hi[k], c[k]);
      }
      entry.key = 239 * c[0] + 137 * c[1] + 13 * c[2];
    }
    // Cell numbers that fit in 20 bits from the lowest along each axis give every cell a key
    // of its own, three fields of 21 bits: the mixed key above puts far cells under one key,
    // and their atoms are then tested against each other for nothing. A spare cell at each
    // end keeps a neighbour offset from borrowing or carrying across fields.
    packedKeys_ = true;
    for (int k = 0; k < 3; ++k) packedKeys_ = packedKeys_ && hi[k] - lo[k] < (int64_t(1) << 20) - 2;
    if (packedKeys_)
      for (AtomEntry& entry : entries_) {
        const int64_t c[3] = {int64_t(std::floor(double(entry.x) * cellFactor)) - lo[0] + 1,
                              int64_t(std::floor(double(entry.y) * cellFactor)) - lo[1] + 1,
                              int64_t(std::floor(double(entry.z) * cellFactor)) - lo[2] + 1};
        entry.key = c[0] << 42 | c[1] << 21 | c[2];
      }
    return true;
  }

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
    TryBond(entries_[other.index], entries_[self.index]);
  }

  // Entry indices in ascending order of rank, those of one rank in ascending index order:
  // a stable radix sort, linear in the entries, where ranks fit below 2^maxBits.
  static void SortByRank(const std::vector<uint64_t>& rank, unsigned maxBits,
                         std::vector<uint32_t>& sorted) {
    const std::size_t n = rank.size();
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

  // The spatial hash: each pair of entries whose keys are neighbour keys is tested once,
  // the earlier entry in array order first. The entries are grouped by key, with their
  // coordinates packed beside them, and the cells are visited in ascending key order; each
  // of the 27 neighbour offsets then has its own cursor that only moves forward through the
  // sorted keys, so finding a neighbour cell costs no look-up at all, whatever the size.
  void Hash() {
    const std::size_t n = entries_.size();
    std::vector<uint32_t> byKey;
    if (packedKeys_) {
      // Keys of one field per axis order as the cell numbers do: a dense rank of the
      // occupied box sorts the same way in a few linear passes.
      int64_t lo[3] = {INT64_MAX, INT64_MAX, INT64_MAX}, hi[3] = {INT64_MIN, INT64_MIN, INT64_MIN};
      for (const AtomEntry& e : entries_) {
        const int64_t c[3] = {e.key >> 42, (e.key >> 21) & 0x1FFFFF, e.key & 0x1FFFFF};
        for (int k = 0; k < 3; ++k) lo[k] = std::min(lo[k], c[k]), hi[k] = std::max(hi[k], c[k]);
      }
      const uint64_t span[3] = {uint64_t(hi[0] - lo[0] + 1), uint64_t(hi[1] - lo[1] + 1),
                                uint64_t(hi[2] - lo[2] + 1)};
      std::vector<uint64_t> rank(n);
      for (std::size_t i = 0; i < n; ++i) {
        const int64_t key = entries_[i].key;
        rank[i] =
            (uint64_t((key >> 42) - lo[0]) * span[1] + uint64_t(((key >> 21) & 0x1FFFFF) - lo[1])) *
                span[2] +
            uint64_t((key & 0x1FFFFF) - lo[2]);
      }
      const uint64_t top = span[0] * span[1] * span[2];  // below 2^60
      unsigned bits = 1;
      while (bits < 64 && (uint64_t(1) << bits) < top) ++bits;
      SortByRank(rank, bits, byKey);
    } else {
      std::vector<std::pair<int64_t, uint32_t>> pairs(n);
      for (std::size_t i = 0; i < n; ++i) pairs[i] = {entries_[i].key, uint32_t(i)};
      std::sort(pairs.begin(), pairs.end());
      byKey.resize(n);
      for (std::size_t i = 0; i < n; ++i) byKey[i] = pairs[i].second;
    }
    std::vector<Packed> packed(n);
    std::vector<int64_t> keys;       // distinct keys, ascending
    std::vector<uint32_t> runStart;  // their runs in packed, closed by n
    for (std::size_t p = 0; p < n; ++p) {
      const AtomEntry& e = entries_[byKey[p]];
      packed[p] = Packed{e.x, e.y, e.z, e.radius, byKey[p]};
      if (p == 0 || e.key != keys.back()) {
        keys.push_back(e.key);
        runStart.push_back(uint32_t(p));
      }
    }
    runStart.push_back(uint32_t(n));
    int64_t offsets[27];
    int count = 0;
    for (int dx = -1; dx <= 1; ++dx)
      for (int dy = -1; dy <= 1; ++dy)
        for (int dz = -1; dz <= 1; ++dz)
          offsets[count++] = packedKeys_ ? int64_t(dx) * (int64_t(1) << 42) + int64_t(dy) * (int64_t(1) << 21) + dz
                                         : 239 * dx + 137 * dy + 13 * dz;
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

  // The same search over a dense grid of the same cells when the molecule's box holds few
  // enough of them: cell starts are then looked up by position rather than by key, which
  // keeps the 27 look-ups of an atom in cache. False when the box is too sparse.
  bool Grid() {
    const std::size_t n = entries_.size();
    float lo[3] = {entries_[0].x, entries_[0].y, entries_[0].z}, hi[3] = {lo[0], lo[1], lo[2]};
    for (const AtomEntry& e : entries_) {
      const float v[3] = {e.x, e.y, e.z};
      for (int k = 0; k < 3; ++k) {
        lo[k] = std::min(lo[k], v[k]);
        hi[k] = std::max(hi[k], v[k]);
      }
    }
    int64_t dims[3];
    double cells = 1.0;
    for (int k = 0; k < 3; ++k) {
      dims[k] = int64_t((double(hi[k]) - double(lo[k])) / cellSize_) + 1;
      cells *= double(dims[k]);
    }
    if (cells > double(std::max<std::size_t>(8 * n, 4096))) return false;
    // Each entry's cell, found once: its three numbers and its place in the grid.
    struct Cell {
      int32_t c[3];
      uint32_t index;
    };
    std::vector<Cell> cellOf(n);
    const std::size_t cellCount = std::size_t(cells);
    std::vector<uint32_t> start(cellCount + 1, 0);
    for (std::size_t i = 0; i < n; ++i) {
      const AtomEntry& e = entries_[i];
      const float v[3] = {e.x, e.y, e.z};
      Cell& cell = cellOf[i];
      for (int k = 0; k < 3; ++k)
        cell.c[k] = int32_t(
            std::min<int64_t>(dims[k] - 1, int64_t((double(v[k]) - double(lo[k])) / cellSize_)));
      cell.index = uint32_t((int64_t(cell.c[0]) * dims[1] + cell.c[1]) * dims[2] + cell.c[2]);
      ++start[cell.index + 1];
    }
    for (std::size_t c = 0; c < cellCount; ++c) start[c + 1] += start[c];
    std::vector<Packed> packed(n);
    {
      std::vector<uint32_t> fill(start.begin(), start.end() - 1);
      for (std::size_t i = 0; i < n; ++i) {
        const AtomEntry& e = entries_[i];
        packed[fill[cellOf[i].index]++] = Packed{e.x, e.y, e.z, e.radius, uint32_t(i)};
      }
    }
    for (std::size_t i = 0; i < n; ++i) {
      const Packed self{entries_[i].x, entries_[i].y, entries_[i].z, entries_[i].radius,
                        uint32_t(i)};
      const int32_t* c = cellOf[i].c;
      const int64_t x0 = std::max<int64_t>(0, c[0] - 1),
                    x1 = std::min<int64_t>(dims[0] - 1, c[0] + 1);
      const int64_t y0 = std::max<int64_t>(0, c[1] - 1),
                    y1 = std::min<int64_t>(dims[1] - 1, c[1] + 1);
      const int64_t z0 = std::max<int64_t>(0, c[2] - 1),
                    z1 = std::min<int64_t>(dims[2] - 1, c[2] + 1);
      for (int64_t x = x0; x <= x1; ++x)
        for (int64_t y = y0; y <= y1; ++y) {
          // The cells z0 to z1 of a row are consecutive: one run of entries, cell by cell,
          // each cell in array order, so those before entry i keep their order.
          const int64_t row = (x * dims[1] + y) * dims[2];
          const uint32_t end = start[row + z1 + 1];
          for (uint32_t p = start[row + z0]; p < end; ++p)
            if (packed[p].index < i) TestPacked(self, packed[p]);
        }
    }
    return true;
  }

  QvMolBase& mol_;
  bool altLocs_;
  std::unordered_map<const std::string*, NameClass> nameClasses_;
  const std::string* lastName_ = nullptr;
  NameClass lastClass_{};
  double cellSize_ = 0.0;
  bool packedKeys_ = false;  // keys from AssignKeys are one per cell
  std::vector<float> coords_;
  std::vector<AtomEntry> entries_;
};

double Distance2(const std::vector<float>& coords, const QvAtomBase* a, const QvAtomBase* b) {
  const float* pa = coords.data() + 3 * std::size_t(a->GetIdx());
  const float* pb = coords.data() + 3 * std::size_t(b->GetIdx());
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

void LimitExplicitDegree(QvMolBase& mol) {
  const unsigned linkTag = QvSystem::QvGetTag(QvLinkBondFlagName);
  std::unique_ptr<ResidueIndex> index;  // built on the first atom that needs it
  AtomIter atoms(mol.GetAtoms());
  for (; atoms->IsValid(); atoms->Next()) {
    QvAtomBase* atom = atoms->Target();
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

void PruneTerminalAtomBonds(QvMolBase& mol, const std::vector<float>& coords) {
  AtomIter atoms(mol.GetAtoms());
  for (; atoms->IsValid(); atoms->Next()) {
    QvAtomBase* atom = atoms->Target();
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
        else replace = Distance2(coords, atom, nbr) < Distance2(coords, atom, keptNbr);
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
        nearest = std::min(nearest, Distance2(coords, atom, bond->GetNbr(atom)));
      for (QvBondBase* bond : bonds)
        if (Distance2(coords, atom, bond->GetNbr(atom)) > kHalogenRatio * nearest)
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
  LimitExplicitDegree(mol);
  PruneTerminalAtomBonds(mol, builder.Coords());
  PruneIronSulfurBonds(mol);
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
