/*
 * Checks that the empty iterator stays invalid through every kind of step, and that dereferencing
 * it yields null with a report on standard error.
 */
#include "foundation/empty_iterator.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "foundation/error_handler.h"

namespace {

struct Item {};

size_t Occurrences(const std::string& text, const std::string& word) {
  size_t count = 0;
  // Resumes one character after each hit, so overlapping matches count as well.
  for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) ++count;
  return count;
}

TEST(EmptyIteratorTest, StepsDoNothingAndDereferencingReports) {
  // A fatal error would end the process before the null results below could be checked.
  QvSystem::QvErrorHandler::SetErrorsFatal(false);
  std::unique_ptr<QvSystem::QvIterBase<Item>> it(new QvSystem::QvEmptyIter<Item>);
  EXPECT_FALSE(it->IsValid());
  EXPECT_FALSE(it->Next().Prev().Advance(3).Retreat(-2).Forward(1).Backward(9).IsValid());
  EXPECT_FALSE(it->ToFirst().ToLast().IsValid());

  testing::internal::CaptureStderr();
  EXPECT_EQ(it->Get(), nullptr);
  EXPECT_EQ(it->Get(), nullptr);
  EXPECT_EQ(it->operator->(), nullptr);
  const std::string output = testing::internal::GetCapturedStderr();
  // One report for each of the three dereferences: repeats are not suppressed.
  EXPECT_EQ(Occurrences(output, "Dereferencing empty iterator"), 3u) << output;

  std::unique_ptr<QvSystem::QvIterBase<Item>> copy(it->CreateCopy());
  EXPECT_FALSE(copy->IsValid());
}

}  // namespace
