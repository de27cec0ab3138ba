// Writing SLN: each molecule as one line notation of element symbols with bracketed ring
// labels and charges, hydrogen counts, "@" ring closures, branches in parentheses and the
// title as a name attribute. Traversal and writing use explicit stacks, so chains of any
// length are written without deep recursion.

#ifndef QV_CHEM_FORMATS_SLN_WRITER_H
#define QV_CHEM_FORMATS_SLN_WRITER_H

#include <string>

#include "chem/model/mol_base.h"

namespace QvChem {

namespace QvSLNOption {
enum : unsigned { Name = 0x0010 };  // append "<name=title>"
}

// Replaces out by the SLN of mol.
void QvCreateSLN(std::string& out, const QvMolBase& mol, unsigned options);
// One atom token: symbol ("Any" without one), "[label:charge]" when either is set, "H"
// and the count from 2.
void QvAppendSLNAtomToken(std::string& out, const QvAtomBase& atom, unsigned hydrogens,
                          unsigned ringLabel, unsigned options);

}  // namespace QvChem

#endif
