// The 213 column rows of the RDKit-compatible source, in their published interleaved order,
// made once from runs of names.

#ifndef QV_FP_SOURCES_RDKIT_DESCRIPTOR_TABLE_H
#define QV_FP_SOURCES_RDKIT_DESCRIPTOR_TABLE_H

#include <string>
#include <vector>

#include "fp/descriptors/descriptor_schema.h"

namespace QvFP {

// Parameters are empty on every RDKit-compatible row and descriptions are the names.
using RDKitDescriptorRow = DescriptorTableRow;

const std::vector<RDKitDescriptorRow>& rdkit_descriptor_table();

// The 85 fragment count columns in the order the fragment group computes them: the 80 simple
// patterns, then the five ring-constrained ones. The table lists them in byte order instead.
const std::vector<std::string>& rdkit_fragment_column_names();

// Prefix plus each listed number, sorted by the bytes of the whole name ("PEOE_VSA10" right
// after "PEOE_VSA1").
std::vector<std::string> byte_ordered_numbered_names(const std::string& prefix,
                                                     const std::vector<int>& numbers);

}  // namespace QvFP

#endif
