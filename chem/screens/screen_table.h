// Feature tables of the screen creators as constant rows, and the builder that registers them
// in order: a named slot, a single-bit pattern, a counted pattern with a bit per count, a
// general counted pattern kept by its creator, a count-only pattern, or a counted setter.

#ifndef QV_CHEM_SCREENS_SCREEN_TABLE_H
#define QV_CHEM_SCREENS_SCREEN_TABLE_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "chem/screens/screen_creator_base.h"
#include "chem/screens/screen_pattern.h"
#include "chem/screens/screen_setter.h"

namespace QvChem {

enum class QvScreenRowKind : std::uint8_t {
  Slot,            // namedBits[target] = bit of text
  Pattern,         // AddPatterns(list target, prefix, {text})
  MultiPattern,    // AddMultiPattern(list target, text, prefix, counts)
  GeneralPattern,  // MakeMultiPattern, kept as the only pattern of list target
  CountPattern,    // a pattern without bit appended to list target; registers nothing
  Setter,          // MakeCountThresholds(text, counts), then the setter, into setter list target
  Branching,       // kBranchingScreenRows in its place: lists from target, slots from args[0]
  RingSystem,      // kRingSystemScreenRows in its place: lists from target
};

enum class QvScreenSetterKind : std::uint8_t {
  None,
  Triple,         // no arguments
  AliphaticBond,  // order, element, element
  Charge,         // charge, element
  Halide,         // no arguments
  Element,        // element
  ElementSet,     // QvScreenElementSetName
  MinHvyValenceSet,  // set, minimum heavy valence
  AdjacentSets,      // set, set
  BondOrderSet,      // set, bond order, minimum bonds of it
  ExoElementSet,     // set, bond order
};

enum class QvScreenElementSetName : std::int16_t {
  Uncommon,
  ExceptHCNOS,
  ExceptHCNO,
  NaMgFeZn,
  OtherMetal,
  NO,
  OS,
  NOS,
};

struct QvScreenTableRow {
  QvScreenRowKind kind;
  std::uint16_t target;
  std::uint8_t counts;  // bit c - 1 for each count c, in ascending order
  QvScreenSetterKind setter;
  std::int16_t args[3];
  const char* prefix;
  const char* text;  // SMARTS, or the description of a slot or setter
};

// The lists of kRingSystemScreenRows, relative to the table's fused-ring pattern list.
enum class QvRingSystemScreenList : std::uint16_t { FusedRing, RingFramework };

// The fused-ring and ring-framework rows the molecule and MDL tables share.
extern const QvScreenTableRow kRingSystemScreenRows[];
extern const std::size_t kRingSystemScreenRowCount;

// The lists of kBranchingScreenRows, relative to the table's tertiary pattern list; its slot
// targets 0 to 3 are relative to the table's "tertiary uncommon" slot.
enum class QvBranchingScreenList : std::uint16_t {
  Tertiary, TertiaryCommon, TertiaryUncommon, Quaternary, QuaternaryCommon, QuaternaryUncommon,
};

// The tertiary and quaternary rows the molecule and MDL tables share.
extern const QvScreenTableRow kBranchingScreenRows[];
extern const std::size_t kBranchingScreenRowCount;

// Calls f(row) for the rows in order, each Branching or RingSystem row replaced by the shared
// rows with their targets made absolute.
template <class F>
void QvForEachScreenRow(const QvScreenTableRow* rows, std::size_t rowCount, F f) {
  for (std::size_t r = 0; r < rowCount; ++r) {
    const QvScreenTableRow* shared = kBranchingScreenRows;
    std::size_t sharedCount = kBranchingScreenRowCount;
    if (rows[r].kind == QvScreenRowKind::RingSystem) {
      shared = kRingSystemScreenRows;
      sharedCount = kRingSystemScreenRowCount;
    } else if (rows[r].kind != QvScreenRowKind::Branching) {
      f(rows[r]);
      continue;
    }
    for (std::size_t k = 0; k < sharedCount; ++k) {
      QvScreenTableRow row = shared[k];
      const int base = row.kind == QvScreenRowKind::Slot ? rows[r].args[0] : rows[r].target;
      row.target = static_cast<std::uint16_t>(row.target + base);
      f(row);
    }
  }
}

// The counts of a row, ascending.
std::vector<int> QvScreenRowCounts(const QvScreenTableRow& row);

// Registers the rows in order (QvForEachScreenRow) into the creator's registry and fills the
// targets. Throws
// std::invalid_argument for a row that names no target (a table fault).
void QvBuildScreenTable(QvSubSearchScreenCreatorBase& creator, const QvScreenTableRow* rows,
                        std::size_t rowCount, std::vector<std::uint32_t>& namedBits,
                        QvScreenPatternList* patternLists, std::size_t patternListCount,
                        QvScreenSetterList* setterLists, std::size_t setterListCount);

}  // namespace QvChem

#endif
