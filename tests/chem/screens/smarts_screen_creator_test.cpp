// The SMARTS screen creator: its registration sequence against the golden description list,
// its query checks and preparation, and the bits of molecules and queries with known features.

#include "chem/screens/smarts_screen_creator.h"

#include <gtest/gtest.h>

#include <fstream>
#include <algorithm>
#include <map>
#include <set>
#include <memory>
#include <string>
#include <vector>

#include "chem/model/graph_molecule.h"
#include "chem/model/mol_factory.h"
#include "chem/screens/bit_order_tables.h"
#include "chem/smiles/smarts_parser.h"
#include "chem/smiles/smiles_parser.h"
#include "foundation/byte_stream.h"
#include "foundation/error_handler.h"
#include "tests/test_source_folder.h"

namespace {

using namespace QvChem;

// Checks the screen creator against two recorded lists and a set of small hand-picked molecules
// and queries. The recorded rows tie a registration position to a stored bit and a description, so
// the feature tests name a bit by its description and let Bit() find the number. MoleculeScreen()
// and QueryScreen() turn one line of SMILES or SMARTS into a screen through a single shared
// creator, while the registration test builds its own, because a registry lookup can add entries.
// CapturedWarnings swaps the library's error handler for the length of a scope, so its scopes have
// to end in reverse order.
struct Golden {
  unsigned position;
  unsigned bit;
  std::string description;
};

// The file is read once, on the first call, and later callers share the same vector. A file that
// cannot be opened gives an empty list without an error here; the size check in the registration
// test is what reports it.
const std::vector<Golden>& GoldenList() {
  static const std::vector<Golden> list = [] {
    std::vector<Golden> rows;
    std::ifstream in(QvTest::TestSourceFolder(__FILE__) / "smarts_screen_descriptions.tsv");
    std::string line;
    while (std::getline(in, line)) {
      if (line.empty() || line[0] == '#') continue;
      // A row is position, bit and description, with tabs between. For "3<tab>17<tab>abc" tab1 is
      // 1 and tab2 is 4, which cuts out "3", "17" and "abc". The description is kept as it stands,
      // so the double space in "nitrogen  (1X)" counts when Bit() compares.
      const std::size_t tab1 = line.find('\t'), tab2 = line.find('\t', tab1 + 1);
      rows.push_back({static_cast<unsigned>(std::stoul(line.substr(0, tab1))),
                      static_cast<unsigned>(std::stoul(line.substr(tab1 + 1, tab2 - tab1 - 1))),
                      line.substr(tab2 + 1)});
    }
    return rows;
  }();
  return list;
}

unsigned Bit(const std::string& description) {
  for (const Golden& row : GoldenList())
    if (row.description == description) return row.bit;
  // A misspelt description fails the test here. The 0 that follows is only there to return
  // something and is itself a bit index, so the caller's own expectation on it means nothing.
  ADD_FAILURE() << "no description \"" << description << "\"";
  return 0;
}

const QvSMARTSSubSearchScreenCreator& Creator() {
  static const QvSMARTSSubSearchScreenCreator creator;
  return creator;
}

// Warnings printed while it lives.
class CapturedWarnings {
 public:
  // The handler is installed first and then told not to treat errors as fatal, so a refused query
  // comes back to the test as a return value with its text captured.
  CapturedWarnings() : saved_(QvSystem::QvErrorHandler::ReplaceImpl(&handler_)) {
    handler_.SetErrorsFatal(false);
  }
  // The destructor body runs before the members are destroyed, so the old handler is back before
  // handler_ and out_ go away. Without this the library would go on writing through a dead object.
  ~CapturedWarnings() { QvSystem::QvErrorHandler::ReplaceImpl(saved_); }
  std::string Text() { return out_.GetString(); }

 private:
  // The order of these members matters: handler_ writes to out_, and the initialiser of saved_
  // installs handler_, so both must be built before it.
  QvPlatform::qvosstream out_;
  QvSystem::QvErrorHandlerStreamImpl handler_{out_};
  QvSystem::QvErrorHandlerImplBase* saved_;
};

// Only parses, adding neither implied terms nor rings, so the tests see what IsValidQuery and
// PrepareQuery do with a query straight from the parser.
std::unique_ptr<QvQMolBase> Query(const char* smarts) {
  std::unique_ptr<QvQMolBase> query = QvNewQMolBasePtr();
  EXPECT_TRUE(QvParseSmarts(*query, smarts, 3)) << smarts;
  return query;
}

// EXPECT is used since the fatal ASSERT macros work only in functions that return void. The
// molecule is passed on as parsed, which leaves its preparation to MakeMoleculeScreen.
QvSubSearchScreen MoleculeScreen(const char* smiles) {
  QvGraphMolecule mol;
  EXPECT_TRUE(QvParseSmiles(mol, smiles, QvSmilesParserOptions{})) << smiles;
  QvSubSearchScreen screen;
  EXPECT_TRUE(Creator().MakeMoleculeScreen(screen, mol));
  return screen;
}

QvSubSearchScreen QueryScreen(const char* smarts) {
  QvSubSearchScreen screen;
  // The temporary query lives until the end of the full expression, long enough for the call that
  // reads it.
  EXPECT_TRUE(Creator().MakeQueryScreen(screen, *Query(smarts), "test")) << smarts;
  return screen;
}

TEST(SMARTSScreenCreator, RegistersTheGoldenDescriptionsInOrder) {
  const std::vector<Golden>& golden = GoldenList();
  ASSERT_EQ(golden.size(), 876u);
  // A fresh creator, because asking the registry for an unknown description would add it, and with
  // the shared creator that would reach the other tests.
  QvSMARTSSubSearchScreenCreator creator;
  QvScreenBitRegistry& registry = creator.GetBitRegistry();
  ASSERT_EQ(registry.GetNextIndex(), 876u);
  // A known description takes no new position, so equal bits for all 876 and an unchanged
  // count mean the registry holds exactly this list in this order (the bit order table is a
  // permutation, so the bit names the position).
  for (const Golden& row : golden) {
    // The file is checked against the order table before the registry is, so a stale file is not
    // mistaken for a registration error. Position 0, for example, belongs to bit 441.
    ASSERT_EQ(row.bit, static_cast<unsigned>(kSMARTSScreenBitOrder[row.position]));
    EXPECT_EQ(registry.GetBit(row.description), row.bit)
        << "position " << row.position << " \"" << row.description << "\"";
  }
  EXPECT_EQ(registry.GetNextIndex(), 876u);
}

TEST(SMARTSScreenCreator, ScreenTypeAndNamedSlots) {
  const QvSMARTSSubSearchScreenCreator& creator = Creator();
  EXPECT_EQ(creator.GetScreenType().GetType(), 3);
  // The size is 28 words of 32 bits, which leaves 20 bits beyond the 876 registered descriptions.
  EXPECT_EQ(creator.GetScreenType().GetBitCount(), 896u);
  EXPECT_EQ(creator.GetScreenType().GetName(), "SMARTS SubSearch Screen");
  EXPECT_EQ(creator.GetScreenType().GetVersion(), 144);
  const std::vector<unsigned>& named = creator.GetNamedBits();
  ASSERT_EQ(named.size(), 896u);
  for (unsigned k = 0; k <= 46; ++k)
    EXPECT_EQ(named[k], static_cast<unsigned>(kSMARTSScreenBitOrder[k])) << k;
  // These are literal numbers on purpose: the loop above compares with the order table and would
  // still pass if the table and the named bits changed together.
  EXPECT_EQ(named[0], 441u);
  EXPECT_EQ(named[24], 895u);
  EXPECT_EQ(named[25], 885u);
  // Past slot 46, slot and position drift apart. The offset is 21 for slots 47 to 132 in this
  // list, then 86 at 142, 380 at 143, 483 at 170, 495 at 180 and 647 at 181 and 182, so the slots
  // chosen catch a shift on either side of a jump.
  const struct { unsigned slot, position; } slots[] = {
      {47, 68}, {52, 73}, {53, 74}, {132, 153}, {142, 228}, {143, 523}, {170, 653},
      {180, 675}, {181, 828}, {182, 829}};
  for (const auto& s : slots)
    EXPECT_EQ(named[s.slot], static_cast<unsigned>(kSMARTSScreenBitOrder[s.position])) << s.slot;
}

// The golden list of the SMARTS: count-only patterns register nothing, so only this catches a
// lost or extra one there.
TEST(SMARTSScreenCreator, CompilesTheGoldenSmartsInOrder) {
  std::ifstream in(QvTest::TestSourceFolder(__FILE__) / "smarts_screen_patterns.txt");
  std::vector<std::string> golden;
  // Each line is taken as a pattern, with no skipping of blank or # lines as in GoldenList().
  for (std::string line; std::getline(in, line);) golden.push_back(line);
  ASSERT_EQ(golden.size(), 534u);
  // 382 single-bit, 75 multi-count and 77 count-only patterns, all distinct.
  EXPECT_EQ(Creator().GetPatternSmarts(), golden);
}

TEST(SMARTSScreenCreator, IsValidQueryRefusesWithTheMessages) {
  // Messages are compared to the letter. The hydrogen refusal starts with the query's name and the
  // isotope and hybridisation refusals start with the screen's name, so the two wordings cannot be
  // swapped.
  const struct {
    const char* smarts;
    bool valid;
    const char* message;
  } cases[] = {
      {"CCO", true, ""},
      {"[#6]", true, ""},                // one atom, no bonds: passes the bond test
      {"[$(CC),$(CO)]N", true, ""},      // recursive patterns are accepted
      {"[C;H2;X4]=,#[N+]", true, ""},
      {"[H]C", false, "Warning: q : 'SMARTS SubSearch Screen' can not be generated for a query with explicit hydrogen!\n"},
      {"[#1]C", false, "Warning: q : 'SMARTS SubSearch Screen' can not be generated for a query with explicit hydrogen!\n"},
      {"[13C]C", false, "Warning: SMARTS SubSearch Screen : 'q' can not be generated for a query!\n"},
      {"[C^2]C", false, "Warning: SMARTS SubSearch Screen : 'q' can not be generated for a query!\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.smarts);
    std::unique_ptr<QvQMolBase> query = Query(c.smarts);
    {
      CapturedWarnings warnings;
      EXPECT_EQ(Creator().IsValidQuery(*query, "q"), c.valid);
      EXPECT_EQ(warnings.Text(), c.message);
    }
    // A null name silences the message but must not change the verdict. The inner scope above has
    // ended by now, so this capture starts empty.
    CapturedWarnings silent;
    EXPECT_EQ(Creator().IsValidQuery(*query, nullptr), c.valid);
    EXPECT_EQ(silent.Text(), "");
  }
  std::unique_ptr<QvQMolBase> empty = QvNewQMolBasePtr();
  CapturedWarnings warnings;
  EXPECT_FALSE(Creator().IsValidQuery(*empty, "q"));
  EXPECT_EQ(warnings.Text(),
            "Warning: q : 'SMARTS SubSearch Screen' invalid query molecule!\n");
  // MakeQueryScreen has to apply the same refusal, and a refused query leaves this new screen
  // invalid.
  QvSubSearchScreen screen;
  EXPECT_FALSE(Creator().MakeQueryScreen(screen, *empty, nullptr));
  EXPECT_FALSE(screen.IsValid());
}

TEST(SMARTSScreenCreator, PrepareQueryWritesWhatTheExpressionsFix) {
  // The outer atoms are fixed by their expressions, to 7 and 8, but the middle one may be carbon
  // or nitrogen. Preparation must leave its number alone, hence the snapshot taken beforehand.
  std::unique_ptr<QvQMolBase> query = Query("[#7]-[C,N]=O");
  std::vector<int> before;
  QvForEachQueryAtom(*query, [&](const QvQAtomBase& atom) { before.push_back(atom.GetAtomicNum()); });
  ASSERT_TRUE(Creator().PrepareQuery(*query));
  std::vector<int> elements, orders;
  QvForEachQueryAtom(*query, [&](const QvQAtomBase& atom) { elements.push_back(atom.GetAtomicNum()); });
  QvForEachQueryBond(*query, [&](const QvQBondBase& bond) { orders.push_back(bond.GetOrder()); });
  // Comparing with before[1] relies on the atoms being visited in the order the SMARTS writes
  // them.
  EXPECT_EQ(elements, (std::vector<int>{7, before[1], 8}));
  EXPECT_EQ(orders, (std::vector<int>{1, 2}));
}

// Named and registered bits of molecules: set, and not set.
TEST(SMARTSScreenCreator, MoleculeBits) {
  // The (nX) bits are thresholds, so a count of two sets (1X) and (2X) but not (3X), as C=CC shows
  // for "bond C=". Several cases come in pairs around a limit: rings of 9 and 10 atoms, charges of
  // +1 and +2, and N and O separated by two carbons or by three.
  const struct {
    const char* smiles;
    std::vector<const char*> set;
    std::vector<const char*> unset;
  } cases[] = {
      {"C=C=C", {"bond =C=", "bond C= (1X)", "bond C= (2X)", "bond C= (3X)"}, {}},
      {"C=CC", {"bond C= (1X)", "bond C= (2X)"}, {"bond C= (3X)", "bond =C="}},
      {"c1ccncc1",
       {"nitrogen  (1X)", "nitrogen aromatic (1X)", "6-membered aromatic ring min 1 N"},
       {"nitrogen aromatic (2X)"}},
      {"CCCCO", {"oxygen (1X)"}, {"nitrogen  (1X)", "nitrogen aromatic (1X)", "nitrogen ring (1X)"}},
      {"c1cnc[nH]1",
       {"5-membered aromatic ring min 1 N", "5-membered ring min 2 N"},
       {"5-membered aromatic ring exactly 1 N"}},
      {"c1cc[nH]c1", {"5-membered aromatic ring exactly 1 N"}, {}},
      {"C1CNCNC1", {"6-membered ring min 5 carbons", "6-membered ring min 2 N"}, {}},
      {"C1CCCCCCCCC1", {"10-12-membered ring"}, {"13-15-membered ring"}},
      {"C1CCCCCCCC1", {"9-membered ring"}, {"10-12-membered ring"}},
      {"C1CC1", {"'propane' uncommon", "'propane' rare", "3-membered ring"}, {}},
      // Bridged: too crowded to tell the substitution families apart.
      {"C1CC2CCC1C2", {"5-membered orto uncommon", "5-membered orto rate",
                       "6-membered meta rare", "6-membered para rate"}, {}},
      {"C[N++](C)(C)C", {"any charge (1X)"}, {"charge (+)", "[N+]", "any charge (2X)"}},
      {"C[N+](C)(C)C", {"any charge (1X)", "charge (+)", "[N+]"}, {}},
      {"CCCCC", {}, {"4 min neighbors (radius 1) (1X)", "4 min neighbors (radius 1) (2X)"}},
      {"CC(C)(C)C(C)(C)C", {}, {"4 min neighbors (radius 1) (1X)"}},
      {"O=C(O)CCN", {"N-C-C", "O-C=O", "C(-C)(=O)-O"}, {"'butane' N~C~C~O"}},
      {"NCCO", {"N-C-C", "O-C-C", "'butane' N~C~C~O"}, {"O-C=O"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.smiles);
    const QvSubSearchScreen screen = MoleculeScreen(c.smiles);
    ASSERT_TRUE(screen.IsValid());
    EXPECT_EQ(screen.GetSize(), 896u);
    for (const char* description : c.set) EXPECT_TRUE(screen.IsBitOn(Bit(description))) << description;
    for (const char* description : c.unset)
      EXPECT_FALSE(screen.IsBitOn(Bit(description))) << description;
  }
}

TEST(SMARTSScreenCreator, QueryBitsStayBelowTheFeatureTheyGuarantee) {
  // A query may set a bit only if every molecule it matches has it too, since one bit too many
  // would screen out real matches. [C,N]1CCCCC1 also matches an all-carbon ring, so it must not
  // ask for nitrogen, and C~C must not ask for a double bond. The unset lists therefore matter
  // most here.
  const struct {
    const char* smarts;
    std::vector<const char*> set;
    std::vector<const char*> unset;
  } cases[] = {
      // A 3-ring query guarantees neither 'propane' remainder bit.
      {"C1CC1", {"3-membered ring"}, {"'propane' uncommon", "'propane' rare"}},
      // Crowded as a query: no substitution remainder bit.
      {"C1CC2CCC1C2", {}, {"5-membered orto uncommon", "6-membered meta rare",
                           "6-membered para rate"}},
      {"[#6]1~[#6]~[#6]~[#6]~[#6]~[#6]~1", {"6-membered ring (1X)"}, {"6-membered ring (2X)"}},
      {"c1ccncc1", {"nitrogen  (1X)", "nitrogen aromatic (1X)"}, {"nitrogen aromatic (2X)"}},
      {"[C,N]1CCCCC1", {"6-membered ring (1X)"}, {"6-membered uncommon", "nitrogen  (1X)"}},
      {"C1CNCNC1", {"6-membered ring min 5 carbons"}, {}},
      {"C~C", {}, {"bond C= (1X)", "chain single"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.smarts);
    const QvSubSearchScreen screen = QueryScreen(c.smarts);
    ASSERT_TRUE(screen.IsValid());
    for (const char* description : c.set) EXPECT_TRUE(screen.IsBitOn(Bit(description))) << description;
    for (const char* description : c.unset)
      EXPECT_FALSE(screen.IsBitOn(Bit(description))) << description;
  }
}

TEST(SMARTSScreenCreator, RetypesAndClearsTheScreenItIsGiven) {
  QvSubSearchScreen screen;
  // The screen starts with another size and a bit already on, so that leftovers would show in the
  // comparison below.
  screen.SetSize(768);
  screen.SetBitOn(5);
  QvGraphMolecule mol;
  ASSERT_TRUE(QvParseSmiles(mol, "CC", QvSmilesParserOptions{}));
  // SetMoleculeBits is given a prepared molecule. MakeMoleculeScreen covers both steps in one
  // call, and the two routes must give equal screens.
  ASSERT_TRUE(Creator().PrepareMolecule(mol));
  ASSERT_TRUE(Creator().SetMoleculeBits(screen, mol));
  // The addresses are compared, not the contents: the screen refers to the creator's own type
  // object, so the creator has to outlive that use.
  EXPECT_EQ(screen.GetScreenType(), &Creator().GetScreenType());
  EXPECT_EQ(screen.GetSize(), 896u);
  const QvSubSearchScreen again = MoleculeScreen("CC");
  EXPECT_TRUE(screen == again);
  // The bits of the never-reached positions stay clear.
  for (unsigned position = 876; position < 896; ++position)
    EXPECT_FALSE(screen.IsBitOn(static_cast<unsigned>(kSMARTSScreenBitOrder[position])));
}

}  // namespace
