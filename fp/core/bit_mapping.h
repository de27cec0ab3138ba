// Where fingerprint bits come from: the atom-centred environments and atoms behind each bit
// of one or more fingerprints (addressed by row and bit id), and caller-made bit labels.
// Bit ids are 64-bit, wide enough for folded positions and raw feature identifiers alike;
// nothing here checks them against a fingerprint size.

#ifndef QV_FP_CORE_BIT_MAPPING_H
#define QV_FP_CORE_BIT_MAPPING_H

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace QvFP {

class QvFPBitEnvironment {
 public:
  QvFPBitEnvironment() = default;
  QvFPBitEnvironment(std::uint32_t atom_id, std::uint32_t radius)
      : atom_id_(atom_id), radius_(radius) {}

  std::uint32_t AtomId() const { return atom_id_; }  // the centre atom's index
  std::uint32_t Radius() const { return radius_; }

  friend bool operator==(const QvFPBitEnvironment&, const QvFPBitEnvironment&) = default;

 private:
  std::uint32_t atom_id_ = 0;
  std::uint32_t radius_ = 0;
};

class QvFPMappingSet {
 public:
  using Key = std::pair<std::size_t, std::uint64_t>;  // (row, bit id), row first

  // Replaces the atoms stored for the key.
  void AddAtomMapping(std::size_t row, std::uint64_t bit_id, std::vector<std::uint32_t> atom_ids);
  // Appends one record; records are never merged, so repeats are kept.
  void AddEnvironmentMapping(std::size_t row, std::uint64_t bit_id, std::uint32_t atom_id,
                             std::uint32_t radius);

  // The stored atoms when the key has an atom entry (even an empty one), else the centre
  // atoms of its environments in the order they were added.
  std::vector<std::uint32_t> AtomsForBit(std::size_t row, std::uint64_t bit_id) const;
  std::vector<std::uint32_t> EnvironmentAtomIdsForBit(std::size_t row, std::uint64_t bit_id) const;
  std::vector<std::uint32_t> EnvironmentRadiiForBit(std::size_t row, std::uint64_t bit_id) const;
  std::vector<QvFPBitEnvironment> EnvironmentsForBit(std::size_t row, std::uint64_t bit_id) const;

  // Ascending, without repeats: the row's ids with an environment or a non-empty atom list.
  std::vector<std::uint64_t> BitIds(std::size_t row) const;
  // Throws std::overflow_error when an id does not fit 32 bits.
  std::vector<std::uint32_t> BitIds32(std::size_t row) const;

 private:
  std::map<Key, std::vector<std::uint32_t>> atoms_;
  std::map<Key, std::vector<QvFPBitEnvironment>> environments_;  // never an empty list
};

class QvFPAnnotationSet {
 public:
  void SetBitLabel(std::uint64_t bit_id, std::string label) { labels_[bit_id] = std::move(label); }
  // An empty text for a bit without a label.
  std::string BitLabel(std::uint64_t bit_id) const;

 private:
  std::map<std::uint64_t, std::string> labels_;
};

}  // namespace QvFP

#endif
