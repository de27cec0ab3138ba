// The substructure search object: a pattern built from SMARTS or copied from a query
// molecule, analysed once (what its terms need of a target) and then applied to many
// molecules. Its state sits behind one owning pointer.

#ifndef QV_CHEM_SMILES_SUBSEARCH_H
#define QV_CHEM_SMILES_SUBSEARCH_H

#include <cstdint>
#include <functional>  // the rewrite before the analysis
#include <memory>
#include <utility>
#include <vector>

#include "chem/model/query_molecule.h"
#include "chem/smiles/search_plan.h"  // the plans the matcher walks
#include "chem/model/match_base.h"

namespace QvChem {

class QvAtomBase;

// The private state of a search object.
struct QvSubSearchImpl {
  QvSubSearchImpl();

  // Empties the pattern and the analysis; keeps the match limit and the element counts.
  void Reset();
  // Analyses a valid pattern; false when it has no live atom.
  bool Init();
  // The element pre-screen: counts of elements the pattern fixes.
  void BuildElementCounts();
  // Copies the analysis of other, whose pattern this one's pattern is a copy of.
  void CopyAnalysis(const QvSubSearchImpl& other);

  int maxMatches = 1024;  // 0: no limit
  QvQueryMolecule pattern;
  bool initialised = false;  // the analysis stands for the pattern
  std::vector<std::pair<unsigned, unsigned>> componentGroups;  // (atom index, group)
  std::vector<std::pair<unsigned, unsigned>> reactionRoles;    // (atom index, role)
  std::vector<QvQAtomBase*> atomStereoAtoms;
  std::vector<QvQAtomBase*> neighbourElementAtoms;
  std::vector<QvQBondBase*> bondStereoBonds;
  bool hasHybridization = false;
  bool matchesHydrogenAtoms = false;
  bool hasMinHCountTerms = false;
  bool warnHydrogens = true;
  std::vector<std::uint8_t> elementCounts;  // by atomic number 0 to 118, once built
  int requiredElementCount = 0;              // 0: the pre-screen is off
  QvSearchPlans plans;                       // built by Init, copied with the pattern
};

class QvSubSearch {
 public:
  // Parses the SMARTS text; a parse error leaves the object invalid.
  explicit QvSubSearch(const char* smarts);
  // Copies the query, which must give every atom and bond an expression.
  explicit QvSubSearch(const QvQMolBase& query);
  // Parses the SMARTS text with the parser flags into the search's own pattern and lets
  // rewrite change it before the analysis: the search a copy of that query would give
  // (recursive terms do not warn about the target's hydrogens), without the copy. A parse
  // error leaves the object invalid.
  QvSubSearch(const char* smarts, unsigned flags, const std::function<void(QvQMolBase&)>& rewrite);
  QvSubSearch(const QvSubSearch& other);
  QvSubSearch& operator=(const QvSubSearch&) = delete;
  ~QvSubSearch();

  bool IsValid() const;
  // The search's own copy of the pattern.
  const QvQMolBase& GetPattern() const;
  // 0 lifts the limit; always true.
  bool SetMaxMatches(int maxMatches);
  int GetMaxMatches() const;
  // Whether a search first compares the target's hydrogens with the pattern and warns.
  void SetWarnHydrogens(bool warn);
  bool GetWarnHydrogens() const;
  // Whether the pattern matches with its first atom on atom; false on an invalid object.
  bool AtomMatch(const QvAtomBase& atom) const;
  // All matches, or one per set of target atoms when unique, up to the match limit;
  // the caller owns the iterator, the iterator the matches. Nothing on an invalid object.
  QvSystem::QvIterBase<QvMatchBase>* Match(const QvMolBase& target, bool unique) const;
  // Whether the pattern occurs in the target at all.
  bool SingleMatch(const QvMolBase& target) const;

  const QvSubSearchImpl& GetImpl() const { return *impl_; }

 private:
  std::unique_ptr<QvSubSearchImpl> impl_;
};

// True when the query has a live atom and every atom and bond holds an expression; warns
// with the operation name (when not null) about the first member without one.
bool QvCheckQueryExpressions(const QvQMolBase& query, const char* operation);

}  // namespace QvChem

#include "chem/smiles/prepare_search.h"  // every search caller prepares its targets

#endif
