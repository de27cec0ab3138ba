// 3D display styles: a style is a set of optional properties (atom drawing, interactions,
// hydrogens, protein cartoon, surface, grid contours, labels and their colourers). A molecule
// keeps a list of styles under "QvStyleList2"; its atoms and conformers point into the list by
// index under "QvStyleAtomID". Style 0 is the molecule's base style.

#ifndef QV_CHEM_DEPICT_STYLE_MODEL_H
#define QV_CHEM_DEPICT_STYLE_MODEL_H

#include <cstdint>
#include <memory>    // the state is owned and deep-copied
#include <optional>  // QvAddStyle's start style
#include <span>      // style indices in bulk
#include <string>
#include <vector>

#include "chem/depict/style_colorer.h"
#include "chem/model/mol_base.h"
#include "foundation/type_id.h"

namespace QvChem {

// Property numbers: numeric 0-10, texts 32-33, colourers 64-68.
namespace QvStyleProperty {
constexpr unsigned AtomStyle = 0;
constexpr unsigned AtomInteraction = 1;
constexpr unsigned HydrogenVis = 2;
constexpr unsigned ProteinStyle = 3;
constexpr unsigned SurfaceType = 4;
constexpr unsigned SurfaceStyle = 5;
constexpr unsigned SurfaceAlpha = 6;
constexpr unsigned LabelType = 7;
constexpr unsigned GridType = 8;
constexpr unsigned ContourStyle = 9;
constexpr unsigned LabelPrecision = 10;
constexpr unsigned LabelText = 32;
constexpr unsigned LabelDataTag = 33;
constexpr unsigned AtomColorer = 64;
constexpr unsigned ProteinColorer = 65;
constexpr unsigned SurfaceColorer = 66;
constexpr unsigned ContourColorer = 67;
constexpr unsigned LabelColorer = 68;

constexpr unsigned NumberCount = 11;
constexpr unsigned FirstText = 32, TextCount = 2;
constexpr unsigned FirstColorer = 64, ColorerCount = 5;

constexpr bool IsNumber(unsigned property) { return property < NumberCount; }
constexpr bool IsText(unsigned property) {
  return property >= FirstText && property < FirstText + TextCount;
}
constexpr bool IsColorer(unsigned property) {
  return property >= FirstColorer && property < FirstColorer + ColorerCount;
}
}  // namespace QvStyleProperty

// No numeric property takes this value.
constexpr unsigned kQvStyleInvalidValue = 0xFFFFFFFF;

class Qv3DMolStyle {
 public:
  // No property set, empty texts, default colourers.
  Qv3DMolStyle();
  Qv3DMolStyle(const Qv3DMolStyle& other);
  Qv3DMolStyle& operator=(const Qv3DMolStyle& other);
  ~Qv3DMolStyle();

  // Same set properties with equal values.
  bool operator==(const Qv3DMolStyle& other) const;

  bool IsSet(unsigned property) const;
  bool HasAnyProperty() const;

  // Values; meaningful only while the property is set.
  unsigned GetNumber(unsigned property) const;
  const std::string& GetText(unsigned property) const;
  const QvStyleColorer& GetColorer(unsigned property) const;
  // Set the value and mark the property set; false for a number of another kind, and for
  // the value kQvStyleInvalidValue.
  bool SetNumber(unsigned property, unsigned value);
  bool SetText(unsigned property, const std::string& text);
  bool SetColorer(unsigned property, const QvStyleColorer& colorer);

  // Unset in both, or set in both with equal values; numbers above 95 count as equal.
  bool PropertyEqual(unsigned property, const Qv3DMolStyle& other) const;
  // Takes value and set bit from other.
  void CopyProperty(unsigned property, const Qv3DMolStyle& other);
  // Resets the value and clears the bit.
  void ClearProperty(unsigned property);
  // Every property other sets, other's value winning.
  void Merge(const Qv3DMolStyle& other);
  // Every property other sets that is unset here, or is a colourer that plainly matches
  // other's.
  void FillFrom(const Qv3DMolStyle& other);
  // Clears every property other sets, when all, or when equal here, or a plainly matching
  // colourer.
  void RemoveMatching(const Qv3DMolStyle& other, bool all);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

using QvStyleList = std::vector<Qv3DMolStyle>;

unsigned QvGetStyleListTag();
unsigned QvGetStyleAtomIDTag();

// The list under "QvStyleList2", or a shared empty list.
const QvStyleList& QvGetStyleList(const QvSystem::QvBase& object);
// Stores a copy; a list of one style that sets nothing removes the style data instead.
void QvSetStyleList(QvSystem::QvBase& object, const QvStyleList& list);
bool QvHasStyleList(const QvSystem::QvBase& object);
// Deletes the list only.
void QvClearStyles(QvSystem::QvBase& object);
// Deletes the list and every style index (a conformer: its own index only).
void QvRemoveStyles(QvSystem::QvBase& object);

// The style index of an atom or conformer, 0 when it has none.
unsigned QvGetStyleID(const QvSystem::QvBase& object);
void QvSetStyleID(QvSystem::QvBase& object, unsigned index);

// The style indices of all of mol's atoms in one walk, as QvGetStyleID gives them, into ids
// by atom index; an index at or above limit reads as 0, and slots of no live atom are left
// as they were. False when an atom's index lies beyond ids (that atom is left out) or the
// atoms do not come in ascending index order, so that ids does not hold them in the
// molecule's order. Id is uint8_t or unsigned.
template <class Id>
bool QvGetStyleIDs(const QvMolBase& mol, std::span<Id> ids, unsigned limit);
// Gives each of mol's atoms the style index ids[atom index], as QvSetStyleID does, in one
// walk; atoms whose slot holds unassigned, or lies beyond ids, are left as they are, or with
// clearOthers lose their index.
template <class Id>
void QvSetStyleIDs(QvMolBase& mol, std::span<const Id> ids, Id unassigned, bool clearOthers);

// The index of the style in mol's list, adding it when new. Starting from style start (or a
// default style), style's settings win, and what matches the base style is left out; a style
// that then sets nothing is the base style, 0.
unsigned QvAddStyle(QvMolBase& mol, const Qv3DMolStyle& style,
                    std::optional<unsigned> start = std::nullopt);
// Removes styles that no atom uses, renumbering the atoms' indices.
void QvPruneStyles(QvMolBase& mol);
// Gives dst's atoms the styles of src's atoms; atomMap[source atom index] is the destination
// atom (unmapped atoms are skipped). Nothing happens when src has no style list.
void QvCopyStyles(QvMolBase& dst, const QvMolBase& src, const std::vector<QvAtomBase*>& atomMap);

}  // namespace QvChem

QV_CLASS_TYPE_NAME(QvChem::Qv3DMolStyle)

namespace QvSystem {
// Style lists carry the fixed type id that stored style data are matched by.
template <>
constexpr QvTypeId QvGetTypeId<std::vector<QvChem::Qv3DMolStyle>>() {
  return 0x17d660dd9e8e09bbull;
}
}  // namespace QvSystem

#endif
