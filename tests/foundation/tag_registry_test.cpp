#include "foundation/tag_registry.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using QvSystem::QvGetTag;
using QvSystem::QvGetTagName;

namespace {

// ctest runs every test in its own process, so this sees a fresh registry.
TEST(TagRegistry, FreshProcessNumbering) {
  EXPECT_EQ(QvGetTag("QvBondStereo"), 55u);
  EXPECT_EQ(QvGetTag("fresh-name-a"), 1024u);
  EXPECT_EQ(QvGetTag("fresh-name-b"), 1025u);
}

TEST(TagRegistry, NullAndEmptyNamesGiveZero) {
  EXPECT_EQ(QvGetTag(static_cast<const char*>(nullptr)), 0u);
  EXPECT_EQ(QvGetTag(""), 0u);
  EXPECT_EQ(QvGetTag(std::string()), 0u);
}

TEST(TagRegistry, ReverseLookup) {
  unsigned id = QvGetTag("SDTagData");
  EXPECT_STREQ(QvGetTagName(id), "SDTagData");
  EXPECT_EQ(QvGetTag(std::string("SDTagData")), id);
  EXPECT_EQ(QvGetTag("SDTagData"), id);
  // The fixed ids: all empty names but one.
  for (unsigned fixed = 0; fixed < 1024; ++fixed)
    EXPECT_STREQ(QvGetTagName(fixed), fixed == 55 ? "QvBondStereo" : "") << fixed;
  EXPECT_STREQ(QvGetTagName(0x7FFF0000u), "");  // a block that was never made
  EXPECT_STREQ(QvGetTagName(0xFFFFFFFFu), "");
}

TEST(TagRegistry, EmbeddedZeroBytesMakeDistinctNames) {
  std::string withZero("ab\0c", 4);
  unsigned a = QvGetTag(withZero), b = QvGetTag("ab");
  EXPECT_NE(a, b);
  EXPECT_EQ(QvGetTag(withZero), a);
}

TEST(TagRegistry, PrefixesOrderBeforeLongerNames) {
  // Registration in an order that exercises insertion at both ends of the index.
  const char* names[] = {"zz", "z", "zzz", "a", "", "aa"};
  std::vector<unsigned> ids;
  for (const char* n : names) ids.push_back(QvGetTag(n));
  for (size_t i = 0; i < ids.size(); ++i) {
    SCOPED_TRACE(names[i]);
    EXPECT_EQ(QvGetTag(names[i]), ids[i]);
    EXPECT_STREQ(QvGetTagName(ids[i]), names[i]);
  }
}

// A fresh process's first names live apart from the later ones: short and long names on
// both sides of that boundary number consecutively and read back, by id and by name.
TEST(TagRegistry, FirstNamesReadBackPastTheFirstFew) {
  std::vector<std::pair<unsigned, std::string>> registered;
  for (unsigned i = 0; i < 100; ++i) {
    const std::string name =
        (i % 2 == 0 ? "n" : "a-name-too-long-for-the-string-itself-") + std::to_string(i);
    registered.emplace_back(QvGetTag(name), name);
  }
  for (size_t i = 1; i < registered.size(); ++i)
    EXPECT_EQ(registered[i].first, registered[i - 1].first + 1);
  for (const auto& [id, name] : registered) {
    SCOPED_TRACE(name);
    EXPECT_STREQ(QvGetTagName(id), name.c_str());
    EXPECT_EQ(QvGetTag(name), id);
  }
}

TEST(TagRegistry, SecondBlockStartsAt65536) {
  unsigned first = QvGetTag("block-probe-0");
  ASSERT_LT(first, 32768u);
  unsigned last = first;
  for (unsigned i = 1; last < 32767u; ++i) last = QvGetTag("block-probe-" + std::to_string(i));
  EXPECT_EQ(last, 32767u);
  EXPECT_EQ(QvGetTag("after-block-0"), 65536u);
  EXPECT_EQ(QvGetTag("after-block-1"), 65537u);
  EXPECT_STREQ(QvGetTagName(65536u), "after-block-0");
  EXPECT_STREQ(QvGetTagName(32767u), QvGetTagName(last));
}

TEST(TagRegistry, ConcurrentRegistrationGivesOneId) {
  constexpr int kThreads = 8;
  std::vector<std::vector<unsigned>> seen(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([t, &seen] {
      for (int i = 0; i < 200; ++i) seen[t].push_back(QvGetTag("shared-" + std::to_string(i)));
    });
  for (auto& th : threads) th.join();
  std::set<unsigned> distinct;
  for (int t = 1; t < kThreads; ++t) EXPECT_EQ(seen[t], seen[0]);
  for (unsigned id : seen[0]) distinct.insert(id);
  EXPECT_EQ(distinct.size(), 200u);
}

}  // namespace
