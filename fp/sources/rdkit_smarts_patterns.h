// Compiled SMARTS searches shared by the RDKit-compatible groups, and the two ways those groups
// count matches. Compiling a pattern costs far more than searching one molecule with it, so a
// list is compiled once per process; each thread then copies the compiled searches once and
// keeps its copies, since a search keeps scratch state while it runs.

#ifndef QV_FP_SOURCES_RDKIT_SMARTS_PATTERNS_H
#define QV_FP_SOURCES_RDKIT_SMARTS_PATTERNS_H

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "chem/model/mol_base.h"
#include "chem/smiles/subsearch.h"

namespace QvFP {

class CompiledPatternList {
 public:
  // Every search counts all of its matches: a count cut at the general match limit would be
  // stored as if it were true.
  explicit CompiledPatternList(const std::vector<std::string>& smarts);
  CompiledPatternList(const CompiledPatternList&) = delete;
  CompiledPatternList& operator=(const CompiledPatternList&) = delete;

  std::size_t Size() const { return prototypes_.size(); }
  // The calling thread's copies, made on its first call; null for a pattern that did not
  // compile. The list must outlive the thread's use of them.
  const std::vector<std::unique_ptr<QvChem::QvSubSearch>>& ForThisThread() const;

 private:
  std::vector<std::unique_ptr<QvChem::QvSubSearch>> prototypes_;
};

// Unique matches of search on mol, each as its target atom indices sorted ascending.
// Nothing for a null search.
std::vector<std::vector<unsigned>> sorted_match_atom_sets(const QvChem::QvMolBase& mol,
                                                          const QvChem::QvSubSearch* search);
// The number of distinct atom sets among the unique matches; 0 for a null search.
std::size_t count_distinct_pattern_matches(const QvChem::QvMolBase& mol,
                                           const QvChem::QvSubSearch* search);
// The number of distinct target atoms paired with pattern atom 0 over the unique matches.
std::size_t count_pattern_first_atoms(const QvChem::QvMolBase& mol,
                                      const QvChem::QvSubSearch* search);

}  // namespace QvFP

#endif
