/*
 * Translates metadata key names to 32-bit codes and back, and tells which kind of value a key
 * takes and which flags exclude each other. Name lookups use hash indexes made by inverting the
 * code-to-name maps, and the general lookup turns to the record-level one when it finds nothing.
 * Group tests compare codes after masking off their low bits.
 */
#include "dataflow/meta_keys.h"

#include <unordered_map>

namespace QvDataFlow {
namespace {

using NameIndex = std::unordered_map<std::string_view, std::uint32_t>;

// The index holds views of the map's own strings, so the map must outlive it. For a name listed
// twice, emplace keeps the lowest code.
NameIndex BuildIndex(const std::map<std::uint32_t, std::string>& names) {
  NameIndex index;
  for (const auto& [code, name] : names) index.emplace(name, code);
  return index;
}

std::uint32_t Lookup(const NameIndex& index, std::string_view name) {
  const auto found = index.find(name);
  return found == index.end() ? 0 : found->second;
}

}  // namespace

std::uint32_t QvGetMetaKeyCode(std::string_view name) {
  static const NameIndex index = BuildIndex(QvMetaKeyNames());
  const std::uint32_t code = Lookup(index, name);
  return code != 0 ? code : QvGetRecordMetaKeyCode(name);
}

std::uint32_t QvGetRecordMetaKeyCode(std::string_view name) {
  static const NameIndex index = BuildIndex(QvRecordMetaKeyNames());
  return Lookup(index, name);
}

std::string QvGetMetaKeyName(std::uint32_t code) {
  const auto& names = QvGroupCode(code) == 0x01000000 ? QvRecordMetaKeyNames() : QvMetaKeyNames();
  const auto found = names.find(code);
  return found == names.end() ? std::string() : found->second;
}

const std::vector<std::uint32_t>& QvIntMetaGroups() {
  static const std::vector<std::uint32_t> groups{0x06020000};
  return groups;
}

const std::vector<std::uint32_t>& QvDoubleMetaGroups() {
  static const std::vector<std::uint32_t> groups{0x09000000};
  return groups;
}

const std::vector<std::uint32_t>& QvStringMetaGroups() {
  static const std::vector<std::uint32_t> groups{0x02000000, 0x03000000, 0x07000000,
                                                 0x07010000, 0x01000000};
  return groups;
}

bool QvMatchesMetaGroups(std::uint32_t code, const std::vector<std::uint32_t>& groups) {
  for (const std::uint32_t group : groups) {
    // 0x06020005 matches group 0x06020000, while 0x06030005 does not.
    if (QvSubgroupCode(group) == QvSubgroupCode(code)) return true;
  }
  return false;
}

const std::unordered_set<std::uint32_t>& QvExclusiveFlagGroups() {
  static const std::unordered_set<std::uint32_t> groups{0x08000000};
  return groups;
}

const std::unordered_set<std::uint32_t>& QvRecordUniqueFlags() {
  static const std::unordered_set<std::uint32_t> flags{0x04000001, 0x05010001};
  return flags;
}

// 0x08000003 gives 0xFF000000, which covers the whole of group 8, while the bare group code gives
// a full mask that matches only itself.
std::uint32_t QvFlagExclusionMask(std::uint32_t code) {
  const auto& groups = QvExclusiveFlagGroups();
  if (groups.count(code) != 0) return 0xFFFFFFFFu;
  if (groups.count(QvGroupCode(code)) != 0) return 0xFF000000u;
  return 0;
}

std::uint32_t QvRecordFlagMask(std::uint32_t code) {
  return QvRecordUniqueFlags().count(code) != 0 ? 0xFFFFFFFFu : 0;
}

}  // namespace QvDataFlow
