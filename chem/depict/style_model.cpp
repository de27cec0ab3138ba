#include "chem/depict/style_model.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>  // std::as_const
#include <typeinfo>  // index entries are recognised by their exact type

#include "chem/model/conformer.h"
#include "chem/model/graph_atom.h"  // graph atoms' indices are read without a virtual call
#include "chem/model/mc_mol_base.h"
#include "foundation/bit_vector.h"
#include "foundation/container_iterators.h"  // atom lists are walked through their own class
#include "foundation/tag_registry.h"

namespace QvChem {

namespace Property = QvStyleProperty;

namespace {

// Every property number a style can hold, ascending.
constexpr unsigned kAllProperties[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 32, 33, 64, 65, 66, 67, 68};
constexpr unsigned kSetBits = 96;

template <class T>
std::unique_ptr<QvSystem::QvIterBase<T>> Owned(QvSystem::QvIterBase<T>* iter) {
  return std::unique_ptr<QvSystem::QvIterBase<T>>(iter);
}

}  // namespace

struct Qv3DMolStyle::State {
  std::array<unsigned, Property::NumberCount> numbers{};
  std::array<std::string, Property::TextCount> texts;
  std::array<std::unique_ptr<QvStyleColorer>, Property::ColorerCount> colorers;
  QvSystem::QvBitVector set{kSetBits};

  State() {
    for (auto& colorer : colorers) colorer = std::make_unique<QvStyleColorer>();
  }
  State(const State& other) : numbers(other.numbers), texts(other.texts), set(other.set) {
    for (unsigned k = 0; k < Property::ColorerCount; ++k)
      colorers[k] = std::make_unique<QvStyleColorer>(*other.colorers[k]);
  }
  State& operator=(const State& other) {
    numbers = other.numbers;
    texts = other.texts;
    for (unsigned k = 0; k < Property::ColorerCount; ++k) *colorers[k] = *other.colorers[k];
    set = other.set;
    return *this;
  }

  void Mark(unsigned property, bool on) {
    if (property >= set.GetSize()) set.SetSize(property + 1);
    if (on) {
      set.SetBitOn(property);
    } else {
      set.SetBitOff(property);
    }
  }
};

Qv3DMolStyle::Qv3DMolStyle() : state_(std::make_unique<State>()) {}
Qv3DMolStyle::Qv3DMolStyle(const Qv3DMolStyle& other)
    : state_(std::make_unique<State>(*other.state_)) {}
Qv3DMolStyle& Qv3DMolStyle::operator=(const Qv3DMolStyle& other) {
  if (this != &other) *state_ = *other.state_;
  return *this;
}
Qv3DMolStyle::~Qv3DMolStyle() = default;

bool Qv3DMolStyle::IsSet(unsigned property) const {
  return property < state_->set.GetSize() && state_->set.IsBitOn(property);
}

bool Qv3DMolStyle::HasAnyProperty() const { return state_->set.AnyBitOn(); }

bool Qv3DMolStyle::operator==(const Qv3DMolStyle& other) const {
  if (state_->set != other.state_->set) return false;
  for (unsigned property : kAllProperties)
    if (IsSet(property) && !PropertyEqual(property, other)) return false;
  return true;
}

unsigned Qv3DMolStyle::GetNumber(unsigned property) const {
  return Property::IsNumber(property) ? state_->numbers[property] : 0;
}

const std::string& Qv3DMolStyle::GetText(unsigned property) const {
  static const std::string empty;
  return Property::IsText(property) ? state_->texts[property - Property::FirstText] : empty;
}

const QvStyleColorer& Qv3DMolStyle::GetColorer(unsigned property) const {
  static const QvStyleColorer none;
  return Property::IsColorer(property) ? *state_->colorers[property - Property::FirstColorer] : none;
}

bool Qv3DMolStyle::SetNumber(unsigned property, unsigned value) {
  if (!Property::IsNumber(property) || value == kQvStyleInvalidValue) return false;
  state_->numbers[property] = value;
  state_->Mark(property, true);
  return true;
}

bool Qv3DMolStyle::SetText(unsigned property, const std::string& text) {
  if (!Property::IsText(property)) return false;
  state_->texts[property - Property::FirstText] = text;
  state_->Mark(property, true);
  return true;
}

bool Qv3DMolStyle::SetColorer(unsigned property, const QvStyleColorer& colorer) {
  if (!Property::IsColorer(property)) return false;
  *state_->colorers[property - Property::FirstColorer] = colorer;
  state_->Mark(property, true);
  return true;
}

bool Qv3DMolStyle::PropertyEqual(unsigned property, const Qv3DMolStyle& other) const {
  if (property >= kSetBits) return true;
  const bool here = IsSet(property), there = other.IsSet(property);
  if (here != there) return false;
  if (!here) return true;
  if (Property::IsNumber(property)) return GetNumber(property) == other.GetNumber(property);
  if (Property::IsText(property)) return GetText(property) == other.GetText(property);
  if (Property::IsColorer(property)) return GetColorer(property) == other.GetColorer(property);
  return true;
}

void Qv3DMolStyle::CopyProperty(unsigned property, const Qv3DMolStyle& other) {
  if (Property::IsNumber(property)) {
    state_->numbers[property] = other.state_->numbers[property];
  } else if (Property::IsText(property)) {
    state_->texts[property - Property::FirstText] = other.state_->texts[property - Property::FirstText];
  } else if (Property::IsColorer(property)) {
    const unsigned k = property - Property::FirstColorer;
    *state_->colorers[k] = *other.state_->colorers[k];
  } else {
    return;
  }
  state_->Mark(property, other.IsSet(property));
}

void Qv3DMolStyle::ClearProperty(unsigned property) {
  if (Property::IsNumber(property)) {
    state_->numbers[property] = 0;
  } else if (Property::IsText(property)) {
    state_->texts[property - Property::FirstText].clear();
  } else if (Property::IsColorer(property)) {
    *state_->colorers[property - Property::FirstColorer] = QvStyleColorer();
  } else {
    return;
  }
  state_->Mark(property, false);
}

void Qv3DMolStyle::Merge(const Qv3DMolStyle& other) {
  for (unsigned property : kAllProperties)
    if (other.IsSet(property)) CopyProperty(property, other);
}

void Qv3DMolStyle::FillFrom(const Qv3DMolStyle& other) {
  for (unsigned property : kAllProperties) {
    if (!other.IsSet(property)) continue;
    if (!IsSet(property) ||
        (Property::IsColorer(property) && GetColorer(property).IsPlainMatch(other.GetColorer(property))))
      CopyProperty(property, other);
  }
}

void Qv3DMolStyle::RemoveMatching(const Qv3DMolStyle& other, bool all) {
  for (unsigned property : kAllProperties) {
    if (!other.IsSet(property)) continue;
    if (all || PropertyEqual(property, other) ||
        (Property::IsColorer(property) && GetColorer(property).IsPlainMatch(other.GetColorer(property))))
      ClearProperty(property);
  }
}

// ---- Styles on a molecule ----

unsigned QvGetStyleListTag() {
  static const unsigned tag = QvSystem::QvGetTag("QvStyleList2");
  return tag;
}

unsigned QvGetStyleAtomIDTag() {
  static const unsigned tag = QvSystem::QvGetTag("QvStyleAtomID");
  return tag;
}

const QvStyleList& QvGetStyleList(const QvSystem::QvBase& object) {
  return object.GetData<QvStyleList>(QvGetStyleListTag());
}

void QvSetStyleList(QvSystem::QvBase& object, const QvStyleList& list) {
  if (list.size() == 1 && !list.front().HasAnyProperty()) {
    QvRemoveStyles(object);
    return;
  }
  object.SetData<QvStyleList>(QvGetStyleListTag(), list);
}

bool QvHasStyleList(const QvSystem::QvBase& object) { return object.HasData(QvGetStyleListTag()); }

void QvClearStyles(QvSystem::QvBase& object) { object.DeleteData(QvGetStyleListTag()); }

void QvRemoveStyles(QvSystem::QvBase& object) {
  const unsigned idTag = QvGetStyleAtomIDTag();
  if (dynamic_cast<QvConfBase*>(&object) != nullptr) {
    object.DeleteData(idTag);
    return;
  }
  object.DeleteData(QvGetStyleListTag());
  if (auto* mcmol = dynamic_cast<QvMCMolBase*>(&object)) {
    for (auto confs = Owned(mcmol->GetConfs()); confs->IsValid(); confs->Next())
      confs->Target()->DeleteData(idTag);
  }
  if (auto* mol = dynamic_cast<QvMolBase*>(&object)) {
    for (auto atoms = Owned(mol->GetAtoms()); atoms->IsValid(); atoms->Next())
      if (atoms->Target()->HasData(idTag)) atoms->Target()->DeleteData(idTag);
  }
}

namespace {

// The value of an index entry (int entries read the same, as the generic getters allow),
// found without the getters' dynamic casts: these run once per atom when large molecules
// are written or read. The class is told by the address of its type information; null for
// an entry of another type, or one whose type information is another copy, which the
// generic getters then read.
const unsigned* IdValue(const QvSystem::QvBaseData& entry) {
  const std::type_info& type = typeid(entry);
  if (&type == &typeid(QvSystem::QvBaseDataT<unsigned>))
    return &static_cast<const QvSystem::QvBaseDataT<unsigned>&>(entry).GetValue();
  if (&type == &typeid(QvSystem::QvBaseDataT<int>))
    return reinterpret_cast<const unsigned*>(&static_cast<const QvSystem::QvBaseDataT<int>&>(entry).GetValue());
  return nullptr;
}

unsigned* IdValue(QvSystem::QvBaseData& entry) {
  return const_cast<unsigned*>(IdValue(std::as_const(entry)));
}

// QvGetStyleID and QvSetStyleID for a tag looked up by the caller, once for many atoms.
unsigned StyleID(const QvSystem::QvBase& object, unsigned tag) {
  const QvSystem::QvBaseImpl* impl = object.GetImpl();
  const QvSystem::QvBaseData* entry = impl ? impl->FindData(tag) : nullptr;
  if (entry == nullptr) return 0;
  if (const unsigned* value = IdValue(*entry)) return *value;
  return object.GetData<unsigned>(tag);  // another type: the getter's warning
}

void SetStyleID(QvSystem::QvBase& object, unsigned tag, unsigned index) {
  QvSystem::QvBaseImpl* impl = object.GetImpl();
  QvSystem::QvBaseData* entry = impl ? impl->FindData(tag) : nullptr;
  if (entry == nullptr) {
    object.GetOrCreateImpl().Emplace<QvSystem::QvBaseDataT<unsigned>>(tag, index);
  } else if (unsigned* value = IdValue(*entry)) {
    *value = index;
  } else {
    object.SetData<unsigned>(tag, index);  // another type: the setter's warning
  }
}

}  // namespace

unsigned QvGetStyleID(const QvSystem::QvBase& object) {
  return StyleID(object, QvGetStyleAtomIDTag());
}

void QvSetStyleID(QvSystem::QvBase& object, unsigned index) {
  SetStyleID(object, QvGetStyleAtomIDTag(), index);
}

namespace {

// Fetches an object's data store, from its entry list to its inline entry, which may
// straddle two cache lines.
template <int kForWrite>
void PrefetchStore(const QvSystem::QvBase& object) {
  const auto* store = reinterpret_cast<const char*>(object.GetImpl());
  if (store == nullptr) return;
  __builtin_prefetch(store, kForWrite);
  __builtin_prefetch(store + sizeof(QvSystem::QvBaseImpl) - 8, kForWrite);
}

// Fetches the whole of an atom: a graph atom keeps its index past its first cache line.
template <int kForWrite>
void PrefetchAtom(const QvAtomBase* atom) {
  const char* bytes = reinterpret_cast<const char*>(atom);
  __builtin_prefetch(bytes, kForWrite);
  __builtin_prefetch(bytes + 64);
  __builtin_prefetch(bytes + sizeof(QvGraphAtom) - 1);
}

// Calls visit(atom) for every atom of mol, in the molecule's order. An iterator over the
// molecule's own atom list is walked through its class, so that a walk over a large
// molecule makes no virtual call per atom. Atoms and their data stores lie apart in memory
// and a walk waits on them, not on the work per atom: atoms are taken from the list in
// batches, and each is asked for kFar places before it is visited and its data store kNear
// places before.
template <class Atom, int kForWrite, class Mol, class Visit>
void ForEachAtom(Mol& mol, Visit&& visit) {
  constexpr unsigned kBatch = 256;
  constexpr unsigned kFar = 48;
  constexpr unsigned kNear = 16;
  using List = QvSystem::QvVectorPtrIter<QvAtomBase>;
  const auto atoms = Owned(mol.GetAtoms());
  if (&typeid(*atoms) != &typeid(List)) {
    for (; atoms->IsValid(); atoms->Next()) visit(static_cast<Atom&>(*atoms->Target()));
    return;
  }
  auto& list = static_cast<List&>(*atoms);
  // The batch being visited, then the next kFar atoms, already asked for.
  QvAtomBase* window[kBatch + kFar];
  const auto fill = [&](unsigned size) {
    for (; size < kBatch + kFar && list.List::IsValid(); list.List::Next())
      window[size++] = list.List::Target();
    return size;
  };
  unsigned size = fill(0);
  for (unsigned k = 0; k < size && k < kFar; ++k) PrefetchAtom<kForWrite>(window[k]);
  for (unsigned k = 0; k < size && k < kNear; ++k) PrefetchStore<kForWrite>(*window[k]);
  while (size > 0) {
    const unsigned end = size < kBatch ? size : kBatch;
    for (unsigned k = 0; k < end; ++k) {
      if (k + kFar < size) PrefetchAtom<kForWrite>(window[k + kFar]);
      if (k + kNear < size) PrefetchStore<kForWrite>(*window[k + kNear]);
      visit(static_cast<Atom&>(*window[k]));
    }
    std::copy(window + end, window + size, window);
    size = fill(size - end);
  }
}

// The index of an atom; a graph atom's is read directly. The class is told by the address of
// its type information, which settles the common case in one comparison (another class, or
// the same one seen through another copy of that information, takes the virtual call).
unsigned IndexOf(const QvAtomBase& atom) {
  if (&typeid(atom) == &typeid(QvGraphAtom))
    return static_cast<const QvGraphAtom&>(atom).GetState().GetIdx();
  return atom.GetIdx();
}

}  // namespace

template <class Id>
bool QvGetStyleIDs(const QvMolBase& mol, std::span<Id> ids, unsigned limit) {
  const unsigned tag = QvGetStyleAtomIDTag();
  unsigned next = 0;  // the lowest index the next atom may have
  bool ordered = true;
  ForEachAtom<const QvAtomBase, 0>(mol, [&](const QvAtomBase& atom) {
    const unsigned index = IndexOf(atom);
    if (index < next || index >= ids.size()) {
      ordered = false;
      if (index >= ids.size()) return;
    }
    next = index + 1;
    const unsigned id = StyleID(atom, tag);
    ids[index] = static_cast<Id>(id < limit ? id : 0);
  });
  return ordered;
}

template <class Id>
void QvSetStyleIDs(QvMolBase& mol, std::span<const Id> ids, Id unassigned, bool clearOthers) {
  const unsigned tag = QvGetStyleAtomIDTag();
  // Data stores made one after another mostly lie one after another in memory, one way or
  // the other (freed in atom order, they are handed out again in that order): the cells further
  // along the last step are asked for ahead.
  std::uintptr_t lastStore = 0;
  ForEachAtom<QvAtomBase, 1>(mol, [&](QvAtomBase& atom) {
    const unsigned index = IndexOf(atom);
    if (index < ids.size() && ids[index] != unassigned) {
      const bool fresh = atom.GetImpl() == nullptr;
      SetStyleID(atom, tag, ids[index]);
      if (fresh) {
        constexpr std::ptrdiff_t kCell = QvSystem::QvPoolCellSize(sizeof(QvSystem::QvBaseImpl));
        const auto store = reinterpret_cast<std::uintptr_t>(atom.GetImpl());
        const auto step = static_cast<std::ptrdiff_t>(store - lastStore);
        if (step == kCell || step == -kCell)
          __builtin_prefetch(reinterpret_cast<const char*>(atom.GetImpl()) + 24 * step, 1);
        lastStore = store;
      }
    } else if (clearOthers && atom.GetImpl() != nullptr && atom.GetImpl()->FindData(tag)) {
      atom.DeleteData(tag);
    }
  });
}

template bool QvGetStyleIDs(const QvMolBase&, std::span<uint8_t>, unsigned);
template bool QvGetStyleIDs(const QvMolBase&, std::span<unsigned>, unsigned);
template void QvSetStyleIDs(QvMolBase&, std::span<const uint8_t>, uint8_t, bool);
template void QvSetStyleIDs(QvMolBase&, std::span<const unsigned>, unsigned, bool);

unsigned QvAddStyle(QvMolBase& mol, const Qv3DMolStyle& style, std::optional<unsigned> start) {
  QvStyleList list = QvGetStyleList(mol);
  if (list.empty()) list.emplace_back();
  Qv3DMolStyle added = start && *start < list.size() ? list[*start] : Qv3DMolStyle();
  added.Merge(style);
  added.RemoveMatching(list.front(), false);
  if (!added.HasAnyProperty()) return 0;
  for (unsigned k = 1; k < list.size(); ++k)
    if (list[k] == added) return k;
  list.push_back(added);
  QvSetStyleList(mol, list);
  return static_cast<unsigned>(list.size() - 1);
}

void QvPruneStyles(QvMolBase& mol) {
  const QvStyleList& list = QvGetStyleList(mol);
  if (list.empty()) return;
  const unsigned idTag = QvGetStyleAtomIDTag();
  std::vector<QvAtomBase*> styled;
  std::vector<bool> used(list.size(), false);
  for (auto atoms = Owned(mol.GetAtoms()); atoms->IsValid(); atoms->Next()) {
    QvAtomBase* atom = atoms->Target();
    if (!atom->HasData(idTag)) continue;
    styled.push_back(atom);
    const unsigned id = QvGetStyleID(*atom);
    if (id < used.size()) used[id] = true;
  }
  QvStyleList kept{list.front()};
  std::vector<unsigned> remap(list.size(), 0);
  for (unsigned k = 1; k < list.size(); ++k) {
    if (!used[k]) continue;
    remap[k] = static_cast<unsigned>(kept.size());
    kept.push_back(list[k]);
  }
  // Atoms first: a list that ends up as one bare base style removes every index.
  for (QvAtomBase* atom : styled) {
    const unsigned id = QvGetStyleID(*atom);
    QvSetStyleID(*atom, id < remap.size() ? remap[id] : 0);
  }
  QvSetStyleList(mol, kept);
}

void QvCopyStyles(QvMolBase& dst, const QvMolBase& src, const std::vector<QvAtomBase*>& atomMap) {
  if (!QvHasStyleList(src)) return;
  if (QvGetStyleList(dst).empty()) QvRemoveStyles(dst);
  QvStyleList styles = QvGetStyleList(src);
  std::vector<unsigned> remap(styles.size(), 0);
  if (!styles.empty()) {
    const Qv3DMolStyle base = styles.front();
    for (unsigned k = 0; k < styles.size(); ++k) {
      styles[k].FillFrom(base);
      remap[k] = QvAddStyle(dst, styles[k]);
    }
  }
  const unsigned idTag = QvGetStyleAtomIDTag();
  const unsigned unstyled = remap.empty() ? 0 : remap.front();
  for (auto atoms = Owned(src.GetAtoms()); atoms->IsValid(); atoms->Next()) {
    const QvAtomBase* atom = atoms->Target();
    QvAtomBase* target = atom->GetIdx() < atomMap.size() ? atomMap[atom->GetIdx()] : nullptr;
    if (target == nullptr) continue;
    if (atom->HasData(idTag)) {
      const unsigned id = QvGetStyleID(*atom);
      QvSetStyleID(*target, id < remap.size() ? remap[id] : 0);
    } else if (unstyled != 0) {
      QvSetStyleID(*target, unstyled);
    }
  }
  QvPruneStyles(dst);
}

}  // namespace QvChem
