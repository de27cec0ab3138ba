/*
 * Keeps a parameter's texts and judges candidates against them, while derived classes supply the
 * typed side through IsConvertible, HasValue, HasDefault and the Sync operations. The text setters
 * share one checked store and leave typed data alone, so Synchronize has to follow them before
 * typed answers can reflect new texts.
 */
#include "records/parameter.h"

#include "foundation/stl_iterator.h"
#include "foundation/string_utils.h"

namespace QvSystem {

namespace {

template <class C>
QvIterBase<const typename C::value_type>* IterOver(const C& container) {
  return new QvSTLIter<ConstIterGuts<C>>(container);
}

// Texts are compared while the typed counts say an element is there; a count above the
// number of texts (typed values read from their binary form) stops at the texts' end.
template <class Has>
bool AnyTextEquals(const std::vector<std::string>& texts, Has has, const std::string& text) {
  for (unsigned i = 0; i < texts.size() && has(i); ++i) {
    if (texts[i] == text) return true;
  }
  return false;
}

}  // namespace

QvParameter::QvParameter(const std::string& nameText) {
  std::vector<std::string> words;
  QvTokenize(words, nameText, " \t\n", true);
  if (words.size() == 1) name_ = words.front();
}

QvParameter::~QvParameter() = default;

QvIterBase<const std::string>* QvParameter::GetLegalValues() const {
  return IterOver(legalValues_);
}

// A default stored as "" looks the same as a missing one; HasDefault is the way to ask whether one
// exists.
std::string QvParameter::GetDefault(unsigned index) const {
  return index < defaults_.size() ? defaults_[index] : std::string();
}

bool QvParameter::StoreText(std::vector<std::string>& texts, const std::string& text,
                            bool replace) {
  // Checked before the clear, so a refused text leaves the earlier list intact.
  if (!IsConvertible(text)) return false;
  if (replace) texts.clear();
  texts.push_back(text);
  return true;
}

// Set replaces the whole list and Add appends: setting "1", adding "2", then setting "3" leaves
// only "3", provided all three convert.
bool QvParameter::SetValue(const std::string& text) { return StoreText(values_, text, true); }
bool QvParameter::SetDefault(const std::string& text) { return StoreText(defaults_, text, true); }
bool QvParameter::AddValue(const std::string& text) { return StoreText(values_, text, false); }
bool QvParameter::AddDefault(const std::string& text) { return StoreText(defaults_, text, false); }

bool QvParameter::ClearValues() {
  values_.clear();
  return true;
}

bool QvParameter::ClearDefaults() {
  defaults_.clear();
  return true;
}

bool QvParameter::SetValues(const std::string&) { return false; }

bool QvParameter::AddLegalValue(const std::string& pattern) {
  return StoreText(legalValues_, pattern, false);
}

bool QvParameter::AddIllegalValue(const std::string& pattern) {
  return StoreText(illegalValues_, pattern, false);
}

bool QvParameter::AddLegalRange(const std::string& low, const std::string& high) {
  legalRanges_.emplace_back(low, high);
  return true;
}

bool QvParameter::AddIllegalRange(const std::string& low, const std::string& high) {
  // Both bounds are checked before either is stored, so no half range is kept. Their order is not
  // compared.
  if (!IsConvertible(low) || !IsConvertible(high)) return false;
  illegalRanges_.emplace_back(low, high);
  return true;
}

bool QvParameter::IsLegal(const std::string& text) const {
  // Patterns keep their stored case and are lowered on each call. Illegal ones go first and win:
  // with "none" in both lists, "NONE" is refused.
  const std::string lowered = QvToLower(text);
  for (const std::string& pattern : illegalValues_) {
    if (QvStringMatch(lowered, QvToLower(pattern))) return false;
  }
  if (legalValues_.empty()) return true;
  for (const std::string& pattern : legalValues_) {
    if (QvStringMatch(lowered, QvToLower(pattern))) return true;
  }
  return false;
}

bool QvParameter::IsSetTo(const std::string& text) const {
  // The first typed value decides for the whole list. With value "2" and default "5", asking for
  // "5" gives false.
  if (HasValue(0)) {
    return AnyTextEquals(values_, [this](unsigned i) { return HasValue(i); }, text);
  }
  return AnyTextEquals(defaults_, [this](unsigned i) { return HasDefault(i); }, text);
}

// Values go first, and if they fail the defaults are not synchronized.
bool QvParameter::Synchronize() { return SyncValues() && SyncDefaults(); }

// Decided per index, unlike IsSetTo: with one value and two defaults, index 1 is still true
// through its default.
bool QvParameter::HasValueOrDefault(unsigned index) const {
  return HasValue(index) || HasDefault(index);
}

bool QvParameter::SetBrief(const std::string& text) {
  brief_ = text;
  return true;
}

// Reads the texts themselves, so entries not yet synchronized are included.
QvIterBase<const std::string>* QvParameter::GetValueTexts() const { return IterOver(values_); }
QvIterBase<const std::string>* QvParameter::GetDefaultTexts() const { return IterOver(defaults_); }
QvIterBase<const std::string>* QvParameter::GetIllegalValues() const {
  return IterOver(illegalValues_);
}
QvIterBase<const QvParameterRange>* QvParameter::GetLegalRanges() const {
  return IterOver(legalRanges_);
}
QvIterBase<const QvParameterRange>* QvParameter::GetIllegalRanges() const {
  return IterOver(illegalRanges_);
}

}  // namespace QvSystem
