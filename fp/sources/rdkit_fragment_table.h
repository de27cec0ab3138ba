// The 80 plain SMARTS fragment patterns of the RDKit-compatible fragment counts, in the order
// of the fragment group's first 80 columns.

#ifndef QV_FP_SOURCES_RDKIT_FRAGMENT_TABLE_H
#define QV_FP_SOURCES_RDKIT_FRAGMENT_TABLE_H

#include <vector>

namespace QvFP {

struct SimpleFragment {
  const char* column;
  const char* smarts;
};

const std::vector<SimpleFragment>& simple_fragment_table();

}  // namespace QvFP

#endif
