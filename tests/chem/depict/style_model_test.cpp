/*
 * Checks the style model of a molecule: style values that hold a set of properties, the list of
 * styles stored on a molecule, and the style indices that atoms and conformers carry into that
 * list. The first tests work on style values alone, comparing, merging, filling and removing
 * properties. The later ones put a list and indices on small molecules built from SMILES or atom
 * by atom, run one operation, then read both back, because an index has meaning only together with
 * the list it points into. Entry 0 acts as the base style, and an atom without an index reads as
 * 0. The bulk index functions are held to the results of their one-atom counterparts.
 */
#include "chem/depict/style_model.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "chem/model/graph_molecule.h"
#include "chem/model/mol_handles.h"
#include "chem/perception/add_mols.h"
#include "tests/support/molecules.h"
#include "tests/support/warnings.h"

namespace {

using namespace QvChem;
namespace Property = QvStyleProperty;

// Drops the result of SetNumber, so a value the style refuses, such as kQvStyleInvalidValue, would
// come back as a style with nothing set.
Qv3DMolStyle WithAtomStyle(unsigned value) {
  Qv3DMolStyle style;
  style.SetNumber(Property::AtomStyle, value);
  return style;
}

// Gives one index per atom in the order of QvTest::Atoms. A stored 0 and a missing index both show
// as 0 here, so tests that must tell them apart ask HasData instead.
std::vector<unsigned> Ids(const QvMolBase& mol) {
  std::vector<unsigned> ids;
  for (QvAtomBase* atom : QvTest::Atoms(mol)) ids.push_back(QvGetStyleID(*atom));
  return ids;
}

TEST(StyleModel, EqualityLooksAtSetPropertiesOnly) {
  EXPECT_TRUE(Qv3DMolStyle() == Qv3DMolStyle());
  EXPECT_FALSE(WithAtomStyle(2) == Qv3DMolStyle());
  EXPECT_FALSE(WithAtomStyle(2) == WithAtomStyle(3));
  EXPECT_TRUE(WithAtomStyle(2) == WithAtomStyle(2));
  Qv3DMolStyle coloured;
  coloured.SetColorer(Property::AtomColorer, QvMakeStyleColorer(6));
  Qv3DMolStyle other = coloured;
  EXPECT_TRUE(coloured == other);
  other.SetColorer(Property::AtomColorer, QvMakeStyleColorer(4));
  EXPECT_FALSE(coloured == other);
  // Values that cannot be held are refused.
  Qv3DMolStyle style;
  EXPECT_FALSE(style.SetNumber(Property::AtomStyle, kQvStyleInvalidValue));
  // A property takes only its own kind of value: a number for a text property and a text for a
  // numeric one both return false and leave the style empty.
  EXPECT_FALSE(style.SetNumber(Property::LabelText, 1));
  EXPECT_FALSE(style.SetText(Property::AtomStyle, "x"));
  EXPECT_FALSE(style.HasAnyProperty());
  // Neither style holds anything under number 120, so they agree on it even though one of them has
  // AtomStyle set.
  EXPECT_TRUE(style.PropertyEqual(120, WithAtomStyle(1)));
}

TEST(StyleModel, MergeFillFromAndRemoveMatching) {
  Qv3DMolStyle own = WithAtomStyle(2);
  own.SetText(Property::LabelText, "own");
  Qv3DMolStyle other = WithAtomStyle(3);
  other.SetNumber(Property::HydrogenVis, 1);
  other.SetColorer(Property::AtomColorer, QvMakeStyleColorer(6));

  // Merge lets the argument win where both set a property: AtomStyle goes from 2 to 3. The label,
  // which other does not set, survives.
  Qv3DMolStyle merged = own;
  merged.Merge(other);
  EXPECT_EQ(merged.GetNumber(Property::AtomStyle), 3u);
  EXPECT_EQ(merged.GetText(Property::LabelText), "own");
  EXPECT_TRUE(merged.IsSet(Property::HydrogenVis));

  // FillFrom is the opposite of Merge: the receiver wins, so AtomStyle stays 2, and only the
  // properties it lacks come from other.
  Qv3DMolStyle filled = own;
  filled.FillFrom(other);
  EXPECT_EQ(filled.GetNumber(Property::AtomStyle), 2u);
  EXPECT_EQ(filled.GetNumber(Property::HydrogenVis), 1u);
  EXPECT_TRUE(filled.GetColorer(Property::AtomColorer) == QvMakeStyleColorer(6));

  // A bare colourer of the same scheme is filled in from the other's full one.
  Qv3DMolStyle bare;
  QvStyleColorer plain = QvMakeStyleColorer(1);
  bare.SetColorer(Property::AtomColorer, plain);
  Qv3DMolStyle solid;
  QvStyleColorer red = QvMakeStyleColorer(1);
  red.SetDefaultColor(QvSystem::QvColor(255, 0, 0));
  solid.SetColorer(Property::AtomColorer, red);
  Qv3DMolStyle sameScheme = bare;
  sameScheme.FillFrom(solid);
  EXPECT_TRUE(sameScheme.GetColorer(Property::AtomColorer) == plain);  // red differs: kept
  sameScheme.FillFrom(bare);
  EXPECT_TRUE(sameScheme.GetColorer(Property::AtomColorer) == plain);

  Qv3DMolStyle removed = merged;
  removed.RemoveMatching(other, false);  // everything other sets matches: gone
  EXPECT_FALSE(removed.IsSet(Property::AtomStyle));
  EXPECT_FALSE(removed.IsSet(Property::AtomColorer));
  EXPECT_TRUE(removed.IsSet(Property::LabelText));
  Qv3DMolStyle notMatching = own;
  notMatching.RemoveMatching(other, false);
  EXPECT_TRUE(notMatching.IsSet(Property::AtomStyle));  // 2 is not 3
  // With true the values no longer count: AtomStyle goes although 2 differs from 3, because other
  // sets that property too. The label stays since other has none.
  notMatching.RemoveMatching(other, true);
  EXPECT_FALSE(notMatching.IsSet(Property::AtomStyle));
  EXPECT_TRUE(notMatching.IsSet(Property::LabelText));
}

TEST(StyleModel, AddStyleStoresEachDifferenceOnce) {
  auto mol = QvTest::MolFromSmiles("CCO");
  // An empty style differs from the base in nothing, so it is index 0 and no list is created for
  // it.
  EXPECT_EQ(QvAddStyle(*mol, Qv3DMolStyle()), 0u);
  EXPECT_FALSE(QvHasStyleList(*mol));
  // The first real style creates the list with an empty base at 0, which is why the style itself
  // lands at 1 and the size becomes 2.
  EXPECT_EQ(QvAddStyle(*mol, WithAtomStyle(4)), 1u);
  ASSERT_EQ(QvGetStyleList(*mol).size(), 2u);
  EXPECT_FALSE(QvGetStyleList(*mol)[0].HasAnyProperty());
  EXPECT_EQ(QvAddStyle(*mol, WithAtomStyle(4)), 1u);
  EXPECT_EQ(QvGetStyleList(*mol).size(), 2u);
  EXPECT_EQ(QvAddStyle(*mol, WithAtomStyle(2)), 2u);
  // Starting from style 1, a label on top is a new style holding both settings.
  Qv3DMolStyle label;
  label.SetText(Property::LabelText, "x");
  // The third argument is the index to start from. Style 1 holds AtomStyle 4; with the label added
  // it equals none of the entries 0 to 2, so it is appended as 3.
  const unsigned labelled = QvAddStyle(*mol, label, 1u);
  EXPECT_EQ(labelled, 3u);
  EXPECT_EQ(QvGetStyleList(*mol)[labelled].GetNumber(Property::AtomStyle), 4u);

  // What equals the base style is left out; a style equal to it in all it sets is 0.
  QvStyleList list(1, WithAtomStyle(6));
  QvSetStyleList(*mol, list);
  EXPECT_EQ(QvAddStyle(*mol, WithAtomStyle(6)), 0u);
  Qv3DMolStyle both = WithAtomStyle(6);
  both.SetNumber(Property::SurfaceAlpha, 50);
  // Only SurfaceAlpha 50 is stored, since AtomStyle 6 already comes from the base. A reader of
  // entry 1 must therefore complete it from entry 0 to get the full style.
  EXPECT_EQ(QvAddStyle(*mol, both), 1u);
  EXPECT_FALSE(QvGetStyleList(*mol)[1].IsSet(Property::AtomStyle));
}

TEST(StyleModel, OneBareStyleRemovesEveryStyleIndex) {
  QvMol mc(*QvTest::MolFromSmiles("CCO"));
  mc->NewConf(mc->GetActive());
  QvSetStyleList(mc.Get(), {Qv3DMolStyle(), WithAtomStyle(2)});
  QvSetStyleID(*QvTest::Atoms(mc.Get())[1], 1);
  std::unique_ptr<QvSystem::QvIterBase<QvConfBase>> confs(mc->GetConfs());
  QvConfBase* first = confs->Target();
  confs->Next();
  QvConfBase* second = confs->Target();
  QvSetStyleID(*first, 1);
  QvSetStyleID(*second, 1);

  QvRemoveStyles(*first);  // a conformer loses its own index only
  EXPECT_FALSE(first->HasData(QvGetStyleAtomIDTag()));
  EXPECT_TRUE(second->HasData(QvGetStyleAtomIDTag()));
  EXPECT_TRUE(QvHasStyleList(mc.Get()));

  // A list of one style without properties says nothing, so setting it removes the list and also
  // the indices of the atoms and conformers. The second conformer and atom 1 still had theirs
  // until this call.
  QvSetStyleList(mc.Get(), {Qv3DMolStyle()});
  EXPECT_FALSE(QvHasStyleList(mc.Get()));
  EXPECT_FALSE(second->HasData(QvGetStyleAtomIDTag()));
  EXPECT_FALSE(QvTest::Atoms(mc.Get())[1]->HasData(QvGetStyleAtomIDTag()));

  // An empty list is kept as one; clearing removes the list only.
  auto mol = QvTest::MolFromSmiles("CC");
  QvSetStyleID(*QvTest::Atoms(*mol)[0], 3);
  QvSetStyleList(*mol, {});
  EXPECT_TRUE(QvHasStyleList(*mol));
  QvClearStyles(*mol);
  EXPECT_FALSE(QvHasStyleList(*mol));
  EXPECT_EQ(QvGetStyleID(*QvTest::Atoms(*mol)[0]), 3u);
}

TEST(StyleModel, PruneKeepsUsedStylesAndRenumbers) {
  auto mol = QvTest::MolFromSmiles("CCCO");
  QvSetStyleList(*mol, {WithAtomStyle(1), WithAtomStyle(2), WithAtomStyle(3), WithAtomStyle(4)});
  const std::vector<QvAtomBase*> atoms = QvTest::Atoms(*mol);
  QvSetStyleID(*atoms[1], 3);
  QvSetStyleID(*atoms[2], 0);
  QvSetStyleID(*atoms[3], 9);  // beyond the list
  // Only index 3 is in use besides the base, so the old entries 1 and 2 go and the old entry 3
  // moves to 1. Atom 1 is renumbered from 3 to 1, and atom 3, whose 9 points at no entry, is reset
  // to 0.
  QvPruneStyles(*mol);
  ASSERT_EQ(QvGetStyleList(*mol).size(), 2u);
  EXPECT_EQ(QvGetStyleList(*mol)[1].GetNumber(Property::AtomStyle), 4u);
  EXPECT_EQ(Ids(*mol), (std::vector<unsigned>{0, 1, 0, 0}));
}

TEST(StyleModel, CopyStylesCompletesAndRemapsSourceStyles) {
  auto dst = QvTest::MolFromSmiles("N");
  auto unstyled = QvTest::MolFromSmiles("CO");
  std::vector<QvAtomBase*> map = QvTest::Atoms(*dst);
  // The map needs a destination atom for each source atom, so both atoms of the source point at
  // the single nitrogen.
  map.resize(2, map[0]);
  QvCopyStyles(*dst, *unstyled, map);
  EXPECT_FALSE(QvHasStyleList(*dst));

  // Destination base: stick. Source base: cpk, its atom 1 also labelled.
  QvSetStyleList(*dst, {WithAtomStyle(4)});
  auto src = QvTest::MolFromSmiles("CO");
  Qv3DMolStyle labelled;
  labelled.SetText(Property::LabelText, "o");
  QvSetStyleList(*src, {WithAtomStyle(2), labelled});
  QvSetStyleID(*QvTest::Atoms(*src)[1], 1);
  std::vector<QvAtomBase*> atomMap;
  for (QvAtomBase* atom : QvTest::Atoms(*src)) atomMap.push_back(dst->NewAtom(atom->GetAtomicNum()));
  // Indices cannot be copied as they are, because the two bases differ. Source atom 0 uses base 2,
  // which under the destination's base 4 needs an entry of its own, index 1. Source atom 1 has
  // only a label, so it is completed with the source's AtomStyle 2 and becomes index 2. The
  // nitrogen keeps 0.
  QvCopyStyles(*dst, *src, atomMap);

  const QvStyleList& list = QvGetStyleList(*dst);
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0].GetNumber(Property::AtomStyle), 4u);
  EXPECT_EQ(list[1].GetNumber(Property::AtomStyle), 2u);  // the unstyled atom's completed base
  EXPECT_EQ(list[2].GetNumber(Property::AtomStyle), 2u);
  EXPECT_EQ(list[2].GetText(Property::LabelText), "o");
  EXPECT_EQ(Ids(*dst), (std::vector<unsigned>{0, 1, 2}));
}

TEST(StyleModel, AppendingMoleculesKeepsTheirStyles) {
  auto dst = QvTest::MolFromSmiles("CC");
  auto src = QvTest::MolFromSmiles("OC");
  QvSetStyleList(*src, {Qv3DMolStyle(), WithAtomStyle(5)});
  QvSetStyleID(*QvTest::Atoms(*src)[0], 1);
  // The destination has no list beforehand and gains one here. The appended atoms follow its two
  // carbons, so the source's styled oxygen is atom 2 of the result.
  ASSERT_TRUE(QvAddMols(*dst, *src, nullptr, nullptr, nullptr));
  ASSERT_EQ(QvGetStyleList(*dst).size(), 2u);
  EXPECT_EQ(QvGetStyleList(*dst)[1].GetNumber(Property::AtomStyle), 5u);
  EXPECT_EQ(Ids(*dst), (std::vector<unsigned>{0, 0, 1, 0}));
}

// A chain of count carbons; atom k has style index k % 5 except every third, which has none.
std::unique_ptr<QvGraphMolecule> StyledChain(unsigned count) {
  auto mol = std::make_unique<QvGraphMolecule>();
  for (unsigned k = 0; k < count; ++k) {
    QvAtomBase* atom = mol->NewAtom(6u);
    // Both ways of reading as 0 occur: atom 3 gets no index, while atom 5 gets a stored 0 (5 % 3
    // is 2, 5 % 5 is 0). Atom 4 gets 4, the first value the bulk test's limit cuts off.
    if (k % 3 != 0) QvSetStyleID(*atom, k % 5);
  }
  return mol;
}

// The bulk reader gives every atom what QvGetStyleID gives it, through the plain atom list,
// the list that skips deleted atoms and atoms out of index order (which it reports).
TEST(StyleModel, BulkStyleIdsAgreeWithOneAtomAtATime) {
  enum Shape { kPlain, kDeleted, kReordered, kShortTable };
  for (const Shape shape : {kPlain, kDeleted, kReordered, kShortTable}) {
    SCOPED_TRACE(static_cast<int>(shape));
    auto mol = StyledChain(600);
    std::vector<QvAtomBase*> atoms = QvTest::Atoms(*mol);
    if (shape == kDeleted) {
      ASSERT_TRUE(mol->DeleteAtom(atoms[301]));
    }
    if (shape == kReordered) {
      std::swap(atoms[10], atoms[500]);
      ASSERT_TRUE(mol->OrderAtoms(atoms));
    }
    // The chain has atoms 0 to 599, so a table of 599 has no slot for the last one. The reader
    // must fill the rest and return false.
    const unsigned size = shape == kShortTable ? 599 : mol->GetMaxAtomIdx();
    // No atom carries 99, so a slot that still holds it was not written.
    std::vector<unsigned> wide(size, 99);
    std::vector<uint8_t> narrow(size, 99);
    const bool ordered = shape == kPlain || shape == kDeleted;
    // The last argument is the number of valid styles: an index of 4 or more is written as 0,
    // which is what the loop below expects for each atom.
    EXPECT_EQ(QvGetStyleIDs(*mol, std::span<unsigned>(wide), 4), ordered);
    EXPECT_EQ(QvGetStyleIDs(*mol, std::span<uint8_t>(narrow), 4), ordered);
    for (QvAtomBase* atom : QvTest::Atoms(*mol)) {
      if (atom->GetIdx() >= size) continue;
      const unsigned id = QvGetStyleID(*atom);
      EXPECT_EQ(wide[atom->GetIdx()], id < 4 ? id : 0) << atom->GetIdx();
      EXPECT_EQ(narrow[atom->GetIdx()], id < 4 ? id : 0) << atom->GetIdx();
    }
    // No live atom holds the deleted atom's index: its slot is left alone.
    if (shape == kDeleted) {
      EXPECT_EQ(wide[301], 99u);
    }
  }
}

// The bulk setter does what QvSetStyleID does to each atom: an index entry of either integer
// type is overwritten in place, an entry of another type is kept with the setter's warning,
// other data stay; unassigned atoms keep their index or, when asked, lose it.
TEST(StyleModel, BulkSetMatchesOneAtomAtATime) {
  const unsigned tag = QvGetStyleAtomIDTag();
  const unsigned other = QvSystem::QvGetTag("StyleModelTestOther");
  const auto make = [&] {
    auto mol = std::make_unique<QvGraphMolecule>();
    for (unsigned k = 0; k < 7; ++k) mol->NewAtom(6u);
    std::vector<QvAtomBase*> atoms = QvTest::Atoms(*mol);
    // The index is stored here as int, on atom 3 as double, and on atom 4 only an unrelated tag
    // exists, so the setter meets a different kind of entry on each.
    atoms[1]->AddData<int>(tag, 3);
    QvSetStyleID(*atoms[2], 2);
    atoms[3]->AddData<double>(tag, 0.5);
    atoms[4]->AddData<unsigned>(other, 7);
    QvSetStyleID(*atoms[5], 1);
    QvSetStyleID(*atoms[6], 4);
    return mol;
  };
  // 0xFF marks an atom as unassigned, so atom 5 keeps its 1, just as atom 6 keeps its 4.
  const std::vector<uint8_t> table{1, 2, 3, 3, 2, 0xFF};  // atom 6 lies beyond the table
  auto bulk = make();
  auto single = make();
  const std::string bulkMessages = QvTest::Warnings(
      [&] { QvSetStyleIDs(*bulk, std::span<const uint8_t>(table), uint8_t{0xFF}, false); });
  const std::string singleMessages = QvTest::Warnings([&] {
    for (QvAtomBase* atom : QvTest::Atoms(*single))
      if (atom->GetIdx() < table.size() && table[atom->GetIdx()] != 0xFF)
        QvSetStyleID(*atom, table[atom->GetIdx()]);
  });
  EXPECT_EQ(bulkMessages, singleMessages);
  EXPECT_NE(bulkMessages.find("data type mismatch found when using generic data"), std::string::npos);
  // Atom 3 reads 0 although the table gives it 3: its double entry was kept, and that is not read
  // as an index.
  EXPECT_EQ(Ids(*bulk), (std::vector<unsigned>{1, 2, 3, 0, 2, 1, 4}));
  EXPECT_EQ(Ids(*bulk), Ids(*single));
  std::vector<QvAtomBase*> atoms = QvTest::Atoms(*bulk);
  // Reading it as int shows that the entry kept its type when 3 was overwritten with 2.
  EXPECT_EQ(atoms[1]->GetData<int>(tag), 2);
  EXPECT_EQ(atoms[3]->GetData<double>(tag), 0.5);
  EXPECT_EQ(atoms[4]->GetData<unsigned>(other), 7u);
  EXPECT_EQ(atoms[4]->GetImpl()->GetEntries().size(), 2u);

  // Clearing the others: only the one atom the table names keeps an index.
  constexpr unsigned kUnassigned = 0xFFFFFFFF;
  // Atom 0 is unassigned and atoms 2 to 6 lie beyond the table. With clearing on, both groups lose
  // their entry under the style tag, including the double on atom 3.
  const std::vector<unsigned> one{kUnassigned, 3};
  QvTest::Warnings([&] { QvSetStyleIDs(*bulk, std::span<const unsigned>(one), kUnassigned, true); });
  for (QvAtomBase* atom : atoms) EXPECT_EQ(atom->HasData(tag), atom->GetIdx() == 1) << atom->GetIdx();
  EXPECT_EQ(QvGetStyleID(*atoms[1]), 3u);
  EXPECT_TRUE(atoms[4]->HasData(other));
}

TEST(StyleModel, StyleListEntryHasItsFixedTypeId) {
  auto mol = QvTest::MolFromSmiles("C");
  QvSetStyleList(*mol, {Qv3DMolStyle(), WithAtomStyle(1)});
  const QvSystem::QvBaseData* entry = mol->GetImpl()->FindData(QvGetStyleListTag());
  ASSERT_NE(entry, nullptr);
  // The id is compared with a literal, so a change to the stored list's type id fails here even if
  // the rest of the code agrees with itself.
  EXPECT_EQ(entry->GetTypeId(), 0x17d660dd9e8e09bbull);
}

}  // namespace
