// Secondary structure: backbone hydrogen bonds by the electrostatic energy of N-H and C=O
// pairs, n-turns from the bonds between residues j and j + n, helices from runs of turns,
// bridges and strands from the bond patterns between distant residues, and sheets from the
// strands bonded to each other. Amide hydrogens the molecule does not hold are taken where
// placing the polar hydrogens in 3D would put them, without adding them to the molecule.

#include "chem/perception/secondary_structure.h"

#include <algorithm>
#include <bit>  // the occupied cells of a bitmap, lowest first
#include <cmath>
#include <cstdint>
#include <cstring>     // a short name's four bytes read as one word
#include <functional>  // greater: the walk heap takes the smallest group first
#include <limits>
#include <memory>
#include <typeinfo>  // a short name entry is told by its exact class
#include <utility>
#include <vector>

#include "chem/model/atom_name_data.h"  // names read without the atom's virtual call
#include "chem/model/chem_predicates.h"
#include "chem/model/geometry.h"
#include "chem/model/graph_molecule.h"  // a graph molecule's coordinates, read in place
#include "chem/model/residue.h"
#include "chem/model/residue_tables.h"
#include "chem/perception/bond_graph.h"
#include "chem/perception/hybridization.h"
#include "chem/perception/hydrogen_placement.h"
#include "foundation/scratch_array.h"  // the work arrays' blocks

namespace QvChem {

namespace {

// Work arrays in scratch blocks (from the heap, freed with the array).
template <class T>
struct ScratchAllocator {
  using value_type = T;
  static_assert(alignof(T) <= 16, "scratch blocks are 16-byte aligned");
  ScratchAllocator() = default;
  template <class U>
  ScratchAllocator(const ScratchAllocator<U>&) {}
  T* allocate(std::size_t n) {
    const std::size_t bytes = QvSystem::QvScratchBlockBytes(sizeof(T), n);
    return static_cast<T*>(QvSystem::QvScratchBegin(nullptr, bytes));
  }
  void deallocate(T* array, std::size_t) { QvSystem::QvScratchEnd(array); }
  // resize(n) leaves new elements default-initialised: every array sized so is written in
  // full before it is read, and zeroing it would cost a pass of its own.
  template <class U>
  void construct(U* at) {
    ::new (static_cast<void*>(at)) U;
  }
  template <class U, class... Args>
  void construct(U* at, Args&&... args) {
    ::new (static_cast<void*>(at)) U(std::forward<Args>(args)...);
  }
  template <class U>
  bool operator==(const ScratchAllocator<U>&) const {
    return true;
  }
};
template <class T>
using Vector = std::vector<T, ScratchAllocator<T>>;

namespace SS = QvSecondaryStructure;
constexpr uint32_t kNone = UINT32_MAX;
constexpr unsigned kTurnSizes[3] = {3, 4, 5};
constexpr int kHelixCodes[3] = {SS::Helix310, SS::AlphaHelix, SS::PiHelix};
constexpr int kTurnCodes[3] = {SS::Turn3, SS::Turn4, SS::Turn5};
// C-alpha atoms of neighbouring residues are 3.8 apart (2.9 for a cis peptide).
constexpr double kMaxCAlphaStep2 = 4.2 * 4.2;

enum BridgeMark : unsigned char { kNoBridge = 0, kParallel = 1, kAntiparallel = 2 };

struct Point {
  double x, y, z;
};

// Coordinates as the molecule stores them; widened to Point for arithmetic.
struct Float3 {
  float x, y, z;
};

Point Widen(const Float3& p) { return Point{p.x, p.y, p.z}; }

bool SamePoint(const Float3& a, const Float3& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

bool IsFinite(const Float3& p) {
  return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

double Distance2(const Point& a, const Point& b) {
  return (a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z);
}

constexpr double kMaxOH = 3.5;  // the largest H...O distance of a hydrogen bond
// Column width and z window: a little over kMaxOH, so that rounding never drops a pair the
// distance test would keep.
constexpr double kReach = kMaxOH + 1e-3;

// Columns of kReach square in x and y, numbered densely as they are first met. The points of
// one column are kept sorted by z, so the points within kMaxOH of a query are found in the
// 3 x 3 columns around it, each in one window of z.
class ColumnIndex {
 public:
  ColumnIndex() { Resize(64); }

  static int64_t Cell(float v) {
    // Cell numbers are clamped to 20 bits each way; clamping only merges far-away columns.
    constexpr int64_t kRange = int64_t(1) << 20;
    const double q = double(v) / kReach;
    if (!(q > -double(kRange))) return -kRange;
    if (q > double(kRange)) return kRange;
    // floor, without the library call: truncation rounds negative fractions up.
    const int64_t cell = int64_t(q);
    return double(cell) > q ? cell - 1 : cell;
  }
  // Neighbouring cells of clamped ones stay in range: 22 bits each.
  static uint64_t Key(int64_t x, int64_t y) {
    constexpr int64_t kOffset = (int64_t(1) << 20) + 1;
    return (uint64_t(x + kOffset) << 32) | uint64_t(y + kOffset);
  }
  static int64_t KeyX(uint64_t key) { return int64_t(key >> 32) - ((int64_t(1) << 20) + 1); }
  static int64_t KeyY(uint64_t key) {
    return int64_t(key & 0xFFFFFFFFu) - ((int64_t(1) << 20) + 1);
  }

  // The column's number, made on first use.
  uint32_t Insert(uint64_t key) {
    std::size_t slot = Hash(key);
    for (; slots_[slot].column != kNone; slot = (slot + 1) & (slots_.size() - 1))
      if (slots_[slot].key == key) return slots_[slot].column;
    const uint32_t column = static_cast<uint32_t>(keys_.size());
    keys_.push_back(key);
    // Kept at most half full and no larger: there are far fewer columns than points, and
    // a small table stays in cache.
    if (2 * keys_.size() > slots_.size()) {
      Resize(2 * slots_.size());
      return column;
    }
    slots_[slot] = Slot{key, column};
    return column;
  }
  uint32_t Count() const { return static_cast<uint32_t>(keys_.size()); }
  uint64_t KeyOf(uint32_t column) const { return keys_[column]; }

 private:
  std::size_t Hash(uint64_t key) const {
    return std::size_t((key * 0x9E3779B97F4A7C15ull) >> shift_);
  }
  // Rebuilds the table with the given power of two of slots from keys_.
  void Resize(std::size_t slots) {
    shift_ = 64;
    for (std::size_t s = slots; s > 1; s /= 2) --shift_;
    slots_.assign(slots, Slot{0, kNone});
    for (uint32_t column = 0; column < keys_.size(); ++column) {
      std::size_t slot = Hash(keys_[column]);
      while (slots_[slot].column != kNone) slot = (slot + 1) & (slots_.size() - 1);
      slots_[slot] = Slot{keys_[column], column};
    }
  }

  struct Slot {
    uint64_t key;
    uint32_t column;  // kNone: an empty slot
  };
  Vector<Slot> slots_;
  Vector<uint64_t> keys_;
  unsigned shift_ = 60;
};

// An amide hydrogen with its nitrogen, or a carbonyl oxygen with its carbon, and the residue
// they belong to.
struct GridPoint {
  Float3 p, bonded;
  uint32_t residue;
};

// The strands counted for each id by the sheet walk. Every pass of the walk counts one for
// the id of residue t for each bond from t to a residue k without an id; a bond that assigns
// nothing stays open, adding one each pass, until k gets an id. Its count is kept as a sum
// over passes: an open bond first walked in pass f has added p - f at the start of pass p,
// and one more once the walk has passed it in pass p. So an id's count is
// base + open * p - (sum of the open bonds' f) + (open bonds passed in this pass), and only
// the residues whose id is read in a pass need walking in it.
class StrandCounts {
 public:
  explicit StrandCounts(std::size_t ids)
      : base_(ids, 0), open_(ids, 0), firstPasses_(ids, 0), passed_(ids, 0), touched_(ids, 0) {}

  // The stored number keeps the low bits, as the int counter of a plain walk would.
  int Value(int id, uint32_t pass) const {
    const std::size_t i = std::size_t(id);
    const int64_t count = base_[i] + open_[i] * pass - firstPasses_[i] + passed_[i];
    return static_cast<int>(static_cast<uint32_t>(count));
  }
  void Add(int id) { ++base_[std::size_t(id)]; }
  // Opens bonds of id first walked in pass first; passed: the walk of the current pass is
  // already past them, and first is the next pass.
  void Open(int id, int64_t bonds, uint32_t first, bool passed) {
    const std::size_t i = std::size_t(id);
    open_[i] += bonds;
    firstPasses_[i] += bonds * first;
    if (passed) Pass(id, bonds);
  }
  // Closes open bonds of id first walked in pass first, during pass pass; what they have
  // added moves to the base.
  void Close(int id, int64_t bonds, uint32_t first, uint32_t pass, bool passed) {
    const std::size_t i = std::size_t(id);
    base_[i] += bonds * (int64_t(pass) - first + (passed ? 1 : 0));
    open_[i] -= bonds;
    firstPasses_[i] -= bonds * first;
    if (passed) Pass(id, -bonds);
  }
  // The walk of the current pass has passed open bonds of id.
  void Pass(int id, int64_t bonds) {
    const std::size_t i = std::size_t(id);
    passed_[i] += bonds;
    if (!touched_[i]) {
      touched_[i] = 1;
      touchedIds_.push_back(i);
    }
  }
  // After a pass every open bond has been passed once more, which open * pass now counts.
  void EndPass() {
    for (std::size_t i : touchedIds_) passed_[i] = 0, touched_[i] = 0;
    touchedIds_.clear();
  }

 private:
  Vector<int64_t> base_, open_, firstPasses_, passed_;
  Vector<unsigned char> touched_;
  Vector<std::size_t> touchedIds_;
};

// Points binned by column (counting sort; column numbers are dense), each column's points
// sorted by z, with their z values apart for the window scans. start gives the first
// position of each column and one past the last.
struct ColumnPoints {
  Vector<GridPoint> points;
  Vector<float> z;
  Vector<uint32_t> start;

  // columnOf[k] is the column of residue k's point, kNone for none; pointOf(k) makes it.
  template <class PointOf>
  void Fill(const Vector<uint32_t>& columnOf, uint32_t columnCount, PointOf pointOf) {
    start.assign(std::size_t(columnCount) + 1, 0);
    for (uint32_t column : columnOf)
      if (column != kNone) ++start[column + 1];
    for (uint32_t c = 0; c < columnCount; ++c) start[c + 1] += start[c];
    points.resize(start[columnCount]);
    z.resize(points.size());
    Vector<uint32_t> next(start.begin(), start.end() - 1);
    for (uint32_t k = 0; k < columnOf.size(); ++k)
      if (columnOf[k] != kNone) points[next[columnOf[k]]++] = pointOf(k);
    for (uint32_t c = 0; c < columnCount; ++c) {
      // A column holds a few points: insertion sort.
      for (uint32_t i = start[c] + 1; i < start[c + 1]; ++i) {
        const GridPoint point = points[i];
        uint32_t j = i;
        for (; j > start[c] && points[j - 1].p.z > point.p.z; --j) points[j] = points[j - 1];
        points[j] = point;
      }
      for (uint32_t i = start[c]; i < start[c + 1]; ++i) z[i] = points[i].p.z;
    }
  }
};

// PDB atom name codes of the names met so far. A code depends on the first four characters
// of the name alone (QvGetPDBAtomIndexByName), and a structure repeats a few dozen names.
class AtomNameCodes {
 public:
  // graphAtom: the atom is a QvGraphAtom, whose name is read without the virtual call.
  unsigned Of(const QvAtomBase& atom, bool graphAtom) {
    if (!graphAtom) return OfText(atom.GetName());
    const QvSystem::QvBaseImpl* store = atom.GetImpl();
    return OfEntry(atom,
                   store != nullptr ? store->FindData(QvSystem::QvFixedTag::AtomName) : nullptr);
  }
  // A graph atom's code from the first entry under its name tag (null for none). A short
  // name is read in place, as QvGetAtomNameData reads it, its four bytes as one word; its
  // class is told by the address of its type_info, and a miss only takes the library's read.
  [[gnu::always_inline]] unsigned OfEntry(const QvAtomBase& atom,
                                          const QvSystem::QvBaseData* entry) {
    using ShortEntry = QvSystem::QvBaseDataT<QvShortAtomName>;
    if (entry == nullptr || &typeid(*entry) != &typeid(ShortEntry)) return OfNameData(atom);
    const char* text = static_cast<const ShortEntry*>(entry)->GetValue().text;
    // The mask below takes the first byte as the lowest.
    if constexpr (std::endian::native != std::endian::little) return OfText(text);
    uint32_t word;
    std::memcpy(&word, text, sizeof word);
    // The bytes before the first zero byte: the lowest flag of a zero byte is exact.
    const uint32_t zeros = (word - 0x01010101u) & ~word & 0x80808080u;
    const uint32_t first = zeros & (0u - zeros);
    return Lookup(first == 0 ? word : word & ((first >> 7) - 1u), text);
  }

 private:
  [[gnu::noinline]] unsigned OfNameData(const QvAtomBase& atom) {
    return OfText(QvGetAtomNameData(atom));
  }
  unsigned OfText(const char* text) {
    if (text == nullptr) return QvGetPDBAtomIndexByName(text);
    char bytes[4] = {};
    for (unsigned i = 0; i < 4 && text[i] != '\0'; ++i) bytes[i] = text[i];
    uint32_t word;
    std::memcpy(&word, bytes, sizeof word);
    return Lookup(word, text);
  }
  // key: the first four bytes of the name in memory order, zero from its end on.
  unsigned Lookup(uint32_t key, const char* text) {
    Entry& entry = entries_[(key * 2654435761u) >> 26];
    if (!entry.valid || entry.key != key) entry = Entry{key, QvGetPDBAtomIndexByName(text), true};
    return entry.code;
  }

  struct Entry {
    uint32_t key;
    unsigned code;
    bool valid;
  };
  Entry entries_[64] = {};
};

// The first entries under the residue and name tags of the store, as FindData finds each;
// null for none. A structure reader's atom holds its name, then its residue (then, for some,
// more): that store is read without a search.
[[gnu::always_inline]] inline void FindResidueAndName(const QvSystem::QvBaseImpl* store,
                                                      QvSystem::QvBaseData*& residue,
                                                      QvSystem::QvBaseData*& name) {
  if (store == nullptr) {
    residue = name = nullptr;
    return;
  }
  const QvSystem::QvBaseEntries entries = store->GetEntries();
  if (entries.size() >= 2 && entries[0] != nullptr && entries[1] != nullptr &&
      entries[0]->GetTag() == QvSystem::QvFixedTag::AtomName &&
      entries[1]->GetTag() == QvSystem::QvFixedTag::Residue) {
    name = entries[0], residue = entries[1];
    return;
  }
  residue = store->FindData(QvSystem::QvFixedTag::Residue);
  name = store->FindData(QvSystem::QvFixedTag::AtomName);
}

// The record an entry under the residue tag holds in place, as QvAtomFindResidue gives it.
QvResidue* OwnResidue(QvSystem::QvBaseData* entry) {
  if (entry == nullptr || !QvResidueEntries::IsOwn(*entry)) return nullptr;
  return &static_cast<QvSystem::QvBaseDataT<QvResidue>*>(entry)->GetValue();
}

// Prefetches: a large structure's bonds are made in space order, far from the atom order of
// the pass, and the hardware does not follow the pointers from the atoms to their bonds and
// records. A structure of up to this many atoms stays in cache and is read without them.
constexpr uint32_t kPrefetchedAtoms = uint32_t{1} << 14;

// The object at the pointer, which may straddle two cache lines.
template <class T>
void PrefetchObject(const T* at) {
  const char* bytes = reinterpret_cast<const char*>(at);
  __builtin_prefetch(bytes);
  __builtin_prefetch(bytes + sizeof(T) - 1);
}

// The atom's residue record, null when it has none: in place when the atom stores it
// itself, else through the generic read (which warns of, and defaults, a record of another
// type under the residue tag).
const QvResidue* HeldResidue(QvAtomBase& atom) {
  if (const QvResidue* record = QvAtomFindResidue(atom)) return record;
  return QvHasResidue(atom) ? &QvAtomGetResidue(atom) : nullptr;
}

class QvSecondaryStructureData {
 public:
  QvSecondaryStructureData(const QvMolBase& mol, const QvBondGraph& graph);

  std::size_t ResidueCount() const { return residues_.size(); }
  void FindBackboneHBonds();
  void AssignHelices();
  void AssignTurns();
  void MarkBridges();
  void BuildStrands();
  void AssignSheets();
  bool HasResult() const;
  void Store(QvMolBase& mol) const;  // mol is the molecule of the graph

 private:
  // Atom indices, kNone where absent.
  struct Backbone {
    uint32_t n, c, o;
    bool hasH;
    Float3 h;  // the amide hydrogen: the last one on N, held or placed
  };
  struct Run {
    uint32_t first, last;
  };

  // Bonds from the C=O of residue j to the N-H of the listed residues, in increasing order.
  const uint32_t* AcceptorsBegin(uint32_t j) const { return acceptors_.data() + acceptorStart_[j]; }
  const uint32_t* AcceptorsEnd(uint32_t j) const {
    return acceptors_.data() + acceptorStart_[j + 1];
  }
  bool Accepts(uint32_t j, uint32_t k) const {
    if (j >= residues_.size()) return false;
    for (const uint32_t* p = AcceptorsBegin(j); p != AcceptorsEnd(j); ++p)
      if (*p == k) return true;
    return false;
  }
  // No chain break between residues a <= b.
  bool Contiguous(uint32_t a, uint32_t b) const { return breaksBefore_[a] == breaksBefore_[b]; }
  const float* CoordsAt(uint32_t idx) const { return coords_ + 3 * std::size_t(idx); }
  Float3 Coords(uint32_t idx) const {
    const float* p = CoordsAt(idx);
    return Float3{p[0], p[1], p[2]};
  }
  // The element, 0 above 255.
  unsigned ElementOf(uint32_t idx) const {
    if (atomicNum_ != nullptr) return atomicNum_[idx];
    const unsigned z = graph_.atoms[idx]->GetAtomicNum();
    return z < 256 ? z : 0;
  }
  // The name code, read once per atom: a residue's backbone is read at its C-alpha atom,
  // before the pass reaches the carbonyl carbon after it. Codes above 254 are kept as 254,
  // which is no backbone code.
  unsigned NameOf(uint32_t idx) {
    if (nameCode_[idx] != 0) return nameCode_[idx] - 1u;
    return KeepName(idx, nameCodes_.Of(*graph_.atoms[idx], graph_.graphAtoms));
  }
  // The same where the atom's first name entry is at hand (null for none).
  unsigned NameOf(uint32_t idx, const QvSystem::QvBaseData* nameEntry) {
    if (nameCode_[idx] != 0) return nameCode_[idx] - 1u;
    const QvAtomBase& atom = *graph_.atoms[idx];
    return KeepName(
        idx, graph_.graphAtoms ? nameCodes_.OfEntry(atom, nameEntry) : nameCodes_.Of(atom, false));
  }
  unsigned KeepName(uint32_t idx, unsigned code) {
    nameCode_[idx] = static_cast<unsigned char>(std::min(code, 254u) + 1);
    return code;
  }
  void LoadCoords();
  void PrefetchAmideBonds(uint32_t idx) const;
  bool PlaceAmideHydrogen(uint32_t n, unsigned added, Float3& h) const;
  bool FindBackbone(uint32_t residue, bool placeHydrogens);
  void MarkBreaks();
  void NumberColumns(Vector<uint32_t>& donorColumn, Vector<uint32_t>& oxygenColumn,
                     Vector<uint64_t>& keys) const;
  void FindPairs(Vector<std::pair<uint32_t, uint32_t>>& pairs) const;
  void AssignStrand(uint32_t residue, int id, int number, bool flipped);

  const QvMolBase& mol_;
  const QvBondGraph& graph_;
  // The snapshot's elements, one load away instead of two: the loops reading them call out.
  const uint8_t* const atomicNum_;
  // Every bond is a graph bond, whose fields are read in place.
  const bool graphBonds_;
  // Polar hydrogens are placed only when some hetero atom has implicit ones to add.
  bool placeHydrogens_ = false;
  // Every record the fill may reach holds 0, as a freshly read structure's do (none is stored
  // through the generic path, whose values the pass does not read).
  bool recordsHoldZero_ = true;
  Vector<uint32_t> residues_;  // atom indices of the C-alpha atoms
  AtomNameCodes nameCodes_;
  // By atom index, as the constructor's pass read it: the record held in place (null for none
  // or one stored through the generic path).
  Vector<QvResidue*> recordOf_;
  Vector<unsigned char> nameCode_;  // by atom index: the name code + 1, 0 before it is read
  Vector<unsigned char> sameChainAsPrevious_;  // by residue
  // 3 floats by atom index: the molecule's own array, or a copy in coordCopy_.
  const float* coords_ = nullptr;
  Vector<float> coordCopy_;
  Vector<Backbone> backbone_;
  Vector<uint32_t> breaksBefore_;  // chain breaks between residues 0 and i
  Vector<uint32_t> acceptorStart_;
  Vector<uint32_t> acceptors_;
  Vector<uint32_t> turns_[3];
  Vector<unsigned char> bridge_;
  Vector<Run> strands_;
  Vector<uint32_t> strandOf_;
  Vector<int> code_, id_, number_;
};

QvSecondaryStructureData::QvSecondaryStructureData(const QvMolBase& mol, const QvBondGraph& graph)
    : mol_(mol),
      graph_(graph),
      atomicNum_(graph.atomicNum),
      graphBonds_(QvGraphBondList(mol) != nullptr) {
  // One pass over the atoms reads what the later steps ask of them, while each atom's data is
  // in cache: every record (the fill writes them all), and at each C-alpha atom the backbone
  // of its residue, whose atoms lie beside it. Whether hydrogens are placed is known only
  // after the pass: a residue is read as if they were (a nitrogen with hydrogens to add
  // makes it so) and read again after the pass if its result depended on that.
  LoadCoords();
  recordOf_.resize(graph.atomIdxCount);
  nameCode_.assign(graph.atomIdxCount, 0);
  const bool threeD = mol.GetDimension() > 2;
  Vector<uint32_t> unsure;  // residues read again when no hydrogens are placed
  const QvResidue* previous = nullptr;
  // The bonds a nitrogen's hydrogen placement reads are asked for a few residues ahead, and
  // each atom's chain of reads (atom, data store, entries) in three stages, each stage's
  // address read from the lines the stage before asked for: the atoms, stores and records lie
  // in atom order, yet the hardware alone leaves most of them to miss.
  constexpr uint32_t kAhead = 24;
  constexpr uint32_t kStage = 8;
  constexpr uint32_t kFarthest = std::max(kAhead, 4 * kStage);
  const uint32_t prefetchEnd = graph.atomCount > kPrefetchedAtoms && graph.atomCount > kFarthest
                                   ? graph.atomCount - kFarthest
                                   : 0;
  // Held in locals: the loop's calls would make it read them again through graph.
  const uint32_t* const order = graph.order;
  QvAtomBase* const* const atoms = graph.atoms;
  QvResidue** const recordOf = recordOf_.data();
  int heldValues = 0;  // the bits of every own record's value
  for (uint32_t k = 0; k < graph.atomCount; ++k) {
    if (k < prefetchEnd) {
      const uint32_t amideIdx = order[k + kAhead];
      if (ElementOf(amideIdx) == 7) PrefetchAmideBonds(amideIdx);
      __builtin_prefetch(atoms[order[k + 4 * kStage]]);
      if (const QvSystem::QvBaseImpl* store = atoms[order[k + 2 * kStage]]->GetImpl())
        PrefetchObject(store);
      // The look-ups read the first two entries: a structure's name, in the store's own cell,
      // and its residue.
      if (const QvSystem::QvBaseImpl* store = atoms[order[k + kStage]]->GetImpl()) {
        const QvSystem::QvBaseEntries entries = store->GetEntries();
        if (entries.size() >= 2) {
          __builtin_prefetch(entries[0]);
          __builtin_prefetch(entries[1]);
        } else if (entries.size() == 1) {
          __builtin_prefetch(entries[0]);
        }
      }
    }
    const uint32_t idx = order[k];
    QvAtomBase* atom = atoms[idx];
    QvSystem::QvBaseData* residueEntry;
    QvSystem::QvBaseData* nameEntry;
    FindResidueAndName(atom->GetImpl(), residueEntry, nameEntry);
    QvResidue* record = OwnResidue(residueEntry);
    recordOf[idx] = record;
    // The record's line is in cache: its value is read along.
    if (record != nullptr)
      heldValues |= record->GetSecondaryStructure();
    else if (residueEntry != nullptr)
      recordsHoldZero_ = false;
    // The snapshot's element: the atom's own field lies on another cache line than the data
    // store pointer the look-ups read.
    const unsigned atomicNum = ElementOf(idx);
    if (atomicNum == 6) {
      // As QvIsCAlpha decides.
      if (NameOf(idx, nameEntry) == QvPDBAtomIndex::CA) {
        const QvResidue* residue = record != nullptr ? record : HeldResidue(*atom);
        if (residue != nullptr) {
          sameChainAsPrevious_.push_back(previous != nullptr && QvSameChain(*previous, *residue));
          previous = residue;
          const uint32_t i = static_cast<uint32_t>(residues_.size());
          residues_.push_back(idx);
          backbone_.emplace_back();
          if (FindBackbone(i, threeD)) unsure.push_back(i);
        }
      }
    } else if (!placeHydrogens_ && atomicNum != 1) {
      const QvAtomBaseImpl* state = graph.GraphState(idx);
      placeHydrogens_ =
          (state != nullptr ? state->GetImplicitHCount() : atom->GetImplicitHCount()) != 0;
    }
  }
  recordsHoldZero_ = recordsHoldZero_ && heldValues == 0;
  placeHydrogens_ = placeHydrogens_ && threeD;
  if (!placeHydrogens_)
    for (uint32_t i : unsure) FindBackbone(i, false);
  const std::size_t count = residues_.size();
  code_.assign(count, 0);
  id_.assign(count, 0);
  number_.assign(count, 0);
}

// The molecule's coordinates are read in place when it is a graph molecule that stores them
// for every atom index; otherwise they are copied.
void QvSecondaryStructureData::LoadCoords() {
  const std::size_t idxCount = graph_.atomIdxCount;
  if (mol_.GetTypeId() == QvSystem::QvGetTypeId<QvGraphMolecule>()) {
    const auto& state = static_cast<const QvGraphMolecule&>(mol_).GetState();
    if (state.GetCoordArray() != nullptr && state.GetCoordCapacity() >= idxCount &&
        state.GetMaxAtomIdx() >= idxCount) {
      coords_ = state.GetCoordArray();
      return;
    }
  }
  coordCopy_.assign(3 * std::max<std::size_t>(idxCount, mol_.GetMaxAtomIdx()), 0.0f);
  mol_.GetCoords(coordCopy_.data());
  coords_ = coordCopy_.data();
}

// The bonds of a nitrogen and of its neighbours, which its hydrogen placement and
// hybridization read.
void QvSecondaryStructureData::PrefetchAmideBonds(uint32_t idx) const {
  for (uint32_t e = graph_.first[idx]; e < graph_.last[idx]; ++e) {
    __builtin_prefetch(graph_.entries[e].bond);
    const uint32_t nbr = graph_.entries[e].nbr;
    for (uint32_t f = graph_.first[nbr]; f < graph_.last[nbr]; ++f)
      __builtin_prefetch(graph_.entries[f].bond);
  }
}

// The hydrogen placement would put on an amide nitrogen with two heavy neighbours away from
// it and one hydrogen to add, computed as the placement computes it; false for any other
// nitrogen, which is left to the placement itself.
bool QvSecondaryStructureData::PlaceAmideHydrogen(uint32_t n, unsigned added, Float3& h) const {
  if (added != 1 || graph_.last[n] - graph_.first[n] != 2) return false;
  const QvAtomBase& atom = *graph_.atoms[n];
  const QvAtomBaseImpl* state = graph_.GraphState(n);
  // Every bond of the atom is in the graph, in the atom's order.
  if ((state != nullptr ? state->GetExplicitDegree() : atom.GetExplicitDegree()) != 2) return false;
  const Float3 p = Coords(n);
  Float3 refs[2];
  unsigned valence = added;
  for (uint32_t e = graph_.first[n], r = 0; e < graph_.last[n]; ++e, ++r) {
    const uint32_t nbr = graph_.entries[e].nbr;
    refs[r] = Coords(nbr);
    if (ElementOf(nbr) == 1 || SamePoint(refs[r], p)) return false;
    const QvBondBase* bond = graph_.entries[e].bond;
    valence += graphBonds_ ? static_cast<const QvGraphBond*>(bond)->GetState().GetOrder()
                           : bond->GetOrder();
  }
  unsigned hyb = state != nullptr ? state->GetHyb() : atom.GetHyb();
  // The graph's two bonds are all of the atom's: valence and degree without another walk.
  if (hyb == 0) hyb = QvComputeAtomHybridization(atom, valence, 2 + added);
  if (hyb != 2 && hyb != 3) return false;
  const double d = QvGetBondLengthToHydrogen(atom, hyb);
  const double centre[3] = {p.x, p.y, p.z};
  const double a[3] = {refs[1].x, refs[1].y, refs[1].z};
  const double b[3] = {refs[0].x, refs[0].y, refs[0].z};
  double result[3];
  if (hyb == 2)
    QvPlaceTrigonalAtom(result, centre, a, b, d);
  else
    QvPlaceTetrahedralAtom(result, centre, a, b, d);
  // Stored as a float coordinate, as a placed atom would be.
  h = Float3{float(result[0]), float(result[1]), float(result[2])};
  return true;
}

// Reads the backbone of the residue as it is when placeHydrogens_ is placeHydrogens; true
// when the result depends on that although the amide nitrogen has no hydrogens to add.
bool QvSecondaryStructureData::FindBackbone(uint32_t residue, bool placeHydrogens) {
  bool unsure = false;
  Backbone bb{kNone, kNone, kNone, false, {0.0f, 0.0f, 0.0f}};
  const uint32_t ca = residues_[residue];
  // Held in locals: the name reads call out, which would make the loops read them again.
  const uint32_t* const firstEntry = graph_.first;
  const uint32_t* const endEntry = graph_.last;
  const QvBondGraphEntry* const entries = graph_.entries;
  const uint8_t* const atomicNum = atomicNum_;
  for (uint32_t e = firstEntry[ca]; e < endEntry[ca]; ++e) {
    const uint32_t nbr = entries[e].nbr;
    const unsigned name = NameOf(nbr);
    if (name != QvPDBAtomIndex::N && name != QvPDBAtomIndex::C) continue;
    const unsigned wanted = name == QvPDBAtomIndex::N ? 1 : 8;
    uint32_t last = kNone;
    for (uint32_t f = firstEntry[nbr], end = endEntry[nbr]; f < end; ++f) {
      const uint32_t other = entries[f].nbr;
      if ((atomicNum != nullptr ? unsigned{atomicNum[other]} : ElementOf(other)) == wanted)
        last = other;
    }
    if (name == QvPDBAtomIndex::C) {
      bb.c = nbr, bb.o = last;
      continue;
    }
    bb.n = nbr;
    bb.hasH = last != kNone;
    if (last != kNone) bb.h = Coords(last);
    // Hydrogens that placement would add to N (or move off it) come after those it holds.
    if (!placeHydrogens) continue;
    const QvAtomBase& nitrogen = *graph_.atoms[nbr];
    const QvAtomBaseImpl* state = graph_.GraphState(nbr);
    const unsigned added =
        state != nullptr ? state->GetImplicitHCount() : nitrogen.GetImplicitHCount();
    if (added == 0 && (last == kNone || !SamePoint(bb.h, Coords(nbr)))) continue;
    unsure = unsure || added == 0;
    if (last == kNone && PlaceAmideHydrogen(nbr, added, bb.h)) {
      bb.hasH = true;
      continue;
    }
    double planned[5][3];
    unsigned planCount = 0;
    QvPlannedHydrogenPositions(mol_, nitrogen, added, planned, planCount);
    if (planCount == 0) continue;
    bb.hasH = true;
    // Stored as a float coordinate, as a placed atom would be.
    bb.h = Float3{float(planned[planCount - 1][0]), float(planned[planCount - 1][1]),
                  float(planned[planCount - 1][2])};
  }
  backbone_[residue] = bb;
  return unsure;
}

void QvSecondaryStructureData::MarkBreaks() {
  const std::size_t count = residues_.size();
  breaksBefore_.assign(count + 1, 0);
  for (std::size_t i = 1; i < count; ++i) {
    const Point a = Widen(Coords(residues_[i - 1])), b = Widen(Coords(residues_[i]));
    const bool chainBreak = !sameChainAsPrevious_[i] || Distance2(a, b) > kMaxCAlphaStep2;
    breaksBefore_[i] = breaksBefore_[i - 1] + (chainBreak ? 1 : 0);
  }
  if (count > 0) breaksBefore_[count] = breaksBefore_[count - 1];
}

// The columns' numbers in the order of their keys: x, then y. A structure's cells span a few
// hundred columns each way, so two counting sorts do (by y, then stably by x); a wider spread
// takes a comparison sort. Keys are distinct, so both give the same order.
Vector<uint32_t> ColumnsInKeyOrder(const ColumnIndex& columns) {
  const uint32_t count = columns.Count();
  Vector<uint32_t> order(count);
  for (uint32_t c = 0; c < count; ++c) order[c] = c;
  if (count == 0) return order;
  int64_t minX = INT64_MAX, maxX = INT64_MIN, minY = INT64_MAX, maxY = INT64_MIN;
  for (uint32_t c = 0; c < count; ++c) {
    const int64_t x = ColumnIndex::KeyX(columns.KeyOf(c)), y = ColumnIndex::KeyY(columns.KeyOf(c));
    minX = std::min(minX, x), maxX = std::max(maxX, x);
    minY = std::min(minY, y), maxY = std::max(maxY, y);
  }
  const uint64_t spanX = uint64_t(maxX - minX) + 1, spanY = uint64_t(maxY - minY) + 1;
  if (spanX + spanY > 4 * uint64_t(count) + 4096) {
    std::sort(order.begin(), order.end(),
              [&columns](uint32_t a, uint32_t b) { return columns.KeyOf(a) < columns.KeyOf(b); });
    return order;
  }
  Vector<uint32_t> byY(count), next(std::max(spanX, spanY) + 1);
  const auto countingSort = [&next](const Vector<uint32_t>& in, Vector<uint32_t>& out,
                                    uint64_t span, auto bin) {
    std::fill(next.begin(), next.begin() + std::ptrdiff_t(span) + 1, 0u);
    for (uint32_t c : in) ++next[bin(c) + 1];
    for (uint64_t b = 0; b < span; ++b) next[b + 1] += next[b];
    for (uint32_t c : in) out[next[bin(c)]++] = c;
  };
  countingSort(order, byY, spanY,
               [&](uint32_t c) { return uint64_t(ColumnIndex::KeyY(columns.KeyOf(c)) - minY); });
  countingSort(byY, order, spanX,
               [&](uint32_t c) { return uint64_t(ColumnIndex::KeyX(columns.KeyOf(c)) - minX); });
  return order;
}

// The set bits of a word, inline: the target's base instruction set has no population count,
// and std::popcount is then a library call per point.
uint32_t BitCount(uint64_t bits) {
  bits -= (bits >> 1) & 0x5555555555555555ull;
  bits = (bits & 0x3333333333333333ull) + ((bits >> 2) & 0x3333333333333333ull);
  bits = (bits + (bits >> 4)) & 0x0F0F0F0F0F0F0F0Full;
  return static_cast<uint32_t>((bits * 0x0101010101010101ull) >> 56);
}

// Gives each donor and oxygen point the number of its column in key order (the arrays hold
// kNone on entry, which stays where a residue has none), and lists the columns' keys. A
// compact structure's cells fill much of their box: the numbers come from a table over the
// box, read in key order. A sparse one takes a hash index of the columns met, sorted.
void QvSecondaryStructureData::NumberColumns(Vector<uint32_t>& donorColumn,
                                             Vector<uint32_t>& oxygenColumn,
                                             Vector<uint64_t>& keys) const {
  const uint32_t count = static_cast<uint32_t>(residues_.size());
  const auto hasDonor = [](const Backbone& bb) {
    return bb.hasH && bb.n != kNone && IsFinite(bb.h);
  };
  const auto hasOxygen = [this](const Backbone& bb) {
    return bb.c != kNone && bb.o != kNone && IsFinite(Coords(bb.o));
  };
  constexpr float kInf = std::numeric_limits<float>::infinity();
  float minX = kInf, maxX = -kInf, minY = kInf, maxY = -kInf;
  uint64_t points = 0;
  const auto extend = [&](const Float3& p) {
    minX = std::min(minX, p.x), maxX = std::max(maxX, p.x);
    minY = std::min(minY, p.y), maxY = std::max(maxY, p.y);
    ++points;
  };
  // A point present is marked in its column array until it gets its number.
  for (uint32_t k = 0; k < count; ++k) {
    const Backbone& bb = backbone_[k];
    if (hasDonor(bb)) donorColumn[k] = 0, extend(bb.h);
    if (hasOxygen(bb)) oxygenColumn[k] = 0, extend(Coords(bb.o));
  }
  if (points == 0) return;
  // Cell never decreases with the coordinate, so the box's corner cells bound every point's.
  const int64_t x0 = ColumnIndex::Cell(minX), y0 = ColumnIndex::Cell(minY);
  const uint64_t spanX = uint64_t(ColumnIndex::Cell(maxX) - x0) + 1;
  const uint64_t spanY = uint64_t(ColumnIndex::Cell(maxY) - y0) + 1;
  const uint64_t boxCells = spanX * spanY;
  if (boxCells <= 4 * points + 4096 && boxCells < kNone) {
    // A bit per cell of the box, and the count of occupied cells before each word of bits: a
    // column's number is its rank among the occupied cells.
    const uint64_t words = (boxCells + 63) / 64;
    Vector<uint64_t> occupied(words, 0);
    Vector<uint32_t> before(words);
    const auto cellOf = [&](const Float3& p) {
      return static_cast<uint32_t>(uint64_t(ColumnIndex::Cell(p.x) - x0) * spanY +
                                   uint64_t(ColumnIndex::Cell(p.y) - y0));
    };
    const auto mark = [&](uint32_t cell) {
      occupied[cell >> 6] |= uint64_t{1} << (cell & 63);
      return cell;
    };
    for (uint32_t k = 0; k < count; ++k) {
      const Backbone& bb = backbone_[k];
      if (donorColumn[k] != kNone) donorColumn[k] = mark(cellOf(bb.h));
      if (oxygenColumn[k] != kNone) oxygenColumn[k] = mark(cellOf(Coords(bb.o)));
    }
    uint32_t used = 0;
    for (uint64_t w = 0; w < words; ++w) {
      before[w] = used;
      used += BitCount(occupied[w]);
    }
    // The box's cells run x-major, as the keys do.
    keys.resize(used);
    for (uint64_t w = 0, column = 0; w < words; ++w)
      for (uint64_t bits = occupied[w]; bits != 0; bits &= bits - 1) {
        const uint64_t cell = 64 * w + uint64_t(std::countr_zero(bits));
        keys[column++] = ColumnIndex::Key(x0 + int64_t(cell / spanY), y0 + int64_t(cell % spanY));
      }
    const auto rank = [&](uint32_t& c) {
      if (c == kNone) return;
      const uint64_t below = occupied[c >> 6] & ((uint64_t{1} << (c & 63)) - 1);
      c = before[c >> 6] + BitCount(below);
    };
    for (uint32_t& c : donorColumn) rank(c);
    for (uint32_t& c : oxygenColumn) rank(c);
    return;
  }
  ColumnIndex columns;
  uint64_t lastKey = ~uint64_t{0};
  uint32_t lastColumn = kNone;
  // Consecutive points are a residue apart and often share a column.
  const auto column = [&](const Float3& p) __attribute__((always_inline)) {
    const uint64_t key = ColumnIndex::Key(ColumnIndex::Cell(p.x), ColumnIndex::Cell(p.y));
    if (key != lastKey) lastKey = key, lastColumn = columns.Insert(key);
    return lastColumn;
  };
  for (uint32_t k = 0; k < count; ++k) {
    const Backbone& bb = backbone_[k];
    if (donorColumn[k] != kNone) donorColumn[k] = column(bb.h);
    if (oxygenColumn[k] != kNone) oxygenColumn[k] = column(Coords(bb.o));
  }
  const Vector<uint32_t> byKey = ColumnsInKeyOrder(columns);
  Vector<uint32_t> rank(columns.Count());
  keys.resize(columns.Count());
  for (uint32_t r = 0; r < columns.Count(); ++r)
    rank[byKey[r]] = r, keys[r] = columns.KeyOf(byKey[r]);
  for (uint32_t& c : donorColumn)
    if (c != kNone) c = rank[c];
  for (uint32_t& c : oxygenColumn)
    if (c != kNone) c = rank[c];
}

// Every backbone hydrogen bond as (acceptor residue j, donor residue k), in no set order.
void QvSecondaryStructureData::FindPairs(Vector<std::pair<uint32_t, uint32_t>>& pairs) const {
  const uint32_t count = static_cast<uint32_t>(residues_.size());
  // Columns are numbered in the order of their keys, so that the columns beside one in y are
  // its neighbours in that order, those beside it in x are found by cursors that only move
  // up, and the passes below run through the points in space order, which keeps a large
  // structure's reads in cache.
  Vector<uint32_t> donorColumn(count, kNone), oxygenColumn(count, kNone);
  Vector<uint64_t> keys;
  NumberColumns(donorColumn, oxygenColumn, keys);
  const uint32_t columnCount = static_cast<uint32_t>(keys.size());
  ColumnPoints donorPoints, oxygenPoints;
  donorPoints.Fill(donorColumn, columnCount, [this](uint32_t k) {
    return GridPoint{backbone_[k].h, Coords(backbone_[k].n), k};
  });
  oxygenPoints.Fill(oxygenColumn, columnCount, [this](uint32_t k) {
    return GridPoint{Coords(backbone_[k].o), Coords(backbone_[k].c), k};
  });
  const Vector<GridPoint>& donors = donorPoints.points;
  const Vector<GridPoint>& oxygens = oxygenPoints.points;
  const Vector<uint32_t>& donorStart = donorPoints.start;
  const Vector<uint32_t>& oxygenStart = oxygenPoints.start;
  const float* const donorZ = donorPoints.z.data();

  constexpr double kMinDistance = 0.5;
  constexpr double kCoulomb = 27.888;  // 0.084 e * 0.42 e * 332 kcal/mol * angstrom
  constexpr double kMaxEnergy = -0.5;
  // Kept inline in the scan, and the scan in the loops: a call per candidate pair, or per
  // window, costs about as much as the work.
  const auto test = [&](const GridPoint& oxygen, const GridPoint& donor)
      __attribute__((always_inline)) {
    const Point h = Widen(donor.p), o = Widen(oxygen.p);
    const double rOH2 = Distance2(h, o);
    if (rOH2 > kMaxOH * kMaxOH) return;
    const uint32_t j = oxygen.residue, k = donor.residue;
    if (k == j) return;
    // Bonded neighbours in the chain cannot bond; residues across a break can.
    if ((k + 1 == j && Contiguous(k, j)) || (j + 1 == k && Contiguous(j, k))) return;
    const Point n = Widen(donor.bonded), c = Widen(oxygen.bonded);
    const double rOH = std::sqrt(rOH2), rCN = std::sqrt(Distance2(n, c));
    const double rON = std::sqrt(Distance2(n, o)), rCH = std::sqrt(Distance2(h, c));
    if (rOH < kMinDistance || rCN < kMinDistance || rON < kMinDistance || rCH < kMinDistance)
      return;
    const double energy = kCoulomb / rCH + kCoulomb / rON - kCoulomb / rOH - kCoulomb / rCN;
    if (energy < kMaxEnergy) pairs.emplace_back(j, k);
  };
  // The donors of each column and of the two beside it in y, merged by z straight from the
  // columns: an oxygen scans the windows of three such strips instead of nine columns, and a
  // window costs more than the few donors it holds. A donor is in the strips of three
  // columns at most. Key(x, y) + 1 is Key(x, y + 1).
  struct StripEntry {
    float z;
    uint32_t donor;
  };
  Vector<StripEntry> strips(3 * donors.size());
  Vector<uint32_t> stripStart(std::size_t(columnCount) + 1, 0);
  StripEntry* out = strips.data();
  for (uint32_t column = 0; column < columnCount; ++column) {
    const uint64_t key = keys[column];
    const uint32_t below = column > 0 && keys[column - 1] == key - 1 ? column - 1 : kNone;
    const uint32_t above =
        column + 1 < columnCount && keys[column + 1] == key + 1 ? column + 1 : kNone;
    uint32_t at[3] = {0, donorStart[column], 0}, end[3] = {0, donorStart[column + 1], 0};
    if (below != kNone) at[0] = donorStart[below], end[0] = donorStart[below + 1];
    if (above != kNone) at[2] = donorStart[above], end[2] = donorStart[above + 1];
    // An ended run's head is infinite: every z is finite.
    constexpr float kEnded = std::numeric_limits<float>::infinity();
    float head[3];
    for (int r = 0; r < 3; ++r) head[r] = at[r] < end[r] ? donorZ[at[r]] : kEnded;
    for (uint32_t left = (end[0] - at[0]) + (end[1] - at[1]) + (end[2] - at[2]); left > 0;
         --left) {
      // Ties go to the lower run, as merging the runs in order would take them.
      const int next = head[0] <= head[1] && head[0] <= head[2] ? 0 : head[1] <= head[2] ? 1 : 2;
      *out++ = StripEntry{head[next], at[next]};
      ++at[next];
      head[next] = at[next] < end[next] ? donorZ[at[next]] : kEnded;
    }
    stripStart[column + 1] = static_cast<uint32_t>(out - strips.data());
  }
  // Both runs are sorted by z: the window's start only moves up. zAt and donorAt read the
  // run's entries: a strip's, or a column's own donors.
  const auto scan = [&](uint32_t oxygenBegin, uint32_t oxygenEnd, uint32_t low, uint32_t end,
                        const auto& zAt, const auto& donorAt) __attribute__((always_inline)) {
    for (uint32_t a = oxygenBegin; a < oxygenEnd; ++a) {
      const double z = oxygens[a].p.z;
      const double zLow = z - kReach, zHigh = z + kReach;
      while (low < end && double(zAt(low)) < zLow) ++low;
      for (uint32_t d = low; d < end && double(zAt(d)) <= zHigh; ++d)
        test(oxygens[a], donors[donorAt(d)]);
    }
  };
  const auto stripZ = [&strips](uint32_t i) { return strips[i].z; };
  const auto stripDonor = [&strips](uint32_t i) { return strips[i].donor; };
  const auto columnZ = [donorZ](uint32_t i) { return donorZ[i]; };
  const auto columnDonor = [](uint32_t i) { return i; };
  // For dx = -1 and 1, the first column whose key is not below Key(x + dx, y) of the column
  // scanned: both only move up.
  uint32_t cursors[2] = {0, 0};
  for (uint32_t column = 0; column < columnCount; ++column) {
    const uint32_t oxygenBegin = oxygenStart[column], oxygenEnd = oxygenStart[column + 1];
    if (oxygenBegin == oxygenEnd) continue;
    const uint64_t key = keys[column];
    const int64_t x = ColumnIndex::KeyX(key), y = ColumnIndex::KeyY(key);
    for (int64_t dx = -1; dx <= 1; ++dx) {
      if (dx == 0) {
        scan(oxygenBegin, oxygenEnd, stripStart[column], stripStart[column + 1], stripZ,
             stripDonor);
        continue;
      }
      const uint64_t target = ColumnIndex::Key(x + dx, y);
      uint32_t& at = cursors[dx > 0 ? 1 : 0];
      while (at < columnCount && keys[at] < target) ++at;
      if (at < columnCount && keys[at] == target) {
        scan(oxygenBegin, oxygenEnd, stripStart[at], stripStart[at + 1], stripZ, stripDonor);
        continue;
      }
      // No column to hold the strip: its two side columns one by one.
      const uint32_t sides[2] = {at > 0 && keys[at - 1] == target - 1 ? at - 1 : kNone,
                                 at < columnCount && keys[at] == target + 1 ? at : kNone};
      for (uint32_t near : sides)
        if (near != kNone)
          scan(oxygenBegin, oxygenEnd, donorStart[near], donorStart[near + 1], columnZ,
               columnDonor);
    }
  }
}

void QvSecondaryStructureData::FindBackboneHBonds() {
  for (auto& list : turns_) list.clear();
  MarkBreaks();
  Vector<std::pair<uint32_t, uint32_t>> pairs;
  FindPairs(pairs);
  // Grouped by acceptor, each group's donors in increasing order.
  const uint32_t count = static_cast<uint32_t>(residues_.size());
  acceptorStart_.assign(std::size_t(count) + 1, 0);
  for (const auto& [j, k] : pairs) ++acceptorStart_[j + 1];
  for (uint32_t j = 0; j < count; ++j) acceptorStart_[j + 1] += acceptorStart_[j];
  acceptors_.resize(pairs.size());
  {
    Vector<uint32_t> next(acceptorStart_.begin(), acceptorStart_.end() - 1);
    for (const auto& [j, k] : pairs) acceptors_[next[j]++] = k;
  }
  for (uint32_t j = 0; j < count; ++j) {
    uint32_t* const begin = acceptors_.data() + acceptorStart_[j];
    uint32_t* const end = acceptors_.data() + acceptorStart_[j + 1];
    // A group holds a donor or two: sorted in place, without a library call per group.
    // A group of one or none is sorted already; an empty one may start at the null storage
    // of an array without pairs, past which no pointer may step.
    if (end - begin > 16) {
      std::sort(begin, end);
    } else if (end - begin > 1) {
      for (uint32_t* p = begin + 1; p < end; ++p) {
        const uint32_t k = *p;
        uint32_t* at = p;
        for (; at > begin && at[-1] > k; --at) *at = at[-1];
        *at = k;
      }
    }
    for (const uint32_t* p = AcceptorsBegin(j); p != AcceptorsEnd(j); ++p) {
      const uint32_t k = *p;
      if (k > j && k - j >= 3 && k - j <= 5 && Contiguous(j, k)) turns_[k - j - 3].push_back(j);
    }
  }
}

void QvSecondaryStructureData::AssignHelices() {
  const uint32_t count = static_cast<uint32_t>(residues_.size());
  int serial = 0;
  for (unsigned size = 0; size < 3; ++size) {
    const unsigned n = kTurnSizes[size];
    const Vector<uint32_t>& turns = turns_[size];
    uint32_t start = 0, end = 0, previous = kNone;
    bool continued = false;
    for (std::size_t t = 0; t < turns.size(); ++t) {
      const uint32_t a = turns[t];
      const bool last = t + 1 == turns.size();
      if (previous != kNone && (a - previous == 1 || a - previous == 2)) {
        end = a + n - 1;
        continued = true;
        if (!last) {
          previous = a;
          continue;
        }
      }
      if (continued) {
        ++serial;
        // The handedness comes from the first four C-alpha atoms after the first turn.
        double dihedral = 0.0;
        if (start + 4 < count && Contiguous(start + 1, start + 4))
          // From the coordinate array, as the molecule's own read would give them: the atoms
          // themselves lie far apart in a large structure, two misses each.
          dihedral = QvGetDihedral(CoordsAt(residues_[start + 1]), CoordsAt(residues_[start + 2]),
                                   CoordsAt(residues_[start + 3]), CoordsAt(residues_[start + 4]));
        const int code = kHelixCodes[size] + (dihedral < 0.0 ? int(SS::LeftHanded) : 0);
        for (uint32_t r = start + 1; r <= end && r < count; ++r) code_[r] = code, id_[r] = serial;
      }
      start = a;
      continued = false;
      previous = a;
    }
  }
}

void QvSecondaryStructureData::AssignTurns() {
  const uint32_t count = static_cast<uint32_t>(residues_.size());
  int serial = 0;
  for (unsigned size = 0; size < 3; ++size) {
    const unsigned n = kTurnSizes[size];
    for (uint32_t j : turns_[size]) {
      bool helix = false;
      for (uint32_t r = j; r <= j + n && r < count; ++r) helix = helix || (code_[r] & SS::Helix);
      if (helix) continue;
      ++serial;
      for (uint32_t r = j; r <= j + n && r < count; ++r)
        code_[r] = kTurnCodes[size], id_[r] = serial;
    }
  }
}

void QvSecondaryStructureData::MarkBridges() {
  const uint32_t count = static_cast<uint32_t>(residues_.size());
  bridge_.assign(count, kNoBridge);
  for (uint32_t i = 0; i < count; ++i) {
    for (const uint32_t* p = AcceptorsBegin(i); p != AcceptorsEnd(i); ++p) {
      const uint32_t k = *p;
      for (const uint32_t* q = AcceptorsBegin(k); q != AcceptorsEnd(k); ++q) {
        if (*q == i + 2) {
          bridge_[i + 1] = bridge_[k] = kParallel;
          break;
        }
        if (*q == i) {
          bridge_[i] = kAntiparallel;
          break;
        }
      }
      const uint32_t apart = k > i ? k - i : i - k;
      if (apart > 2 && k >= 2 && Accepts(k - 2, i + 2)) bridge_[i + 1] = kAntiparallel;
    }
  }
}

void QvSecondaryStructureData::BuildStrands() {
  const uint32_t count = static_cast<uint32_t>(residues_.size());
  strands_.clear();
  strandOf_.assign(count, kNone);
  uint32_t start = kNone, lastMarked = kNone;
  bool gap = false;
  const auto endRun = [&](uint32_t end) {
    if (start != kNone && end != kNone && end >= start) {
      for (uint32_t r = start; r <= end; ++r) strandOf_[r] = static_cast<uint32_t>(strands_.size());
      strands_.push_back(Run{start, end});
    }
    start = lastMarked = kNone;
    gap = false;
  };
  for (uint32_t i = 0; i < count; ++i) {
    // A break after i ends a run there, as the last residue does.
    const bool lastInChain = i + 1 == count || !Contiguous(i, i + 1);
    if (bridge_[i] != kNoBridge) {
      if (start == kNone) start = i;
      if ((Accepts(i, i + 2) && Accepts(i + 2, i)) || lastInChain) {
        endRun(i);
      } else {
        gap = false;
        lastMarked = i;
      }
    } else if (gap || start == kNone || lastInChain) {
      endRun(lastMarked);
    } else {
      gap = true;
    }
  }
}

void QvSecondaryStructureData::AssignStrand(uint32_t residue, int id, int number, bool flipped) {
  const uint32_t strand = strandOf_[residue];
  if (strand == kNone) return;
  const int code = SS::Strand + (flipped ? int(SS::StrandFlipped) : 0);
  for (uint32_t r = strands_[strand].first; r <= strands_[strand].last; ++r)
    code_[r] = code, id_[r] = id, number_[r] = number;
}

void QvSecondaryStructureData::AssignSheets() {
  // Each pass gives the first strand residue without an id a new sheet, then walks the strand
  // residues t in order: for each bond from t to a residue k without an id it counts a strand
  // for t's id and, where the bridge types agree, gives k's strand that id and the count. Ids
  // never return to 0, so a bond whose k has an id is passed over for good, and a bond that
  // can give an id acts on the first walk over t alone. A pass therefore walks only the
  // residues it reaches for the first time and those of the ids it reads, in order, with
  // those given an id ahead of the walk reached in the same pass; StrandCounts counts for
  // the residues no pass walks.
  constexpr unsigned char kAssigns = 1;  // the bridge types agree and k is in a strand
  constexpr unsigned char kOpen = 2;     // a bond that assigns nothing, counted each pass
  struct Group {
    uint32_t t, begin, end;  // t's bonds: ks[begin, end)
    int id;                  // t's id once counted for, else 0
    uint32_t firstPass;      // the first pass whose walk reaches t
    uint32_t open;           // t's open bonds
    uint32_t walkPass;       // the last pass that walks over t
  };
  Vector<Group> groups;
  Vector<uint32_t> ks;
  Vector<unsigned char> bondState;
  Vector<uint32_t> groupOf(residues_.size(), kNone);
  int maxId = static_cast<int>(strands_.size());  // sheets are numbered from 1
  for (const Run& run : strands_)
    for (uint32_t t = run.first; t <= run.last; ++t) {
      const uint32_t begin = static_cast<uint32_t>(ks.size());
      for (const uint32_t* p = AcceptorsBegin(t); p != AcceptorsEnd(t); ++p) {
        if (id_[*p] != 0) continue;
        ks.push_back(*p);
        const bool assigns = bridge_[t] == bridge_[*p] && strandOf_[*p] != kNone;
        bondState.push_back(assigns ? kAssigns : 0);
      }
      if (ks.size() == begin) continue;
      maxId = std::max(maxId, id_[t]);
      groupOf[t] = static_cast<uint32_t>(groups.size());
      groups.push_back(Group{t, begin, static_cast<uint32_t>(ks.size()), 0, 0, 0, 0});
    }
  // The bonds that assign nothing, by the strand of k: they close when that strand gets an id.
  struct Closing {
    uint32_t bond, group;
  };
  Vector<uint32_t> closingStart(strands_.size() + 1, 0);
  for (uint32_t b = 0; b < ks.size(); ++b)
    if (!(bondState[b] & kAssigns) && strandOf_[ks[b]] != kNone)
      ++closingStart[strandOf_[ks[b]] + 1];
  for (std::size_t s = 0; s < strands_.size(); ++s) closingStart[s + 1] += closingStart[s];
  Vector<Closing> closing(closingStart.back());
  {
    Vector<uint32_t> next(closingStart.begin(), closingStart.end() - 1);
    for (uint32_t g = 0; g < groups.size(); ++g)
      for (uint32_t b = groups[g].begin; b < groups[g].end; ++b)
        if (!(bondState[b] & kAssigns) && strandOf_[ks[b]] != kNone)
          closing[next[strandOf_[ks[b]]]++] = Closing{b, g};
  }

  const std::size_t ids = std::size_t(maxId) + 1;
  StrandCounts counts(ids);
  // The groups with open bonds counted for each id, as linked lists; stale entries (moved
  // to another id, or closed) are dropped as they are met.
  Vector<uint32_t> firstMember(ids, kNone), memberGroup, nextMember;
  Vector<uint32_t> readPass(ids, 0);
  Vector<uint32_t> walk;                  // a heap of the groups this pass walks, smallest first
  Vector<uint32_t> pending, nextPending;  // reached first by this pass and the next
  uint32_t pass = 0;
  const auto queue = [&](uint32_t g) {
    if (groups[g].walkPass == pass) return;
    groups[g].walkPass = pass;
    walk.push_back(g);
    std::push_heap(walk.begin(), walk.end(), std::greater<uint32_t>());
  };
  const auto canAssign = [&](const Group& group) {
    for (uint32_t b = group.begin; b < group.end; ++b)
      if ((bondState[b] & kAssigns) && id_[ks[b]] == 0) return true;
    return false;
  };
  // cursor: one past the bond being walked, 0 before the walk; bonds below cursor - 1 and
  // the groups that hold them are passed.
  const auto countFor = [&](uint32_t g, int id, uint32_t cursor) {
    Group& group = groups[g];
    if (group.id == id) return;
    const bool passed = group.begin + 1 < cursor;
    if (group.id != 0) {
      counts.Close(group.id, group.open, group.firstPass, pass, passed);
    } else {
      for (uint32_t b = group.begin; b < group.end; ++b)
        if (!(bondState[b] & kAssigns) && id_[ks[b]] == 0) bondState[b] |= kOpen, ++group.open;
    }
    group.id = id;
    group.firstPass = pass + (passed ? 1 : 0);
    counts.Open(id, group.open, group.firstPass, passed);
    if (group.open != 0) {
      memberGroup.push_back(g);
      nextMember.push_back(firstMember[std::size_t(id)]);
      firstMember[std::size_t(id)] = static_cast<uint32_t>(memberGroup.size() - 1);
    }
    // Ahead of the walk, this pass reaches the group and reads its id.
    if (!passed && (group.open != 0 || canAssign(group)))
      queue(g);
    else if (passed && canAssign(group))
      nextPending.push_back(g);
  };
  const auto assign = [&](uint32_t k, int id, int number, bool flipped, uint32_t cursor) {
    AssignStrand(k, id, number, flipped);
    const uint32_t strand = strandOf_[k];
    for (uint32_t c = closingStart[strand]; c < closingStart[strand + 1]; ++c) {
      const uint32_t b = closing[c].bond;
      if (!(bondState[b] & kOpen)) continue;
      bondState[b] &= static_cast<unsigned char>(~kOpen);
      Group& group = groups[closing[c].group];
      counts.Close(group.id, 1, group.firstPass, pass, b + 1 < cursor);
      --group.open;
    }
    for (uint32_t r = strands_[strand].first; r <= strands_[strand].last; ++r)
      if (groupOf[r] != kNone) countFor(groupOf[r], id, cursor);
  };
  // Every group whose id is read walks in the pass, so that its passed bonds are counted.
  const auto readId = [&](int id) {
    const std::size_t i = std::size_t(id);
    if (readPass[i] == pass) return;
    readPass[i] = pass;
    for (uint32_t* link = &firstMember[i]; *link != kNone;) {
      const uint32_t g = memberGroup[*link];
      if (groups[g].id != id || groups[g].open == 0) {
        *link = nextMember[*link];
        continue;
      }
      queue(g);
      link = &nextMember[*link];
    }
  };
  const auto walkGroup = [&](uint32_t g) {
    const Group& group = groups[g];
    const uint32_t t = group.t;
    const int u = id_[t];
    for (uint32_t b = group.begin; b < group.end; ++b) {
      const uint32_t k = ks[b];
      if (id_[k] != 0) continue;
      if (!(bondState[b] & kAssigns)) {
        counts.Pass(u, 1);
        continue;
      }
      counts.Add(u);
      const bool tFlipped = (code_[t] & SS::StrandFlipped) != 0;
      assign(k, u, counts.Value(u, pass), (bridge_[t] == kAntiparallel) != tFlipped, b + 1);
    }
  };

  // Residues with an id from a helix or turn are counted for, and reached, from the first pass.
  for (uint32_t g = 0; g < groups.size(); ++g)
    if (id_[groups[g].t] != 0) countFor(g, id_[groups[g].t], kNone);
  counts.EndPass();
  std::size_t seedRun = 0;
  uint32_t seedResidue = strands_.empty() ? 0 : strands_[0].first;
  for (;;) {
    uint32_t seed = kNone;
    for (; seedRun < strands_.size(); ++seedRun) {
      const Run& run = strands_[seedRun];
      seedResidue = std::max(seedResidue, run.first);
      while (seedResidue <= run.last && id_[seedResidue] != 0) ++seedResidue;
      if (seedResidue <= run.last) {
        seed = seedResidue;
        break;
      }
    }
    if (seed == kNone) return;
    ++pass;
    pending.swap(nextPending);
    nextPending.clear();
    const int sheet = static_cast<int>(pass);
    counts.Add(sheet);
    assign(seed, sheet, counts.Value(sheet, pass), false, 0);
    readId(sheet);
    for (uint32_t g : pending) {
      queue(g);
      readId(groups[g].id);
    }
    while (!walk.empty()) {
      std::pop_heap(walk.begin(), walk.end(), std::greater<uint32_t>());
      const uint32_t g = walk.back();
      walk.pop_back();
      walkGroup(g);
    }
    counts.EndPass();
  }
}

bool QvSecondaryStructureData::HasResult() const {
  for (int code : code_)
    if (code != 0) return true;
  return false;
}

void QvSecondaryStructureData::Store(QvMolBase&) const {
  const QvBondGraph& graph = graph_;
  // The atoms the current residue's fill has reached; cleared after each residue.
  Vector<unsigned char> reachedArray(graph.atomIdxCount, 0);
  // The fill's queue, grown by hand: its loop keeps the arrays it reads in registers, which a
  // push_back that may reallocate would make it read again after every push.
  Vector<uint32_t> queueArray(64);
  unsigned char* const reached = reachedArray.data();
  uint32_t* queue = queueArray.data();
  std::size_t queueRoom = queueArray.size();
  const uint32_t* const first = graph.first;
  const uint32_t* const last = graph.last;
  const QvBondGraphEntry* const entries = graph.entries;
  QvResidue* const* const recordOf = recordOf_.data();
  // The records of the atoms up to a few residues ahead are asked for before the fill reads
  // them: a residue's atoms lie around its C-alpha atom.
  constexpr uint32_t kResiduesAhead = 3;
  const auto valueOf = [this](uint32_t i) {
    return static_cast<int>((unsigned(number_[i]) << 24) | ((unsigned(id_[i]) & 0xFFFFu) << 8) |
                            (unsigned(code_[i]) & 0xFFu));
  };
  // A residue of value 0 would leave every record as it is when all hold 0 already: most of a
  // fresh structure's coil is not walked at all.
  const auto unchanged = [&](uint32_t i) { return recordsHoldZero_ && valueOf(i) == 0; };
  uint32_t prefetched = graph.atomCount > kPrefetchedAtoms ? 0 : graph.atomIdxCount;
  for (uint32_t i = 0; i < residues_.size(); ++i) {
    const uint32_t ahead = i + kResiduesAhead;
    const uint32_t horizon = ahead < residues_.size() ? residues_[ahead] : graph.atomIdxCount;
    // The atoms up to the horizon are mostly those of the residue before it.
    if (ahead < residues_.size() && unchanged(ahead - 1) && unchanged(ahead))
      prefetched = std::max(prefetched, horizon);
    for (; prefetched < horizon; ++prefetched)
      if (const QvResidue* record = recordOf[prefetched]) PrefetchObject(record);
    const int value = valueOf(i);
    if (unchanged(i)) continue;
    // Every C-alpha atom has a record: the constructor took only those.
    const uint32_t start = residues_[i];
    const QvResidue residue =
        recordOf[start] != nullptr ? *recordOf[start] : *HeldResidue(*graph.atoms[start]);
    const int residueNumber = residue.GetResidueNumber();
    // Breadth-first over the atoms of the same residue connected to the C-alpha atom; an
    // atom is marked when queued, so each is queued and tested once per residue.
    queue[0] = start;
    std::size_t queued = 1;
    reached[start] = 1;
    for (std::size_t next = 0; next < queued; ++next) {
      const uint32_t idx = queue[next];
      if (QvResidue* record = recordOf[idx]) {
        // The residue number first: most atoms of other residues differ in it, without a call.
        if (record->GetResidueNumber() != residueNumber || !QvSameResidue(*record, residue))
          continue;
        // A record that already holds the value is left clean: most of a fresh structure's
        // residues keep the 0 they were read with, and their lines need no write-back.
        if (record->GetSecondaryStructure() != value) record->SetSecondaryStructure(value);
      } else {
        QvAtomBase* atom = graph.atoms[idx];
        // No record, or one stored through the generic typed path: read and replace it.
        const QvResidue& held = QvAtomGetResidue(*atom);
        if (!QvSameResidue(held, residue)) continue;
        if (held.GetSecondaryStructure() != value) {
          QvResidue record = held;
          record.SetSecondaryStructure(value);
          QvAtomSetResidue(*atom, record);
        }
      }
      const uint32_t end = last[idx];
      for (uint32_t e = first[idx]; e < end; ++e) {
        const uint32_t nbr = entries[e].nbr;
        if (reached[nbr]) continue;
        reached[nbr] = 1;
        if (queued == queueRoom) {
          queueArray.resize(2 * queueRoom);
          queue = queueArray.data();
          queueRoom = queueArray.size();
        }
        queue[queued++] = nbr;
      }
    }
    for (std::size_t q = 0; q < queued; ++q) reached[queue[q]] = 0;
  }
}

}  // namespace

bool QvIsCAlpha::operator()(const QvAtomBase& atom) const {
  return atom.IsCarbon() && QvHasResidue(atom) && QvGetPDBAtomIndex(atom) == QvPDBAtomIndex::CA;
}

QvIsCAlpha* QvIsCAlpha::CreateCopy() const { return new QvIsCAlpha; }

bool QvPerceiveSecondaryStructure(QvMolBase& mol, bool force) {
  if (!force && mol.HasPerceived(QvPerceived::SecondaryStructure)) return true;
  QV_BOND_GRAPH(graph, mol);
  return QvPerceiveSecondaryStructure(mol, force, graph);
}

bool QvPerceiveSecondaryStructure(QvMolBase& mol, bool force, const QvBondGraph& graph) {
  if (!force && mol.HasPerceived(QvPerceived::SecondaryStructure)) return true;
  QvSecondaryStructureData data(mol, graph);
  if (data.ResidueCount() == 0) return false;
  data.FindBackboneHBonds();
  data.AssignHelices();
  data.AssignTurns();
  data.MarkBridges();
  data.BuildStrands();
  data.AssignSheets();
  if (!data.HasResult()) return false;
  data.Store(mol);
  mol.SetPerceived(QvPerceived::SecondaryStructure, true);
  return true;
}

}  // namespace QvChem
