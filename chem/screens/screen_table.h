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

// The counts of a row, ascending.
std::vector<int> QvScreenRowCounts(const QvScreenTableRow& row);

// Registers the rows in order into the creator's registry and fills the targets. Throws
// std::invalid_argument for a row that names no target (a table fault).
void QvBuildScreenTable(QvSubSearchScreenCreatorBase& creator, const QvScreenTableRow* rows,
                        std::size_t rowCount, std::vector<std::uint32_t>& namedBits,
                        QvScreenPatternList* patternLists, std::size_t patternListCount,
                        QvScreenSetterList* setterLists, std::size_t setterListCount);

}  // namespace QvChem

#endif
