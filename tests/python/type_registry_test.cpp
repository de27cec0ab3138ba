#include "python/runtime/type_registry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

namespace {

using QvPy::CastDesc;
using QvPy::RegistryCast;
using QvPy::RegistryTable;
using QvPy::RegistryType;
using QvPy::TypeDesc;

int g_converted = 0;
void* CountingConverter(void* from, int*) {
  ++g_converted;
  return from;
}

TEST(TypeRegistry, NameHash) {
  struct Case {
    const char* name;
    std::uint32_t hash;
  };
  const Case cases[] = {
      {"", 0},
      {"abcd", 1543441849},   // one whole group, no tail step
      {"_p_char", 74795221},  // one group and a three-byte tail
      {"_p_QvFP__QvFP", 4201601375u},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(QvPy::py_type_name_hash(c.name), c.hash);
  }
}

// A hand-made block: entry 0 is the target itself, entries 1..n accept the named sources,
// with (link, value) pairs in hash order as the merge leaves them.
struct Block {
  std::vector<std::string> names;
  std::vector<RegistryType> sources;
  std::vector<RegistryCast> casts;
  RegistryType target{"_p_Target", "Target *", nullptr, nullptr, nullptr, 0};

  explicit Block(const std::vector<std::string>& sourceNames, std::uint32_t forcedHash = 0)
      : names(sourceNames), sources(names.size()), casts(names.size() + 1) {
    casts[0] = RegistryCast{&target, nullptr, nullptr, static_cast<std::uint32_t>(names.size())};
    std::vector<std::pair<std::uint32_t, RegistryCast*>> pairs;
    for (std::size_t i = 0; i < names.size(); ++i) {
      sources[i] = RegistryType{names[i].c_str(), "", nullptr, nullptr, nullptr, 0};
      casts[i + 1] = RegistryCast{&sources[i], nullptr, &casts[i + 1], 0};
      const std::uint32_t hash =
          forcedHash != 0 ? forcedHash : QvPy::py_type_name_hash(sources[i].name);
      pairs.emplace_back(hash, &casts[i + 1]);
    }
    std::sort(pairs.begin(), pairs.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    for (std::size_t i = 0; i < pairs.size(); ++i) {
      casts[i + 1].value = pairs[i].first;
      casts[i + 1].link = pairs[i].second;
    }
    target.cast = casts.data();
  }
};

TEST(TypeRegistry, CastLookupSearchesSmallBlocksInOrderAndLargeOnesByHash) {
  const std::vector<std::string> three = {"_p_A", "_p_B", "_p_C"};
  const std::vector<std::string> four = {"_p_A", "_p_B", "_p_C", "_p_D"};
  for (const auto* names : {&three, &four}) {
    SCOPED_TRACE(names->size());
    Block block(*names);
    EXPECT_EQ(QvPy::py_cast_lookup("_p_Target", &block.target), &block.casts[0]);
    for (const std::string& name : *names) {
      const RegistryCast* found = QvPy::py_cast_lookup(name.c_str(), &block.target);
      ASSERT_NE(found, nullptr) << name;
      EXPECT_STREQ(found->type->name, name.c_str());
    }
    EXPECT_EQ(QvPy::py_cast_lookup("_p_E", &block.target), nullptr);
  }
}

TEST(TypeRegistry, CastLookupComparesNamesAcrossEntriesWithTheSameHash) {
  const std::vector<std::string> names = {"_p_A", "_p_B", "_p_C", "_p_D", "_p_E"};
  // Every source's hash forced to the hash of "_p_C": the search finds a run of five equal
  // values and must pick the entry by name.
  Block block(names, QvPy::py_type_name_hash("_p_C"));
  for (const std::string& name : names) {
    // Only the name whose real hash matches is reachable: the others' hash differs.
    const RegistryCast* found = QvPy::py_cast_lookup(name.c_str(), &block.target);
    if (name == "_p_C") {
      ASSERT_NE(found, nullptr);
      EXPECT_STREQ(found->type->name, "_p_C");
    } else {
      EXPECT_EQ(found, nullptr) << name;
    }
  }
}

const TypeDesc kFirstTypes[] = {
    {"_p_Base", "Base *"},
    {"_p_Shared", "::Shared *|Shared *"},
    {"_p_char", "char *"},
};
const CastDesc kFirstCasts[] = {{0, 1, &CountingConverter}};

const TypeDesc kSecondTypes[] = {
    {"_p_Base", "Base *"},
    {"_p_Derived1", "Derived1 *"},
    {"_p_Derived2", "Derived2 *"},
    {"_p_Derived3", "Derived3 *"},
    {"_p_Derived4", "Derived4 *"},
    {"_p_Own", "Own *"},
};
const CastDesc kSecondCasts[] = {
    {0, 1, nullptr}, {0, 2, nullptr}, {0, 3, nullptr}, {0, 4, nullptr}};

TEST(TypeRegistry, TablesAreBuiltInNameOrder) {
  EXPECT_TRUE(QvPy::RegistryNamesSorted(kFirstTypes, std::size(kFirstTypes)));
  const TypeDesc unsorted[] = {{"_p_b", ""}, {"_p_a", ""}};
  EXPECT_FALSE(QvPy::RegistryNamesSorted(unsorted, 2));
  const TypeDesc twice[] = {{"_p_a", ""}, {"_p_a", ""}};
  EXPECT_FALSE(QvPy::RegistryNamesSorted(twice, 2));
}

TEST(TypeRegistry, MergeSharesTheFirstRecordOfANameAndAddsCastBlocks) {
  RegistryTable first(kFirstTypes, std::size(kFirstTypes), kFirstCasts, std::size(kFirstCasts));
  QvPy::RegistryMerge(first.Module());  // alone in its ring: keeps its own records
  RegistryType* firstBase = first.Type(0);
  ASSERT_NE(firstBase->cast, nullptr);
  EXPECT_EQ(firstBase->cast->type, firstBase);  // its own entry leads the block
  EXPECT_EQ(firstBase->cast->value, 1u);
  EXPECT_EQ(firstBase->cast->link, nullptr);

  RegistryTable second(kSecondTypes, std::size(kSecondTypes), kSecondCasts,
                       std::size(kSecondCasts));
  second.Module().type_initial[0]->clientdata = reinterpret_cast<QvPy::ProxyClassInfo*>(0x10);
  EXPECT_TRUE(QvPy::RegistryRingInsert(first.Module(), second.Module()));
  EXPECT_FALSE(QvPy::RegistryRingInsert(first.Module(), second.Module()));
  QvPy::RegistryMerge(second.Module());

  // The name both register resolves to the first module's record, which gains the second
  // module's proxy information and its casts as a block after its own.
  EXPECT_EQ(second.Type(0), firstBase);
  EXPECT_EQ(firstBase->clientdata, reinterpret_cast<QvPy::ProxyClassInfo*>(0x10));
  EXPECT_EQ(second.Type(5), second.Module().type_initial[5]);
  const RegistryCast* added = firstBase->cast->link;
  ASSERT_NE(added, nullptr);
  EXPECT_EQ(added->link, nullptr);
  EXPECT_EQ(added->value, 3u);  // four sources: the block's first holds the fourth
  EXPECT_EQ(second.Module().types[second.Size()], nullptr);

  // Both blocks answer: the first by its own entries, the added one linearly from its head.
  EXPECT_NE(QvPy::py_cast_lookup("_p_Shared", firstBase), nullptr);
  for (const char* name : {"_p_Base", "_p_Derived1", "_p_Derived2", "_p_Derived3", "_p_Derived4"}) {
    const RegistryCast* cast = QvPy::py_cast_lookup(name, firstBase);
    ASSERT_NE(cast, nullptr) << name;
    EXPECT_STREQ(cast->type->name, name);
  }
  EXPECT_EQ(QvPy::py_cast_lookup("_p_Own", firstBase), nullptr);

  // The converter of the first module's cast still applies.
  const RegistryCast* shared = QvPy::py_cast_lookup("_p_Shared", firstBase);
  int made = 0;
  g_converted = 0;
  shared->converter(nullptr, &made);
  EXPECT_EQ(g_converted, 1);

  // Lookups by name or display form reach every module of the ring.
  EXPECT_EQ(QvPy::RegistryFindByDisplay(first.Module(), "_p_Own"), second.Type(5));
  EXPECT_EQ(QvPy::RegistryFindByDisplay(first.Module(), "Shared*"), first.Type(1));
  EXPECT_EQ(QvPy::RegistryFindByDisplay(second.Module(), " :: Shared * "), first.Type(1));
  EXPECT_EQ(QvPy::RegistryFindByDisplay(first.Module(), "Shared"), nullptr);
  EXPECT_EQ(QvPy::RegistryFindByDisplay(first.Module(), "Derived4 *"), second.Type(4));
  firstBase->clientdata = nullptr;
}

TEST(TypeRegistry, MergedBlocksOfFourOrMoreSortTheirHashes) {
  const TypeDesc types[] = {
      {"_p_Base", ""}, {"_p_Derived1", ""}, {"_p_Derived2", ""}, {"_p_Derived3", ""},
      {"_p_Derived4", ""}, {"_p_Derived5", ""},
  };
  const CastDesc casts[] = {{0, 1, nullptr}, {0, 2, nullptr}, {0, 3, nullptr},
                            {0, 4, nullptr}, {0, 5, nullptr}};
  RegistryTable table(types, std::size(types), casts, std::size(casts));
  QvPy::RegistryMerge(table.Module());
  const RegistryCast* block = table.Type(0)->cast;
  ASSERT_EQ(block->value, 5u);
  EXPECT_EQ(block->type, table.Type(0));
  for (std::uint32_t k = 1; k < block->value; ++k) EXPECT_LE(block[k].value, block[k + 1].value);
  for (std::uint32_t k = 1; k <= block->value; ++k) {
    EXPECT_EQ(block[k].value, QvPy::py_type_name_hash(block[k].link->type->name));
  }
  for (const TypeDesc& type : types) {
    const RegistryCast* cast = QvPy::py_cast_lookup(type.name, table.Type(0));
    ASSERT_NE(cast, nullptr) << type.name;
    EXPECT_STREQ(cast->type->name, type.name);
  }
}

}  // namespace
