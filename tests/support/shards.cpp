/*
 * Splits lines into consecutive shards without gaps or overlap.
 */
#include "tests/support/shards.h"

namespace QvTest {

std::string LineRange::Arguments() const {
  return " '" + std::to_string(first) + "' '" + std::to_string(last) + "'";
}

LineRange ShardLines(int index, int count, int lines) {
  // 5000 lines in 3 shards give 1..1666, 1667..3333, 3334..5000.
  const long total = lines;
  return {static_cast<int>(total * index / count) + 1, static_cast<int>(total * (index + 1) / count)};
}

}  // namespace QvTest
