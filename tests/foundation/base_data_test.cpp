/*
 * Checks the tagged entries a container stores, what copying does to them, and how a copied header
 * and a role set behave. Entries come in two kinds: one holds a single value of some type, the
 * other owns an array with its length. Copies of arrays are independent, while a copied pointer
 * value still refers to the same target. The role set tests separate having no set at all from
 * having an empty one.
 */
#include "foundation/base_data.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "foundation/container.h"

namespace {

using QvSystem::QvBaseData;
using QvSystem::QvBaseDataT;
using QvSystem::QvBaseDataTPtr;

TEST(BaseData, SingleValueEntriesHoldOneValueWhateverThePayload) {
  const QvBaseDataT<std::vector<int>> vector(1, {1, 2, 3});
  const QvBaseDataT<std::string> text(2, "abc");
  const QvBaseDataT<double> number(3, 0.5);
  // The casts give the list one common element type, and the size is then asked through the base
  // class, as code that doesn't know the payload would do. The vector of three ints still counts
  // as one value.
  for (const QvBaseData* entry : {static_cast<const QvBaseData*>(&vector),
                                  static_cast<const QvBaseData*>(&text),
                                  static_cast<const QvBaseData*>(&number)}) {
    EXPECT_EQ(entry->GetSize(), 1u);
  }
  EXPECT_EQ(vector.GetTypeId(), QvSystem::QvGetTypeId<std::vector<int>>());
  // An unsigned payload reports the type id of int, so the two can't be told apart by id.
  EXPECT_EQ(QvBaseDataT<unsigned>(1, 2u).GetTypeId(), QvSystem::QvGetTypeId<int>());
}

TEST(BaseData, ArrayCopiesAreIndependent) {
  const int values[] = {4, 5, 6};
  QvBaseDataTPtr<int*> entry(9, values, 3);
  // CreateCopy hands over ownership, so the result goes straight into a unique_ptr. The copy is
  // made before the original changes, and its first element must stay 4.
  std::unique_ptr<QvBaseDataTPtr<int*>> copy(entry.CreateCopy());
  entry.GetArray()[0] = 40;
  EXPECT_EQ(copy->GetTag(), 9u);
  ASSERT_EQ(copy->GetSize(), 3u);
  EXPECT_EQ(copy->GetArray()[0], 4);
  EXPECT_EQ(copy->GetArray()[2], 6);
  EXPECT_NE(copy->GetArray(), entry.GetArray());
}

TEST(BaseData, ArrayEdgeCases) {
  const float values[] = {1.0f};
  struct Case { const float* source; unsigned count; unsigned size; bool hasArray; };
  const Case cases[] = {
      {values, 1, 1, true},
      {values, 0, 0, false},   // count 0: no array
      {nullptr, 4, 4, true},   // null source: an array of that count
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.count);
    const QvBaseDataTPtr<float*> entry(1, c.source, c.count);
    EXPECT_EQ(entry.GetSize(), c.size);
    EXPECT_EQ(entry.GetArray() != nullptr, c.hasArray);
  }

  QvBaseDataTPtr<float*> entry(1, values, 1);
  // Here a null source empties the entry whatever the count, unlike in the constructor, where a
  // null source with count 4 gives an array of 4. Emptying counts as success, also when the entry
  // is already empty.
  EXPECT_TRUE(entry.SetArray(nullptr, 5));
  EXPECT_EQ(entry.GetSize(), 0u);
  EXPECT_EQ(entry.GetArray(), nullptr);
  EXPECT_TRUE(entry.SetArray(values, 0));
  EXPECT_EQ(entry.GetSize(), 0u);
}

TEST(BaseData, PointerPayloadsAreShared) {
  int target = 0;
  // The copy takes over the address, not the int behind it, so the target has to outlive both
  // entries.
  const QvBaseDataT<int*> entry(1, &target);
  std::unique_ptr<QvBaseDataT<int*>> copy(entry.CreateCopy());
  EXPECT_EQ(copy->GetValue(), &target);
}

TEST(BaseData, HeaderCopiesAnswerAsContainers) {
  QvSystem::QvHeader header;
  header.SetData<int>(3u, 7);
  // CreateCopy on a header yields a plain container: it answers to the container and base types
  // but no longer to the header type, and it keeps the data. The copy constructor in the last line
  // is the way to get a header again.
  std::unique_ptr<QvSystem::QvBase> copy(header.CreateCopy());
  EXPECT_TRUE(copy->IsTypeId(QvSystem::QvGetTypeId<QvSystem::QvContainer>()));
  EXPECT_TRUE(copy->IsTypeId(QvSystem::QvGetTypeId<QvSystem::QvBase>()));
  EXPECT_FALSE(copy->IsTypeId(QvSystem::QvGetTypeId<QvSystem::QvHeader>()));
  EXPECT_EQ(copy->GetTypeId(), QvSystem::QvGetTypeId<QvSystem::QvContainer>());
  EXPECT_EQ(copy->GetData<int>(3), 7);
  EXPECT_EQ(QvSystem::QvHeader(header).GetData<int>(3), 7);
}

// Exposes the roles, as the derived sets do.
class Roles : public QvSystem::QvRoleSet {
 public:
  // The qualification is needed because inside this class the plain name Roles means the class
  // itself, not the inherited method.
  void Add(unsigned role) { QvRoleSet::Roles().insert(role); }
  const std::set<unsigned>* Find() const { return FindRoles(); }
};

TEST(BaseData, RoleSetCopyAssignAndClear) {
  Roles withRoles;
  withRoles.Add(3);
  withRoles.Add(1);
  Roles copy(withRoles);
  ASSERT_NE(copy.Find(), nullptr);
  EXPECT_EQ(*copy.Find(), (std::set<unsigned>{1, 3}));

  // Assigning from an object that never had roles removes the set, so the lookup gives null.
  copy = Roles();
  EXPECT_EQ(copy.Find(), nullptr);

  // Clearing, in contrast, leaves a set that is present but empty, so callers have to handle both
  // null and empty.
  withRoles.ClearRoles();
  ASSERT_NE(withRoles.Find(), nullptr);
  EXPECT_TRUE(withRoles.Find()->empty());
}

}  // namespace
