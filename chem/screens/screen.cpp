/*
 * Ties a screen to a type, which sets its size, and compares two screens word by word to rule out
 * matches that cannot exist.
 */
#include "chem/screens/screen.h"

namespace QvChem {

QvSubSearchScreen::~QvSubSearchScreen() = default;

void QvSubSearchScreen::SetType(const QvSubSearchScreenType* type) {
  type_ = type;
  if (type) SetSize(type->GetBitCount());
  ClearBits();
}

QvPrimarySubSearchScreen::~QvPrimarySubSearchScreen() = default;

namespace {

bool SameType(const QvSubSearchScreenType& a, const QvSubSearchScreenType& b) {
  // Separate type objects count as equal when number, version and bit count agree; the name is not
  // compared.
  return &a == &b || (a.GetType() == b.GetType() && a.GetVersion() == b.GetVersion() &&
                      a.GetBitCount() == b.GetBitCount());
}

}  // namespace

bool QvScreenMayContain(const QvSubSearchScreen& moleculeScreen,
                        const QvSubSearchScreen& queryScreen) {
  const QvSubSearchScreenType* moleculeType = moleculeScreen.GetScreenType();
  const QvSubSearchScreenType* queryType = queryScreen.GetScreenType();
  if (!moleculeType || !queryType || !SameType(*moleculeType, *queryType)) return false;
  if (moleculeScreen.GetSize() != queryScreen.GetSize()) return false;
  const std::uint32_t* moleculeWords = moleculeScreen.GetWords();
  const std::uint32_t* queryWords = queryScreen.GetWords();
  // A query bit the molecule lacks survives the mask: query 0110 against molecule 0100 leaves
  // 0010, so the answer is false.
  for (std::uint64_t w = 0; w < queryScreen.GetWordCount(); ++w)
    if ((queryWords[w] & ~moleculeWords[w]) != 0) return false;
  return true;
}

}  // namespace QvChem
