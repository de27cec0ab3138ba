/*
 * Keeps the flags and encoded values of a metadata object in order while they are added, replaced,
 * removed and merged. A typed Set or Add first tests whether the key accepts that kind, then turns
 * the value into bytes with an archive writer and hands them to SetEncoded or AddEncoded. Removal
 * encodes its argument the same way and compares bytes. Each path that inserts keeps or restores
 * the ascending order before it returns, because HasFlag and IsSubsetOf find their items by binary
 * search.
 */
#include "dataflow/meta.h"

#include <algorithm>

#include "dataflow/meta_keys.h"
#include "foundation/byte_archive.h"

namespace QvDataFlow {

// Set, Add and Remove of a kind all go through the same encoder, so a value given to RemoveInt
// yields the bytes that AddInt stored.
std::vector<std::uint8_t> QvEncodeMetaInt(int value) {
  QvSystem::QvArchiveWriter writer;
  writer.WriteInt64(static_cast<std::int64_t>(value));
  return writer.TakeData();
}

std::vector<std::uint8_t> QvEncodeMetaDouble(double value) {
  QvSystem::QvArchiveWriter writer;
  writer.WriteDouble(value);
  return writer.TakeData();
}

std::vector<std::uint8_t> QvEncodeMetaString(const std::string& value) {
  QvSystem::QvArchiveWriter writer;
  writer.WriteString(value);
  return writer.TakeData();
}

QvMeta& QvMeta::AddFlag(std::uint32_t code) {
  if (HasFlag(code)) return *this;
  const std::uint32_t mask = QvFlagExclusionMask(code);
  // Flags that agree with the new code in the mask bits exclude each other, so the held one goes
  // first. With a mask of 0xFFFF0000, for instance, adding 0x08030005 would erase 0x08030004 but
  // keep 0x08040001.
  if (mask != 0) {
    std::erase_if(flags_, [&](std::uint32_t flag) { return (flag & mask) == (code & mask); });
  }
  flags_.insert(std::upper_bound(flags_.begin(), flags_.end(), code), code);
  return *this;
}

QvMeta& QvMeta::AddFlags(const std::vector<std::uint32_t>& codes) {
  for (const std::uint32_t code : codes) AddFlag(code);
  return *this;
}

QvMeta& QvMeta::RemoveFlag(std::uint32_t code) {
  const auto found = std::lower_bound(flags_.begin(), flags_.end(), code);
  if (found != flags_.end() && *found == code) flags_.erase(found);
  return *this;
}

bool QvMeta::HasFlag(std::uint32_t code) const {
  return std::binary_search(flags_.begin(), flags_.end(), code);
}

void QvMeta::SortValues() { std::stable_sort(values_.begin(), values_.end()); }

void QvMeta::SetEncoded(std::uint32_t code, std::vector<std::uint8_t> bytes) {
  RemoveKey(code);  // virtual, so a subclass takes part
  values_.emplace_back(code, std::move(bytes));
  SortValues();
}

void QvMeta::AddEncoded(std::uint32_t code, std::vector<std::uint8_t> bytes) {
  values_.emplace_back(code, std::move(bytes));
  SortValues();
}

void QvMeta::RemoveEncoded(std::uint32_t code, const std::vector<std::uint8_t>& bytes) {
  // Both code and bytes must match; equal duplicates go together, and other values of the same
  // code stay.
  std::erase_if(values_, [&](const QvMetaEntry& entry) {
    return entry.first == code && entry.second == bytes;
  });
}

QvMeta& QvMeta::SetInt(std::uint32_t code, const int& value) {
  if (QvMatchesMetaGroups(code, QvIntMetaGroups())) SetEncoded(code, QvEncodeMetaInt(value));
  return *this;
}

QvMeta& QvMeta::SetDouble(std::uint32_t code, double value) {
  if (QvMatchesMetaGroups(code, QvDoubleMetaGroups())) SetEncoded(code, QvEncodeMetaDouble(value));
  return *this;
}

QvMeta& QvMeta::SetString(std::uint32_t code, const std::string& value) {
  if (QvMatchesMetaGroups(code, QvStringMetaGroups())) SetEncoded(code, QvEncodeMetaString(value));
  return *this;
}

QvMeta& QvMeta::AddInt(std::uint32_t code, const int& value) {
  if (QvMatchesMetaGroups(code, QvIntMetaGroups())) AddEncoded(code, QvEncodeMetaInt(value));
  return *this;
}

QvMeta& QvMeta::AddDouble(std::uint32_t code, double value) {
  if (QvMatchesMetaGroups(code, QvDoubleMetaGroups())) AddEncoded(code, QvEncodeMetaDouble(value));
  return *this;
}

QvMeta& QvMeta::AddString(std::uint32_t code, const std::string& value) {
  if (QvMatchesMetaGroups(code, QvStringMetaGroups())) AddEncoded(code, QvEncodeMetaString(value));
  return *this;
}

QvMeta& QvMeta::RemoveInt(std::uint32_t code, const int& value) {
  RemoveEncoded(code, QvEncodeMetaInt(value));
  return *this;
}

QvMeta& QvMeta::RemoveDouble(std::uint32_t code, double value) {
  RemoveEncoded(code, QvEncodeMetaDouble(value));
  return *this;
}

QvMeta& QvMeta::RemoveString(std::uint32_t code, const std::string& value) {
  RemoveEncoded(code, QvEncodeMetaString(value));
  return *this;
}

QvMeta& QvMeta::RemoveKey(std::uint32_t code) {
  std::erase_if(values_, [&](const QvMetaEntry& entry) { return entry.first == code; });
  return *this;
}

std::vector<QvMetaEntry> QvMeta::GetValues(std::uint32_t code) const {
  if (code == 0) return values_;
  std::vector<QvMetaEntry> result;
  for (const QvMetaEntry& entry : values_) {
    if (entry.first == code) result.push_back(entry);
  }
  return result;
}

bool QvMeta::IsSubsetOf(const QvMeta& other) const {
  for (const std::uint32_t flag : flags_) {
    if (!other.HasFlag(flag)) return false;
  }
  for (const QvMetaEntry& entry : values_) {
    // Needs other.values_ in the full order of code, then bytes. One match there answers for
    // several equal entries here, so repeat counts are not compared.
    if (!std::binary_search(other.values_.begin(), other.values_.end(), entry)) return false;
  }
  return true;
}

void QvMeta::Merge(const QvMeta& other) {
  for (const std::uint32_t flag : other.flags_) AddFlag(flag);
  // GetValues(0) returns a copy, so the removals below cannot disturb the loop even when other is
  // this object. Entries arrive in ascending order: if other holds bytes {1} and {2} for a key,
  // {1} is added, then removed again when {2} arrives.
  for (const QvMetaEntry& entry : other.GetValues(0)) {
    RemoveKey(entry.first);
    values_.push_back(entry);
    SortValues();
  }
}

}  // namespace QvDataFlow
