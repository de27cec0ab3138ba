// The setter configurations the screen creators build, as text lines that the C++ tests
// evaluate here and the RDKit reference script evaluates in Python, plus the query
// collections of rdkit-data on which the query twins are checked.

#ifndef QV_TESTS_CHEM_SCREENS_SETTER_CONFIGS_H
#define QV_TESTS_CHEM_SCREENS_SETTER_CONFIGS_H

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "chem/model/mol_base.h"
#include "chem/model/query_molecule.h"
#include "chem/screens/atom_paths.h"
#include "chem/screens/bond_setters.h"
#include "chem/screens/element_sets.h"
#include "chem/screens/element_setters.h"
#include "chem/screens/valence_setters.h"
#include "chem/smiles/expr_deduction.h"
#include "chem/smiles/subsearch.h"
#include "chem/smiles/smarts_parser.h"
#include "chem/smiles/prepare_search.h"
#include "chem/smiles/implied_terms.h"
#include "chem/perception/rings.h"
#include "chem/model/mol_factory.h"

namespace QvTest {

// "kind parameters...": element Z, elemset SET, arom Z, aliph Z, ringelem Z, charge Q Z,
// anycharge, halide, triple, aliphbond O A B, chainbond O A B, bondorder Z O MIN,
// bondorderset SET O MIN, hbondorder Z O MINH, adjacent SET SET, degreeX Z N, degreeD Z N,
// hcount Z N, minhval Z V, minhvalset SET V, minh Z N, ringminh Z N, path E O E ...,
// ring E O E O ..., env Z RINGONLY O E O E ...
inline const std::vector<std::string>& SetterConfigs() {
  // Built once, on the first call, and then shared by reference; the language makes that first
  // initialization thread-safe. Callers keep values in the order of this list and pair them by
  // index, so molecule and query values must come from the same list.
  static const std::vector<std::string> configs = [] {
    std::vector<std::string> list = {
        // Molecule creator: bond, charge and element setters.
        "triple", "aliphbond 2 0 0", "aliphbond 0 7 0", "aliphbond 0 8 0", "aliphbond 0 16 0",
        "aliphbond 0 15 0", "aliphbond 1 7 0", "aliphbond 1 8 0", "aliphbond 1 16 0",
        "aliphbond 2 6 0", "aliphbond 2 7 0", "aliphbond 2 8 0", "aliphbond 2 16 0",
        "charge 1 0", "charge -1 0", "charge 1 7", "charge -1 8", "anycharge", "halide",
        "element 17", "element 35", "element 9", "element 53", "element 5", "element 14",
        "elemset uncommon", "elemset exceptHCNOS", "elemset exceptHCNO", "elemset NaMgFeZn",
        "elemset othermetal",
        // MDL creator: the three element-set families.
        "elemset NO", "minhvalset NO 2", "adjacent NO NO", "bondorderset NO 2 1",
        "elemset OS", "minhvalset OS 2", "adjacent OS OS", "bondorderset OS 2 1",
        "elemset NOS", "minhvalset NOS 2", "adjacent NOS NOS", "bondorderset NOS 2 1",
        // Carbons by hydrogens and double bonds; chain bonds and explicit degrees.
        "hbondorder 6 2 1", "hbondorder 6 2 2", "chainbond 0 7 0", "chainbond 1 6 6",
        "chainbond 2 6 8", "degreeD 6 4", "degreeD 7 3", "ringminh 6 1", "ringminh 7 1",
        "element 0", "ringelem 6",
        // MDL nitrogen, oxygen, sulfur and phosphorus atom types.
        "element 7", "arom 7", "aliph 7", "ringelem 7", "minhval 7 2", "minhval 7 3",
        "minhval 7 4", "bondorder 7 2 1", "bondorder 7 3 1", "degreeX 7 1", "degreeX 7 2",
        "degreeX 7 3", "degreeX 7 4", "hcount 7 0", "hcount 7 1", "hcount 7 2", "minh 7 1",
        "minh 7 2", "element 8", "arom 8", "aliph 8", "ringelem 8", "minhval 8 2",
        "minhval 8 3", "bondorder 8 2 1", "degreeX 8 1", "degreeX 8 2", "degreeX 8 3",
        "hcount 8 0", "hcount 8 1", "minh 8 1", "element 16", "arom 16", "aliph 16",
        "minhval 16 2", "minhval 16 3", "minhval 16 4", "minhval 16 6", "bondorder 16 2 1",
        "degreeX 16 1", "degreeX 16 2", "degreeX 16 4", "hcount 16 1", "element 15", "arom 15",
        "aliph 15", "minhval 15 2", "minhval 15 3", "minhval 15 4", "degreeX 15 4",
        "arom 6", "aliph 6",
        // MDL atom paths and environments.
        "env 6 0 2 6 1 6 1 6", "env 6 1 0 6 0 6 0 6 0 6", "path 7 1 6 1 6", "path 7 1 6 2 6",
        "path 7 1 6 1 7", "path 7 1 6 2 7", "path 6 1 7 1 7", "path 6 1 7 2 7",
        "env 6 0 1 6 1 6 1 7", "env 6 0 2 6 1 6 1 7", "env 6 0 0 6 0 6 2 7",
        "env 7 0 1 6 1 6 1 6", "env 6 1 0 6 0 6 0 7", "env 6 1 0 6 0 7 0 7",
        "env 7 1 0 6 0 6 0 6", "path 8 1 6 1 6", "path 8 1 6 2 6", "path 8 1 6 1 8",
        "path 8 1 6 2 8", "path 8 2 6 1 6 2 6", "path 8 1 6 1 6 1 8", "path 8 2 6 1 6 2 8",
        "path 8 2 6 0 6 0 6 0 6 2 8", "env 6 0 1 6 1 6 1 8", "env 6 0 1 6 1 6 2 8",
        "env 6 0 2 6 1 6 1 8", "env 6 0 1 6 2 8 1 8", "env 6 1 0 6 0 6 0 8",
        "path 16 0 6 0 16", "env 6 0 1 6 1 6 1 16", "path 7 1 6 1 8", "path 7 1 6 2 8",
        "path 7 2 6 2 8", "path 8 2 7 1 8", "path 8 1 7 1 6", "path 8 2 7 1 6",
        "env 6 0 1 7 2 8 1 8", "env 6 0 1 6 2 8 1 7", "env 7 0 1 6 2 8 1 8",
        "env 6 0 1 7 1 7 2 8"};
    // MDL ring sequences: letters are elements, '-' and '=' the order to the next atom,
    // none any bond.
    const char* rings[] = {"CCC", "OCC", "NCC", "CCCC", "OCCC", "NCCC", "C-C-C-C-C-",
                           "N-C-C-C-C-", "N-C=C-C=C-", "CCCCC", "NCCCC", "NNCCC", "NCNCC",
                           "OCCCC", "OCOCC", "SCCCC", "SCNCC", "C-C-C-C-C-C-",
                           "C=C-C-C-C-C-", "C=C-C=C-C-C-", "C=C-C=C-C=C-", "N-C-C-C-C-C-",
                           "CCCCCC", "NCCCCC", "NNCCCC", "NCNCCC", "NCCNCC", "OCCCCC"};
    // Turns a ring string into the number form that EvaluateConfigOn reads, an element and then
    // the order of the bond after it. "N-C=C-C=C-" becomes "ring 7 1 6 2 6 1 6 2 6 1", and "OCC"
    // becomes "ring 8 0 6 0 6 0". There are as many orders as atoms, because the last one belongs
    // to the bond back to the first atom.
    for (const char* ring : rings) {
      std::string config = "ring";
      for (const char* c = ring; *c; ++c) {
        // Bond marks are skipped here because the letter before them has already read them through
        // c[1].
        if (*c == '-' || *c == '=') continue;
        // Any letter other than C, N or O becomes sulfur, which holds for the strings above. A new
        // element in the table needs its own case here.
        config += *c == 'C' ? " 6" : *c == 'N' ? " 7" : *c == 'O' ? " 8" : " 16";
        // Looking one character ahead is fine at the last letter too: c[1] is then the terminating
        // zero, which gives order 0.
        config += c[1] == '-' ? " 1" : c[1] == '=' ? " 2" : " 0";
      }
      list.push_back(config);
    }
    return list;
  }();
  return configs;
}

// Compares the whole first word, so "bondorder" and "bondorderset" need separate entries, and
// "ringelem" is not taken for "ring". A configuration without parameters, such as "triple", has no
// space; find then returns npos and substr keeps the full text. A new kind whose value changes
// with aromaticity has to be added to this list.
inline bool ConfigDependsOnAromaticity(const std::string& config) {
  const std::string kind = config.substr(0, config.find(' '));
  for (const char* dependent : {"arom", "aliph", "aliphbond", "chainbond", "bondorder",
                                "bondorderset", "hbondorder", "minhval", "minhvalset", "path",
                                "ring", "env"})
    if (kind == dependent) return true;
  return false;
}

// Maps the set names used in the configurations to element sets. An unknown name gives a set of
// size zero and no test failure, so a new name in the list must be added here as well.
inline QvSystem::QvBitVector NamedElementSet(const std::string& name) {
  using namespace QvChem;
  if (name == "NO") return QvMakeElementSetNO();
  if (name == "OS") return QvMakeElementSetOS();
  if (name == "NOS") return QvMakeElementSetNOS();
  if (name == "NaMgFeZn") return QvMakeElementSetNaMgFeZn();
  if (name == "uncommon") return QvMakeUncommonElementSet();
  if (name == "exceptHCNO") return QvMakeElementSetExceptHCNO();
  if (name == "exceptHCNOS") return QvMakeElementSetExceptHCNOS();
  if (name == "othermetal") return QvMakeOtherMetalElementSet();
  return QvSystem::QvBitVector(0);
}

// One evaluation for both sides: Mol is QvMolBase or QvQMolBase.
template <bool Query, class Mol>
unsigned EvaluateConfigOn(const std::string& config, const Mol& mol) {
  using namespace QvChem;
  std::istringstream in(config);
  std::string kind;
  in >> kind;
  // Numbers and set names are collected separately, each in its own order, so a set name does not
  // take up a number position. "bondorder 7 2 1" gives ints {7, 2, 1} with the minimum at u(2),
  // while "bondorderset NO 2 1" gives sets {NO} and ints {2, 1} with the minimum at u(1).
  std::vector<int> ints;
  std::vector<std::string> sets;
  for (std::string word; in >> word;) {
    // A leading minus also marks a number, which the charges need: "charge -1 8" gives ints {-1,
    // 8}. Set names must therefore start with neither a digit nor a minus.
    if (std::isdigit(static_cast<unsigned char>(word[0])) || word[0] == '-')
      ints.push_back(std::stoi(word));
    else
      sets.push_back(word);
  }
  // A parameter that is left out reads as 0 instead of running past the end of the list.
  auto arg = [&](std::size_t k) { return k < ints.size() ? ints[k] : 0; };
  auto set = [&](std::size_t k) { return NamedElementSet(k < sets.size() ? sets[k] : ""); };
  auto u = [&](std::size_t k) { return static_cast<unsigned>(arg(k)); };
  // The branch is chosen at compile time, so the query functions are not instantiated for a plain
  // molecule. A kind needs a line in both branches, with its parameters read from the same
  // positions, or the two values stop describing the same feature.
  if constexpr (Query) {
    if (kind == "element") return QvCountQueryElement(mol, arg(0));
    if (kind == "elemset") return QvCountQueryElementSet(mol, set(0));
    if (kind == "arom") return QvCountQueryAromaticElement(mol, arg(0));
    if (kind == "aliph") return QvCountQueryAliphaticElement(mol, arg(0));
    if (kind == "ringelem") return QvCountQueryRingElement(mol, arg(0));
    if (kind == "charge") return QvCountQueryChargedElement(mol, arg(0), arg(1));
    if (kind == "anycharge") return QvCountQueryChargedAtoms(mol);
    // The query count takes a predicate that decides which atoms count as halogens, where the
    // molecule count needs none.
    if (kind == "halide") return QvCountQueryHalides(mol, QvQueryAtomDemandsHalogen);
    if (kind == "triple") return QvCountQueryTripleBonds(mol);
    if (kind == "aliphbond") return QvCountQueryAliphaticBonds(mol, arg(0), arg(1), arg(2));
    if (kind == "chainbond") return QvCountQueryChainBonds(mol, arg(0), arg(1), arg(2));
    if (kind == "bondorder") return QvCountQueryElementWithBondOrder(mol, arg(0), arg(1), u(2));
    if (kind == "bondorderset")
      return QvCountQueryElementSetWithBondOrder(mol, set(0), arg(0), u(1));
    if (kind == "hbondorder")
      return QvCountQueryElementWithHAndBondOrder(mol, arg(0), arg(1), u(2));
    if (kind == "adjacent") return QvCountQueryAdjacentElementBonds(mol, set(0), set(1));
    if (kind == "degreeX") return QvCountQueryElementWithDegree(mol, arg(0), arg(1));
    if (kind == "degreeD") return QvCountQueryElementWithExplicitDegree(mol, arg(0), arg(1));
    if (kind == "hcount") return QvCountQueryElementWithHCount(mol, arg(0), arg(1));
    if (kind == "minhval") return QvCountQueryElementWithMinHvyValence(mol, arg(0), u(1));
    if (kind == "minhvalset") return QvCountQueryElementSetWithMinHvyValence(mol, set(0), u(0));
    if (kind == "minh") return QvCountQueryElementWithMinHCount(mol, arg(0), u(1));
    if (kind == "ringminh") return QvCountQueryRingElementWithMinHCount(mol, arg(0), u(1));
    // The whole number list is the path, elements and bond orders in turn: "path 7 1 6 2 8" is N,
    // single, C, double, O. The answer is yes or no, so the value is 0 or 1 and not a count.
    if (kind == "path") return QvQueryHasAtomPath(mol, ints);
    // The flags have one entry per atom index up to GetMaxAtomIdx and are all true, so no atom is
    // treated differently from the others.
    if (kind == "ring")
      return QvQueryHasRingSequence(mol, ints, std::vector<bool>(mol.GetMaxAtomIdx(), true));
    // The first two numbers are the centre element and the ring-only flag, and the rest are pairs
    // of bond order and neighbour. "env 6 0 2 6 1 6 1 7" is a carbon, not limited to rings, with a
    // double bond to C and single bonds to C and N. At least two numbers must be present, or
    // begin() + 2 would pass the end.
    if (kind == "env")
      return QvQueryHasAtomEnvironment(mol, arg(0), {ints.begin() + 2, ints.end()}, arg(1));
  } else {
    // Mirrors the query branch kind by kind. ExpectQueryValuesNeverExceedMolecules compares values
    // of the two sides directly, so a minimum or element read from another position here would
    // show up as false violations or hide real ones.
    if (kind == "element") return QvCountElement(mol, arg(0));
    if (kind == "elemset") return QvCountElementSet(mol, set(0));
    if (kind == "arom") return QvCountAromaticElement(mol, arg(0));
    if (kind == "aliph") return QvCountAliphaticElement(mol, arg(0));
    if (kind == "ringelem") return QvCountRingElement(mol, arg(0));
    if (kind == "charge") return QvCountChargedElement(mol, arg(0), arg(1));
    if (kind == "anycharge") return QvCountChargedAtoms(mol);
    if (kind == "halide") return QvCountHalides(mol);
    if (kind == "triple") return QvCountTripleBonds(mol);
    if (kind == "aliphbond") return QvCountAliphaticBonds(mol, arg(0), arg(1), arg(2));
    if (kind == "chainbond") return QvCountChainBonds(mol, arg(0), arg(1), arg(2));
    if (kind == "bondorder") return QvCountElementWithBondOrder(mol, arg(0), arg(1), u(2));
    if (kind == "bondorderset") return QvCountElementSetWithBondOrder(mol, set(0), arg(0), u(1));
    if (kind == "hbondorder") return QvCountElementWithHAndBondOrder(mol, arg(0), arg(1), u(2));
    if (kind == "adjacent") return QvCountAdjacentElementBonds(mol, set(0), set(1));
    if (kind == "degreeX") return QvCountElementWithDegree(mol, arg(0), arg(1));
    if (kind == "degreeD") return QvCountElementWithExplicitDegree(mol, arg(0), arg(1));
    if (kind == "hcount") return QvCountElementWithHCount(mol, arg(0), arg(1));
    if (kind == "minhval") return QvCountElementWithMinHvyValence(mol, arg(0), u(1));
    if (kind == "minhvalset") return QvCountElementSetWithMinHvyValence(mol, set(0), u(0));
    if (kind == "minh") return QvCountElementWithMinHCount(mol, arg(0), u(1));
    if (kind == "ringminh") return QvCountRingElementWithMinHCount(mol, arg(0), u(1));
    if (kind == "path") return QvHasAtomPath(mol, ints);
    if (kind == "ring")
      return QvHasRingSequence(mol, ints, std::vector<bool>(mol.GetMaxAtomIdx(), true));
    if (kind == "env")
      return QvHasAtomEnvironment(mol, arg(0), {ints.begin() + 2, ints.end()}, arg(1));
  }
  // Reached when no kind matched, for example after a typing error in the list. ADD_FAILURE marks
  // the test as failed but lets it run on, and the 0 keeps later values at their index.
  ADD_FAILURE() << "unknown configuration " << config;
  return 0;
}

inline unsigned EvaluateConfig(const std::string& config, const QvChem::QvMolBase& mol) {
  return EvaluateConfigOn<false>(config, mol);
}
inline unsigned EvaluateQueryConfig(const std::string& config,
                                    const QvChem::QvQMolBase& query) {
  return EvaluateConfigOn<true>(config, query);
}

struct NamedSmarts {
  std::string name;
  std::string smarts;
};

// Splits one CSV line with double-quoted fields.
inline std::vector<std::string> CsvFields(const std::string& line) {
  // Starts with one empty field so that back() is valid from the first character; an empty line
  // gives one empty field, not none. The line a,"b,c",d gives a then b,c then d, because a comma
  // inside quotes is kept as text and the quotes themselves are dropped.
  std::vector<std::string> fields(1);
  bool quoted = false;
  for (char c : line) {
    if (c == '"') quoted = !quoted;
    else if (c == ',' && !quoted) fields.emplace_back();
    else fields.back() += c;
  }
  return fields;
}

// FragmentDescriptors, R. Lewis's list, the NIBR filters and the PAINS list, in that order.
inline std::vector<NamedSmarts> RdkitDataQueries() {
  const std::string data = "/usr/share/RDKit/";
  std::vector<NamedSmarts> queries;
  std::string line;
  // A file that cannot be opened makes getline fail at once and adds no queries, without an error
  // here. The check for more than 1400 queries in ExpectQueryValuesNeverExceedMolecules is what
  // notices a missing list.
  std::ifstream fragments(data + "Data/FragmentDescriptors.csv");
  while (std::getline(fragments, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> fields;
    std::stringstream split(line);
    for (std::string field; std::getline(split, field, '\t');) fields.push_back(field);
    // The name is the first column and the SMARTS the third; shorter lines are passed over.
    if (fields.size() >= 3) queries.push_back({fields[0], fields[2]});
  }
  std::ifstream lewis(data + "Data/SmartsLib/RLewis_smarts.txt");
  // The number rises for skipped lines too, so the name gives the real line in the file.
  for (int number = 1; std::getline(lewis, line); ++number) {
    std::stringstream split(line);
    std::string smarts;
    // The first word of the line is the SMARTS. A blank line fails the extraction and is skipped
    // before smarts[0] is looked at.
    if (!(split >> smarts) || smarts[0] == '#') continue;
    queries.push_back({"RLewis line " + std::to_string(number), smarts});
  }
  std::ifstream nibr(data +
                     "Contrib/NIBRSubstructureFilters/"
                     "SubstructureFilter_HitTriaging_wPubChemExamples.csv");
  // The header flag is true for the first line alone, since the loop step clears it; that line
  // holds column titles and would otherwise be added as a query.
  for (bool header = true; std::getline(nibr, line); header = false) {
    const std::vector<std::string> fields = CsvFields(line);
    if (!header && fields.size() > 2) queries.push_back({"NIBR " + fields[1], fields[2]});
  }
  std::ifstream pains(data + "Data/Pains/wehi_pains.csv");
  while (std::getline(pains, line)) {
    const std::vector<std::string> fields = CsvFields(line);
    // The columns are the other way round from the previous list, SMARTS first and name second,
    // and the first line is taken as a query.
    if (fields.size() > 1) queries.push_back({"PAINS " + fields[1], fields[0]});
  }
  return queries;
}

// A query as the creators prepare it: implied terms, then rings.
inline std::unique_ptr<QvChem::QvQMolBase> PreparedQuery(const std::string& smarts) {
  std::unique_ptr<QvChem::QvQMolBase> query = QvChem::QvNewQMolBasePtr();
  // Returns null for a SMARTS that does not parse and for one that has no atoms, so callers must
  // test the pointer before using the query.
  if (!QvChem::QvParseSmarts(*query, smarts.c_str(), 3) || query->NumAtoms() == 0) return nullptr;
  QvChem::QvAddImpliedQueryTerms(*query);
  QvChem::QvPerceiveRings(*query);
  return query;
}

// A screen may rule a match out, never in: wherever a query of the rdkit-data lists matches one
// of the molecules, none of the query's values may exceed the molecule's. queryValue(config,
// query) gives a prepared query's value; moleculeValues[m] holds molecules[m]'s, in config order.
template <class Molecule, class QueryValue>
void ExpectQueryValuesNeverExceedMolecules(
    const std::vector<std::string>& configs, const std::vector<Molecule>& molecules,
    const std::vector<std::vector<unsigned>>& moleculeValues, QueryValue queryValue) {
  const std::vector<NamedSmarts> queries = RdkitDataQueries();
  // ASSERT leaves this function but not the calling test, and it requires a void return type.
  ASSERT_GT(queries.size(), 1400u);
  std::vector<unsigned long> guaranteed(configs.size());
  unsigned long matchedPairs = 0;
  unsigned parsed = 0, violationCount = 0;
  std::ostringstream violations;
  for (const NamedSmarts& named : queries) {
    std::unique_ptr<QvChem::QvQMolBase> query = PreparedQuery(named.smarts);
    if (!query) continue;
    ++parsed;
    std::vector<unsigned> queryValues;
    // The query's values do not depend on the molecule, so they are worked out once before the
    // molecule loop.
    for (const std::string& config : configs) queryValues.push_back(queryValue(config, *query));
    // The search runs the SMARTS as written: the matches are the ones a user gets.
    std::unique_ptr<QvChem::QvQMolBase> pattern = QvChem::QvNewQMolBasePtr();
    // The query is parsed a second time because PreparedQuery has added terms to its own copy. The
    // result needs no check, as the same text has just been parsed successfully with the same
    // arguments.
    QvChem::QvParseSmarts(*pattern, named.smarts.c_str(), 3);
    QvChem::QvSubSearch search(*pattern);
    if (!search.IsValid()) continue;
    for (std::size_t m = 0; m < molecules.size(); ++m) {
      // Preparation has to come before SingleMatch. It works on the molecule itself, so the
      // molecules passed in must not be shared with another thread during this check.
      QvChem::QvPrepareSearch(*molecules[m].mol, search);
      if (!search.SingleMatch(*molecules[m].mol)) continue;
      ++matchedPairs;
      for (std::size_t k = 0; k < configs.size(); ++k) {
        // A query value of 0 meets the rule whatever the molecule has. This tally shows how many
        // matching pairs really put a feature to the test.
        if (queryValues[k] != 0) ++guaranteed[k];
        // Equal values are allowed: query 2 on molecule 2 passes, query 2 on molecule 1 does not.
        // The counter sits behind the && and so rises just for violations; it goes on past 40, but
        // the text is written for the first 40 alone, which keeps the message readable.
        if (queryValues[k] > moleculeValues[m][k] && violationCount++ < 40)
          violations << "\n  " << named.name << " " << named.smarts << " on line "
                     << molecules[m].line << ": " << configs[k] << " query " << queryValues[k]
                     << " molecule " << moleculeValues[m][k];
      }
    }
  }
  std::cout << parsed << " of " << queries.size() << " queries parsed; " << matchedPairs
            << " matching (query, molecule) pairs; pairs with a nonzero query value per "
               "feature:";
  // Features that no matching query demanded are left out of the printed list, so an absent
  // configuration has not been tested by these queries.
  for (std::size_t k = 0; k < configs.size(); ++k)
    if (guaranteed[k]) std::cout << "\n  " << configs[k] << ": " << guaranteed[k];
  std::cout << std::endl;
  // Guards against a run that passes because hardly anything matched; without enough pairs, zero
  // violations would say little.
  EXPECT_GT(matchedPairs, 50000u);
  EXPECT_EQ(violationCount, 0u) << violations.str();
}

}  // namespace QvTest

#endif
