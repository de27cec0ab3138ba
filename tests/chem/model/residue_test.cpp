/*
 * Checks the residue records that atoms carry as data under one fixed tag, and the comparisons
 * built on them. An atom without a record reads as one shared default record, while
 * QvAtomSetResidue adds or replaces the atom's own entry. The tests drive such records through
 * deletion, copying, clearing and moves between threads, then turn to the two residue orders, the
 * chain and alternate-location tests and the text key. Record applies an edit to a default
 * residue, so a case names just the fields that matter to it.
 */
#include "chem/model/residue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "chem/model/graph_molecule.h"
#include "foundation/base.h"
#include "foundation/error_handler.h"
#include "foundation/tag_registry.h"
#include "tests/chem/model/fixture_molecule.h"

namespace {

using QvChem::QvResidue;
using QvFixture::Mol;

// Earlier tests may have raised warnings already, so callers compare differences and not the total
// itself.
unsigned WarningCount() {
  return QvSystem::QvErrorHandler::GetMessageCount(QvSystem::QvErrorLevel::Warning);
}

// Counts the raw entries under the residue tag, because a lookup would hide a second record. An
// atom without a data store counts as 0, and null entries are skipped.
unsigned ResidueEntryCount(const QvChem::QvAtomBase& atom) {
  if (atom.GetImpl() == nullptr) return 0;
  unsigned count = 0;
  for (const QvSystem::QvBaseData* entry : atom.GetImpl()->GetEntries())
    if (entry != nullptr && entry->GetTag() == QvSystem::QvFixedTag::Residue) ++count;
  return count;
}

QvResidue Record(const std::function<void(QvResidue&)>& edit) {
  QvResidue residue;
  edit(residue);
  return residue;
}

TEST(Residue, DefaultsStandForNoResidue) {
  const QvResidue residue;
  EXPECT_EQ(residue.GetName(), "UNL");
  EXPECT_EQ(residue.GetOccupancy(), 1.0f);
  EXPECT_EQ(residue.GetBFactor(), 20.0f);
  EXPECT_EQ(residue.GetResidueNumber(), 1);
  EXPECT_EQ(residue.GetSerialNumber(), 0);
  EXPECT_EQ(residue.GetModelNumber(), 0);
  EXPECT_EQ(residue.GetFragmentNumber(), 0);
  EXPECT_EQ(residue.GetSecondaryStructure(), 0);
  EXPECT_EQ(residue.GetAlternateLocation(), ' ');
  EXPECT_EQ(residue.GetInsertCode(), ' ');
  EXPECT_FALSE(residue.IsHetAtom());
  EXPECT_EQ(residue.GetSequenceNumber(), -1);
  EXPECT_EQ(residue.GetSubChainID(), " ");  // one space, not empty
  EXPECT_EQ(residue.GetChainID(), " ");
  EXPECT_EQ(residue.GetEntityID(), " ");

  Mol mol({6});
  const QvChem::QvAtomBase& atom = *mol.AtomAt(0);
  EXPECT_FALSE(QvChem::QvHasResidue(atom));
  // Addresses are compared, not values: the default is a single object shared by atoms that have
  // no record.
  EXPECT_EQ(&QvChem::QvAtomGetResidue(atom), &QvChem::QvGetDefaultResidue());
  EXPECT_EQ(atom.GetImpl(), nullptr);  // reading makes no data store
}

TEST(Residue, StoredOnceUnderTheResidueTag) {
  Mol mol({6, 6});
  QvChem::QvAtomBase& atom = *mol.AtomAt(0);
  const QvResidue first = Record([](QvResidue& r) { r.SetName("ALA"); });
  const QvResidue second = Record([](QvResidue& r) {
    r.SetName("GLY");
    r.SetChainID("B");
    r.SetOccupancy(0.5f);
  });
  EXPECT_TRUE(QvChem::QvAtomSetResidue(atom, first));
  // The second call must replace the first record; an added entry would raise the count below to
  // 2.
  EXPECT_TRUE(QvChem::QvAtomSetResidue(atom, second));
  EXPECT_TRUE(QvChem::QvHasResidue(atom));
  EXPECT_EQ(ResidueEntryCount(atom), 1u);
  EXPECT_EQ(QvChem::QvAtomGetResidue(atom).GetName(), "GLY");
  EXPECT_EQ(QvChem::QvAtomGetResidue(atom).GetChainID(), "B");
  EXPECT_EQ(QvChem::QvAtomGetResidue(atom).GetOccupancy(), 0.5f);

  // Copies of an atom's data carry the record.
  QvChem::QvAtomBase& other = *mol.AtomAt(1);
  other.AddDataFrom(atom);
  EXPECT_EQ(QvChem::QvAtomGetResidue(other).GetName(), "GLY");
  // The copy is a record of its own at another address, so later changes to one atom do not show
  // in the other.
  EXPECT_NE(&QvChem::QvAtomGetResidue(other), &QvChem::QvAtomGetResidue(atom));

  EXPECT_TRUE(QvChem::QvHasResidues(mol));
  QvChem::QvClearResidues(mol);
  EXPECT_FALSE(QvChem::QvHasResidues(mol));
  EXPECT_FALSE(QvChem::QvHasResidue(atom));
  EXPECT_EQ(QvChem::QvAtomGetResidue(atom).GetName(), "UNL");
}

// The record changed in place is the one every reader sees; atoms without a record of the
// residue store's own kind give none to change.
// Names and records of a molecule's atoms (kept in the molecule's own cells) through every
// way an atom or molecule ends or changes: deleting and sweeping, copying, clearing and
// refilling, replacing a record by the typed path, and heap copies that outlive the molecule.
TEST(Residue, RecordsAndNamesOfAMoleculesAtomsThroughEditsCopiesAndClear) {
  constexpr int kAtoms = 700;  // several blocks of every kind of cell
  // The fields derive from i, so a record that ends up on the wrong atom is noticed. For i = 6 the
  // record is ALA, number 6, chain B, B-factor 1.5.
  const auto recordOf = [](int i) {
    QvResidue residue;
    residue.SetName(i % 2 ? "GLY" : "ALA");
    residue.SetResidueNumber(i);
    residue.SetChainID(i % 3 ? "A" : "B");
    residue.SetBFactor(float(i) / 4);
    return residue;
  };
  // The remainder keeps a name to N and at most three digits. Doubled index 699 is 1398 and gives
  // N398.
  const auto nameOf = [](int i) { return "N" + std::to_string(i % 1000); };
  // The map index tells which name and record an atom must have, because position no longer does
  // after sweeping and refilling. step is the factor the index was multiplied by when the atoms
  // were filled. A failed ASSERT leaves this lambda and not the test.
  const auto checkAll = [&](const QvChem::QvMolBase& mol, int step) {
    std::unique_ptr<QvSystem::QvIterBase<QvChem::QvAtomBase>> atoms(mol.GetAtoms());
    for (; atoms->IsValid(); atoms->Next()) {
      const QvChem::QvAtomBase& atom = *atoms->Target();
      const int i = int(atom.GetMapIdx());
      ASSERT_STREQ(atom.GetName(), nameOf(i * step).c_str()) << i;
      const QvResidue& residue = QvChem::QvAtomGetResidue(atom);
      ASSERT_TRUE(QvChem::QvSameResidue(residue, recordOf(i * step))) << i;
      // QvSameResidue ignores the B-factor, so it needs a check of its own.
      EXPECT_EQ(residue.GetBFactor(), recordOf(i * step).GetBFactor());
      EXPECT_EQ(ResidueEntryCount(atom), 1u);
    }
  };
  // Here step is a stride and not the factor it is in checkAll: fill(mol, 0, 2) makes the atoms 0,
  // 2, 4 up to 698, which are 350.
  const auto fill = [&](QvChem::QvMolBase& mol, int first, int step) {
    std::vector<QvChem::QvAtomBase*> made;
    for (int i = first; i < kAtoms; i += step) {
      QvChem::QvAtomBase* atom = mol.NewAtom(6u);
      atom->SetMapIdx(unsigned(i));
      atom->SetName(nameOf(i));
      // A fatal ASSERT needs a function that returns void, and this lambda returns a vector, so it
      // has to be EXPECT.
      EXPECT_TRUE(QvChem::QvAtomSetResidue(*atom, recordOf(i)));
      made.push_back(atom);
    }
    return made;
  };

  // Declared outside the block so that it outlives the molecule its atom was copied from.
  std::unique_ptr<QvChem::QvAtomBase> heapCopy;
  {
    QvChem::QvGraphMolecule mol;
    const std::vector<QvChem::QvAtomBase*> atoms = fill(mol, 0, 1);
    // A bond joins two neighbouring indices, one of them even, so deleting the even atoms below
    // takes one end from every bond.
    for (int i = 0; i + 1 < kAtoms; i += 7) mol.NewBond(atoms[i], atoms[i + 1], 1);
    checkAll(mol, 1);
    heapCopy.reset(atoms[5]->CreateCopy());

    for (int i = 0; i < kAtoms; i += 2) ASSERT_TRUE(mol.DeleteAtom(atoms[i]));
    // After the sweep the even entries of atoms point to released atoms and must not be used
    // again.
    mol.Sweep();
    checkAll(mol, 1);
    fill(mol, 0, 2);  // into the cells the swept atoms gave back
    checkAll(mol, 1);
    // The 350 odd atoms that survived and the 350 new even ones make 700 again.
    EXPECT_EQ(mol.NumAtoms(), unsigned(kAtoms));

    // Overwritten in place, and replaced by a record of the typed path.
    std::unique_ptr<QvSystem::QvIterBase<QvChem::QvAtomBase>> it(mol.GetAtoms());
    for (; it->IsValid(); it->Next()) {
      QvChem::QvAtomBase& atom = *it->Target();
      const int i = int(atom.GetMapIdx());
      EXPECT_TRUE(QvChem::QvAtomSetResidue(atom, recordOf(i)));
      if (i % 5 == 0) {
        // The old entry is deleted before the typed one is stored, so checkAll must still find one
        // entry per atom.
        ASSERT_TRUE(atom.DeleteData(QvSystem::QvFixedTag::Residue));
        ASSERT_TRUE(atom.SetData<QvResidue>(QvSystem::QvFixedTag::Residue, recordOf(i)));
      }
    }
    // Frees the iterator over mol before mol is cleared further down.
    it.reset();
    checkAll(mol, 1);

    {
      const QvChem::QvGraphMolecule copy(mol);
      checkAll(copy, 1);
    }
    mol.Clear();
    fill(mol, 0, 1);
    checkAll(mol, 1);
    mol.Clear();
    // Twice the index: every cell taken again holds a new value.
    for (int i = 0; i < kAtoms; ++i) {
      QvChem::QvAtomBase* atom = mol.NewAtom(7u);
      atom->SetMapIdx(unsigned(i));
      atom->SetName(nameOf(2 * i));
      QvChem::QvAtomSetResidue(*atom, recordOf(2 * i));
    }
    checkAll(mol, 2);
  }
  // The heap copy keeps its own name and record after its molecule is gone.
  EXPECT_STREQ(heapCopy->GetName(), nameOf(5).c_str());
  EXPECT_TRUE(QvChem::QvSameResidue(QvChem::QvAtomGetResidue(*heapCopy), recordOf(5)));
  // An atom that belongs to no living molecule can still have its record replaced.
  EXPECT_TRUE(QvChem::QvAtomSetResidue(*heapCopy, recordOf(6)));
  EXPECT_EQ(QvChem::QvAtomGetResidue(*heapCopy).GetResidueNumber(), 6);
}

TEST(Residue, FoundRecordChangesInPlace) {
  Mol mol({6, 6, 6});
  QvChem::QvAtomBase& atom = *mol.AtomAt(0);
  // Unlike QvAtomGetResidue, this gives null for an atom without a record and not the shared
  // default, so a change in place cannot leak into other atoms.
  EXPECT_EQ(QvChem::QvAtomFindResidue(atom), nullptr);
  QvChem::QvAtomSetResidue(atom, Record([](QvResidue& r) { r.SetName("HIS"); }));
  QvResidue* own = QvChem::QvAtomFindResidue(atom);
  ASSERT_NE(own, nullptr);
  // Both calls must give the same object; otherwise the edit below would go to a copy that readers
  // never see.
  EXPECT_EQ(own, &QvChem::QvAtomGetResidue(atom));
  own->SetSecondaryStructure(42);
  EXPECT_EQ(QvChem::QvAtomGetResidue(atom).GetSecondaryStructure(), 42);
  EXPECT_EQ(QvChem::QvAtomGetResidue(atom).GetName(), "HIS");
  // Stored through the generic typed path, or another type under the tag: nothing to change.
  QvChem::QvAtomBase& typed = *mol.AtomAt(1);
  typed.SetData<QvResidue>(QvSystem::QvFixedTag::Residue, QvResidue());
  EXPECT_EQ(QvChem::QvAtomFindResidue(typed), nullptr);
  QvChem::QvAtomBase& foreign = *mol.AtomAt(2);
  foreign.SetData<int>(QvSystem::QvFixedTag::Residue, 7);
  EXPECT_EQ(QvChem::QvAtomFindResidue(foreign), nullptr);
}

// Records live in cells of a per-thread list; a molecule may be built, copied and freed on
// different threads, and the records read back whole wherever they are.
TEST(Residue, RecordsSurviveMoleculesMovingBetweenThreads) {
  constexpr int kAtoms = 3000;
  // Serial number k + 1 ties a record to the position of its atom, which is how check recognises
  // it later.
  auto build = [] {
    auto mol = std::make_unique<QvChem::QvGraphMolecule>();
    for (int k = 0; k < kAtoms; ++k) {
      QvChem::QvAtomBase* atom = mol->NewAtom(6);
      QvChem::QvAtomSetResidue(*atom, Record([k](QvResidue& r) {
                                 r.SetName(k % 2 ? "GLY" : "ALA");
                                 r.SetSerialNumber(k + 1);
                                 r.SetChainID("A long chain ID beyond any short text");
                               }));
    }
    return mol;
  };
  // Returns how many atoms have a wrong record, so 0 is the good result. A molecule with the wrong
  // number of atoms gives -1, since a molecule without atoms would otherwise pass as 0.
  auto check = [](const QvChem::QvMolBase& mol) {
    int k = 0, wrong = 0;
    std::unique_ptr<QvSystem::QvIterBase<QvChem::QvAtomBase>> it(mol.GetAtoms());
    for (; it->IsValid(); it->Next(), ++k) {
      const QvResidue& r = QvChem::QvAtomGetResidue(*it->Target());
      // The typed read must reach the same object as QvAtomGetResidue, not a converted copy, so
      // the addresses are compared below.
      const QvResidue& typed = it->Target()->GetData<QvResidue>(QvSystem::QvFixedTag::Residue);
      if (r.GetSerialNumber() != k + 1 || r.GetName() != (k % 2 ? "GLY" : "ALA") ||
          r.GetChainID() != "A long chain ID beyond any short text" || &typed != &r)
        ++wrong;
    }
    return k == kAtoms ? wrong : -1;
  };

  std::unique_ptr<QvChem::QvGraphMolecule> built;
  // built is written on the other thread without a lock; the join must come before the check, as
  // it makes that write visible here.
  std::thread maker([&] { built = build(); });
  maker.join();  // the maker's free cells go to the shared list as it ends
  EXPECT_EQ(check(*built), 0);
  auto copy = std::make_unique<QvChem::QvGraphMolecule>(*built);
  // This thread frees records made on the first one and builds new ones at once, so cells freed
  // here may be taken again straight away. The main thread waits in join meanwhile and does not
  // touch built.
  std::thread freer([&] {
    built.reset();
    auto again = build();
    EXPECT_EQ(check(*again), 0);
  });
  freer.join();
  // The copy was made before built was freed, and must not depend on its records.
  EXPECT_EQ(check(*copy), 0);
  copy->Clear();
  auto fresh = build();
  EXPECT_EQ(check(*fresh), 0);
}

TEST(Residue, ForeignEntryUnderTheTagIsKeptAndReadAsDefault) {
  Mol mol({6});
  QvChem::QvAtomBase& atom = *mol.AtomAt(0);
  atom.SetData<int>(QvSystem::QvFixedTag::Residue, 7);

  const unsigned before = WarningCount();
  // An int under the residue tag is not a residue, so the read falls back to the default and
  // raises one warning.
  EXPECT_EQ(&QvChem::QvAtomGetResidue(atom), &QvChem::QvGetDefaultResidue());
  EXPECT_EQ(WarningCount(), before + 1);
  // The write is refused with a second warning, and false tells the caller that nothing was
  // stored. Overwriting would destroy the 7 that belongs to someone else.
  EXPECT_FALSE(QvChem::QvAtomSetResidue(atom, QvResidue()));
  EXPECT_EQ(WarningCount(), before + 2);
  EXPECT_EQ(atom.GetData<int>(QvSystem::QvFixedTag::Residue), 7);
  EXPECT_TRUE(QvChem::QvHasResidue(atom));  // the tag is present, whatever it holds
}

TEST(Residue, OrderOfResidues) {
  // aFirst and bFirst are the results of QvResidueLess in the two directions. Both false means
  // that the records count as the same residue, which the loop also checks through QvSameResidue.
  struct Case {
    const char* why;
    std::function<void(QvResidue&)> editA;
    std::function<void(QvResidue&)> editB;
    bool aFirst;
    bool bFirst;
  };
  // Fragment numbers are compared only if both are above zero. 2 sorts before 5, but the default 0
  // ties with 5. With -1 against 5 the test is skipped and the residue numbers 9 and 1 decide, so
  // b comes first.
  const auto none = [](QvResidue&) {};
  // A blank chain or entity ID sorts after "A" or "1", although a space is the smaller byte, while
  // a blank insert code sorts first. Chain bytes compare as unsigned, so \xe9 is 233 and follows
  // 'z' at 122. Insert codes compare as signed, so the same byte is -23 and precedes 'A' at 65.
  const Case cases[] = {
      {"model first", [](QvResidue& r) { r.SetModelNumber(1); r.SetChainID("Z"); },
       [](QvResidue& r) { r.SetModelNumber(2); r.SetChainID("A"); }, true, false},
      {"chain A before blank", [](QvResidue& r) { r.SetChainID("A"); }, none, true, false},
      {"empty chain before A", [](QvResidue& r) { r.SetChainID(""); },
       [](QvResidue& r) { r.SetChainID("A"); }, true, false},
      {"chain prefix first", [](QvResidue& r) { r.SetChainID("A"); },
       [](QvResidue& r) { r.SetChainID("AA"); }, true, false},
      {"chain bytes unsigned", [](QvResidue& r) { r.SetChainID("z"); },
       [](QvResidue& r) { r.SetChainID("\xe9"); }, true, false},
      {"fragments 2 and 5", [](QvResidue& r) { r.SetFragmentNumber(2); },
       [](QvResidue& r) { r.SetFragmentNumber(5); }, true, false},
      {"fragment 0 skips the test", none, [](QvResidue& r) { r.SetFragmentNumber(5); }, false,
       false},
      {"negative fragment skips the test",
       [](QvResidue& r) { r.SetFragmentNumber(-1); r.SetResidueNumber(9); },
       [](QvResidue& r) { r.SetFragmentNumber(5); }, false, true},
      {"fragment before residue number",
       [](QvResidue& r) { r.SetFragmentNumber(1); r.SetResidueNumber(9); },
       [](QvResidue& r) { r.SetFragmentNumber(2); }, true, false},
      {"entity blank last", [](QvResidue& r) { r.SetEntityID("1"); }, none, true, false},
      {"residue numbers signed", [](QvResidue& r) { r.SetResidueNumber(-3); },
       [](QvResidue& r) { r.SetResidueNumber(2); }, true, false},
      {"insert code blank first", none, [](QvResidue& r) { r.SetInsertCode('A'); }, true,
       false},
      {"insert codes signed", [](QvResidue& r) { r.SetInsertCode('\xe9'); },
       [](QvResidue& r) { r.SetInsertCode('A'); }, true, false},
      {"name last", [](QvResidue& r) { r.SetName("ALA"); r.SetInsertCode('B'); },
       [](QvResidue& r) { r.SetName("ARG"); r.SetInsertCode('B'); }, true, false},
      {"per-atom fields do not count",
       [](QvResidue& r) {
         // These eight edits touch fields that neither the order nor the identity of a residue
         // depends on, so the result is a tie with an unedited record.
         r.SetOccupancy(0.25f);
         r.SetBFactor(3.0f);
         r.SetSerialNumber(7);
         r.SetSecondaryStructure(2);
         r.SetAlternateLocation('A');
         r.SetHetAtom(true);
         r.SetSequenceNumber(4);
         r.SetSubChainID("C");
       },
       none, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const QvResidue a = Record(c.editA);
    const QvResidue b = Record(c.editB);
    EXPECT_EQ(QvChem::QvResidueLess(a, b), c.aFirst);
    EXPECT_EQ(QvChem::QvResidueLess(b, a), c.bFirst);
    EXPECT_EQ(QvChem::QvSameResidue(a, b), !c.aFirst && !c.bFirst);
    // A strict order never puts a record before itself.
    EXPECT_FALSE(QvChem::QvResidueLess(a, a));
  }
}

TEST(Residue, PublishedOrderIsIntransitiveButTheSortOrderIsNot) {
  // Its fragment number is 0, so it ties with both 2 and 5, although 2 sorts before 5.
  const QvResidue unset;
  const QvResidue two = Record([](QvResidue& r) { r.SetFragmentNumber(2); });
  const QvResidue five = Record([](QvResidue& r) { r.SetFragmentNumber(5); });
  // The reason QvResidueLess must never reach std::sort: equivalence is not transitive.
  EXPECT_TRUE(QvChem::QvSameResidue(unset, two));
  EXPECT_TRUE(QvChem::QvSameResidue(unset, five));
  EXPECT_FALSE(QvChem::QvSameResidue(two, five));

  // Five fragment numbers, two residue numbers and three chain IDs give 30 records. Fragment 2
  // appears twice to produce equal records, and 0 and -1 are two different ways of being unset.
  std::vector<QvResidue> records;
  for (int fragment : {5, 0, 2, -1, 2})
    for (int number : {3, -1})
      for (const char* chain : {" ", "A", ""}) {
        QvResidue r;
        r.SetFragmentNumber(fragment);
        r.SetResidueNumber(number);
        r.SetChainID(chain);
        records.push_back(r);
      }

  const auto compare = QvChem::QvCompareResidues;
  for (const QvResidue& a : records) {
    EXPECT_EQ(compare(a, a), 0);
    for (const QvResidue& b : records) {
      // Swapping the arguments must give the exact negative, so both directions have to agree in
      // size as well as in sign.
      EXPECT_EQ(compare(a, b), -compare(b, a));
      const bool bothSet = a.GetFragmentNumber() > 0 && b.GetFragmentNumber() > 0;
      const bool bothUnset = a.GetFragmentNumber() <= 0 && b.GetFragmentNumber() <= 0;
      // The two orders must agree when both fragments are set or both are unset. In the mixed case
      // QvResidueLess skips the fragment, which is what breaks its transitivity, so the sort order
      // may differ there.
      if (bothSet || bothUnset) {
        EXPECT_EQ(compare(a, b) < 0, QvChem::QvResidueLess(a, b));
      }
      for (const QvResidue& c : records) {
        // Tests transitivity over all 30 * 30 * 30 triples, ties included, because std::sort has
        // undefined behaviour with a comparison that lacks it.
        if (compare(a, b) <= 0 && compare(b, c) <= 0) {
          EXPECT_LE(compare(a, c), 0);
        }
      }
    }
  }

  std::sort(records.begin(), records.end(), QvChem::QvResidueSortLess());
  EXPECT_TRUE(std::is_sorted(records.begin(), records.end(), QvChem::QvResidueSortLess()));
  // The chain ID settles both ends: the empty one sorts before "A" and the single space after it.
  EXPECT_EQ(records.front().GetChainID(), "");
  EXPECT_EQ(records.back().GetChainID(), " ");
}

TEST(Residue, AtomsWithoutRecordsShareTheDefaultResidue) {
  Mol mol({6, 6, 6, 6});
  // Atom 2 stores a record equal to the default, while atoms 0 and 1 have none. All three count as
  // one residue, so this comparison cannot tell an atom without a record from one with default
  // values.
  QvChem::QvAtomSetResidue(*mol.AtomAt(2), QvResidue());
  QvChem::QvAtomSetResidue(*mol.AtomAt(3), Record([](QvResidue& r) { r.SetName("ALA"); }));
  EXPECT_TRUE(QvChem::QvAtomsInSameResidue(*mol.AtomAt(0), *mol.AtomAt(1)));
  EXPECT_TRUE(QvChem::QvAtomsInSameResidue(*mol.AtomAt(0), *mol.AtomAt(2)));
  EXPECT_FALSE(QvChem::QvAtomsInSameResidue(*mol.AtomAt(0), *mol.AtomAt(3)));
}

TEST(Residue, SameChainComparesModelAndChainBytes) {
  const QvResidue blank;
  const QvResidue empty = Record([](QvResidue& r) { r.SetChainID(""); });
  const QvResidue otherModel = Record([](QvResidue& r) { r.SetModelNumber(2); });
  const QvResidue renamed = Record([](QvResidue& r) { r.SetName("GLY"); r.SetResidueNumber(4); });
  // Name and residue number differ here, but neither is part of the chain's identity.
  EXPECT_TRUE(QvChem::QvSameChain(blank, renamed));
  // A single space and an empty string are different chain IDs, since the bytes are compared as
  // they stand.
  EXPECT_FALSE(QvChem::QvSameChain(blank, empty));
  EXPECT_FALSE(QvChem::QvSameChain(blank, otherModel));
}

TEST(Residue, SameAltLoc) {
  // strict is the result with the last argument false, lenient with it true. The lenient form also
  // matches a blank with a letter, but two different blanks, a space and a tab, fail in both
  // forms.
  struct Case { char a; char b; bool strict; bool lenient; };
  const Case cases[] = {
      {'A', 'A', true, true},
      {'A', 'B', false, false},
      {' ', 'A', false, true},
      {'A', '\t', false, true},  // a tab is blank too
      {' ', '\t', false, false},  // both blank, and different
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(1, c.a) + "/" + std::string(1, c.b));
    Mol mol({6, 6});
    QvChem::QvAtomSetResidue(*mol.AtomAt(0),
                             Record([&](QvResidue& r) { r.SetAlternateLocation(c.a); }));
    QvChem::QvAtomSetResidue(*mol.AtomAt(1),
                             Record([&](QvResidue& r) { r.SetAlternateLocation(c.b); }));
    // The alternate location is not part of a residue's identity, so both atoms stay in one
    // residue and it alone decides the results below.
    EXPECT_TRUE(QvChem::QvAtomsInSameResidue(*mol.AtomAt(0), *mol.AtomAt(1)));
    EXPECT_EQ(QvChem::QvSameAltLoc(*mol.AtomAt(0), *mol.AtomAt(1), false), c.strict);
    EXPECT_EQ(QvChem::QvSameAltLoc(*mol.AtomAt(0), *mol.AtomAt(1), true), c.lenient);
  }
}

TEST(Residue, TextKey) {
  const QvResidue alanine = Record([](QvResidue& r) {
    r.SetName("ALA");
    r.SetResidueNumber(12);
    r.SetChainID("A");
  });
  // The fields are name, residue number, insert code, chain ID, fragment number and alternate
  // location. The blanks in the key are the default insert code and alternate location, kept as
  // they are.
  EXPECT_EQ(QvChem::QvResidueToString(alanine, ":"), "ALA:12: :A:0: ");
  EXPECT_EQ(QvChem::QvResidueToString(alanine, ""), "ALA12 A0 ");

  const QvResidue negative = Record([](QvResidue& r) {
    r.SetName(" DA");
    r.SetResidueNumber(-4);
    r.SetInsertCode('B');
    r.SetChainID("BC");
    r.SetFragmentNumber(3);
    r.SetAlternateLocation('Z');
  });
  // Nothing is escaped: the three dashes after " DA" are the separator and the minus sign of -4. A
  // key can therefore not be split back reliably if the separator can also occur inside a field.
  EXPECT_EQ(QvChem::QvResidueToString(negative, "--"), " DA---4--B--BC--3--Z");
}

}  // namespace
