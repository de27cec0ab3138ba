/*
 * Builds a module's type records, links modules into a ring and answers which source types a
 * target accepts. RegistryTable lays out private records and cast arrays; RegistryRingInsert makes
 * them reachable, and RegistryMerge then swaps in records that other members already hold and
 * attaches the cast arrays as blocks. Until that merge a fresh record has no cast list, so
 * py_cast_lookup finds nothing in it. Both lookups rest on order: type names sorted by byte, and
 * (link, value) pairs sorted by hash.
 */
#include "python/runtime/type_registry.h"

#include <algorithm>  // ordering counted cast entries
#include <cstring>
#include <functional>  // std::less orders unrelated record addresses
#include <utility>

namespace QvPy {

namespace {

constexpr std::uint32_t kHashFactor = 171717;

// The first byte is the lowest: 'a', 'b' gives 0x6261 on any machine. At most four bytes fit in
// the word.
std::uint32_t ReadLittleEndian(const unsigned char* bytes, std::size_t count) {
  std::uint32_t word = 0;
  for (std::size_t i = 0; i < count; ++i) word |= std::uint32_t{bytes[i]} << (8 * i);
  return word;
}

// The other members of self's ring, in ring order, searched for a type name.
RegistryType* FindInOtherModules(RegistryModule& self, const char* name) {
  for (RegistryModule* m = self.next; m != nullptr && m != &self; m = m->next) {
    if (RegistryType* found = RegistryFindInModule(*m, name)) return found;
  }
  return nullptr;
}

// The first text is the range from a to aEnd, the second ends at its null. Blanks are dropped
// everywhere, so "QvFP *" equals "QvFP*", and "unsigned int" would equal "unsignedint".
bool SameIgnoringBlanks(const char* a, const char* aEnd, const char* b) {
  while (true) {
    while (a != aEnd && *a == ' ') ++a;
    while (*b == ' ') ++b;
    if (a == aEnd || *b == '\0') return a == aEnd && *b == '\0';
    if (*a != *b) return false;
    ++a;
    ++b;
  }
}

// Tests each '|'-separated alternative in turn: for "A *|B *" and the text "B*", the first piece
// fails and the second matches. A record without a display form matches nothing.
bool DisplayMatches(const char* display, const char* text) {
  if (display == nullptr) return false;
  const char* start = display;
  while (true) {
    const char* end = std::strchr(start, '|');
    if (end == nullptr) end = start + std::strlen(start);
    if (SameIgnoringBlanks(start, end, text)) return true;
    if (*end == '\0') return false;
    start = end + 1;
  }
}

}  // namespace

// Starts from the length, then mixes in groups of four bytes, each with its index added, and last
// the one to three bytes left over. For "abcde" h starts at 5, the first group is 0x64636261 + 0,
// and the tail is 0x65 + 1 = 0x66. Arithmetic wraps at 32 bits. Modules must agree on this result,
// since they search cast blocks written by one another.
std::uint32_t py_type_name_hash(const char* name) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(name);
  const std::size_t length = std::strlen(name);
  const std::size_t groups = length / 4;
  std::uint32_t h = static_cast<std::uint32_t>(length);
  for (std::size_t i = 0; i < groups; ++i) {
    h = (h ^ (static_cast<std::uint32_t>(i) + ReadLittleEndian(bytes + 4 * i, 4))) * kHashFactor;
  }
  if (const std::size_t tail = length % 4; tail != 0) {
    h = (h ^ (static_cast<std::uint32_t>(groups) + ReadLittleEndian(bytes + 4 * groups, tail))) *
        kHashFactor;
  }
  return h;
}

RegistryCast* py_cast_lookup(const char* sourceName, const RegistryType* target) {
  if (target == nullptr || sourceName == nullptr) return nullptr;
  bool hashed = false;
  std::uint32_t hash = 0;
  for (RegistryCast* block = target->cast; block != nullptr; block = block->link) {
    if (std::strcmp(block->type->name, sourceName) == 0) return block;
    const std::uint32_t further = block->value;
    if (further == 0) continue;
    // Up to three further entries are compared by name, which needs neither the hash nor the
    // sorted pairs. Here block[k] is read directly, not through its link.
    if (further < 4) {
      for (std::uint32_t k = 1; k <= further; ++k) {
        if (std::strcmp(block[k].type->name, sourceName) == 0) return &block[k];
      }
      continue;
    }
    if (!hashed) {
      hash = py_type_name_hash(sourceName);
      hashed = true;
    }
    // Binary search over the (link, value) pairs of entries 1..further, ordered by value.
    std::uint32_t lo = 1;
    std::uint32_t hi = further + 1;
    while (lo < hi) {
      const std::uint32_t mid = lo + (hi - lo) / 2;
      if (block[mid].value < hash) {
        lo = mid + 1;
      } else {
        hi = mid;
      }
    }
    // lo is the first entry of the run of equal values; names decide within the run.
    for (std::uint32_t k = lo; k <= further && block[k].value == hash; ++k) {
      if (std::strcmp(block[k].link->type->name, sourceName) == 0) return block[k].link;
    }
  }
  return nullptr;
}

// Halves the range [lo, hi) until it is empty. Among five names a to e, a search for d probes c,
// then e, then d. The types must be sorted and non-null up to size.
RegistryType* RegistryFindInModule(const RegistryModule& module, const char* name) {
  std::size_t lo = 0;
  std::size_t hi = module.size;
  while (lo < hi) {
    const std::size_t mid = lo + (hi - lo) / 2;
    const int order = std::strcmp(module.types[mid]->name, name);
    if (order == 0) return module.types[mid];
    if (order < 0) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  return nullptr;
}

// The walk also stops at a null next, so a record that was never closed into a ring is accepted as
// head. With A, B in the ring and A as head, inserting C gives A, C, B.
bool RegistryRingInsert(RegistryModule& head, RegistryModule& self) {
  RegistryModule* m = &head;
  do {
    if (m == &self) return false;
    m = m->next;
  } while (m != nullptr && m != &head);
  self.next = head.next;
  head.next = &self;
  return true;
}

void RegistryMerge(RegistryModule& self) {
  for (std::size_t i = 0; i < self.size; ++i) {
    RegistryType* own = self.type_initial[i];
    RegistryType* used = FindInOtherModules(self, own->name);
    if (used != nullptr) {
      // Proxy information already set on the module's own record is passed to the record that
      // replaces it.
      if (own->clientdata != nullptr) used->clientdata = own->clientdata;
    } else {
      used = own;
    }

    RegistryCast* casts = self.cast_initial[i];
    std::vector<RegistryCast> counted;
    std::vector<RegistryCast> skipped;
    for (RegistryCast* entry = casts; entry->type != nullptr; ++entry) {
      RegistryType* found = FindInOtherModules(self, entry->type->name);
      if (found != nullptr && used != own && py_cast_lookup(entry->type->name, used) != nullptr) {
        skipped.push_back(*entry);  // the shared record already accepts this source
        continue;
      }
      // Points the entry at the shared record, so that conversions and proxy propagation reach the
      // record other modules use.
      if (found != nullptr) entry->type = found;
      counted.push_back(*entry);
    }
    // With nothing new to add, no block is attached, and the shared record's existing cast list
    // serves this module too.
    if (counted.empty()) {
      self.types[i] = used;
      continue;
    }

    // The type's own entry first, then the others by the address of their source record.
    auto front = std::find_if(counted.begin(), counted.end(),
                              [used](const RegistryCast& c) { return c.type == used; });
    const bool hasFront = front != counted.end();
    if (hasFront) std::rotate(counted.begin(), front, front + 1);
    std::sort(counted.begin() + (hasFront ? 1 : 0), counted.end(),
              [](const RegistryCast& a, const RegistryCast& b) {
                return std::less<const RegistryType*>()(a.type, b.type);
              });
    // Counted entries take the front slots; skipped ones keep the slots after them.
    const std::size_t count = counted.size();
    for (std::size_t k = 0; k < count; ++k) casts[k] = counted[k];
    for (std::size_t k = 0; k < skipped.size(); ++k) casts[count + k] = skipped[k];

    for (std::size_t k = 0; k < count; ++k) {
      // Each entry first points to itself with its own hash, so that the sort below can reorder
      // the pairs without losing which entry a hash belongs to.
      casts[k].link = &casts[k];
      casts[k].value = k == 0 ? 0 : py_type_name_hash(casts[k].type->name);
    }
    // The first entry's value is a count, not a hash: four counted entries give 3. Its link is set
    // further down to the next block, so entry 0 stays out of the pair sort.
    casts[0].value = static_cast<std::uint32_t>(count - 1);
    // The (link, value) pairs move together into value order; the entries stay.
    std::vector<std::pair<std::uint32_t, RegistryCast*>> pairs;
    for (std::size_t k = 1; k < count; ++k) pairs.emplace_back(casts[k].value, casts[k].link);
    std::sort(pairs.begin(), pairs.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    // If entries 1 to 3 hash to 70, 20 and 50, their values become 20, 50, 70 and their links
    // point to entries 2, 3 and 1.
    for (std::size_t k = 1; k < count; ++k) {
      casts[k].value = pairs[k - 1].first;
      casts[k].link = pairs[k - 1].second;
    }

    // A later block goes in second place, so the block that heads the record's list stays first.
    if (used->cast != nullptr) {
      casts[0].link = used->cast->link;
      used->cast->link = casts;
    } else {
      casts[0].link = nullptr;
      used->cast = casts;
    }
    self.types[i] = used;
  }
  self.types[self.size] = nullptr;
}

// Registry names are tried over the whole ring before any display form, so an exact name wins even
// if an earlier module has a matching display text.
RegistryType* RegistryFindByDisplay(RegistryModule& head, const char* text) {
  RegistryModule* m = &head;
  do {
    if (RegistryType* found = RegistryFindInModule(*m, text)) return found;
    m = m->next;
  } while (m != nullptr && m != &head);
  m = &head;
  do {
    for (std::size_t i = 0; i < m->size; ++i) {
      if (DisplayMatches(m->types[i]->str, text)) return m->types[i];
    }
    m = m->next;
  } while (m != nullptr && m != &head);
  return nullptr;
}

RegistryTable::RegistryTable(const TypeDesc* types, std::size_t count, const CastDesc* casts,
                             std::size_t castCount)
    : records_(new RegistryType[count]), types_(count + 1, nullptr), initial_(count, nullptr),
      castInitial_(count, nullptr) {
  for (std::size_t i = 0; i < count; ++i) {
    records_[i] = RegistryType{types[i].name, types[i].display, nullptr, nullptr, nullptr, 0};
    initial_[i] = &records_[i];
    types_[i] = &records_[i];
  }
  castArrays_.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    std::size_t extra = 0;
    for (std::size_t c = 0; c < castCount; ++c) extra += casts[c].target == i;
    // Two slots beyond the extra casts: one for the type's own entry, one for the null end. A type
    // with two casts gets four.
    auto array = std::make_unique<RegistryCast[]>(extra + 2);
    std::size_t slot = 0;
    array[slot++] = RegistryCast{&records_[i], nullptr, nullptr, 0};
    for (std::size_t c = 0; c < castCount; ++c) {
      if (casts[c].target == i) {
        array[slot++] = RegistryCast{&records_[casts[c].source], casts[c].converter, nullptr, 0};
      }
    }
    array[slot] = RegistryCast{nullptr, nullptr, nullptr, 0};
    // The array stays where it is when its owner moves into castArrays_, so this pointer remains
    // good.
    castInitial_[i] = array.get();
    castArrays_.push_back(std::move(array));
  }
  module_.types = types_.data();
  module_.size = count;
  // A ring of one, which lets the walks treat a lone module like any other.
  module_.next = &module_;
  module_.type_initial = initial_.data();
  module_.cast_initial = castInitial_.data();
  module_.clientdata = nullptr;
}

// Equal neighbours fail as well, so duplicates are refused; zero or one name passes.
bool RegistryNamesSorted(const TypeDesc* types, std::size_t count) {
  for (std::size_t i = 1; i < count; ++i) {
    if (std::strcmp(types[i - 1].name, types[i].name) >= 0) return false;
  }
  return true;
}

}  // namespace QvPy
