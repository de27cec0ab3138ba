/*
 * Fills a creator's named bits, pattern lists and setter lists from table rows. QvBuildScreenTable
 * visits the rows, checks each target index against the array its kind uses, then acts on the
 * kind. Setter rows go on to MakeSetter, which reads the numeric arguments by position and turns
 * set names into element sets. The caller's arrays must have their final size beforehand, since
 * rows fill or extend the entries but never add one.
 */
#include "chem/screens/screen_table.h"

#include <memory>
#include <stdexcept>
#include <string>

#include "chem/screens/bond_setters.h"
#include "chem/screens/element_sets.h"
#include "chem/screens/element_setters.h"
#include "chem/screens/exocyclic_atoms.h"
#include "chem/screens/valence_setters.h"

namespace QvChem {

namespace {

// The number comes straight from a row, so the cast can yield a value outside the enumerators; it
// then falls past the switch and throws. A new enumerator needs its own case here, or its rows
// throw as well.
QvSystem::QvBitVector ElementSet(std::int16_t name) {
  switch (static_cast<QvScreenElementSetName>(name)) {
    case QvScreenElementSetName::Uncommon: return QvMakeUncommonElementSet();
    case QvScreenElementSetName::ExceptHCNOS: return QvMakeElementSetExceptHCNOS();
    case QvScreenElementSetName::ExceptHCNO: return QvMakeElementSetExceptHCNO();
    case QvScreenElementSetName::NaMgFeZn: return QvMakeElementSetNaMgFeZn();
    case QvScreenElementSetName::OtherMetal: return QvMakeOtherMetalElementSet();
    case QvScreenElementSetName::NO: return QvMakeElementSetNO();
    case QvScreenElementSetName::OS: return QvMakeElementSetOS();
    case QvScreenElementSetName::NOS: return QvMakeElementSetNOS();
  }
  throw std::invalid_argument("screen table names an unknown element set");
}

// What a[0], a[1] and a[2] mean depends on the setter kind, so a row's arguments must follow the
// order used in its case. A kind of None, or one without a case, ends in the exception.
std::unique_ptr<QvScreenSetterBase> MakeSetter(const QvScreenTableRow& row,
                                               QvScreenBitThresholds thresholds) {
  const std::int16_t* a = row.args;
  switch (row.setter) {
    case QvScreenSetterKind::Triple:
      return std::make_unique<QvScreenTripleBondSetter>(std::move(thresholds));
    case QvScreenSetterKind::AliphaticBond:
      return std::make_unique<QvScreenAliphaticBondSetter>(a[0], a[1], a[2], std::move(thresholds));
    case QvScreenSetterKind::Charge:
      return std::make_unique<QvScreenChargeSetter>(a[0], a[1], std::move(thresholds));
    case QvScreenSetterKind::Halide:
      return std::make_unique<QvScreenHalideSetter>(std::move(thresholds));
    case QvScreenSetterKind::Element:
      return std::make_unique<QvScreenElementSetter>(a[0], std::move(thresholds));
    case QvScreenSetterKind::ElementSet:
      return std::make_unique<QvScreenElementSetSetter>(ElementSet(a[0]), std::move(thresholds));
    case QvScreenSetterKind::MinHvyValenceSet:
      return std::make_unique<QvScreenMinHvyValenceElementSetSetter>(
          ElementSet(a[0]), static_cast<unsigned>(a[1]), std::move(thresholds));
    case QvScreenSetterKind::AdjacentSets:
      return std::make_unique<QvScreenAdjacentElementSetter>(ElementSet(a[0]), ElementSet(a[1]),
                                                             std::move(thresholds));
    case QvScreenSetterKind::BondOrderSet:
      return std::make_unique<QvScreenBondOrderElementSetSetter>(
          ElementSet(a[0]), a[1], static_cast<unsigned>(a[2]), std::move(thresholds));
    case QvScreenSetterKind::ExoElementSet:
      return std::make_unique<QvScreenExoElementSetSetter>(ElementSet(a[0]), a[1],
                                                           std::move(thresholds));
    case QvScreenSetterKind::None: break;
  }
  throw std::invalid_argument(std::string("screen table row without setter: ") + row.text);
}

}  // namespace

// Bit c - 1 of the mask stands for count c, from 1 to 8, and the result is ascending. A mask of 11
// (binary 1011) gives 1, 2 and 4; a mask of 0 gives an empty list.
std::vector<int> QvScreenRowCounts(const QvScreenTableRow& row) {
  std::vector<int> counts;
  for (int c = 1; c <= 8; ++c)
    if (row.counts & (1u << (c - 1))) counts.push_back(c);
  return counts;
}

void QvBuildScreenTable(QvSubSearchScreenCreatorBase& creator, const QvScreenTableRow* rows,
                        std::size_t rowCount, std::vector<std::uint32_t>& namedBits,
                        QvScreenPatternList* patternLists, std::size_t patternListCount,
                        QvScreenSetterList* setterLists, std::size_t setterListCount) {
  QvForEachScreenRow(rows, rowCount, [&](const QvScreenTableRow& row) {
    const bool setter = row.kind == QvScreenRowKind::Setter;
    const bool slot = row.kind == QvScreenRowKind::Slot;
    // The target indexes a different array for each kind, so its limit changes too: a target of 3
    // with three setter lists throws. Rows that are neither slots nor setters are held to
    // patternListCount, including the two kinds that do nothing below. Rows already handled keep
    // their effect when a later one throws.
    const std::size_t limit = slot ? namedBits.size() : setter ? setterListCount : patternListCount;
    if (row.target >= limit)
      throw std::invalid_argument(std::string("screen table row without target: ") + row.text);
    switch (row.kind) {
      case QvScreenRowKind::Slot:
        namedBits[row.target] = creator.GetBitRegistry().GetBit(row.text);
        break;
      case QvScreenRowKind::Pattern:
        creator.AddPatterns(patternLists[row.target], row.prefix, {row.text});
        break;
      case QvScreenRowKind::MultiPattern:
        creator.AddMultiPattern(patternLists[row.target], row.text, row.prefix,
                                QvScreenRowCounts(row));
        break;
      case QvScreenRowKind::GeneralPattern: {
        // The creator builds the pattern into this local pointer, and the move then gives
        // ownership to the list; MultiPattern instead hands the list itself to the creator.
        std::unique_ptr<QvScreenPatternBase> pattern;
        creator.MakeMultiPattern(pattern, row.text, row.prefix, QvScreenRowCounts(row));
        patternLists[row.target].push_back(std::move(pattern));
        break;
      }
      case QvScreenRowKind::CountPattern:
        // Bypasses the creator and reads neither the prefix nor the counts of the row.
        QvAddScreenPatterns(patternLists[row.target], {row.text});
        break;
      case QvScreenRowKind::Setter:
        setterLists[row.target].push_back(
            MakeSetter(row, creator.MakeCountThresholds(row.text, QvScreenRowCounts(row))));
        break;
      case QvScreenRowKind::Branching:
      case QvScreenRowKind::RingSystem: break;
    }
  });
}

}  // namespace QvChem
