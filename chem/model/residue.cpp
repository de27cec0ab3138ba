#include "chem/model/residue.h"

#include <cctype>  // isblank for alternate locations
#include <cstddef>
#include <functional>  // std::hash and std::equal_to of held texts
#include <memory>
#include <mutex>
#include <new>
#include <stdexcept>  // the id space is bounded
#include <typeinfo>   // the common residue entry is told by its exact class
#include <unordered_map>
#include <vector>

#include "chem/model/atom_base.h"
#include "chem/model/atom_data_cells.h"  // entries and stores in the molecule's cells
#include "chem/model/mol_base.h"
#include "foundation/base.h"
#include "foundation/mem_pool.h"
#include "foundation/tag_registry.h"

namespace QvChem {

namespace QvResidueTexts {
std::atomic<const std::string* const*> gChunks[kChunkCount];
}  // namespace QvResidueTexts

namespace {

// The held texts: a map whose nodes never move, filled under a mutex, never emptied (records
// of static objects may be read during exit); each text's id indexes the chunk table. Each
// thread looks texts up in a table of its own first, so that a known text takes no lock.
struct TextHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
};

class HeldTexts {
 public:
  uint32_t Find(std::string_view text) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto found = texts_.find(text);
    if (found != texts_.end()) return found->second;
    const uint32_t id = static_cast<uint32_t>(texts_.size());
    constexpr uint32_t kChunkSize = 1u << QvResidueTexts::kChunkBits;
    if (id >= kChunkSize * QvResidueTexts::kChunkCount)
      throw std::length_error("too many residue texts");
    const uint32_t chunk = id >> QvResidueTexts::kChunkBits;
    if (chunk == chunks_.size())
      // Slots are read only once written: no zeroing, which touched every page of the chunk.
      chunks_.push_back(std::make_unique_for_overwrite<const std::string*[]>(kChunkSize));
    found = texts_.emplace(std::string(text), id).first;
    chunks_[chunk][id & (kChunkSize - 1)] = &found->first;
    // The slot is written before the chunk is published, and before the id is handed out.
    QvResidueTexts::gChunks[chunk].store(chunks_[chunk].get(), std::memory_order_release);
    return id;
  }

 private:
  std::mutex mutex_;
  std::unordered_map<std::string, uint32_t, TextHash, std::equal_to<>> texts_;
  std::vector<std::unique_ptr<const std::string*[]>> chunks_;
};

HeldTexts& Held() {
  static HeldTexts* held = new HeldTexts;  // never destroyed
  return *held;
}

class TextCache {
 public:
  uint32_t Find(std::string_view text) {
    const std::size_t hash = TextHash{}(text);
    if (!slots_.empty()) {
      for (std::size_t i = hash & Mask();; i = (i + 1) & Mask()) {
        const Slot& slot = slots_[i];
        if (slot.text == nullptr) break;
        if (slot.hash == hash && *slot.text == text) return slot.id;
      }
    }
    const uint32_t held = Held().Find(text);
    if (2 * (count_ + 1) > slots_.size()) Grow();
    Place({hash, &QvResidueTexts::Get(held), held});
    ++count_;
    return held;
  }

 private:
  struct Slot {
    std::size_t hash = 0;
    const std::string* text = nullptr;
    uint32_t id = 0;
  };
  std::size_t Mask() const { return slots_.size() - 1; }
  void Place(const Slot& slot) {
    std::size_t i = slot.hash & Mask();
    while (slots_[i].text != nullptr) i = (i + 1) & Mask();
    slots_[i] = slot;
  }
  void Grow() {
    std::vector<Slot> old(std::max<std::size_t>(64, 2 * slots_.size()));
    old.swap(slots_);
    for (const Slot& slot : old)
      if (slot.text != nullptr) Place(slot);
  }

  std::vector<Slot> slots_;
  std::size_t count_ = 0;
};

uint32_t HeldText(std::string_view text) {
  static thread_local TextCache cache;
  return cache.Find(text);
}

// The two fixed texts are spelled in the code, not read from string literals: those lie
// among the library's read-only strings, whose page a first read would fault in for them.
uint32_t BlankText() {
  static const uint32_t blank = [] {
    const char text[] = {' '};
    return HeldText(std::string_view(text, sizeof text));
  }();
  return blank;
}

const std::string* BlankString() {
  static const std::string* const blank = &QvResidueTexts::Get(BlankText());
  return blank;
}

uint32_t UnlText() {
  static const uint32_t unl = [] {
    const char text[] = {'U', 'N', 'L'};
    return HeldText(std::string_view(text, sizeof text));
  }();
  return unl;
}

}  // namespace

uint32_t QvResidue::Text(std::string_view text) { return HeldText(text); }

QvResidue::QvResidue()
    : name_(UnlText()),
      occupancy_(1.0f),
      bFactor_(20.0f),
      residueNumber_(1),
      serialNumber_(0),
      modelNumber_(0),
      fragmentNumber_(0),
      secondaryStructure_(0),
      alternateLocation_(' '),
      insertCode_(' '),
      hetAtom_(false),
      sequenceNumber_(-1),
      subChainID_(BlankText()),
      chainID_(BlankText()),
      entityID_(BlankText()) {}

const QvResidue& QvGetDefaultResidue() {
  static const QvResidue defaultResidue;
  return defaultResidue;
}

namespace {

// A protein carries one residue entry per atom: each was a heap block of its own, and making
// and freeing them by the hundred thousand cost more than the rest of reading a sequence.
// They are too large for the generic-data cells, so they have a pool size of their own.
constexpr std::size_t kResidueCellBytes = 64;
static_assert(sizeof(QvSystem::QvBaseDataT<QvResidue>) <= kResidueCellBytes,
              "a residue entry fits its pool cell");

class ResidueEntry final : public QvSystem::QvBaseDataT<QvResidue> {
 public:
  using QvBaseDataT::QvBaseDataT;

  static void* operator new(std::size_t) {
    return QvSystem::QvGetMemPool<kResidueCellBytes>()->Alloc();
  }
  static void operator delete(void* entry) { QvSystem::QvFreePoolCell<kResidueCellBytes>(entry); }

  ResidueEntry* CreateCopy() const override { return new ResidueEntry(*this); }
};

// The entry of an atom its molecule holds: in a cell of the molecule's cache-line blocks,
// given back there, or left to go with them when the molecule ends (it holds nothing to
// release). A copy is an ordinary entry.
class LineResidueEntry final : public QvSystem::QvBaseDataT<QvResidue> {
 public:
  using QvBaseDataT::QvBaseDataT;

  static void* operator new(std::size_t, void* cell) { return cell; }
  // For a new-expression whose constructor throws (these do not).
  static void operator delete(void*, void*) {}
  static void operator delete(LineResidueEntry* entry, std::destroying_delete_t) {
    entry->~LineResidueEntry();
    QvSystem::QvCellOwnerOf(entry)->GiveCell(entry);
  }

  ResidueEntry* CreateCopy() const override { return new ResidueEntry(GetTag(), GetValue()); }
};
static_assert(sizeof(LineResidueEntry) <= 64, "a residue entry fits a cache-line cell");

}  // namespace

// Constant-initialised: look-ups during static initialisation find them set.
constinit const std::type_info* const QvResidueEntries::kCellEntry = &typeid(LineResidueEntry);
constinit const std::type_info* const QvResidueEntries::kHeapEntry = &typeid(ResidueEntry);

const QvResidue& QvResidueEntries::ReadOther(const QvSystem::QvBaseData& entry) {
  if (entry.GetTypeId() == QvSystem::QvGetTypeId<QvResidue>()) {
    // An entry that claims the residue id but is of another class is not trusted.
    if (const auto* typed = dynamic_cast<const QvSystem::QvBaseDataT<QvResidue>*>(&entry))
      return typed->GetValue();
  }
  QvSystem::QvWarnDataTypeMismatch();
  return QvGetDefaultResidue();
}

bool QvAtomSetResidue(QvAtomBase& atom, const QvResidue& residue) {
  constexpr unsigned kTag = QvSystem::QvFixedTag::Residue;
  QvSystem::QvBaseImpl& impl = QvAtomStore(atom);
  if (QvSystem::QvBaseData* entry = impl.FindData(kTag)) {
    // The entries this file makes are overwritten in place, without the typed path's cast.
    if (QvResidueEntries::IsOwn(*entry)) {
      static_cast<QvSystem::QvBaseDataT<QvResidue>*>(entry)->SetValue(residue);
      return true;
    }
    return atom.SetData<QvResidue>(kTag, residue);
  }
  QvMolBase* parent = atom.GetParent();
  if (void* cell = parent != nullptr ? parent->TakeAtomDataCell(atom, sizeof(LineResidueEntry))
                                     : nullptr) {
    impl.AppendPlain(new (cell) LineResidueEntry(kTag, residue));
    return true;
  }
  impl.Append(new ResidueEntry(kTag, residue));
  return true;
}

// The cells TakeAtomDataCell hands out for an entry of this size.
static_assert(sizeof(LineResidueEntry) > QvAtomDataCells::kCellBytes &&
                  sizeof(LineResidueEntry) <= QvAtomLineCells::kCellBytes,
              "residue entries take the molecule's cache-line cells");

void QvAppendResidueInCell(QvSystem::QvBaseImpl& store, void* cell, const QvResidue& residue) {
  store.AppendPlain(new (cell) LineResidueEntry(QvSystem::QvFixedTag::Residue, residue));
}

bool QvHasResidue(const QvAtomBase& atom) {
  return atom.HasData(QvSystem::QvFixedTag::Residue);
}

bool QvHasResidues(const QvMolBase& mol) {
  std::unique_ptr<QvSystem::QvIterBase<QvAtomBase>> atom(mol.GetAtoms());
  for (; atom->IsValid(); atom->Next())
    if (QvHasResidue(*atom->Target())) return true;
  return false;
}

void QvClearResidues(QvMolBase& mol) {
  std::unique_ptr<QvSystem::QvIterBase<QvAtomBase>> atom(mol.GetAtoms());
  for (; atom->IsValid(); atom->Next()) atom->Target()->DeleteData(QvSystem::QvFixedTag::Residue);
}

namespace {

template <class T>
int CompareValues(const T& a, const T& b) {
  return a < b ? -1 : b < a ? 1 : 0;
}

// Chain and entity IDs: a blank ID after every other one, the rest byte-wise
// (std::string compares as unsigned bytes, a proper prefix first). Held texts are equal
// exactly when they are the same object.
int CompareBlankLast(const std::string& a, const std::string& b) {
  if (&a == &b) return 0;
  if (&a == BlankString()) return 1;
  if (&b == BlankString()) return -1;
  return a.compare(b) < 0 ? -1 : 1;
}

// The residue order with one switch: skipUnsetFragments gives the published order, which
// skips the fragment test unless both fragments are positive; without it every fragment of
// 0 or less counts as 0, which keeps the order transitive.
int CompareResidues(const QvResidue& a, const QvResidue& b, bool skipUnsetFragments) {
  if (int c = CompareValues(a.GetModelNumber(), b.GetModelNumber())) return c;
  if (int c = CompareBlankLast(a.GetChainID(), b.GetChainID())) return c;
  const int fragmentA = a.GetFragmentNumber();
  const int fragmentB = b.GetFragmentNumber();
  if (!skipUnsetFragments || (fragmentA > 0 && fragmentB > 0)) {
    if (int c = CompareValues(fragmentA > 0 ? fragmentA : 0, fragmentB > 0 ? fragmentB : 0))
      return c;
  }
  if (int c = CompareBlankLast(a.GetEntityID(), b.GetEntityID())) return c;
  if (int c = CompareValues(a.GetResidueNumber(), b.GetResidueNumber())) return c;
  if (int c = CompareValues(static_cast<signed char>(a.GetInsertCode()),
                            static_cast<signed char>(b.GetInsertCode())))
    return c;
  if (&a.GetName() == &b.GetName()) return 0;
  return a.GetName().compare(b.GetName()) < 0 ? -1 : 1;
}

bool IsBlankChar(char c) { return std::isblank(static_cast<unsigned char>(c)) != 0; }

}  // namespace

bool QvResidueLess(const QvResidue& a, const QvResidue& b) {
  return CompareResidues(a, b, true) < 0;
}

bool QvAtomsInSameResidue(const QvAtomBase& a, const QvAtomBase& b) {
  return QvSameResidue(QvAtomGetResidue(a), QvAtomGetResidue(b));
}

bool QvSameAltLoc(const QvAtomBase& a, const QvAtomBase& b, bool lenient) {
  const char altLocA = QvAtomGetResidue(a).GetAlternateLocation();
  const char altLocB = QvAtomGetResidue(b).GetAlternateLocation();
  if (altLocA == altLocB) return true;
  return lenient && IsBlankChar(altLocA) != IsBlankChar(altLocB);
}

int QvCompareResidues(const QvResidue& a, const QvResidue& b) {
  return CompareResidues(a, b, false);
}

std::string QvResidueToString(const QvResidue& residue, std::string separator) {
  std::string key = residue.GetName();
  key += separator;
  key += std::to_string(residue.GetResidueNumber());
  key += separator;
  key += residue.GetInsertCode();
  key += separator;
  key += residue.GetChainID();
  key += separator;
  key += std::to_string(residue.GetFragmentNumber());
  key += separator;
  key += residue.GetAlternateLocation();
  return key;
}

}  // namespace QvChem
