/*
 * Pins the ids and name texts of built-in, standard library and QvSystem types. One test compares
 * ids with literal constants, the next compares the full text of composite names, and the last
 * requires a list of types to have ids that differ from one another. The tests share no state, so
 * they can run in any order.
 */
#include "foundation/type_id.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "foundation/base.h"
#include "foundation/container.h"

namespace {

using QvSystem::QvGetTypeId;
using QvSystem::QvGetTypeName;
using QvSystem::QvTypeId;

TEST(TypeId, KnownIdsOfTheNameTable) {
  struct Case { QvTypeId id; QvTypeId expected; const char* why; };
  const Case cases[] = {
      {QvGetTypeId<bool>(), 0xcd2fd49bc6b014bdull, "keyword"},
      {QvGetTypeId<int>(), 0x2b9fff192bd4c83eull, "keyword"},
      {QvGetTypeId<float>(), 0xa00a62a942b20165ull, "keyword"},
      {QvGetTypeId<double>(), 0xa0880a9ce131dea8ull, "keyword"},
      {QvGetTypeId<unsigned int>(), 0x2b9fff192bd4c83eull, "shares the id of int"},
      {QvGetTypeId<std::string>(), 0x8985767d77fcf1d8ull, "full template form"},
      {QvGetTypeId<std::vector<int>>(), 0xb6bf91190e045715ull, "allocator argument spelt out"},
  };
  // The trace carries the reason text because two bare 64-bit ids in a failure would not tell
  // which type was meant.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(c.id, c.expected);
  }
}

TEST(TypeId, CompositeNameTexts) {
  EXPECT_EQ(QvGetTypeName<std::vector<std::string>>(),
            "class std::vector<class std::basic_string<char,struct std::char_traits<char>,"
            "class std::allocator<char> >,class std::allocator<class std::basic_string<char,"
            "struct std::char_traits<char>,class std::allocator<char> > > >");
  // The extra parentheses keep the comma between the template arguments from splitting the macro's
  // argument.
  EXPECT_EQ((QvGetTypeName<std::pair<unsigned int, unsigned int>>()),
            "struct std::pair<unsigned int,unsigned int>");
  EXPECT_EQ(QvGetTypeName<unsigned char*>(), "unsigned char*");
  EXPECT_EQ(QvGetTypeName<QvSystem::QvContainer*>(), "class QvSystem::QvContainer*");
  EXPECT_EQ(QvGetTypeName<unsigned short>(), "unsigned short");
}

TEST(TypeId, PayloadTypesHaveDistinctIds) {
  // Plain unsigned int is left out because it shares the id of int. Its vector and pointer forms
  // are listed beside those of int, since there the two must differ.
  const QvTypeId ids[] = {
      QvGetTypeId<bool>(), QvGetTypeId<int>(), QvGetTypeId<unsigned short>(),
      QvGetTypeId<float>(), QvGetTypeId<double>(), QvGetTypeId<std::string>(),
      QvGetTypeId<QvSystem::JSONString>(), QvGetTypeId<std::pair<unsigned, unsigned>>(),
      QvGetTypeId<std::vector<int>>(), QvGetTypeId<std::vector<unsigned>>(),
      QvGetTypeId<std::vector<bool>>(), QvGetTypeId<std::vector<std::string>>(),
      QvGetTypeId<int*>(), QvGetTypeId<unsigned*>(), QvGetTypeId<float*>(),
      QvGetTypeId<QvSystem::QvBase>(), QvGetTypeId<QvSystem::QvContainer>(),
      QvGetTypeId<QvSystem::QvHeader>(), QvGetTypeId<std::vector<QvSystem::QvContainer>>(),
  };
  // The set drops duplicates, so one shared id makes it smaller than the array.
  const std::set<QvTypeId> unique(std::begin(ids), std::end(ids));
  EXPECT_EQ(unique.size(), std::size(ids));
}

}  // namespace
