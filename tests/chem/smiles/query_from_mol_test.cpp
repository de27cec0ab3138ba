/*
 * Checks how queries built from ordinary molecules behave: which targets they match under given
 * atom and bond option masks, and how many terms their expressions hold. Both sides start as
 * SMILES parsed with aromatic flags assigned. The query side then gets its expressions from the
 * two masks and is turned into a QvSubSearch, while the target is prepared for that particular
 * search before SingleMatch runs. A second test looks at the expressions and search flags
 * directly, without matching anything.
 */
#include "chem/smiles/query_from_mol.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "chem/model/graph_molecule.h"
#include "chem/model/mol_factory.h"
#include "chem/perception/aromaticity.h"
#include "chem/smiles/query_walkers.h"
#include "chem/smiles/smiles_parser.h"
#include "chem/smiles/subsearch.h"

namespace {

namespace A = QvChem::QvQueryAtomOption;
namespace B = QvChem::QvQueryBondOption;

// Uses EXPECT_TRUE because gtest's fatal assertions compile only in functions returning void.
// After a failed parse the molecule is still returned, and the failure message carries the SMILES
// text.
std::unique_ptr<QvChem::QvGraphMolecule> Smiles(const char* text) {
  auto mol = std::make_unique<QvChem::QvGraphMolecule>();
  EXPECT_TRUE(QvChem::QvParseSmiles(*mol, text, QvChem::QvSmilesParserOptions{})) << text;
  QvChem::QvAssignAromaticFlags(*mol, 2);
  return mol;
}

// The source molecule is destroyed on return, so callers work with a query that has outlived the
// molecule it was built from.
std::unique_ptr<QvChem::QvQMolBase> QueryOf(const char* smiles, unsigned atoms, unsigned bonds) {
  auto mol = Smiles(smiles);
  auto query = QvChem::QvNewQMolBasePtr(*mol);
  EXPECT_TRUE(query->BuildExpressions(atoms, bonds));
  return query;
}

TEST(QueryFromMol, MasksDecideWhatMatches) {
  const unsigned element = A::Element;
  const unsigned order = B::Order;
  struct Case {
    const char* query;
    unsigned atoms;
    unsigned bonds;
    const char* target;
    bool matches;
  };
  // Rows come in near pairs that isolate one option. The two benzene rows against pyridine differ
  // in NoAromaticElement alone: with it the ring nitrogen is accepted where the query has carbon,
  // without it the element term rejects the target.
  const Case cases[] = {
      {"CC(=O)C", element, order, "CC(=O)C", true},
      {"CC(=O)C", element, order, "CS(=O)C", false},
      {"CC(=O)C", element | A::KetoneSulfone, order, "CS(=O)C", true},  // ketone C or S
      {"CS(=O)(=O)C", element | A::KetoneSulfone, order, "CC(=O)C", false},  // needs two O
      {"CC(=O)O", element | A::AcidCentre, order, "CP(=O)O", true},
      {"C=C", element, order | B::SingleOrDouble, "CC", true},
      {"C#C", element, order | B::SingleOrDouble, "C=C", false},
      {"C=C", element, order, "CC", false},
      {"c1ccccc1", element | A::NoAromaticElement | A::Aromaticity, order | B::Aromaticity,
       "c1ccncc1", true},
      {"c1ccccc1", element | A::Aromaticity, order | B::Aromaticity, "c1ccncc1", false},
      {"CCO", element | A::OxygenNitrogen, order, "CCN", true},
      {"CCCl", element | A::HalogenAsAny, order, "CCBr", true},
      {"C[NH3+]", element | A::ChargeIfCharged, order, "CN", false},
      {"CO", 0, 0, "N#N", true},  // constant terms match anything of the size
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.query) + " in " + c.target);
    auto query = QueryOf(c.query, c.atoms, c.bonds);
    const QvChem::QvSubSearch search(*query);
    // A fatal failure here leaves the whole test, so the remaining cases do not run.
    ASSERT_TRUE(search.IsValid());
    auto target = Smiles(c.target);
    QvChem::QvPrepareSearch(*target, search);
    EXPECT_EQ(search.SingleMatch(*target), c.matches);
  }
}

TEST(QueryFromMol, TermsAndSourceMarker) {
  auto none = QueryOf("CO", 0, 0);
  EXPECT_EQ(none->GetData<unsigned>(QvChem::QvGetQuerySourceTag()), 1u);
  // CO has two atoms and one bond, and a zero mask gives each of them a single constant term.
  EXPECT_EQ(QvChem::QvCountQueryExprTerms(*none), 3u);  // three constant terms

  // Both charge bits give a charged atom two charge terms, a neutral one one.
  auto charged = QueryOf("C[NH3+]", A::ChargeIfCharged | A::Charge, 0);
  EXPECT_EQ(QvChem::QvCountQueryExprTerms(*charged), 1u + 3u + 1u);  // C; N: AND of two; bond
  // Exact hydrogen counts set neither hydrogen flag of the search.
  const QvChem::QvSubSearch search(*QueryOf("CC", A::Element | A::HCount, B::Order));
  // The source query was a temporary that died with the previous statement, so both flags are read
  // from the search alone.
  EXPECT_FALSE(search.GetImpl().matchesHydrogenAtoms);
  EXPECT_FALSE(search.GetImpl().hasMinHCountTerms);

  auto acid = Smiles("CS(=O)(=O)O");
  std::vector<const QvChem::QvAtomBase*> atoms;
  // The iterator is a raw pointer the caller must delete, hence the unique_ptr. The collected
  // atoms still belong to the molecule and stay usable while it lives.
  std::unique_ptr<QvSystem::QvIterBase<QvChem::QvAtomBase>> walk(acid->GetAtoms());
  for (; walk->IsValid(); walk->Next()) atoms.push_back(walk->Target());
  EXPECT_FALSE(QvChem::QvHasAcidOxygens(*atoms[0]));
  EXPECT_TRUE(QvChem::QvHasAcidOxygens(*atoms[1]));  // three terminal oxygens on sulfur
}

}  // namespace
