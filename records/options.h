// A named set of parameters, and of nested option sets, each in a fixed slot: a concrete set
// fills its slots in its constructor, and the code that uses it finds a parameter by slot.

#ifndef QV_RECORDS_OPTIONS_H
#define QV_RECORDS_OPTIONS_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "records/parameter.h"

namespace QvSystem {

class QvOptions {
 public:
  // Every slot starts empty.
  QvOptions(const std::string& name, unsigned parameterSlots, unsigned subOptionSlots);
  // Copies every parameter and nested set through its CreateCopy, so the copy is
  // independent; an empty slot stays empty.
  QvOptions(const QvOptions& other);
  QvOptions& operator=(const QvOptions&) = delete;

  virtual ~QvOptions();
  virtual bool Validate() const;
  // A new copy of the concrete set, owned by the caller.
  virtual QvOptions* CreateCopy() const = 0;

  const std::string& GetName() const { return name_; }
  std::size_t NumParameters() const { return parameters_.size(); }
  std::size_t NumSubOptions() const { return subOptions_.size(); }

  // Null for an empty slot or one beyond the set.
  QvParameter* GetParameter(std::size_t slot) const;
  QvOptions* GetSubOptions(std::size_t slot) const;
  // The parameter of a slot as its concrete class, or null.
  template <class P>
  P* GetParameterAs(std::size_t slot) const {
    return dynamic_cast<P*>(GetParameter(slot));
  }

  // Puts the object into its slot and destroys the one it replaces; returns the object now
  // in the slot, or null (destroying the object) for a slot beyond the set.
  QvParameter* SetParameter(std::size_t slot, std::unique_ptr<QvParameter> parameter);
  QvOptions* SetSubOptions(std::size_t slot, std::unique_ptr<QvOptions> options);

 private:
  std::vector<std::unique_ptr<QvParameter>> parameters_;
  std::vector<std::unique_ptr<QvOptions>> subOptions_;
  std::string name_;
  // Carried and copied with the set; nothing in the toolkit reads them yet.
  std::string detail_;
  std::vector<std::string> notes_;
  std::int32_t flags_ = 0;
};

}  // namespace QvSystem

#endif
