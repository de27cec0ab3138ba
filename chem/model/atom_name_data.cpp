#include "chem/model/atom_name_data.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <typeinfo>  // the two name entries are told apart by their exact class

#include "foundation/base_data.h"
#include "foundation/tag_registry.h"

namespace QvChem {

namespace {

using ShortEntry = QvSystem::QvBaseDataT<QvShortAtomName>;
using LongEntry = QvSystem::QvBaseDataT<std::string>;
constexpr unsigned kNameTag = QvSystem::QvFixedTag::AtomName;
static_assert(sizeof(ShortEntry) <= QvSystem::kQvBaseDataCellBytes,
              "a short name fits the data store's cell");

// The name as a short entry's value, false when it is too long or holds a zero byte. One
// pass over at most seven bytes: a library search and copy cost more than the name itself.
bool ShortName(std::string_view name, QvShortAtomName& value) {
  if (name.size() >= sizeof(value.text)) return false;
  value = QvShortAtomName{};
  if (name.size() == 4) {
    // A PDB name: its four bytes as one word, with no zero byte among them.
    uint32_t word;
    std::memcpy(&word, name.data(), sizeof word);
    if (((word - 0x01010101u) & ~word & 0x80808080u) != 0) return false;
    std::memcpy(value.text, &word, sizeof word);
    return true;
  }
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (name[i] == '\0') return false;
    value.text[i] = name[i];
  }
  return true;
}

}  // namespace

const char* QvGetAtomNameData(const QvSystem::QvBase& object) {
  const QvSystem::QvBaseImpl* impl = object.GetImpl();
  const QvSystem::QvBaseData* entry = impl != nullptr ? impl->FindData(kNameTag) : nullptr;
  if (entry == nullptr) return "";
  if (typeid(*entry) == typeid(ShortEntry))
    return static_cast<const ShortEntry*>(entry)->GetValue().text;
  // A string entry, or anything else under the tag (which the typed read reports).
  return object.GetData<std::string>(kNameTag).c_str();
}

namespace {

// Every case but a short name for an object without one: kept out of the usual path, whose
// registers and string handling it would otherwise share.
[[gnu::noinline, gnu::cold]] void ReplaceName(QvSystem::QvBaseImpl& impl, QvSystem::QvBaseData* entry,
                                   std::string_view name) {
  QvShortAtomName value;
  if (ShortName(name, value)) {
    if (entry != nullptr && typeid(*entry) == typeid(ShortEntry)) {
      static_cast<ShortEntry*>(entry)->SetValue(value);
      return;
    }
    if (entry != nullptr) impl.DeleteData(kNameTag);
    impl.Emplace<ShortEntry>(kNameTag, value);
    return;
  }
  if (entry != nullptr && typeid(*entry) == typeid(LongEntry)) {
    static_cast<LongEntry*>(entry)->SetValue(std::string(name));
    return;
  }
  if (entry != nullptr) impl.DeleteData(kNameTag);
  impl.Emplace<LongEntry>(kNameTag, std::string(name));
}

}  // namespace

// Flattened: the usual path is a few dozen instructions once the store's append is inlined.
[[gnu::flatten]] void QvSetAtomNameData(QvSystem::QvBase& object, std::string_view name) {
  // Atoms of a molecule have their store already (QvAtomStore): no call to ask for it.
  QvSystem::QvBaseImpl* const store = object.GetImpl();
  QvSystem::QvBaseImpl& impl = store != nullptr ? *store : object.GetOrCreateImpl();
  QvSystem::QvBaseData* entry = impl.FindData(kNameTag);
  QvShortAtomName value;
  if (entry == nullptr && ShortName(name, value)) {
    impl.Emplace<ShortEntry>(kNameTag, value);
    return;
  }
  ReplaceName(impl, entry, name);
}

void QvAppendOtherAtomName(QvSystem::QvBaseImpl& store, std::string_view name) {
  QvShortAtomName value;
  if (ShortName(name, value)) {
    store.Emplace<ShortEntry>(kNameTag, value);
    return;
  }
  ReplaceName(store, nullptr, name);
}

}  // namespace QvChem
