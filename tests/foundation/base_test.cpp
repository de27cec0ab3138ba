#include "foundation/base.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <new>  // stores and entries placed in an owner's cells
#include <string>
#include <vector>

#include "foundation/error_handler.h"

namespace {

using QvSystem::QvBase;
using QvSystem::QvBaseData;
using QvSystem::QvBaseDataT;
using QvSystem::QvErrorHandler;
using QvSystem::QvTypeId;

class Thing : public QvBase {
 public:
  QvTypeId GetTypeId() const override { return 42; }
  bool IsTypeId(QvTypeId id) const override { return id == 42 || QvBase::IsTypeId(id); }
  Thing* CreateCopy() const override { return new Thing(*this); }
};

unsigned WarningCount() { return QvErrorHandler::GetMessageCount(QvSystem::QvErrorLevel::Warning); }

// The tags of all entries, in store order.
std::vector<unsigned> Tags(const QvBase& object) {
  std::vector<unsigned> tags;
  std::unique_ptr<QvSystem::QvIterBase<QvBaseData>> it(object.GetDataIter());
  for (; it->IsValid(); it->Next()) tags.push_back(it->Target()->GetTag());
  return tags;
}

TEST(Base, GettersOnAnObjectWithoutDataGiveSharedDefaults) {
  const Thing thing;
  EXPECT_EQ(&thing.GetData<std::string>(7), &QvSystem::QvGetEmptyString());
  EXPECT_EQ(thing.GetData<int>(7), 0);
  EXPECT_EQ(thing.GetData<double>(7), 0.0);
  EXPECT_FALSE(thing.GetData<bool>(7));
  EXPECT_FALSE(thing.HasData(7u));
  EXPECT_EQ(thing.GetImpl(), nullptr);
  std::unique_ptr<QvSystem::QvIterBase<QvBaseData>> all(thing.GetDataIter());
  EXPECT_FALSE(all->IsValid());
}

TEST(Base, SettersOverwriteTheFirstEntryOfTheirTag) {
  Thing thing;
  EXPECT_TRUE(thing.SetData<std::string>(5u, "first"));
  EXPECT_TRUE(thing.SetData<std::string>(5u, "second"));
  EXPECT_EQ(thing.GetData<std::string>(5), "second");
  EXPECT_EQ(Tags(thing), std::vector<unsigned>{5});
  EXPECT_TRUE(thing.SetData<float>("base test float", 1.5f));
  EXPECT_TRUE(thing.HasData("base test float"));
  EXPECT_EQ(thing.GetData<float>(QvSystem::QvGetTag("base test float")), 1.5f);
}

TEST(Base, TypeMismatchWarnsAndChangesNothing) {
  Thing thing;
  thing.SetData<int>(3u, -7);
  const unsigned before = WarningCount();
  EXPECT_FALSE(thing.SetData<float>(3u, 2.0f));
  EXPECT_EQ(thing.GetData<float>(3), 0.0f);
  EXPECT_EQ(WarningCount(), before + 2);
  EXPECT_EQ(thing.GetData<int>(3), -7);
  // int and unsigned int share an id, so this is no mismatch.
  EXPECT_EQ(thing.GetData<unsigned int>(3), static_cast<unsigned>(-7));
  EXPECT_TRUE(thing.SetData<unsigned int>(3u, 9u));
  EXPECT_EQ(thing.GetData<int>(3), 9);
  EXPECT_EQ(WarningCount(), before + 2);
}

// Whether the entry lives inside the object's store rather than on the heap.
bool InStore(const QvBase& object, const QvBaseData* entry) {
  const auto at = reinterpret_cast<std::uintptr_t>(entry);
  const auto store = reinterpret_cast<std::uintptr_t>(object.GetImpl());
  return at >= store && at < store + sizeof(QvSystem::QvBaseImpl);
}

// Small entries take the store's cell while it is free; the pointer list spills from its
// inline slots to the heap. Neither may change order, values or copies.
TEST(Base, StoreKeepsOrderAcrossItsCellAndTheHeap) {
  Thing thing;
  thing.SetData<unsigned>(1u, 10u);
  EXPECT_TRUE(InStore(thing, thing.GetImpl()->FindData(1)));
  thing.SetData<std::string>(2u, std::string(40, 'x'));
  thing.SetData<double>(3u, 2.5);  // the cell is taken: on the heap
  EXPECT_FALSE(InStore(thing, thing.GetImpl()->FindData(3)));
  thing.AddData<int>(4u, 40);
  thing.AddData<int>(1u, 11);
  EXPECT_EQ(Tags(thing), (std::vector<unsigned>{1, 2, 3, 4, 1}));
  EXPECT_EQ(thing.GetImpl()->GetEntries().size(), 5u);

  // Deleting the cell's entry frees the cell for the next small one.
  EXPECT_TRUE(thing.DeleteData(1u));
  EXPECT_EQ(Tags(thing), (std::vector<unsigned>{2, 3, 4}));
  thing.SetData<unsigned>(5u, 50u);
  EXPECT_TRUE(InStore(thing, thing.GetImpl()->FindData(5)));
  EXPECT_EQ(thing.GetData<double>(3), 2.5);
  EXPECT_EQ(thing.GetData<int>(4), 40);

  Thing copy(thing);
  copy.SetData<unsigned>(5u, 51u);
  copy.SetData<std::string>(2u, "y");
  EXPECT_EQ(thing.GetData<unsigned>(5), 50u);
  EXPECT_EQ(thing.GetData<std::string>(2), std::string(40, 'x'));
  EXPECT_EQ(Tags(copy), (std::vector<unsigned>{2, 3, 4, 5}));
  EXPECT_EQ(copy.GetData<unsigned>(5), 51u);

  // A copy onto itself doubles every entry, the cell's among them.
  copy.AddDataFrom(copy);
  EXPECT_EQ(Tags(copy), (std::vector<unsigned>{2, 3, 4, 5, 2, 3, 4, 5}));
  copy.Clear();
  EXPECT_TRUE(Tags(copy).empty());
  copy.SetData<int>(6u, 60);
  EXPECT_TRUE(InStore(copy, copy.GetImpl()->FindData(6)));
  EXPECT_EQ(Tags(copy), (std::vector<unsigned>{6}));
}

TEST(Base, DeleteDataRemovesEveryEntryOfTheTag) {
  Thing thing;
  thing.SetData<int>(1u, 10);
  thing.AddData(QvBaseDataT<int>(2, 20));
  thing.AddData(QvBaseDataT<int>(1, 11));
  thing.SetData<int>(3u, 30);
  EXPECT_TRUE(thing.DeleteData(1u));
  EXPECT_EQ(Tags(thing), (std::vector<unsigned>{2, 3}));
  EXPECT_FALSE(thing.DeleteData(1u));
  EXPECT_FALSE(Thing().DeleteData(1u));
}

TEST(Base, CopiesAreIndependent) {
  Thing source;
  source.SetData<std::string>(1u, "title");
  source.SetData<int>(2u, 5);
  Thing copy(source);
  copy.SetData<int>(2u, 6);
  EXPECT_EQ(source.GetData<int>(2), 5);
  EXPECT_EQ(copy.GetData<std::string>(1), "title");

  std::unique_ptr<QvBase> heapCopy(source.CreateCopy());
  EXPECT_EQ(heapCopy->GetData<int>(2), 5);
}

TEST(Base, AssigningAnObjectWithoutDataEmptiesButKeepsTheStore) {
  Thing target;
  target.SetData<int>(1u, 1);
  const QvSystem::QvBaseImpl* store = target.GetImpl();
  target = Thing();
  EXPECT_EQ(target.GetImpl(), store);
  EXPECT_FALSE(target.HasData(1u));

  Thing source;
  source.SetData<int>(4u, 4);
  target = source;
  EXPECT_EQ(target.GetImpl(), store);
  EXPECT_EQ(target.GetData<int>(4), 4);
  target = target;
  EXPECT_EQ(target.GetData<int>(4), 4);
}

TEST(Base, AddAndCopyDataFrom) {
  Thing source;
  source.SetData<int>(2u, 20);
  source.SetData<int>(1u, 10);

  Thing added;
  added.SetData<int>(1u, 99);
  added.AddDataFrom(source);
  EXPECT_EQ(Tags(added), (std::vector<unsigned>{1, 2, 1}));
  EXPECT_EQ(added.GetData<int>(1), 99);

  Thing replaced;
  replaced.SetData<int>(1u, 99);
  replaced.SetData<int>(7u, 70);
  replaced.CopyDataFrom(source);
  EXPECT_EQ(Tags(replaced), (std::vector<unsigned>{2, 1}));
  EXPECT_EQ(replaced.GetData<int>(1), 10);

  // Copying an object's data onto itself keeps it.
  replaced.CopyDataFrom(replaced);
  EXPECT_EQ(Tags(replaced), (std::vector<unsigned>{2, 1}));
}

TEST(Base, TypedAddAlwaysAppends) {
  Thing thing;
  EXPECT_TRUE(thing.AddData<int>(3u, 30));
  EXPECT_TRUE(thing.AddData<int>(3u, 31));
  EXPECT_TRUE(thing.AddData<std::string>("base test added", "text"));
  const unsigned named = QvSystem::QvGetTag("base test added");
  EXPECT_EQ(Tags(thing), (std::vector<unsigned>{3, 3, named}));
  EXPECT_EQ(thing.GetData<int>(3), 30);  // the first of the tag
  EXPECT_EQ(thing.GetData<std::string>(named), "text");
}

TEST(Base, TagIteratorVisitsOnlyItsTag) {
  Thing thing;
  const unsigned layout[] = {1, 2, 7, 3, 4, 7, 5};
  for (unsigned i = 0; i < std::size(layout); ++i) thing.AddData(QvBaseDataT<int>(layout[i], i));

  std::unique_ptr<QvSystem::QvIterBase<QvBaseData>> sevens(thing.GetDataIter(7));
  std::vector<int> positions;
  for (; sevens->IsValid(); sevens->Next())
    positions.push_back(static_cast<QvBaseDataT<int>*>(sevens->Target())->GetValue());
  EXPECT_EQ(positions, (std::vector<int>{2, 5}));
  sevens->ToLast();
  ASSERT_TRUE(sevens->IsValid());
  EXPECT_EQ(static_cast<QvBaseDataT<int>*>(sevens->Get())->GetValue(), 5);

  std::unique_ptr<QvSystem::QvIterBase<QvBaseData>> missing(thing.GetDataIter(9));
  EXPECT_FALSE(missing->IsValid());
  std::unique_ptr<QvSystem::QvIterBase<QvBaseData>> noStore(Thing().GetDataIter(7));
  EXPECT_FALSE(noStore->IsValid());
}

TEST(Base, ArraySetterReplacesTheArray) {
  Thing thing;
  const float values[] = {1.0f, 2.0f, 3.0f};
  EXPECT_TRUE(thing.SetData<float*>(8u, values, 3));
  const float fewer[] = {9.0f};
  EXPECT_TRUE(thing.SetData<float*>(8u, fewer, 1));
  std::unique_ptr<QvSystem::QvIterBase<QvBaseData>> it(thing.GetDataIter(8));
  ASSERT_TRUE(it->IsValid());
  auto* entry = dynamic_cast<QvSystem::QvBaseDataTPtr<float*>*>(it->Target());
  ASSERT_NE(entry, nullptr);
  ASSERT_EQ(entry->GetSize(), 1u);
  EXPECT_EQ(entry->GetArray()[0], 9.0f);

  const int ints[] = {1, 2};
  const unsigned before = WarningCount();
  EXPECT_FALSE(thing.SetData<int*>(8u, ints, 2));
  EXPECT_EQ(WarningCount(), before + 1);
}

// Large stores find entries through a tag index; every change must leave each tag's first
// entry where a linear search would find it.
TEST(Base, LargeStoresFindTheFirstEntryOfEachTagThroughEveryChange) {
  constexpr unsigned kTags = 600;
  // The first value of each tag as a linear search sees it; 0 where the tag is absent.
  auto expectFirst = [](const QvBase& object, const std::vector<int>& first, const char* step) {
    SCOPED_TRACE(step);
    for (unsigned tag = 1; tag < first.size(); ++tag) {
      ASSERT_EQ(object.HasData(tag), first[tag] != 0) << "tag " << tag;
      if (first[tag] != 0) {
        ASSERT_EQ(object.GetData<int>(tag), first[tag]) << "tag " << tag;
      }
    }
  };
  std::vector<int> first(kTags + 1, 0);
  Thing thing;
  for (unsigned tag = 1; tag <= kTags; ++tag) {
    EXPECT_TRUE(thing.SetData<int>(tag, static_cast<int>(tag)));
    first[tag] = static_cast<int>(tag);
  }
  for (unsigned tag = 1; tag <= kTags; tag += 3) thing.AddData<int>(tag, -1);  // later duplicates
  for (unsigned tag = 2; tag <= kTags; tag += 5) {
    EXPECT_TRUE(thing.SetData<int>(tag, 7000 + static_cast<int>(tag)));  // overwrites the first
    first[tag] = 7000 + static_cast<int>(tag);
  }
  expectFirst(thing, first, "filled");

  for (unsigned tag = 4; tag <= kTags; tag += 4) {
    EXPECT_TRUE(thing.DeleteData(tag));
    first[tag] = 0;
  }
  expectFirst(thing, first, "after deletes");
  thing.SetData<int>(8u, 88);
  first[8] = 88;
  expectFirst(thing, first, "a deleted tag set again");

  const Thing copy(thing);
  expectFirst(copy, first, "copy");
  Thing assigned;
  assigned.SetData<int>(1u, 5);
  assigned = thing;
  expectFirst(assigned, first, "assigned");
  Thing replaced;
  for (unsigned tag = 1; tag <= 40; ++tag) replaced.SetData<int>(tag + 5000, 1);
  replaced.CopyDataFrom(thing);
  expectFirst(replaced, first, "data copied over");
  EXPECT_FALSE(replaced.HasData(5001u));

  thing.Clear();
  EXPECT_FALSE(thing.HasData(1u));
  for (unsigned tag = 1; tag <= 30; ++tag) thing.SetData<int>(tag, 2 * static_cast<int>(tag));
  std::vector<int> refilled(31);
  for (unsigned tag = 1; tag <= 30; ++tag) refilled[tag] = 2 * static_cast<int>(tag);
  expectFirst(thing, refilled, "cleared and refilled");
}

// A store placed in an owner's cell gives the cell back when its object ends, and tells
// whether ending it would do anything else: values that end trivially in its own cell and
// entries appended as plain keep it so; any other entry does not, until the store is cleared.
TEST(Base, StoreInAnOwnersCellGivesItBackAndTellsWhetherItEndsWithoutWork) {
  class Owner : public QvSystem::QvCellOwner {
   public:
    Owner() {
      block_ = static_cast<unsigned char*>(::operator new(QvSystem::kQvCellBlockBytes,
                                                          std::align_val_t{QvSystem::kQvCellBlockBytes}));
      *reinterpret_cast<QvSystem::QvCellOwner**>(block_) = this;
    }
    ~Owner() { ::operator delete(block_, std::align_val_t{QvSystem::kQvCellBlockBytes}); }
    void* Cell(unsigned k) { return block_ + 64 + 128 * k; }
    void GiveCell(void* cell) override { given.push_back(cell); }
    std::vector<void*> given;

   private:
    unsigned char* block_;
  };
  // An entry of an owner's cell, given back there when it ends.
  class CellEntry final : public QvBaseDataT<int> {
   public:
    using QvBaseDataT::QvBaseDataT;
    static void* operator new(std::size_t, void* cell) { return cell; }
    static void operator delete(void*, void*) {}
    static void operator delete(CellEntry* entry, std::destroying_delete_t) {
      entry->~CellEntry();
      QvSystem::QvCellOwnerOf(entry)->GiveCell(entry);
    }
  };
  Owner owner;
  {
    Thing thing;
    QvSystem::QvBaseImpl& store = thing.CreateImplIn(owner.Cell(0));
    EXPECT_EQ(thing.GetImpl(), owner.Cell(0));
    EXPECT_EQ(&thing.CreateImplIn(owner.Cell(1)), &store);  // an existing store stays
    EXPECT_TRUE(store.EndsWithoutWork());
    thing.SetData<int>(1, 5);  // in the store's cell, nothing to release
    store.AppendPlain(new (owner.Cell(2)) CellEntry(2, 7));
    EXPECT_TRUE(store.EndsWithoutWork());
    EXPECT_FALSE(owner.WorkNoted());
    EXPECT_EQ(thing.GetData<int>(2), 7);
    thing.SetData<std::string>(3, "text");
    EXPECT_FALSE(store.EndsWithoutWork());
    EXPECT_TRUE(owner.WorkNoted());  // the owner heard before the change
    EXPECT_TRUE(thing.DeleteData(2));
    EXPECT_EQ(owner.given, std::vector<void*>{owner.Cell(2)});
    thing.Clear();
    EXPECT_TRUE(store.EndsWithoutWork());
    // A copy is an ordinary store, with copies of the entries.
    store.AppendPlain(new (owner.Cell(3)) CellEntry(4, 9));
    const Thing copy(thing);
    EXPECT_NE(copy.GetImpl(), thing.GetImpl());
    EXPECT_FALSE(copy.GetImpl()->EndsWithoutWork());
    EXPECT_EQ(copy.GetData<int>(4), 9);
  }
  // The entry's cell, then the store's.
  EXPECT_EQ(owner.given, (std::vector<void*>{owner.Cell(2), owner.Cell(3), owner.Cell(0)}));
  {
    Owner grownOwner;
    Thing thing;
    thing.CreateImplIn(grownOwner.Cell(4));
    thing.SetData<int>(1, 1);
    thing.GetImpl()->AppendPlain(new (grownOwner.Cell(5)) CellEntry(2, 2));
    thing.GetImpl()->AppendPlain(new (grownOwner.Cell(6)) CellEntry(3, 3));
    EXPECT_FALSE(grownOwner.WorkNoted());
    thing.GetImpl()->AppendPlain(new (grownOwner.Cell(7)) CellEntry(4, 4));
    EXPECT_FALSE(thing.GetImpl()->EndsWithoutWork());  // its pointers moved to the heap
    EXPECT_TRUE(grownOwner.WorkNoted());
  }
  {
    Thing thing;
    thing.CreateImplIn(owner.Cell(4));
    for (unsigned tag = 1; tag <= 4; ++tag) thing.SetData<int>(tag, int(tag));
    EXPECT_FALSE(thing.GetImpl()->EndsWithoutWork());  // its pointers moved to the heap
    EXPECT_EQ(Tags(thing), (std::vector<unsigned>{1, 2, 3, 4}));
  }
  EXPECT_EQ(owner.given.back(), owner.Cell(4));
}

}  // namespace
