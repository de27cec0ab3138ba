// A named setting of a command or an interface, held as texts: its values, defaults, and
// the patterns and ranges that say which values it accepts. Concrete parameters keep typed
// copies beside the texts (typed_parameter.h); this class is their common, abstract base.

#ifndef QV_RECORDS_PARAMETER_H
#define QV_RECORDS_PARAMETER_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>  // the (low, high) texts of a range
#include <vector>

#include "foundation/iterator.h"
#include "foundation/type_id.h"

namespace QvSystem {

// The two bound texts of a range, in the order they were given.
using QvParameterRange = std::pair<std::string, std::string>;

class QvParameter {
 public:
  // The name is the text's only word (split at blanks, tabs and line feeds); a text with
  // no word or several leaves it empty.
  explicit QvParameter(const std::string& nameText);
  QvParameter(const QvParameter&) = default;
  QvParameter& operator=(const QvParameter&) = delete;

  // The virtual operations keep this order; the typed classes add theirs after them.
  virtual ~QvParameter();
  // A new iterator over the legal value patterns, owned by the caller.
  virtual QvIterBase<const std::string>* GetLegalValues() const;
  // The default text at index, or "" when there is none.
  virtual std::string GetDefault(unsigned index) const;
  // The text forms below store a text only when IsConvertible accepts it; they change only
  // the texts (Synchronize brings the typed values in line).
  virtual bool SetValue(const std::string& text);
  virtual bool SetDefault(const std::string& text);
  virtual bool AddValue(const std::string& text);
  virtual bool AddDefault(const std::string& text);
  virtual bool ClearValues();
  virtual bool ClearDefaults();
  // Reads several values from one text; false here, the typed classes read it.
  virtual bool SetValues(const std::string& list);
  virtual bool AddLegalValue(const std::string& pattern);
  virtual bool AddIllegalValue(const std::string& pattern);
  // Stored as given: a legal range is only read when a value is judged.
  virtual bool AddLegalRange(const std::string& low, const std::string& high);
  // Both bound texts must be convertible.
  virtual bool AddIllegalRange(const std::string& low, const std::string& high);
  // Case-insensitive: refused by any illegal pattern, else accepted by any legal pattern
  // (or by none being given). Ranges play no part here.
  virtual bool IsLegal(const std::string& text) const;
  // Exact comparison with the values or, when there are none, with the defaults.
  virtual bool IsSetTo(const std::string& text) const;
  virtual bool Synchronize();
  virtual bool SyncValues() = 0;
  virtual bool SyncDefaults() = 0;
  virtual bool HasValueOrDefault(unsigned index) const;
  virtual bool HasValue(unsigned index) const = 0;
  virtual bool HasDefault(unsigned index) const = 0;
  virtual QvTypeId GetValueTypeId() const = 0;
  virtual std::string GetTypeName() const = 0;
  // The binary form of the typed values and defaults. Serialize writes GetSerializedSize()
  // bytes, or nothing (0) when they do not fit in capacity; Deserialize reads within size
  // bytes and returns how many it consumed (0 when the form is cut short).
  virtual std::size_t Serialize(unsigned char* buffer, std::size_t capacity) const = 0;
  virtual std::size_t Deserialize(const unsigned char* data, std::size_t size) = 0;
  virtual std::size_t GetSerializedSize() const = 0;
  // A copy of the same concrete class, owned by the caller.
  virtual QvParameter* CreateCopy() const = 0;
  // Whether the text reads as a value of the parameter's type.
  virtual bool IsConvertible(const std::string& text) const = 0;

  std::string GetName() const { return name_; }
  bool SetBrief(const std::string& text);
  const std::string& GetBrief() const { return brief_; }

  // New iterators over the current texts and rules, owned by the caller.
  QvIterBase<const std::string>* GetValueTexts() const;
  QvIterBase<const std::string>* GetDefaultTexts() const;
  QvIterBase<const std::string>* GetIllegalValues() const;
  QvIterBase<const QvParameterRange>* GetLegalRanges() const;
  QvIterBase<const QvParameterRange>* GetIllegalRanges() const;

  // A string literal would otherwise pick the typed bool overloads of the derived classes.
  // A null text is refused.
  bool SetValue(const char* text) { return text != nullptr && SetValue(std::string(text)); }
  bool SetDefault(const char* text) { return text != nullptr && SetDefault(std::string(text)); }
  bool AddValue(const char* text) { return text != nullptr && AddValue(std::string(text)); }
  bool AddDefault(const char* text) { return text != nullptr && AddDefault(std::string(text)); }
  bool IsLegal(const char* text) const { return text != nullptr && IsLegal(std::string(text)); }

 protected:
  std::string name_;
  std::string brief_;
  std::vector<std::string> values_;
  std::vector<std::string> defaults_;
  // Carried and copied with the parameter; nothing in the toolkit reads them yet.
  bool required_ = false;
  std::int32_t minCount_ = 0;
  std::int32_t maxCount_ = 1;
  std::int32_t group_ = 0;
  std::int32_t level_ = 0;
  bool hidden_ = false;
  std::vector<std::string> aliases_;
  std::vector<std::string> legalValues_;
  std::vector<std::string> illegalValues_;
  std::vector<QvParameterRange> legalRanges_;
  std::vector<QvParameterRange> illegalRanges_;
  // Carried and copied with the parameter; nothing in the toolkit reads them yet.
  std::vector<std::string> requires_;
  std::string detail_;
  std::string category_;
  bool visited_ = false;

 private:
  // Appends a text IsConvertible accepts, replacing the list's texts when asked.
  bool StoreText(std::vector<std::string>& texts, const std::string& text, bool replace);
};

}  // namespace QvSystem

#endif
