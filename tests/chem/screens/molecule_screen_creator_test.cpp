// The molecule screen creator (type 1): its 768 registrations against the transcribed
// description list, its table SMARTS against RDKit, query validation with its warning texts,
// the bit-setting sequence and feature functions on small molecules, and the decisive check:
// no false negatives on queries made from NCI subgraphs and on the rdkit-data SMARTS lists.

#include <gtest/gtest.h>

#include <iostream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "chem/model/graph_molecule.h"
#include "chem/screens/bit_order_tables.h"
#include "chem/screens/molecule_screen_creator.h"
#include "chem/smiles/query_from_mol.h"
#include "chem/smiles/smiles_parser.h"
#include "foundation/error_handler.h"
#include "tests/chem/screens/molecule_screen_descriptions.h"
#include "tests/chem/screens/screen_subset_harness.h"
#include "tests/chem/screens/screen_table_checks.h"

namespace {

using namespace QvChem;
using L = QvMoleculeScreenList;

// One creator serves all tests here, so they share its bit registry as well. The registry is
// already full after construction, so a test that looks up a misspelled description gets an
// exception instead of quietly adding a bit that later tests would see.
QvMoleculeSubSearchScreenCreator& Creator() {
  // Built on the first call and kept until the program ends. Screens point back to the creator's
  // screen type, as the methane check below shows, so the creator has to outlive every screen made
  // from it.
  static QvMoleculeSubSearchScreenCreator creator;
  return creator;
}

// Queries as this creator expects them: elements, charges, aromaticity and ring membership of
// atoms; orders and aromaticity of bonds.
constexpr unsigned kAtomOptions = QvQueryAtomOption::Element | QvQueryAtomOption::Charge |
                                  QvQueryAtomOption::Aromaticity | QvQueryAtomOption::Ring;
// With both terms a query bond states its order and whether it is aromatic. Tests that pass the
// order alone leave aromaticity open, and such a bond can also match an aromatic bond of the same
// Kekulé order.
constexpr unsigned kBondOptions = QvQueryBondOption::Order | QvQueryBondOption::Aromaticity;
// The plainest form: elements and orders only.
constexpr unsigned kPlainAtomOptions = QvQueryAtomOption::Element;
// Used with the plain atom options, where the creator is expected to refuse the query because the
// aromaticity of its atoms is open.
constexpr unsigned kPlainBondOptions = QvQueryBondOption::Order;

// Parses a SMILES and returns its molecule-side screen. A failed step is reported with the SMILES,
// and whatever screen exists at that point is still returned.
QvSubSearchScreen MoleculeScreen(const char* smiles) {
  QvSystem::QvErrorHandler::SetErrorsFatal(false);
  QvGraphMolecule mol;
  // EXPECT and not ASSERT: the fatal form returns without a value, which a function with a result
  // can't do.
  EXPECT_TRUE(QvParseSmiles(mol, smiles, QvSmilesParserOptions{})) << smiles;
  QvSubSearchScreen screen;
  EXPECT_TRUE(Creator().MakeMoleculeScreen(screen, mol)) << smiles;
  return screen;
}

// The query-side counterpart of MoleculeScreen. The SMILES is turned into a query under the full
// atom and bond options, so validation finds order, charge and aromaticity all stated. Comparing
// both helpers on one SMILES shows which bits a molecule sets but a query must not demand.
QvSubSearchScreen QueryScreen(const char* smiles) {
  // The helper takes a list of name and text pairs. Here the SMILES is its own name and the list
  // has one entry, hence the index 0 below.
  std::vector<QvTest::ScreenQuery> queries =
      QvTest::QueriesFromSmiles({{smiles, smiles}}, kAtomOptions, kBondOptions);
  EXPECT_TRUE(queries[0].query) << smiles;
  QvSubSearchScreen screen;
  EXPECT_TRUE(Creator().MakeQueryScreen(screen, *queries[0].query, nullptr)) << smiles;
  return screen;
}

// A slot number is not a bit number: GetNamedBit translates it. Slot 50, for example, lies on the
// bit that the order table holds at index 71.
bool Slot(const QvSubSearchScreen& screen, unsigned slot) {
  return screen.IsBitOn(Creator().GetNamedBit(slot));
}

// Finds a bit by its exact registered text. Trailing spaces count, as in "F " and "B ", and so
// does the repeat suffix, as in "halide (2X)".
bool Feature(const QvSubSearchScreen& screen, const std::string& description) {
  return screen.IsBitOn(Creator().GetBitRegistry().GetBit(description));
}

// Collects the slots that are on, with both ends of the range included. They come out in ascending
// order, so a result can be compared directly with a written list: furan over 54 to 67 gives {60,
// 66}. Such a comparison also proves that the other slots in the range are off.
std::vector<unsigned> SetSlots(const QvSubSearchScreen& screen, unsigned first, unsigned last) {
  std::vector<unsigned> slots;
  for (unsigned k = first; k <= last; ++k)
    if (Slot(screen, k)) slots.push_back(k);
  return slots;
}

// Looks up each transcribed description and compares the bit with the order table at the same
// index. The registry's size is checked before and after, because a lookup is also able to
// register.
TEST(MoleculeScreenCreator, RegistersTheTranscribedDescriptionsInOrder) {
  QvMoleculeSubSearchScreenCreator& creator = Creator();
  QvScreenBitRegistry& registry = creator.GetBitRegistry();
  // This has to hold before the first lookup. In a registry with room left, an unknown description
  // could be added by the loop itself and so hide a missing registration.
  ASSERT_EQ(registry.GetNextIndex(), 768u);
  std::set<unsigned> bits;
  for (unsigned n = 0; n < 768; ++n) {
    const unsigned bit = registry.GetBit(QvTest::kMoleculeScreenDescriptions[n]);
    EXPECT_EQ(bit, static_cast<unsigned>(kMoleculeScreenBitOrder[n]))
        << "row " << n + 1 << " \"" << QvTest::kMoleculeScreenDescriptions[n] << '"';
    // Collected to show that no two descriptions share a bit; the comparison with the order table
    // alone would accept a repeated number in that table.
    bits.insert(bit);
  }
  EXPECT_EQ(bits.size(), 768u);
  EXPECT_EQ(registry.GetNextIndex(), 768u);  // every lookup found its description
  // A literal bit number, independent of the order table, so this check still fails if the table
  // and the registration are wrong in the same way.
  EXPECT_EQ(registry.GetBit("carbon fragment 8"), 300u);
  // Ties the three ways to reach a bit together: slot 50, the description with its trailing space,
  // and index 71 of the order table.
  EXPECT_EQ(creator.GetNamedBit(50), registry.GetBit("3-membered ring "));
  EXPECT_EQ(creator.GetNamedBit(50), static_cast<unsigned>(kMoleculeScreenBitOrder[71]));
  EXPECT_EQ(creator.GetScreenType().GetType(), 1);
  // The same name appears in the warning texts that ValidationTexts compares literally, so a
  // change here has to be made there too.
  EXPECT_EQ(creator.GetScreenType().GetName(), "Molecule SubSearch Screen");
  EXPECT_EQ(creator.GetScreenType().GetBitCount(), 768u);
  EXPECT_EQ(creator.GetScreenType().GetVersion(), 144);
  // A lookup without the trailing space would be a new description: the table is full.
  EXPECT_THROW(registry.GetBit("3-membered ring"), std::logic_error);
}

// The description of every table row rebuilt from its stored SMARTS: catches a SMARTS that
// does not say what its row's text says.
TEST(MoleculeScreenCreator, TableRowsDescribeTheirSmarts) {
  // Filled strictly in the order the rows are visited, since the comparison below goes index by
  // index. One description too many or too few would shift all that follow.
  std::vector<std::string> described;
  QvForEachScreenRow(
      kMoleculeScreenRows, kMoleculeScreenRowCount, [&](const QvScreenTableRow& row) {
        // Built for each row but used by the pattern kinds only. Slot and Setter rows carry a
        // finished description in their text, which is taken as it stands.
        const std::string readable = row.prefix + QvMakeScreenPatternDescription(row.text);
        switch (row.kind) {
          case QvScreenRowKind::Slot: described.push_back(row.text); break;
          case QvScreenRowKind::Pattern: described.push_back(readable); break;
          case QvScreenRowKind::MultiPattern:
          case QvScreenRowKind::GeneralPattern:
            // One description per count, in the order the counts are stored. A row with the counts
            // 1 and 2 gives the same text twice, ending in "(1X)" and "(2X)".
            for (int c : QvScreenRowCounts(row))
              described.push_back(readable + " (" + std::to_string(c) + "X)");
            break;
          case QvScreenRowKind::Setter: {
            // A setter whose only count is 1 registers its bare text. With any other list of
            // counts each one gets its own suffix, so "(1X)" appears only next to further counts.
            const std::vector<int> counts = QvScreenRowCounts(row);
            if (counts == std::vector<int>{1})
              described.push_back(row.text);
            else
              for (int c : counts)
                described.push_back(std::string(row.text) + " (" + std::to_string(c) + "X)");
            break;
          }
          // These kinds add no description of their own. They are listed by name so that the
          // switch covers them on purpose, and pushing anything here would misalign the list.
          case QvScreenRowKind::CountPattern:
          case QvScreenRowKind::Branching:
          case QvScreenRowKind::RingSystem: break;
        }
      });
  // Fatal, because the loop below reads 768 entries from the rebuilt list.
  ASSERT_EQ(described.size(), 768u);
  for (unsigned n = 0; n < 768; ++n)
    EXPECT_EQ(described[n], QvTest::kMoleculeScreenDescriptions[n]) << "row " << n + 1;
  // Literal samples pin the transcribed list itself. Indexes start at 0 while the failure message
  // counts rows from 1, so index 300 is reported as row 301. Spacing matters in them: the "S
  // pattern" text has two spaces before its SMARTS.
  EXPECT_EQ(QvTest::kMoleculeScreenDescriptions[300], std::string("ring exo *1~*~*~*~*~1~*~N (1X)"));
  EXPECT_EQ(QvTest::kMoleculeScreenDescriptions[308], std::string("ring exo *1~*~*~*~*~1~*~O (1X)"));
  EXPECT_EQ(QvTest::kMoleculeScreenDescriptions[348], std::string("triple (1X)"));
  EXPECT_EQ(QvTest::kMoleculeScreenDescriptions[364], std::string("charge (+)"));
  EXPECT_EQ(QvTest::kMoleculeScreenDescriptions[526], std::string("S pattern  C(-C)(-C)-S"));
  EXPECT_EQ(QvTest::kMoleculeScreenDescriptions[722],
            std::string("'butane' [$(C~C~N~C),$(C~C~C~N)]"));
  // Registered 348 after the ring part.
  unsigned ringPart = 0;
  while (std::string(QvTest::kMoleculeScreenDescriptions[ringPart]) != "triple (1X)") ++ringPart;
  // The search starts at index 0 and stops at the first "triple (1X)", so this also shows that the
  // text does not occur earlier in the list.
  EXPECT_EQ(ringPart, 348u);
}

// Checks the text builder once against a literal and then against the rows of the list that hold
// neighbour counts. The ranges together cover rows 24 to 41 without a gap.
TEST(MoleculeScreenCreator, NeighborCountDescriptions) {
  EXPECT_EQ(QvMakeNeighborCountDescription(4, 1, 2), "4 min neighbors (radius 1) (2X)");
  struct Range {
    // Both row bounds are inclusive. The other two values go to the builder as the minimum number
    // of neighbours and the radius.
    unsigned first, last, n, r;
    // Signed because it is negative. Added to the row index it gives the repeat count.
    int offset;
  };
  // For the first range, row 24 gives 24 - 23 = 1 and row 25 gives 2, so row 25 must read "4 min
  // neighbors (radius 1) (2X)". The counts need not start at 1: row 26 gives 26 - 21 = 5, and that
  // range ends with 8 at row 29.
  for (const Range& range : {Range{24, 25, 4, 1, -23}, Range{26, 29, 6, 2, -21},
                             Range{30, 35, 7, 2, -29}, Range{36, 39, 8, 2, -35},
                             Range{40, 41, 9, 2, -39}})
    for (unsigned k = range.first; k <= range.last; ++k)
      EXPECT_EQ(QvTest::kMoleculeScreenDescriptions[k],
                QvMakeNeighborCountDescription(range.n, range.r,
                                               static_cast<unsigned>(static_cast<int>(k) +
                                                                     range.offset)));
}

TEST(MoleculeScreenCreator, TableSmartsParseLikeRdkit) {
  // Four patterns are written out by hand ahead of those taken from the table.
  std::vector<std::string> smarts = {"*~*", "*(~*)(~*)~*", "*(~*)(~*)(~*)~*", "*~*~*"};
  QvForEachScreenRow(kMoleculeScreenRows, kMoleculeScreenRowCount,
                     [&](const QvScreenTableRow& row) {
                       // The text of Slot and Setter rows is a description and not SMARTS, so a
                       // parser has nothing to read there. All other kinds are included, also
                       // those that register no description.
                       if (row.kind != QvScreenRowKind::Slot && row.kind != QvScreenRowKind::Setter)
                         smarts.push_back(row.text);
                     });
  // The total is 693, with the leading 4 for the handwritten patterns. It is checked first so that
  // a row kind dropped by the filter can't make the parser comparison pass on a shorter list.
  ASSERT_EQ(smarts.size(), 4u + 448u + 78u + 11u + 152u);
  QvTest::ExpectTableSmartsParseLikeRdkit(smarts);
}

// A single ring has to set the "(1X)" bits and leave the "(2X)" bits off, whichever form the
// pattern takes. The later parts look at slots that stay off and at the smallest inputs.
TEST(MoleculeScreenCreator, BenzeneAndEmptyFeatures) {
  const QvSubSearchScreen benzene = MoleculeScreen("c1ccccc1");
  EXPECT_TRUE(Feature(benzene, "6-membered ring *1~*~*~*~*~*~1 (1X)"));
  EXPECT_TRUE(Feature(benzene, "6-membered aromatic ring a1:a:a:a:a:a:1 (1X)"));
  EXPECT_TRUE(Feature(benzene, "6-membered aromatic ring c1:c:c:c:c:c:1 (1X)"));
  // The ring pattern fits benzene in twelve ways, counting starting atom and direction. They all
  // cover the same ring, so they must count as one.
  EXPECT_FALSE(Feature(benzene, "6-membered ring *1~*~*~*~*~*~1 (2X)"));
  EXPECT_FALSE(Feature(benzene, "6-membered aromatic ring a1:a:a:a:a:a:1 (2X)"));
  EXPECT_FALSE(Feature(benzene, "6-membered aromatic ring c1:c:c:c:c:c:1 (2X)"));
  // Registered, never set: the neighbour-count and saturated-fragment slots.
  for (const char* smiles : {"c1ccccc1", "CCCCCCCCCCCCCCCCCCCCCCCC", "OC(CN)(CO)C(N)(O)CS"})
    EXPECT_TRUE(SetSlots(MoleculeScreen(smiles), 17, 41).empty()) << smiles;

  const QvSubSearchScreen methane = MoleculeScreen("C");
  EXPECT_EQ(methane.GetSize(), 768u);
  // The screen refers to the creator's own type object, so the addresses are compared and not just
  // the contents.
  EXPECT_EQ(methane.GetScreenType(), &Creator().GetScreenType());
  QvGraphMolecule empty;
  QvSubSearchScreen screen;
  // Called directly and not through MakeMoleculeScreen. A molecule without atoms is no failure,
  // and the screen still gets its full size.
  EXPECT_TRUE(Creator().SetMoleculeBits(screen, empty));
  EXPECT_EQ(screen.GetSize(), 768u);
}

// Steps 5 to 9 (ring systems, small rings, five and six rings, large rings, substitution and
// exocyclic patterns) set nothing on a chain.
TEST(MoleculeScreenCreator, ChainSetsNoRingFeature) {
  // Gathers all bits that need a ring, from the slots and from the pattern lists. A set is used
  // because only membership matters.
  std::set<unsigned> ringBits;
  for (unsigned k = 42; k <= 98; ++k) ringBits.insert(Creator().GetNamedBit(k));
  // Relies on the order of the enumeration: each list from 0 up to RingExoPatterns is taken to
  // need a ring. A list for chains placed before that value would make this test fail.
  for (unsigned list = 0; list <= static_cast<unsigned>(L::RingExoPatterns); ++list)
    for (unsigned bit : QvTest::PatternListBits(Creator().GetPatternList(static_cast<L>(list))))
      ringBits.insert(bit);
  // Acyclic molecules with branches, a quaternary carbon, heteroatoms, a triple bond and
  // conjugated double bonds, so the ring patterns meet plenty of partial fits.
  for (const char* smiles : {"CCC(=O)NCC(O)CSCC#N", "CC(C)(C)C(C)(C)CCl", "C=CC=CC=CC=C"}) {
    const QvSubSearchScreen screen = MoleculeScreen(smiles);
    for (unsigned bit : ringBits) EXPECT_FALSE(screen.IsBitOn(bit)) << smiles << " bit " << bit;
  }
}

// Returns the warnings raised while one SMARTS query is validated and hands the verdict back
// through the last parameter. SMARTS is used, not SMILES, because the cases need terms that a
// molecule can't express.
std::vector<std::string> Warnings(const char* smarts, const char* caller, bool& valid) {
  const std::vector<QvTest::ScreenQuery> queries = QvTest::QueriesFromSmarts({{smarts, smarts}});
  EXPECT_TRUE(queries[0].query) << smarts;
  // The verdict is written from inside the callback, so it is set only once the capture has run
  // it.
  return QvTest::CaptureScreenWarnings(
      [&] { valid = Creator().IsValidQuery(*queries[0].query, caller); });
}

// Each refused case must give exactly its one message, and each accepted case none. Refusal must
// not depend on whether a caller name is passed.
TEST(MoleculeScreenCreator, ValidationTexts) {
  struct Case {
    const char* smarts;
    const char* warning;  // null: accepted
  };
  // An unmarked SMARTS bond means single or aromatic, so "c1ccccc1" has no defined order, while
  // "c:c" asks for aromaticity alone and passes. "[C;+0,+1]" leaves the charge between two values,
  // and "[CX4]" adds a connectivity term that the creator doesn't take. Some cases break more than
  // one rule: "[#1]-[#6]" also has an atom of open aromaticity, yet only the hydrogen message is
  // expected, so the order of the checks is part of what is tested.
  const Case cases[] = {
      {"[#1]-[#6]",
       "Molecule SubSearch Screen : 'test' can not be generated for a query with explicit "
       "hydrogen!"},
      {"*-C", "Molecule SubSearch Screen : 'test' can not be generated for a query with "
              "undefined atomic number!"},
      {"C~C", "Molecule SubSearch Screen : 'test' can not be generated for a query with "
              "undefined bond order!"},
      {"[C;+0,+1]-C", "Molecule SubSearch Screen : 'test' can not be generated for a query!"},
      {"[CX4]-C", "Molecule SubSearch Screen : 'test' can not be generated for a query!"},
      {"c:c", nullptr},  // a bond demanding only aromaticity passes the order check
      {"[c;R]1:c:c:c:c:c:1-C", nullptr},
      {"c1ccccc1", "Molecule SubSearch Screen : 'test' can not be generated for a query with undefined bond order!"},
      {"C-[N+]", nullptr},
      // An element alone leaves aromaticity open: the patterns could not tell what to demand.
      {"[#6]-C", "Molecule SubSearch Screen : 'test' can not be generated for a query!"},
      {"C=C-[C;R]", nullptr},
  };
  for (const Case& c : cases) {
    bool valid = false;
    const std::vector<std::string> warnings = Warnings(c.smarts, "test", valid);
    // An accepted case normally has no warning, so the first one is read only if it exists.
    EXPECT_EQ(valid, c.warning == nullptr) << c.smarts << (warnings.empty() ? "" : warnings[0]);
    if (c.warning) {
      // Compares the whole list, so a second message for the same query would fail as well.
      EXPECT_EQ(warnings, std::vector<std::string>{c.warning}) << c.smarts;
      // Without a caller name the query is judged in silence. This call overwrites the verdict, so
      // the check that follows it is about the silent call.
      EXPECT_TRUE(Warnings(c.smarts, nullptr, valid).empty()) << c.smarts;
      EXPECT_FALSE(valid);
    } else {
      EXPECT_TRUE(warnings.empty()) << c.smarts;
    }
  }
  // A query made from a molecule with an explicit hydrogen atom.
  std::vector<QvTest::ScreenQuery> withHydrogen =
      QvTest::QueriesFromSmiles({{"h", "[H]OC"}}, kAtomOptions, kBondOptions);
  // Starts as true so that the false expected below can only come from the validation.
  bool valid = true;
  EXPECT_EQ(QvTest::CaptureScreenWarnings([&] {
              valid = Creator().IsValidQuery(*withHydrogen[0].query, "caller");
            }),
            std::vector<std::string>{"Molecule SubSearch Screen : 'caller' can not be "
                                     "generated for a query with explicit hydrogen!"});
  EXPECT_FALSE(valid);
  // The first message puts the caller first.
  QvGraphMolecule empty;
  // A query without atoms gets a message of its own, in which the caller and the screen name
  // change places compared with the others.
  std::unique_ptr<QvQMolBase> emptyQuery = QvNewQMolBasePtr(empty);
  EXPECT_EQ(QvTest::CaptureScreenWarnings([&] { Creator().IsValidQuery(*emptyQuery, "caller"); }),
            std::vector<std::string>{"caller : 'Molecule SubSearch Screen' invalid query molecule!"});
  QvSubSearchScreen screen;
  // Making the screen includes the refusal, and the screen is left invalid. That tells a refused
  // query apart from an accepted one that demands no bits.
  EXPECT_FALSE(Creator().MakeQueryScreen(screen, *emptyQuery, nullptr));
  EXPECT_FALSE(screen.IsValid());
}

// Compares both sides on cyclopropane. The flags in slots 132 to 139 may describe a molecule, but
// a query must not demand them: a larger molecule that contains the ring need not have them set.
// Slot 50, the ring itself, can be demanded.
TEST(MoleculeScreenCreator, ThreeRingRemainderFlags) {
  const QvSubSearchScreen molecule = MoleculeScreen("C1CC1");
  // The exact list also requires 136 and 137 to stay off.
  EXPECT_EQ(SetSlots(molecule, 132, 139), (std::vector<unsigned>{132, 133, 134, 135, 138, 139}));
  EXPECT_TRUE(Slot(molecule, 50));
  EXPECT_FALSE(Slot(molecule, 51));
  const QvSubSearchScreen query = QueryScreen("C1CC1");
  EXPECT_TRUE(SetSlots(query, 132, 139).empty());
  EXPECT_TRUE(Slot(query, 50));
}

// The three rings give three different outcomes for slots 54 and 55: neither for furan, 54 alone
// for the triazole, and both for the oxathiolane.
TEST(MoleculeScreenCreator, FiveRingFeatures) {
  const QvSubSearchScreen furan = MoleculeScreen("c1ccoc1");
  // The pattern with open bonds and the aromatic one both fit furan, so an aromatic ring sets the
  // general bit as well.
  EXPECT_TRUE(Feature(furan, "5-membered ring O1~C~C~C~C~1"));
  EXPECT_TRUE(Feature(furan, "5-membered aromatic ring o1:c:c:c:c:1"));
  EXPECT_EQ(SetSlots(furan, 54, 67), (std::vector<unsigned>{60, 66}));
  // 1,2,3-triazole: only a count-only pattern explains the ring.
  const QvSubSearchScreen triazole = MoleculeScreen("C1=CNN=N1");
  EXPECT_TRUE(Slot(triazole, 54));
  EXPECT_FALSE(Slot(triazole, 55));
  EXPECT_TRUE(Slot(triazole, 65));  // min 2 N
  // A ring no pattern of either list explains.
  const QvSubSearchScreen oxathiolane = MoleculeScreen("C1CSOC1");
  EXPECT_TRUE(Slot(oxathiolane, 54));
  EXPECT_TRUE(Slot(oxathiolane, 55));
}

TEST(MoleculeScreenCreator, LargeRingsAndSubstitution) {
  // The slots do not add up with size. The larger ring sets 85 without 82, the seven-membered ring
  // sets 82 alone, and six members are too few for any of them.
  EXPECT_EQ(SetSlots(MoleculeScreen("C1CCCCCCCCCCC1"), 82, 88), (std::vector<unsigned>{85}));
  EXPECT_EQ(SetSlots(MoleculeScreen("C1CCCCCC1"), 82, 88), (std::vector<unsigned>{82}));
  EXPECT_TRUE(SetSlots(MoleculeScreen("C1CCCCC1"), 82, 88).empty());
  // A bridged bicycle: all ten remainder bits on the molecule, none on the query.
  std::vector<unsigned> all;
  for (unsigned k = 89; k <= 98; ++k) all.push_back(k);
  EXPECT_EQ(SetSlots(MoleculeScreen("C1CC2CCC1C2"), 89, 98), all);
  EXPECT_TRUE(SetSlots(QueryScreen("C1CC2CCC1C2"), 89, 98).empty());
  // o-xylene's ortho pair is explained by its pattern.
  const QvSubSearchScreen xylene = MoleculeScreen("Cc1ccccc1C");
  EXPECT_TRUE(Feature(xylene, "6-membered orto *1~*~*(~C)~*(~C)~*~*~1"));
  // The same slots that norbornane sets in full stay off here, even on the molecule side, because
  // a pattern accounts for both methyl groups.
  EXPECT_TRUE(SetSlots(xylene, 89, 98).empty());
}

TEST(MoleculeScreenCreator, CarbonEnvironments) {
  // The spiro carbon and the centre of neopentane both have four carbon neighbours. Only the one
  // in rings sets slot 100, so the neighbours alone are not enough.
  EXPECT_TRUE(Slot(MoleculeScreen("C1CCC2(C1)CCCC2"), 100));
  EXPECT_FALSE(Slot(MoleculeScreen("CC(C)(C)C"), 100));
  EXPECT_TRUE(Slot(MoleculeScreen("C=C(C)C"), 99));
  const QvSubSearchScreen acid = MoleculeScreen("CC(=O)O");
  // Acetic acid must set these three and no other slot from 112 to 124. The urea line below does
  // the same for a carbon between two nitrogens and an oxygen.
  EXPECT_EQ(SetSlots(acid, 112, 124), (std::vector<unsigned>{112, 115, 123}));
  EXPECT_EQ(SetSlots(MoleculeScreen("NC(N)=O"), 127, 131), (std::vector<unsigned>{128, 131}));
}

TEST(MoleculeScreenCreator, HalideGateAndElements) {
  const QvSubSearchScreen chloro = MoleculeScreen("ClCCBr");
  EXPECT_TRUE(Feature(chloro, "Cl"));
  EXPECT_TRUE(Feature(chloro, "Br"));
  // Chlorine and bromine count together: one of each makes two halides, although neither element
  // occurs twice.
  EXPECT_TRUE(Feature(chloro, "halide (2X)"));
  EXPECT_FALSE(Feature(chloro, "F "));
  // Silicon and boron must be found in a molecule without any halogen, so their bits can't depend
  // on the halide count.
  const QvSubSearchScreen silane = MoleculeScreen("C[Si](C)(C)OB(O)O");
  EXPECT_TRUE(Feature(silane, "Si"));
  EXPECT_TRUE(Feature(silane, "B "));
  EXPECT_FALSE(Feature(silane, "halide (1X)"));
}

// Pairs where an earlier build let the query demand a bit its match lacked.
TEST(MoleculeScreenCreator, FoundViolationsStayFixed) {
  QvSystem::QvErrorHandler::SetErrorsFatal(false);
  const QvMoleculeSubSearchScreenCreator& creator = Creator();
  // Holds the finished query and not its text, because the cases differ in how the query is built:
  // from SMILES with chosen options or from SMARTS.
  struct Case {
    const char* name;
    std::vector<QvTest::ScreenQuery> query;
    const char* target;
  };
  std::vector<Case> cases;
  // The branching templates hold element numbers, so an aromatic centre matches them too.
  cases.push_back({"tertiary templates",
                   QvTest::QueriesFromSmiles({{"q", "C=CC(=C)C=NNC=N"}}, kAtomOptions,
                                             QvQueryBondOption::Order),
                   "CC(C)c1ccc(C=NNC(=N)NN(O)O)cc1"});
  // A SMARTS query keeps its elements in its expressions only; the patterns need them.
  cases.push_back({"SMARTS elements", QvTest::QueriesFromSmarts({{"q", "C-N=N-C"}}), "CN=NC"});
  // An order term alone matches an aromatic bond of that Kekulé order: the graph's single
  // bond must not count as a chain bond.
  cases.push_back({"order-only bond",
                   QvTest::QueriesFromSmiles({{"q", "CC1=CC=C(Cl)C=C1"}}, kAtomOptions,
                                             QvQueryBondOption::Order),
                   "Cc1ccc(Cl)cc1"});
  for (const Case& c : cases) {
    ASSERT_TRUE(c.query[0].query) << c.name;
    QvGraphMolecule target;
    ASSERT_TRUE(QvParseSmiles(target, c.target, QvSmilesParserOptions{}));
    const QvTest::ScreenPairResult pair = QvTest::CheckScreenPair(creator, *c.query[0].query, target);
    // Checked apart from the subset, since a refused query would say nothing about the bits.
    EXPECT_TRUE(pair.queryAccepted) << c.name;
    // The missing bits are those that the query demands and the target lacks; a single one would
    // screen out a true match.
    EXPECT_TRUE(pair.subset) << c.name << ", missing " << pair.missingBits.size() << " bits";
  }
  // Atoms of open aromaticity are refused: under elements and orders alone, the tolyl query
  // matches a Kekulé ring of quinoline that model 2 does not call aromatic in the same way.
  std::vector<QvTest::ScreenQuery> plain = QvTest::QueriesFromSmiles(
      {{"q", "CC1=CC=C(Cl)C=C1"}}, kPlainAtomOptions, kPlainBondOptions);
  EXPECT_FALSE(creator.IsValidQuery(*plain[0].query, nullptr));
  // The element numbers in these templates match aromatic and aliphatic atoms alike, which a plain
  // C or N in SMARTS would not.
  EXPECT_EQ(creator.GetPatternList(L::TertiaryPatterns).front()->GetSmarts(),
            "[#6](~*)(~*)~*~[#7]");
  EXPECT_EQ(creator.GetPatternList(L::QuaternaryPatterns).front()->GetSmarts(),
            "*(~*)(~*)(~*)~*~[#7]");
}

// The decisive check: a screen may rule a match out, never in.
TEST(MoleculeScreenCreator, NoFalseNegativesOnNciQueries) {
  // The queries come from outside data, so a machine without it skips this test and doesn't fail.
  if (QvTest::ScreenQueryFolder().empty()) GTEST_SKIP() << "RDKit or rdkit-data missing";
  QvSystem::QvErrorHandler::SetErrorsFatal(false);
  const QvMoleculeSubSearchScreenCreator& creator = Creator();
  // The targets are screened once and reused by all four runs below.
  std::vector<QvTest::ScreenTarget> targets = QvTest::ScreenNciTargets(creator);
  // A lower bound on the targets, so that a nearly empty set can't pass for success.
  ASSERT_GT(targets.size(), 4900u);
  std::vector<QvTest::ScreenNamedText> smiles;
  for (const QvTest::ScreenSubgraph& subgraph : QvTest::ScreenSubgraphs())
    smiles.push_back({subgraph.name, subgraph.smiles});
  ASSERT_EQ(smiles.size(), 300u);
  const QvTest::ScreenSubsetReport subgraphs = QvTest::CheckScreenSubsets(
      creator, "NCI subgraphs (atoms: element, charge, aromatic, ring; bonds: order, aromatic)",
      QvTest::QueriesFromSmiles(smiles, kAtomOptions, kBondOptions), targets);
  // With bond aromaticity left open, each single or double bond may also lie on an aromatic one.
  // The creator still accepts these queries and has to demand fewer bits where that matters.
  const QvTest::ScreenSubsetReport orders = QvTest::CheckScreenSubsets(
      creator, "NCI subgraphs (atoms: element, charge, aromatic, ring; bonds: order)",
      QvTest::QueriesFromSmiles(smiles, kAtomOptions, QvQueryBondOption::Order), targets);
  // All of these are expected to be refused, so the run guards the refusal and adds nothing to the
  // evidence on bits.
  const QvTest::ScreenSubsetReport plain = QvTest::CheckScreenSubsets(
      creator, "NCI subgraphs (atoms: element; bonds: order)",
      QvTest::QueriesFromSmiles(smiles, kPlainAtomOptions, kPlainBondOptions), targets);
  const QvTest::ScreenSubsetReport lists = QvTest::CheckScreenSubsets(
      creator, "rdkit-data SMARTS lists", QvTest::QueriesFromSmarts(QvTest::ScreenListQueries()),
      targets);
  for (const QvTest::ScreenSubsetReport* report : {&subgraphs, &orders, &plain, &lists}) {
    std::cout << report->Summary() << std::endl;
    // A violation is a pair that matches although the target lacks a demanded bit. One is enough
    // to make the screen unusable as a filter.
    EXPECT_EQ(report->violationCount, 0u) << report->Summary();
  }
  EXPECT_EQ(subgraphs.accepted, 300u);
  EXPECT_EQ(orders.accepted, 300u);
  // Zero violations mean something only if many real matches were tried.
  EXPECT_GT(subgraphs.matchingPairs, 20000u);
  // A screen that demanded nothing would never cause a violation either. The rate shows that the
  // accepted queries do rule out most targets they could.
  EXPECT_GT(subgraphs.ScreenOutRate(), 0.85);
  EXPECT_EQ(plain.refused.size(), 300u);  // open aromaticity
  EXPECT_GT(lists.accepted, 100u);
}

}  // namespace
