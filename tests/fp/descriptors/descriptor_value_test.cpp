/*
 * Checks the tagged value that fills one descriptor cell: the factories must set the kind, the
 * payload and the shape, and must reject malformed input with a fixed message. The accessors are
 * then called on values of other kinds, and equality is checked across kinds, shapes and special
 * floating-point values. The failing and equality cases sit in tables whose text labels appear in
 * the failure trace. Some failing inputs break more than one rule, which fixes the order of the
 * checks.
 */
#include "fp/descriptors/descriptor_value.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "descriptor_test_util.h"

namespace {

using QvDescriptorTest::ExpectThrowMessage;
using QvFP::DescriptorValue;
using QvFP::DescriptorValueKind;
using Dims = std::vector<std::uint64_t>;

TEST(DescriptorValueTest, FactoriesSetKindPayloadAndShape) {
  // An empty vector is valid and its shape has no dimensions, whereas a matrix must have at least
  // one.
  const DescriptorValue vector = DescriptorValue::FloatVector({});
  EXPECT_EQ(vector.Kind(), DescriptorValueKind::FloatVector);
  EXPECT_TRUE(vector.Shape().dimensions.empty());
  EXPECT_TRUE(vector.AsFloatVector().empty());
  // The payload alternatives cross: FloatVector is alternative 5, IntVector alternative 4.
  EXPECT_EQ(vector.Storage().index(), 5u);
  EXPECT_EQ(DescriptorValue::IntVector({1}).Storage().index(), 4u);

  const DescriptorValue matrix = DescriptorValue::FloatMatrix({2, 3}, {1, 2, 3, 4, 5, 6});
  // The matrix payload is one flat list read through the vector accessor, so 2 x 3 gives 6 values
  // and the caller needs the shape to find an element.
  EXPECT_EQ(matrix.Shape().dimensions, (Dims{2, 3}));
  EXPECT_EQ(matrix.AsFloatVector().size(), 6u);
  EXPECT_EQ(DescriptorValue::IntMatrix({1, 2}, {7, 8}).AsIntVector(),
            (std::vector<std::int64_t>{7, 8}));
  EXPECT_EQ(DescriptorValue::String("x").AsString(), "x");
  EXPECT_EQ(DescriptorValue::Int(-3).AsInt(), -3);
  EXPECT_TRUE(DescriptorValue::Bool(true).AsBool());

  const DescriptorValue keys = DescriptorValue::CountedIntegerKeys({-5, 3}, {1, 2});
  EXPECT_EQ(keys.CountedIntegerKeys().keys, (std::vector<std::int64_t>{-5, 3}));
  EXPECT_EQ(keys.CountedIntegerKeys().size(), 2u);
  EXPECT_NO_THROW(DescriptorValue::CountedIntegerKeys({}, {}));
  // Byte order puts upper case first.
  EXPECT_NO_THROW(DescriptorValue::CountedStringKeys({"B", "a"}, {1, 1}));
  // The last key starts with a byte of 195, above the letter a, which is 97. The order holds only
  // because std::string compares bytes as unsigned; read as a signed char, that byte would be
  // negative and sort first.
  EXPECT_NO_THROW(DescriptorValue::CountedStringKeys({"a", "ab", "\xc3\xa9"}, {1, 1, 1}));
}

TEST(DescriptorValueTest, FactoryChecksInOrder) {
  using std::invalid_argument;
  struct Case {
    const char* why;
    // A stored function delays the factory call, so it throws inside ExpectThrowMessage.
    std::function<void()> make;
    const char* message;
  };
  const Case cases[] = {
      {"no dimensions, no values", [] { DescriptorValue::FloatMatrix({}, {}); },
       "Descriptor matrix shape must not be empty."},
      {"zero dimension", [] { DescriptorValue::IntMatrix({0}, {}); },
       "Descriptor matrix dimensions must be positive."},
      {"five values for 2x3", [] { DescriptorValue::FloatMatrix({2, 3}, {1, 2, 3, 4, 5}); },
       "Descriptor matrix shape does not match value count."},
      {"integer lengths", [] { DescriptorValue::CountedIntegerKeys({1, 2}, {1}); },
       "Integer-key descriptor keys and counts must have the same length."},
      {"equal integer keys", [] { DescriptorValue::CountedIntegerKeys({3, 3}, {1, 1}); },
       "Integer-key descriptor keys must be strictly increasing."},
      {"count 0 at position 0 before the order", [] {
         // Both rules are broken: the first count is 0 and the keys 3, 1 decrease. The count at
         // position 0 is reported, because keys can only be out of order from position 1.
         DescriptorValue::CountedIntegerKeys({3, 1}, {0, 1}); },
       "Integer-key descriptor counts must be positive."},
      {"string prefix sorts first", [] { DescriptorValue::CountedStringKeys({"ab", "a"}, {1, 1}); },
       "String-key descriptor keys must be strictly increasing."},
      {"string count 0", [] { DescriptorValue::CountedStringKeys({"a"}, {0}); },
       "String-key descriptor counts must be positive."},
      {"string lengths", [] { DescriptorValue::CountedStringKeys({}, {1}); },
       "String-key descriptor keys and counts must have the same length."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    ExpectThrowMessage<invalid_argument>(c.make, c.message);
  }
  // 2^32 times 2^32 is 2^64, which wraps to 0 in 64 bits and would then match the empty value
  // list. Overflow must therefore be detected before the product is compared with the value count.
  const std::uint64_t big = std::uint64_t{1} << 32;
  ExpectThrowMessage<std::overflow_error>([&] { DescriptorValue::FloatMatrix({big, big}, {}); },
                                          "Descriptor matrix shape is too large.");
}

TEST(DescriptorValueTest, AccessorsRefuseOtherKinds) {
  using std::invalid_argument;
  const DescriptorValue text = DescriptorValue::String("s");
  // The accessors do not convert: an Int of 1 is refused by AsFloat. The two vector accessors take
  // a vector or a matrix, but only of their own element type.
  const DescriptorValue number = DescriptorValue::Int(1);
  ExpectThrowMessage<invalid_argument>([&] { text.AsBool(); }, "Descriptor value is not bool.");
  ExpectThrowMessage<invalid_argument>([&] { text.AsInt(); }, "Descriptor value is not int.");
  ExpectThrowMessage<invalid_argument>([&] { number.AsFloat(); }, "Descriptor value is not float.");
  ExpectThrowMessage<invalid_argument>([&] { number.AsString(); },
                                       "Descriptor value is not string.");
  ExpectThrowMessage<invalid_argument>([&] { number.CountedStringKeys(); },
                                       "Descriptor value is not counted string keys.");
  ExpectThrowMessage<invalid_argument>([&] { number.CountedIntegerKeys(); },
                                       "Descriptor value is not counted integer keys.");
  ExpectThrowMessage<invalid_argument>([] { DescriptorValue::FloatVector({1}).AsIntVector(); },
                                       "Descriptor value is not an int vector or matrix.");
  ExpectThrowMessage<invalid_argument>([] { DescriptorValue::IntMatrix({1}, {1}).AsFloatVector(); },
                                       "Descriptor value is not a float vector or matrix.");
}

// Kind and shape count as well as numbers: the vector 1, 2 differs from the matrix of shape {2}
// with the same values, and a 1 x 2 matrix from a 2 x 1 one. Numbers follow floating-point rules,
// so NaN differs from itself and 0.0 equals -0.0.
TEST(DescriptorValueTest, EqualityIsByKindShapeAndNumericPayload) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* why;
    DescriptorValue a, b;
    bool equal;
  };
  const Case cases[] = {
      {"NaN is not equal to itself", DescriptorValue::Float(nan), DescriptorValue::Float(nan),
       false},
      {"signed zeros", DescriptorValue::Float(0.0), DescriptorValue::Float(-0.0), true},
      {"Int and Float", DescriptorValue::Int(1), DescriptorValue::Float(1.0), false},
      {"vector and matrix", DescriptorValue::IntVector({1, 2}),
       DescriptorValue::IntMatrix({2}, {1, 2}), false},
      {"matrix shapes", DescriptorValue::FloatMatrix({1, 2}, {1, 2}),
       DescriptorValue::FloatMatrix({2, 1}, {1, 2}), false},
      {"NaN inside a vector", DescriptorValue::FloatVector({1, nan}),
       DescriptorValue::FloatVector({1, nan}), false},
      {"vector lengths", DescriptorValue::FloatVector({1}), DescriptorValue::FloatVector({1, 1}),
       false},
      {"equal strings", DescriptorValue::String("ab"), DescriptorValue::String("ab"), true},
      {"counted counts", DescriptorValue::CountedStringKeys({"a"}, {1}),
       DescriptorValue::CountedStringKeys({"a"}, {2}), false},
      {"equal counted keys", DescriptorValue::CountedIntegerKeys({1, 4}, {2, 3}),
       DescriptorValue::CountedIntegerKeys({1, 4}, {2, 3}), true},
      {"bools", DescriptorValue::Bool(true), DescriptorValue::Bool(false), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // Both operators are checked, so that != stays the exact opposite of ==, also for NaN.
    EXPECT_EQ(c.a == c.b, c.equal);
    EXPECT_EQ(c.a != c.b, !c.equal);
  }
}

}  // namespace
