// The long cross-checks over rdkit-data's 5,000 NCI molecules run in shards of consecutive
// lines, so that ctest runs the parts in parallel: a value-parameterised test takes the shard
// index as its parameter (INSTANTIATE_TEST_SUITE_P with testing::Range(0, count) and
// ShardName<count>), and its peer script computes the lines of that shard alone.

#ifndef QV_TESTS_SUPPORT_SHARDS_H
#define QV_TESTS_SUPPORT_SHARDS_H

#include <gtest/gtest.h>

#include <string>

namespace QvTest {

// Lines of the NCI file (tests/support/rdkit_data.h).
inline constexpr int kNciLines = 5000;

// Lines first..last (1-based, both included) of a file.
struct LineRange {
  int first = 1;
  int last = kNciLines;

  bool Holds(int line) const { return line >= first && line <= last; }
  unsigned Size() const { return static_cast<unsigned>(last - first + 1); }
  // " 'first' 'last'": the range as the last arguments of a peer script's command line.
  std::string Arguments() const;
};

// Shard `index` of `count` near-equal parts of lines 1..lines.
LineRange ShardLines(int index, int count, int lines = kNciLines);

// "lines1to1250": the test name suffix of a shard, for INSTANTIATE_TEST_SUITE_P; Lines for a
// check over the first lines of the file alone.
template <int Count, int Lines = kNciLines>
std::string ShardName(const testing::TestParamInfo<int>& info) {
  const LineRange range = ShardLines(info.param, Count, Lines);
  return "lines" + std::to_string(range.first) + "to" + std::to_string(range.last);
}

}  // namespace QvTest

#endif
