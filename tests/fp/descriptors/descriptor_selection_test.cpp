/*
 * Checks how a DescriptorSelection turns names, a group or indices into column positions of a
 * schema. The successful cases sit in one table, run against a shared four-column schema, and each
 * selection is resolved both directly and through a copy. The failing cases check the exact
 * exception type and message through ExpectThrowMessage.
 */
#include "fp/descriptors/descriptor_selection.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "descriptor_test_util.h"

namespace {

using QvFP::DescriptorSelection;
using Indices = std::vector<std::size_t>;

// Group g covers columns 0 and 3 with others between them, so the group case shows that matching
// columns need not be adjacent and come back in column order.
QvFP::DescriptorSchema FourColumns() {
  std::vector<QvFP::DescriptorDefinition> definitions(4);
  const char* names[] = {"a", "b", "c", "d"};
  const char* groups[] = {"g", "", "h", "g"};
  for (int i = 0; i < 4; ++i) {
    definitions[i].name = names[i];
    definitions[i].group = groups[i];
  }
  return QvFP::DescriptorSchema(std::move(definitions));
}

TEST(DescriptorSelectionTest, ResolvesInSelectionOrder) {
  const QvFP::DescriptorSchema schema = FourColumns();
  struct Case {
    const char* why;
    DescriptorSelection selection;
    Indices expected;
  };
  const Case cases[] = {
      {"names in the order given", DescriptorSelection::Names({"b", "a"}), {1, 0}},
      {"a repeated name", DescriptorSelection::Names({"d", "d"}), {3, 3}},
      {"no names", DescriptorSelection::Names({}), {}},
      {"group in column order", DescriptorSelection::Group("g"), {0, 3}},
      {"unknown group", DescriptorSelection::Group("zz"), {}},
      {"empty group", DescriptorSelection::Group(""), {}},
      {"indices with repeats", DescriptorSelection::Indices({3, 3, 0}), {3, 3, 0}},
      {"no indices", DescriptorSelection::Indices({}), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(c.selection.Resolve(schema), c.expected);
    // A copied selection must resolve to the same positions as its source.
    const DescriptorSelection copy = c.selection;
    EXPECT_EQ(copy.Resolve(schema), c.expected);
  }
}

TEST(DescriptorSelectionTest, FailuresNameTheirCause) {
  const QvFP::DescriptorSchema schema = FourColumns();
  QvDescriptorTest::ExpectThrowMessage<std::out_of_range>(
      [&] { DescriptorSelection::Names({"a", "x"}).Resolve(schema); },
      "Descriptor schema name was not found.");
  // Four columns end at index 3, so 4 is the first index refused, even after a valid 0.
  QvDescriptorTest::ExpectThrowMessage<std::out_of_range>(
      [&] { DescriptorSelection::Indices({0, 4}).Resolve(schema); },
      "Descriptor selection index is out of range.");
  QvDescriptorTest::ExpectThrowMessage<std::out_of_range>(
      [&] { DescriptorSelection::Indices({3, 3}).Resolve(QvFP::DescriptorSchema({})); },
      "Descriptor selection index is out of range.");
}

}  // namespace
