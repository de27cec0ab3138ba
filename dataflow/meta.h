// Metadata of data-flow fields and records: a sorted set of flag codes and a sorted list of
// (code, encoded value) entries. Values are kept as their compact-archive bytes, so entries
// compare and sort as bytes. A value whose key takes another kind is ignored.

#ifndef QV_DATAFLOW_META_H
#define QV_DATAFLOW_META_H

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace QvDataFlow {

using QvMetaEntry = std::pair<std::uint32_t, std::vector<std::uint8_t>>;

// The stored bytes of a metadata value.
std::vector<std::uint8_t> QvEncodeMetaInt(int value);
std::vector<std::uint8_t> QvEncodeMetaDouble(double value);
std::vector<std::uint8_t> QvEncodeMetaString(const std::string& value);

// Base of the two metadata kinds declared by the macro below. The virtual mutators return this
// object, so calls can be chained, and a Set or Add that is ignored gives no sign of it: a caller
// who must know has to look with GetValues.
class QvMeta {
 public:
  QvMeta() = default;
  // Declaring the copy operations keeps the compiler from generating moves, so std::move on a
  // metadata object still copies both vectors and leaves the source as it was.
  QvMeta(const QvMeta&) = default;
  QvMeta& operator=(const QvMeta&) = default;
  virtual ~QvMeta() = default;

  virtual QvMeta& AddFlag(std::uint32_t code);
  // Adds one code at a time through the virtual AddFlag, so of two codes that exclude each other
  // the later in the list remains.
  virtual QvMeta& AddFlags(const std::vector<std::uint32_t>& codes);
  virtual QvMeta& RemoveFlag(std::uint32_t code);
  // The Set calls leave a single entry for the code. The kind is tested before the old entries are
  // removed, so a mismatched call keeps them.
  virtual QvMeta& SetInt(std::uint32_t code, const int& value);
  virtual QvMeta& SetDouble(std::uint32_t code, double value);
  virtual QvMeta& SetString(std::uint32_t code, const std::string& value);
  // The Add calls keep what is there, equal entries included: AddInt(code, 3) twice on an accepted
  // code stores two entries, and one RemoveInt(code, 3) takes out both.
  virtual QvMeta& AddInt(std::uint32_t code, const int& value);
  virtual QvMeta& AddDouble(std::uint32_t code, double value);
  virtual QvMeta& AddString(std::uint32_t code, const std::string& value);
  // The Remove calls for values do not test the kind; they do nothing when no entry has that code
  // and those bytes.
  virtual QvMeta& RemoveInt(std::uint32_t code, const int& value);
  virtual QvMeta& RemoveDouble(std::uint32_t code, double value);
  virtual QvMeta& RemoveString(std::uint32_t code, const std::string& value);
  // Removes every entry of the code and is the step by which Set and Merge clear a key, so an
  // override that skips the removal would turn Set into Add. Code 0 is no wildcard here, unlike in
  // GetValues.
  virtual QvMeta& RemoveKey(std::uint32_t code);

  // Refers to the live vector, in ascending order; changing the flags can invalidate iterators
  // into it.
  const std::vector<std::uint32_t>& GetFlags() const { return flags_; }
  bool HasFlag(std::uint32_t code) const;
  // Every entry of the code in stored order; code 0 gives all entries.
  std::vector<QvMetaEntry> GetValues(std::uint32_t code) const;
  bool IsEmpty() const { return flags_.empty() && values_.empty(); }
  bool IsSubsetOf(const QvMeta& other) const;
  // Union of flags (unit exclusion applied); each key of other replaces this object's
  // entries of that key by other's greatest entry.
  void Merge(const QvMeta& other);

 private:
  void SetEncoded(std::uint32_t code, std::vector<std::uint8_t> bytes);
  void AddEncoded(std::uint32_t code, std::vector<std::uint8_t> bytes);
  void RemoveEncoded(std::uint32_t code, const std::vector<std::uint8_t>& bytes);
  // Orders by code, then by bytes compared from the first one on, which need not be the numeric
  // order of the values.
  void SortValues();

  // Ascending and without duplicates, as the binary search in HasFlag needs.
  std::vector<std::uint32_t> flags_;
  // Sorted after each insertion; erasing keeps the order, so the removals do not sort again.
  std::vector<QvMetaEntry> values_;
};

// The two metadata kinds behave alike; their mutators return their own type for chaining.
#define QV_DATAFLOW_TYPED_META(Self)                                                         \
  class Self : public QvMeta {                                                               \
   public:                                                                                   \
    Self& AddFlag(std::uint32_t code) override { return Cast(QvMeta::AddFlag(code)); }       \
    Self& AddFlags(const std::vector<std::uint32_t>& codes) override {                       \
      return Cast(QvMeta::AddFlags(codes));                                                  \
    }                                                                                        \
    Self& RemoveFlag(std::uint32_t code) override { return Cast(QvMeta::RemoveFlag(code)); } \
    Self& SetInt(std::uint32_t code, const int& value) override {                            \
      return Cast(QvMeta::SetInt(code, value));                                              \
    }                                                                                        \
    Self& SetDouble(std::uint32_t code, double value) override {                             \
      return Cast(QvMeta::SetDouble(code, value));                                           \
    }                                                                                        \
    Self& SetString(std::uint32_t code, const std::string& value) override {                 \
      return Cast(QvMeta::SetString(code, value));                                           \
    }                                                                                        \
    Self& AddInt(std::uint32_t code, const int& value) override {                            \
      return Cast(QvMeta::AddInt(code, value));                                              \
    }                                                                                        \
    Self& AddDouble(std::uint32_t code, double value) override {                             \
      return Cast(QvMeta::AddDouble(code, value));                                           \
    }                                                                                        \
    Self& AddString(std::uint32_t code, const std::string& value) override {                 \
      return Cast(QvMeta::AddString(code, value));                                           \
    }                                                                                        \
    Self& RemoveInt(std::uint32_t code, const int& value) override {                         \
      return Cast(QvMeta::RemoveInt(code, value));                                           \
    }                                                                                        \
    Self& RemoveDouble(std::uint32_t code, double value) override {                          \
      return Cast(QvMeta::RemoveDouble(code, value));                                        \
    }                                                                                        \
    Self& RemoveString(std::uint32_t code, const std::string& value) override {              \
      return Cast(QvMeta::RemoveString(code, value));                                        \
    }                                                                                        \
    Self& RemoveKey(std::uint32_t code) override { return Cast(QvMeta::RemoveKey(code)); }   \
                                                                                             \
   private:                                                                                  \
    static Self& Cast(QvMeta& meta) { return static_cast<Self&>(meta); }                     \
  };

// Each override calls the QvMeta version by its qualified name, then narrows the returned
// reference. The static_cast in Cast holds because those versions return *this, which is a Self
// there. A mutator added to QvMeta needs an override in the macro too, or a chain would fall back
// to QvMeta& after it.
QV_DATAFLOW_TYPED_META(QvFieldMeta)
QV_DATAFLOW_TYPED_META(QvRecordMeta)

#undef QV_DATAFLOW_TYPED_META

}  // namespace QvDataFlow

#endif
