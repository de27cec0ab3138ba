/*
 * Checks that an option set owns what sits in its slots: a copy duplicates parameters and nested
 * sets, a replaced parameter is destroyed, and a slot number beyond the last yields null and
 * stores nothing. One set fills its parameter slots in its constructor, another leaves them empty.
 * A counting parameter reports its births and deaths through an integer held by the test, which
 * makes ownership visible as a number.
 */
#include "records/options.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "records/bool_parameter.h"

namespace {

using namespace QvSystem;

// A set laid out like the writers' option sets: boolean switches, default off, each with
// its help text, in fixed slots.
class SwitchOptions : public QvOptions {
 public:
  // The base is given three parameter slots and one for a nested set. SetParameter returns the
  // parameter it placed, so the help text can be added after ownership has moved; for a slot
  // beyond the count it returns null, so the loop must stay within three.
  SwitchOptions() : QvOptions("Writer Options", 3, 1) {
    const char* names[] = {"-perceive_entity", "-perceive_cell", "-perceive_other"};
    for (unsigned slot = 0; slot < 3; ++slot) {
      SetParameter(slot, std::make_unique<QvBoolParameter>(names[slot], false))
          ->SetBrief(std::string("Option ") + names[slot] + ".");
    }
  }
  SwitchOptions* CreateCopy() const override { return new SwitchOptions(*this); }
  bool Switch(unsigned slot) const {
    // Starts as true so that a read that leaves it untouched cannot pass for a switch that is off.
    bool value = true;
    EXPECT_TRUE(GetParameterAs<QvBoolParameter>(slot)->Get(0, value));
    return value;
  }
};

// Counts its live instances, so a test sees which ones were destroyed.
class CountedParameter : public QvBoolParameter {
 public:
  explicit CountedParameter(int& live) : QvBoolParameter("-counted", false), live_(live) { ++live_; }
  // Written out because the implicit copy would share the counter without raising it, while the
  // destructor still lowers it.
  CountedParameter(const CountedParameter& other) : QvBoolParameter(other), live_(other.live_) {
    ++live_;
  }
  ~CountedParameter() override { --live_; }
  CountedParameter* CreateCopy() const override { return new CountedParameter(*this); }

 private:
  int& live_;
};

class EmptyOptions : public QvOptions {
 public:
  EmptyOptions() : QvOptions("Empty", 3, 2) {}
  EmptyOptions* CreateCopy() const override { return new EmptyOptions(*this); }
};

TEST(Options, CopiesAreIndependent) {
  SwitchOptions options;
  EXPECT_EQ(options.GetName(), "Writer Options");
  EXPECT_TRUE(options.Validate());
  for (unsigned slot = 0; slot < 3; ++slot) EXPECT_FALSE(options.Switch(slot));
  options.GetParameterAs<QvBoolParameter>(1)->SetValue(true);

  auto nested = std::make_unique<SwitchOptions>();
  nested->GetParameterAs<QvBoolParameter>(2)->SetValue(true);
  options.SetSubOptions(0, std::move(nested));

  std::unique_ptr<QvOptions> copy(options.CreateCopy());
  auto& copied = static_cast<SwitchOptions&>(*copy);
  EXPECT_EQ(copied.GetName(), "Writer Options");
  EXPECT_TRUE(copied.Switch(1));  // what was switched on stays on
  EXPECT_EQ(copied.GetParameter(2)->GetBrief(), "Option -perceive_other.");
  EXPECT_NE(copied.GetParameter(1), options.GetParameter(1));

  copied.GetParameterAs<QvBoolParameter>(0)->SetValue(true);
  copied.GetParameterAs<QvBoolParameter>(1)->SetValue(false);
  static_cast<SwitchOptions*>(copied.GetSubOptions(0))->GetParameterAs<QvBoolParameter>(2)->SetValue(false);
  EXPECT_FALSE(options.Switch(0));
  EXPECT_TRUE(options.Switch(1));
  EXPECT_TRUE(static_cast<SwitchOptions*>(options.GetSubOptions(0))->Switch(2));
}

TEST(Options, EmptySlotsAndReplacement) {
  EmptyOptions empty;
  EXPECT_EQ(empty.NumParameters(), 3u);
  EXPECT_EQ(empty.NumSubOptions(), 2u);
  for (std::size_t slot = 0; slot < 4; ++slot) EXPECT_EQ(empty.GetParameter(slot), nullptr);
  std::unique_ptr<QvOptions> copy(empty.CreateCopy());  // empty slots are copied as empty
  EXPECT_EQ(copy->NumParameters(), 3u);
  EXPECT_EQ(copy->GetParameter(0), nullptr);
  EXPECT_EQ(copy->GetSubOptions(1), nullptr);

  // Declared outside the inner block because the parameters' destructors still write to it when
  // the set goes away at the block's end.
  int live = 0;
  {
    EmptyOptions options;
    options.SetParameter(0, std::make_unique<CountedParameter>(live));
    options.SetParameter(1, std::make_unique<CountedParameter>(live));
    EXPECT_EQ(live, 2);
    std::unique_ptr<QvOptions> twin(options.CreateCopy());
    EXPECT_EQ(live, 4);
    twin.reset();
    EXPECT_EQ(live, 2);
    options.SetParameter(0, std::make_unique<QvBoolParameter>("-x", true));  // replaced: destroyed
    EXPECT_EQ(live, 1);
    // Slot 0 is filled, but with a plain boolean parameter, so asking for the counted kind gives
    // null.
    EXPECT_EQ(options.GetParameterAs<CountedParameter>(0), nullptr);
    EXPECT_EQ(options.SetParameter(3, std::make_unique<CountedParameter>(live)), nullptr);
    EXPECT_EQ(live, 1);  // beyond the slots: destroyed, nothing placed
  }
  EXPECT_EQ(live, 0);
}

}  // namespace
