/*
 * Stores which atoms and atom-centred environments lie behind fingerprint bits, in two ordered
 * maps sharing the (row, bit id) key, plus a separate label per bit. The add methods fill the maps
 * independently, so a key may be in either one or in both. Lookups by key return copies and give
 * an empty result for an unknown key. Listing a row's bits scans one contiguous key range in each
 * map and merges the two runs.
 */
#include "fp/core/bit_mapping.h"

#include <algorithm>
#include <limits>
#include <stdexcept>

namespace QvFP {

namespace {

// The entries of one row: keys are ordered by row first, so they form one contiguous range.
template <class Map>
auto RowRange(const Map& map, std::size_t row) {
  // Bit ids are unsigned, so {row, 0} is the smallest key the row can have.
  const auto first = map.lower_bound({row, 0});
  // For the largest row number, row + 1 would wrap to 0 and put the end of the range before its
  // start, so the map's end is used instead.
  const auto last =
      row == std::numeric_limits<std::size_t>::max() ? map.end() : map.lower_bound({row + 1, 0});
  return std::make_pair(first, last);
}

// Field is a pointer to a const getter of the record, which lets one loop serve both atom ids and
// radii. A null records pointer stands for a key that was not found and gives an empty vector.
template <class Field>
std::vector<std::uint32_t> EnvironmentField(const std::vector<QvFPBitEnvironment>* records,
                                            Field field) {
  std::vector<std::uint32_t> values;
  if (records == nullptr) return values;
  values.reserve(records->size());
  for (const QvFPBitEnvironment& record : *records) values.push_back((record.*field)());
  return values;
}

}  // namespace

void QvFPMappingSet::AddAtomMapping(std::size_t row, std::uint64_t bit_id,
                                    std::vector<std::uint32_t> atom_ids) {
  // An empty list still creates an entry, and that entry changes what AtomsForBit returns.
  atoms_[{row, bit_id}] = std::move(atom_ids);
}

void QvFPMappingSet::AddEnvironmentMapping(std::size_t row, std::uint64_t bit_id,
                                           std::uint32_t atom_id, std::uint32_t radius) {
  // The subscript creates the list on first use and a record goes in at once, which is what keeps
  // stored lists from being empty.
  environments_[{row, bit_id}].emplace_back(atom_id, radius);
}

std::vector<std::uint32_t> QvFPMappingSet::AtomsForBit(std::size_t row, std::uint64_t bit_id) const {
  const auto atoms = atoms_.find({row, bit_id});
  // Presence decides here, not content: a stored empty list is returned as it is and hides any
  // environments of the same key.
  if (atoms != atoms_.end()) return atoms->second;
  return EnvironmentAtomIdsForBit(row, bit_id);
}

std::vector<std::uint32_t> QvFPMappingSet::EnvironmentAtomIdsForBit(std::size_t row,
                                                                    std::uint64_t bit_id) const {
  const auto found = environments_.find({row, bit_id});
  return EnvironmentField(found == environments_.end() ? nullptr : &found->second,
                          &QvFPBitEnvironment::AtomId);
}

std::vector<std::uint32_t> QvFPMappingSet::EnvironmentRadiiForBit(std::size_t row,
                                                                  std::uint64_t bit_id) const {
  const auto found = environments_.find({row, bit_id});
  return EnvironmentField(found == environments_.end() ? nullptr : &found->second,
                          &QvFPBitEnvironment::Radius);
}

std::vector<QvFPBitEnvironment> QvFPMappingSet::EnvironmentsForBit(std::size_t row,
                                                                   std::uint64_t bit_id) const {
  const auto found = environments_.find({row, bit_id});
  return found == environments_.end() ? std::vector<QvFPBitEnvironment>() : found->second;
}

std::vector<std::uint64_t> QvFPMappingSet::BitIds(std::size_t row) const {
  std::vector<std::uint64_t> ids;
  const auto [envFirst, envLast] = RowRange(environments_, row);
  // No emptiness test is needed here, unlike for the atoms below, because an environment entry
  // holds at least one record.
  for (auto it = envFirst; it != envLast; ++it) ids.push_back(it->first.second);
  const std::size_t fromEnvironments = ids.size();
  const auto [atomFirst, atomLast] = RowRange(atoms_, row);
  for (auto it = atomFirst; it != atomLast; ++it)
    if (!it->second.empty()) ids.push_back(it->first.second);
  // Both runs are already ascending: merge them instead of sorting.
  std::inplace_merge(ids.begin(), ids.begin() + fromEnvironments, ids.end());
  // A bit present in both maps appears twice after the merge: environments {3, 7} and atoms {7, 9}
  // give 3, 7, 7, 9, which becomes 3, 7, 9.
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  return ids;
}

std::vector<std::uint32_t> QvFPMappingSet::BitIds32(std::size_t row) const {
  const std::vector<std::uint64_t> ids = BitIds(row);
  std::vector<std::uint32_t> narrow;
  narrow.reserve(ids.size());
  for (const std::uint64_t id : ids) {
    // The cast alone would wrap silently: id 4294967296 would turn into 0 and name a different
    // bit.
    if (id > std::numeric_limits<std::uint32_t>::max())
      throw std::overflow_error("Mapped bit id exceeds uint32 storage.");
    narrow.push_back(static_cast<std::uint32_t>(id));
  }
  return narrow;
}

std::string QvFPAnnotationSet::BitLabel(std::uint64_t bit_id) const {
  const auto found = labels_.find(bit_id);
  return found == labels_.end() ? std::string() : found->second;
}

}  // namespace QvFP
