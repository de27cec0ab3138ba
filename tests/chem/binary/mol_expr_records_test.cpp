// Query expression records: the bytes of each kind, what reads back, the warnings of what
// cannot be stored, expressions nested too deep, and real SMARTS sets (rdkit-data's fragment
// patterns and PAINS filters) written as query molecules, read back, written again to the
// same bytes and matching the same atoms of NCI molecules.

#include "chem/binary/mol_expr_records.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "binary_test_util.h"
#include "chem/model/graph_molecule.h"
#include "chem/perception/hydrogens.h"
#include "chem/smiles/query_expr.h"
#include "chem/smiles/smarts_parser.h"
#include "chem/smiles/smiles_parser.h"
#include "chem/smiles/subsearch.h"
#include "foundation/error_handler.h"
#include "tests/support/rdkit_data.h"
#include "tests/support/warnings.h"

namespace {

using QvTest::Warnings;

using namespace QvChem;
using namespace QvBinaryTest;
using QvSystem::QvBReturn;

// Each value is narrowed to one char, so -1 and 0xFF give the same byte. A list also carries zero
// bytes, at which a plain string literal turned into a std::string would stop.
std::string Bytes(std::initializer_list<int> values) {
  std::string bytes;
  for (int v : values) bytes.push_back(static_cast<char>(v));
  return bytes;
}

// Returns whatever reached the stream even when the write fails, so a test can compare the bytes
// of a refused or lossy write. The result of the write itself goes to ok, which may be null when
// the caller looks only at the bytes.
std::string WriteExpr(const QvExprBase& expr, QvSystem::QvBinaryIOHandlerBase& handler,
                      bool* ok = nullptr) {
  QvPlatform::qvosstream out;
  const bool written = QvSystem::QvBWriteTypedRecord<QvExprBase>(out, expr, handler);
  if (ok) *ok = written;
  return out.GetString();
}

// The reader hands its new expression over through a raw pointer that starts as null. Success with
// a null expression is therefore a real outcome: the record was well formed but held nothing that
// can be rebuilt. The reset runs on failure too, so an expression from an earlier call never
// survives into the next check.
QvBReturn ReadExpr(const std::string& bytes, std::unique_ptr<QvExprBase>& expr,
                   QvSystem::QvBinaryIOHandlerBase& handler) {
  QvPlatform::qvisstream in;
  in.openstring(bytes.data(), bytes.size(), false);
  QvExprBase* slot = nullptr;
  const QvBReturn result = QvSystem::QvBReadTypedRecord<QvExprBase*>(in, slot, handler);
  expr.reset(slot);
  return result;
}

// Operands are complete records inside the body of their operator. "Not in a ring" is Expr(3,
// Expr(16, 1)): the outer body is the kind byte 3 followed by the whole inner record, header
// included.
std::string Expr(const std::string& body) { return Record("QvExprBase", body); }

// Every case goes from object to bytes, from bytes to object, and to bytes again. The second write
// matters because some classes do not come back as the class that was written, yet the record must
// stay the same.
TEST(MolExprRecords, BytesOfEachKindAndWhatReadsBack) {
  auto handler = MolHandler();
  struct Case {
    std::function<QvExprBase*()> make;
    std::string bytes;
    unsigned readKind;  // 0: nothing reads back
    const char* why;
  };
  // The first byte of each body is the kind, followed by its values. Multi-byte numbers are stored
  // low byte first: 300 is 0x012C and appears as 0x2C, 0x01, 0, 0, and 70000 is 0x00011170 and
  // appears as 0x70, 0x11, 0x01, 0. The checks after the loop pick cases 0 and 6 by index, so a
  // new case belongs at the end of the table.
  const Case cases[] = {
      {[] { return new QvAndExpr(new QvElementExpr(8), new QvChargeExpr(-1)); },
       Expr(Bytes({1}) + Expr(Bytes({5, 8})) + Expr(Bytes({11, 0xFF}))), QvExprKind::And,
       "element 8 and charge -1"},
      {[] { return new QvBondOrderExpr(2); }, Expr(Bytes({24, 2})), QvExprKind::BondOrder,
       "bond order 2"},
      {[] { return new QvIntTypeExpr(300); }, Expr(Bytes({27, 1, 0x2C, 0x01, 0, 0})),
       QvExprKind::IntType, "int type 300"},
      {[] { return new QvConstExpr; }, Expr(Bytes({4})), QvExprKind::Const, "constant"},
      {[] { return new QvStringTypeExpr("C.ar"); }, Expr(Bytes({28, 0x84}) + "C.ar"),
       QvExprKind::StringType, "four-character type"},
      {[] { return new QvStringTypeExpr(""); }, Expr(Bytes({28, 0x80})), 0, "empty type"},
      {[] { return new QvHvyDegreeExpr(3); }, Expr(Bytes({13, 3})), QvExprKind::Degree,
       "heavy degree"},
      {[] { return new QvAromElemExpr(true, 7); }, Expr(Bytes({6, 7, 1})), QvExprKind::AromElem,
       "aromatic nitrogen"},
      {[] { return new QvNotExpr(new QvRingExpr(true)); },
       Expr(Bytes({3}) + Expr(Bytes({16, 1}))), QvExprKind::Not, "not in a ring"},
      {[] { return new QvHCountExpr(-1, -1); }, Expr(Bytes({9, 1})), QvExprKind::HCount,
       "bare H: exactly one"},
      {[] { return new QvSymClassExpr(70000); }, Expr(Bytes({29, 1, 0x70, 0x11, 0x01, 0})),
       QvExprKind::SymClass, "symmetry class"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    std::unique_ptr<QvExprBase> expr(c.make());
    const std::string bytes = WriteExpr(*expr, *handler);
    EXPECT_EQ(ToHex(bytes), ToHex(c.bytes));
    std::unique_ptr<QvExprBase> back;
    ASSERT_EQ(ReadExpr(bytes, back, *handler), QvBReturn::Success);
    // The empty string type is written as a proper record but yields no expression, so there is
    // nothing to ask for a kind or to write again.
    if (c.readKind == 0) {
      EXPECT_EQ(back, nullptr);
      continue;
    }
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->GetExprType(), c.readKind);
    // A bare H is made with the range -1 to -1 and stored as the count 1. What reads back must
    // again store 1, or each round trip would alter the file.
    EXPECT_EQ(ToHex(WriteExpr(*back, *handler)), ToHex(bytes));
  }
  std::unique_ptr<QvExprBase> back;
  ASSERT_EQ(ReadExpr(cases[0].bytes, back, *handler), QvBReturn::Success);
  const auto* both = dynamic_cast<QvAndExpr*>(back.get());
  ASSERT_NE(both, nullptr);
  // The stored byte is 0xFF, so this shows it is read as a signed value: -1 and not 255.
  EXPECT_EQ(dynamic_cast<QvChargeExpr*>(both->GetRight())->GetCharge(), -1);
  // Reading into the same pointer frees the And expression, so the pointer taken from it above
  // must not be used from here on.
  ASSERT_EQ(ReadExpr(cases[6].bytes, back, *handler), QvBReturn::Success);
  // A heavy degree goes in and a plain degree comes out, since both share the record kind 13.
  EXPECT_NE(dynamic_cast<QvDegreeExpr*>(back.get()), nullptr);
}

// These writes are lossy and not refused: a record still comes out, and the warning is the only
// sign that it differs from the expression.
TEST(MolExprRecords, WhatCannotBeStoredIsReported) {
  auto handler = MolHandler();
  struct Case {
    std::function<QvExprBase*()> make;
    std::string bytes;
    const char* warning;
  };
  // A value that does not fit keeps its low byte: 300 is 0x012C, so 0x2C is stored and would read
  // as element 44. A charge of 200 does fill one byte, but charges are signed, so that byte would
  // read back as -56. The range 1 to 3 keeps only its lower end, and the kind without a stored
  // form leaves its bare number 40.
  const Case cases[] = {
      {[] { return new QvRingElemExpr(6, true); }, Expr(Bytes({40})),
       "attempt to write unknown expression to QvBinary file"},
      {[] { return new QvChargeExpr(200); }, Expr(Bytes({11, 200})),
       "expression value 200 does not fit"},
      {[] { return new QvElementExpr(300); }, Expr(Bytes({5, 0x2C})),
       "expression value 300 does not fit"},
      {[] { return new QvHCountExpr(1, 3); }, Expr(Bytes({9, 1})),
       "hydrogen count range 1 to 3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.warning);
    std::unique_ptr<QvExprBase> expr(c.make());
    std::string bytes;
    // The write runs inside the lambda so that its warnings are captured, while the bytes leave
    // through the captured reference and are compared afterwards.
    EXPECT_NE(Warnings([&] { bytes = WriteExpr(*expr, *handler); }).find(c.warning),
              std::string::npos);
    EXPECT_EQ(ToHex(bytes), ToHex(c.bytes));
  }
  // Kind 40 reads back as nothing; a recursive term is reported on reading, never fatal.
  std::unique_ptr<QvExprBase> back;
  EXPECT_EQ(ReadExpr(Expr(Bytes({40})), back, *handler), QvBReturn::Success);
  EXPECT_EQ(back, nullptr);
  QvBReturn result = QvBReturn::Success;
  EXPECT_NE(Warnings([&] { result = ReadExpr(Expr(Bytes({21})), back, *handler); })
                .find("Recurs not implemented yet, dammit!"),
            std::string::npos);
  EXPECT_EQ(result, QvBReturn::Success);
  EXPECT_EQ(back, nullptr);
  // A body shorter than its length.
  const std::string element = Expr(Bytes({5, 6}));
  EXPECT_EQ(ReadExpr(element.substr(0, element.size() - 1), back, *handler),
            QvBReturn::IncorrectSize);
}

// Nested deeper than records may go: writing fails with a warning, and a crafted record of
// two thousand levels is refused without exhausting the stack.
TEST(MolExprRecords, NestingTooDeepIsAnError) {
  // The depth limit has to hold in both directions: the writer must not produce a record that the
  // reader would refuse, and the reader cannot rely on its input having come from the writer.
  auto handler = MolHandler();
  QvExprBase* deep = new QvConstExpr;
  // The tree is built from the inside out. Each new term takes over the previous one, so only the
  // outermost pointer needs an owner afterwards.
  for (int level = 0; level < 300; ++level) deep = new QvNotExpr(deep);
  std::unique_ptr<QvExprBase> owned(deep);
  // Starts as true so that the check below can pass only if the write itself reported the failure.
  bool ok = true;
  EXPECT_NE(Warnings([&] { WriteExpr(*owned, *handler, &ok); }).find("nested more than"),
            std::string::npos);
  EXPECT_FALSE(ok);

  std::string crafted = Expr(Bytes({4}));
  // The bytes are assembled by hand because the writer already gives up at 300 levels. Every turn
  // wraps the whole previous record in another Not, so the constant ends up 2000 records deep.
  for (int level = 0; level < 2000; ++level) crafted = Expr(Bytes({3}) + crafted);
  std::unique_ptr<QvExprBase> back;
  QvBReturn result = QvBReturn::Success;
  EXPECT_NE(Warnings([&] { result = ReadExpr(crafted, back, *handler); }).find("nested more than"),
            std::string::npos);
  EXPECT_NE(result, QvBReturn::Success);
  // A refusal deep inside must not hand out the outer levels, which would be a Not without its
  // operand.
  EXPECT_EQ(back, nullptr);

  // Forty levels are well within reach.
  deep = new QvConstExpr;
  for (int level = 0; level < 40; ++level) deep = new QvNotExpr(deep);
  // Frees the 300-level tree before the shorter one takes its place.
  owned.reset(deep);
  // The flag is still false from the refused write, so the check below also shows that a good
  // write sets it.
  const std::string bytes = WriteExpr(*owned, *handler, &ok);
  EXPECT_TRUE(ok);
  ASSERT_EQ(ReadExpr(bytes, back, *handler), QvBReturn::Success);
  EXPECT_EQ(WriteExpr(*back, *handler), bytes);
}

// A pattern that does not parse is recorded as a failure with its text, but the query is returned
// all the same, so the calling test runs on.
std::unique_ptr<QvQueryMolecule> Smarts(const char* text) {
  auto query = std::make_unique<QvQueryMolecule>();
  EXPECT_TRUE(QvParseSmarts(*query, text, 0)) << text;
  return query;
}

TEST(MolExprRecords, QueryMoleculesReadBack) {
  auto handler = MolHandler();
  // Small, but it covers a term of each joining sort: a low-precedence "and" on the first atom, an
  // explicit double bond, and an "or" nested under an "and" on the last atom.
  const std::unique_ptr<QvQueryMolecule> query = Smarts("[#6;X3](=O)[O;H1,-1]");
  const std::string bytes = Written<QvQMolBase>(*query, *handler);
  QvQueryMolecule back;
  ASSERT_EQ(ReadInto<QvQMolBase>(bytes, back, *handler), QvBReturn::Success);
  EXPECT_EQ(back.NumAtoms(), 3u);
  EXPECT_EQ(back.NumBonds(), 2u);
  EXPECT_TRUE(QvCheckQueryExpressions(back, nullptr));
  EXPECT_EQ(ToHex(Written<QvQMolBase>(back, *handler)), ToHex(bytes));

  // A query atom without an expression: no record at all.
  dynamic_cast<QvQBase*>(Atoms(back)[1])->SetExpr(nullptr);
  // Preset to true, so that the check for false proves the writer reported the missing expression.
  bool ok = true;
  std::string again;
  EXPECT_NE(Warnings([&] { again = Written<QvQMolBase>(back, *handler, &ok); })
                .find("unable to write QvQMolBase -- missing atom expression"),
            std::string::npos);
  EXPECT_FALSE(ok);
  EXPECT_EQ(again.find("QvQMolExprs"), std::string::npos);

  // Fewer expression records than atoms, and a failing one: the code, the earlier ones kept.
  struct Case {
    std::string body;
    QvBReturn result;
    const char* why;
  };
  // The molecule has three atoms and two bonds, so five expressions are expected. The first body
  // ends cleanly after one record, the second ends in the middle of its second record, and both
  // must give the same code.
  const Case cases[] = {
      {Expr(Bytes({5, 6})), QvBReturn::IncorrectSize, "one record for three atoms"},
      {Expr(Bytes({5, 6})) + Expr(Bytes({5, 6})).substr(0, 13), QvBReturn::IncorrectSize,
       "a cut record"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    QvQueryMolecule partial;
    // The molecule is first read whole, so its atoms already have expressions when the short body
    // is applied on top of them.
    ASSERT_EQ(ReadInto<QvQMolBase>(bytes, partial, *handler), QvBReturn::Success);
    QvPlatform::qvisstream in;
    in.openstring(c.body.data(), c.body.size(), false);
    EXPECT_EQ(QvQMolExprReadFxn().Read(in, partial, c.body.size(), *handler), c.result);
    // The first atom came in as [#6;X3], which is an "and" of two terms. Finding a plain element 6
    // here shows that the first record had replaced it before the reading failed, and that the
    // failure did not undo this.
    EXPECT_EQ(dynamic_cast<QvElementExpr*>(dynamic_cast<QvQBase*>(Atoms(partial)[0])->GetExpr())
                  ->GetElem(),
              6);
  }
}

// Query molecules without atoms, one holding a record no reader knows (a malformed plain-data
// record, kept unparsed): what was written reads back and writes the same bytes.
TEST(MolExprRecords, EmptyQueryMoleculesReadBack) {
  auto handler = MolHandler();
  const std::string inputs[] = {
      Bytes({0x01, 0x8a, 0x01, 0x3f, 0x00, 0x81, 0x6e, 0x01, 0x05, 0x00, 0x00, 0x00}),
      Written<QvQMolBase>(QvQueryMolecule(), *handler),
  };
  for (const std::string& input : inputs) {
    SCOPED_TRACE(ToHex(input));
    QvQueryMolecule mol;
    ASSERT_EQ(ReadInto<QvQMolBase>(input, mol, *handler), QvBReturn::Success);
    // The comparison starts from what this code writes and not from the input, which need not be
    // in the form the writer would choose.
    const std::string bytes = Written<QvQMolBase>(mol, *handler);
    // Without atoms there are no expressions, and the writer leaves the record out instead of
    // writing an empty one.
    EXPECT_EQ(bytes.find("QvQMolExprs"), std::string::npos);
    QvQueryMolecule back;
    ASSERT_EQ(ReadInto<QvQMolBase>(bytes, back, *handler), QvBReturn::Success);
    EXPECT_EQ(ToHex(Written<QvQMolBase>(back, *handler)), ToHex(bytes));
  }
  // A 3D one writes no graph record, whose body would be empty: it still reads back 3D.
  QvQueryMolecule solid;
  ASSERT_EQ(ReadInto<QvQMolBase>(inputs[0], solid, *handler), QvBReturn::Success);
  solid.SetDimension(3);
  const std::string bytes = Written<QvQMolBase>(solid, *handler);
  // Empty output would read back as a default molecule and lose the dimension, so something must
  // be written even though there are no atoms.
  ASSERT_FALSE(bytes.empty());
  QvQueryMolecule back;
  ASSERT_EQ(ReadInto<QvQMolBase>(bytes, back, *handler), QvBReturn::Success);
  EXPECT_EQ(back.GetDimension(), 3u);
  EXPECT_EQ(ToHex(Written<QvQMolBase>(back, *handler)), ToHex(bytes));
}

// ---- Real SMARTS sets ----

struct Pattern {
  // Used only to identify a pattern in a failure message, so repeated names do no harm.
  std::string name;
  std::string smarts;
};

// Reads two layouts into one list. The fragment file is tab separated, with the name in the first
// field and the SMARTS in the third. The PAINS file has two quoted fields, SMARTS first and name
// second. Comment lines and lines that do not fit the layout are skipped.
std::vector<Pattern> RealPatterns() {
  std::vector<Pattern> patterns;
  std::ifstream fragments(QvTest::kFragmentFile);
  for (std::string line; std::getline(fragments, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> fields;
    std::stringstream split(line);
    for (std::string field; std::getline(split, field, '\t');) fields.push_back(field);
    if (fields.size() >= 3) patterns.push_back({fields[0], fields[2]});
  }
  std::ifstream pains(QvTest::kPainsFile);
  for (std::string line; std::getline(pains, line);) {
    // The separator is searched for with its quotes because SMARTS contain commas of their own.
    const std::size_t close = line.find("\",\"");
    if (line.size() < 2 || line[0] != '"' || close == std::string::npos) continue;
    // For the line "CO","x" of 8 characters the separator starts at 3. The SMARTS is the 2
    // characters from position 1, and the name is the 8 - 3 - 4 = 1 character from position 6,
    // which leaves out the closing quote.
    patterns.push_back({line.substr(close + 3, line.size() - close - 4), line.substr(1, close - 1)});
  }
  return patterns;
}

// Whether every term has a stored form: no recursive pattern, no kind past 29.
bool Storable(const QvExprBase* expr) {
  // A missing expression counts as not storable, since the writer refuses a molecule that has one.
  if (expr == nullptr) return false;
  const unsigned kind = expr->GetExprType();
  // Operators are looked through before the kind is tested: their own kind is storable, but one
  // recursive pattern anywhere below spoils the whole term.
  if (const auto* e = dynamic_cast<const QvAndExpr*>(expr))
    return Storable(e->GetLeft()) && Storable(e->GetRight());
  if (const auto* e = dynamic_cast<const QvOrExpr*>(expr))
    return Storable(e->GetLeft()) && Storable(e->GetRight());
  if (const auto* e = dynamic_cast<const QvNotExpr*>(expr)) return Storable(e->GetChild());
  return kind != 0 && kind < 30 && kind != QvExprKind::Recurs;
}

// Bonds carry expressions just as atoms do, so a single term without a stored form on either makes
// the whole query unfit for the round trip.
bool Storable(const QvQMolBase& query) {
  for (QvSystem::QvOwnedIter<QvQAtomBase> a(query.GetQAtoms()); a->IsValid(); a->Next())
    if (!Storable(dynamic_cast<const QvQBase*>(a->Target())->GetExpr())) return false;
  for (QvSystem::QvOwnedIter<QvQBondBase> b(query.GetQBonds()); b->IsValid(); b->Next())
    if (!Storable(dynamic_cast<const QvQBase*>(b->Target())->GetExpr())) return false;
  return true;
}

// The unique matches as sorted lists of target atom indices.
std::set<std::vector<unsigned>> Matches(const QvSubSearch& search, QvMolBase& mol) {
  // Has to run before the match, and for every pairing of molecule and search, as it readies the
  // molecule for this one search.
  QvPrepareSearch(mol, search);
  std::set<std::vector<unsigned>> found;
  QvSystem::QvOwnedIter<QvMatchBase> matches(search.Match(mol, true));
  for (; matches->IsValid(); matches->Next()) {
    std::vector<unsigned> atoms;
    QvSystem::QvOwnedIter<QvAtomBase> it(matches->Target()->GetTargetAtoms());
    for (; it->IsValid(); it->Next()) atoms.push_back(it->Target()->GetIdx());
    // Sorting drops the order in which the pattern visits the atoms: matches listed as 5, 2, 3 and
    // as 3, 2, 5 both become 2, 3, 5. The comparison is thus about which atoms are covered, not
    // which pattern atom lies on which.
    std::sort(atoms.begin(), atoms.end());
    found.insert(atoms);
  }
  return found;
}

TEST(MolExprRecordsRdkitData, RealSmartsRoundTripAndMatchTheSameAtoms) {
  namespace fs = std::filesystem;
  if (!fs::exists(QvTest::kFragmentFile) || !fs::exists(QvTest::kPainsFile) ||
      !fs::exists(QvTest::kNciFile))
    GTEST_SKIP() << QvTest::RdkitDataAbsent(QvTest::kPainsFile);
  // Patterns that fail to parse are expected in these files, and their messages would drown the
  // summary printed at the end.
  QvSystem::QvScopedErrorLevel quiet(QvSystem::QvErrorLevel::Silent);
  auto handler = MolHandler();

  const std::vector<Pattern> patterns = RealPatterns();
  // The two lists run in parallel: entry k of both comes from the same pattern. Every skip in the
  // loop below happens before either list grows, which keeps them aligned.
  std::vector<std::unique_ptr<QvSubSearch>> originals, readBack;
  unsigned parsed = 0, unstorable = 0, sameBytes = 0;
  for (const Pattern& pattern : patterns) {
    QvQueryMolecule query;
    if (!QvParseSmarts(query, pattern.smarts.c_str(), 0) || !query.IsValid()) continue;
    ++parsed;
    // Counted and left out, because such a query would lose a term on writing and could not be
    // expected to match the same atoms.
    if (!Storable(query)) {
      ++unstorable;
      continue;
    }
    bool ok = false;
    const std::string bytes = Written<QvQMolBase>(query, *handler, &ok);
    ASSERT_TRUE(ok) << pattern.name << " " << pattern.smarts;
    QvQueryMolecule back;
    ASSERT_EQ(ReadInto<QvQMolBase>(bytes, back, *handler), QvBReturn::Success) << pattern.smarts;
    const std::string again = Written<QvQMolBase>(back, *handler);
    EXPECT_EQ(ToHex(again), ToHex(bytes)) << pattern.smarts;
    if (again == bytes) ++sameBytes;
    originals.push_back(std::make_unique<QvSubSearch>(query));
    readBack.push_back(std::make_unique<QvSubSearch>(back));
    ASSERT_TRUE(readBack.back()->IsValid()) << pattern.smarts;
    // Both searches get the same limit, so a difference in their matches can come only from the
    // expressions.
    originals.back()->SetMaxMatches(0);
    readBack.back()->SetMaxMatches(0);
  }
  // Keeps the test from passing on next to nothing: with no patterns left, the final comparison
  // would be 0 against 0.
  ASSERT_GT(sameBytes, 400u);

  std::ifstream smiles(QvTest::kNciFile);
  unsigned molecules = 0, compared = 0, agreed = 0, matched = 0;
  // The count is tested first, so reading stops once 500 molecules are done. Lines that do not
  // parse are not counted towards the 500.
  for (std::string line; molecules < 500 && std::getline(smiles, line);) {
    QvGraphMolecule mol;
    // Only the text before the first space or tab is the SMILES. On a line without either, the
    // search gives npos and the whole line is taken.
    if (!QvParseSmiles(mol, line.substr(0, line.find_first_of(" \t")), QvSmilesParserOptions{}))
      continue;
    ++molecules;
    for (std::size_t k = 0; k < originals.size(); ++k) {
      const auto expected = Matches(*originals[k], mol);
      const auto got = Matches(*readBack[k], mol);
      ++compared;
      if (got == expected) ++agreed;
      if (!expected.empty()) ++matched;
    }
  }
  std::printf("%zu patterns, %u parsed, %u with terms that have no stored form, %u rewritten "
              "to the same bytes; %u molecules: %u of %u match sets agree (%u non-empty)\n",
              patterns.size(), parsed, unstorable, sameBytes, molecules, agreed, compared, matched);
  EXPECT_EQ(agreed, compared);
  // Two empty match sets agree trivially, so enough of the expected sets must hold a match for the
  // agreement to mean something.
  EXPECT_GT(matched, 1000u);
}

}  // namespace
