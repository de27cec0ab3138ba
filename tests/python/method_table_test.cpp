/*
 * Checks how py_build_method_table turns groups of entries into one PyMethodDef table. The tests
 * share two constant groups and compare names, flags, docstrings and error text. Success gives a
 * table closed by an entry with a null name; a refusal gives an empty table and a message naming
 * the entry at fault.
 */
#include "python/runtime/method_table.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using QvPy::DocEntry;
using QvPy::Entry;

// Only its address is used, to fill the entries; no test calls it.
PyObject* Dummy(PyObject*, PyObject*) { return nullptr; }

constexpr Entry kFirst[] = {{"A_get", &Dummy, METH_O, false}, {"B", &Dummy, METH_VARARGS, true}};
constexpr Entry kSecond[] = {{"C", &Dummy, METH_NOARGS, false}};
const std::span<const Entry> kGroups[] = {kFirst, kSecond};

std::vector<std::string> Names(const std::vector<PyMethodDef>& table) {
  std::vector<std::string> names;
  // The closing entry has a null ml_name, which std::string can't be built from, so it shows as
  // "<end>".
  for (const PyMethodDef& def : table) names.push_back(def.ml_name ? def.ml_name : "<end>");
  return names;
}

TEST(MethodTable, DeclarationOrderWithDocstringsAndTheEndEntry) {
  const DocEntry docs[] = {{"B", "Does B."}};
  std::string error;
  const std::vector<PyMethodDef> table = QvPy::py_build_method_table(kGroups, {}, docs, &error);
  EXPECT_EQ(Names(table), (std::vector<std::string>{"A_get", "B", "C", "<end>"}));
  EXPECT_EQ(table[0].ml_doc, nullptr);
  EXPECT_STREQ(table[1].ml_doc, "Does B.");
  EXPECT_EQ(table[1].ml_flags, METH_VARARGS);
  EXPECT_EQ(table[2].ml_flags, METH_NOARGS);
}

TEST(MethodTable, AGlobalOrderNamesEveryEntryOnce) {
  std::string error;
  const char* order[] = {"C", "A_get", "B"};
  EXPECT_EQ(Names(QvPy::py_build_method_table(kGroups, order, {}, &error)),
            (std::vector<std::string>{"C", "A_get", "B", "<end>"}));

  struct Case {
    std::vector<const char*> order;
    const char* error;
  };
  // Each order breaks one rule only: the third names A_get, B and C, but C twice.
  const Case cases[] = {
      {{"C", "A_get"}, "entry missing from the order: B"},
      {{"C", "A_get", "B", "D"}, "ordered name has no entry: D"},
      {{"C", "A_get", "C", "B"}, "name ordered twice: C"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    // Without this, a message left by the previous case could be compared.
    error.clear();
    EXPECT_TRUE(QvPy::py_build_method_table(kGroups, c.order, {}, &error).empty());
    EXPECT_EQ(error, c.error);
  }
}

TEST(MethodTable, ANameDefinedTwiceIsRefused) {
  constexpr Entry again[] = {{"B", &Dummy, METH_O, false}};
  const std::span<const Entry> groups[] = {kFirst, again};
  std::string error;
  EXPECT_TRUE(QvPy::py_build_method_table(groups, {}, {}, &error).empty());
  EXPECT_EQ(error, "entry defined twice: B");
}

}  // namespace
