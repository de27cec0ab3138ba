// The metadata key vocabulary of data-flow records: 32-bit codes (group in bits 24-31,
// subgroup in 16-23, item in 0-15), their names, the kind of value each key accepts, and
// the flag exclusion rules. Everything here is built on first use and never changes.

#ifndef QV_DATAFLOW_META_KEYS_H
#define QV_DATAFLOW_META_KEYS_H

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace QvDataFlow {

constexpr std::uint32_t QvGroupCode(std::uint32_t code) { return code & 0xFF000000u; }
constexpr std::uint32_t QvSubgroupCode(std::uint32_t code) { return code & 0xFFFF0000u; }

// The 199 keys of groups 2 to 10, and the three record-level keys of group 1.
const std::map<std::uint32_t, std::string>& QvMetaKeyNames();
const std::map<std::uint32_t, std::string>& QvRecordMetaKeyNames();

// The code of a name, 0 for none. "Flags.ID" names two keys: the field flag 0x04000001 here,
// the record-level string 0x01000001 through QvGetRecordMetaKeyCode.
std::uint32_t QvGetMetaKeyCode(std::string_view name);
std::uint32_t QvGetRecordMetaKeyCode(std::string_view name);
// The name of a code of either map; empty for unknown codes.
std::string QvGetMetaKeyName(std::uint32_t code);

// Group codes whose keys take a 32-bit integer, a double or a string value.
const std::vector<std::uint32_t>& QvIntMetaGroups();
const std::vector<std::uint32_t>& QvDoubleMetaGroups();
const std::vector<std::uint32_t>& QvStringMetaGroups();
// True when the code's upper 16 bits match one of the groups.
bool QvMatchesMetaGroups(std::uint32_t code, const std::vector<std::uint32_t>& groups);

// Flags of these groups exclude each other within one metadata object (the unit keys).
const std::unordered_set<std::uint32_t>& QvExclusiveFlagGroups();
// Flags that at most one field of a record carries.
const std::unordered_set<std::uint32_t>& QvRecordUniqueFlags();

std::uint32_t QvFlagExclusionMask(std::uint32_t code);
std::uint32_t QvRecordFlagMask(std::uint32_t code);

}  // namespace QvDataFlow

#endif
