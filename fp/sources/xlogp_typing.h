// XLogP atom types: a number from 0 to 83, or 93, for each heavy atom, decided by element,
// hybridization, aromatic flag, heavy degree, hetero neighbours and a few bond tests, with
// the built-in parameter set (type contributions, correction coefficients, constant).
// The typing reads aromatic flags, ring flags and hybridization as they stand.

#ifndef QV_FP_SOURCES_XLOGP_TYPING_H
#define QV_FP_SOURCES_XLOGP_TYPING_H

#include <array>
#include <cstdint>

#include "chem/model/atom_base.h"
#include "fp/descriptors/compact_graph.h"

namespace QvFP {

// Entries 0-83 and 93: type contributions; 84-92: correction coefficients; 94: constant.
inline constexpr unsigned kXLogPParameterCount = 95;
inline constexpr unsigned kXLogPConstantEntry = 94;
using XLogPParameters = std::array<float, kXLogPParameterCount>;

const XLogPParameters& default_xlogp_parameters();
// The type's name ("Du" for 0); empty for numbers that no atom is given.
const char* xlogp_type_name(unsigned type);

bool is_xlogp_heteroatom(const QvChem::QvAtomBase& atom);
unsigned count_xlogp_hetero_neighbours(const QvChem::QvAtomBase& atom);
bool has_non_aromatic_double_bond(const QvChem::QvAtomBase& atom);
bool is_amide_nitrogen(const QvChem::QvAtomBase& atom);

// The caller sets typed to true first; an atom that cannot be typed clears it and gives 0,
// after a warning for elements without a type and for sp3 nitrogen of odd degree.
unsigned xlogp_atom_type(const QvChem::QvAtomBase& atom, bool& typed);
// The same for the atom at a position of a compact graph of its molecule; title names the
// molecule in the warnings.
unsigned xlogp_atom_type(const CompactGraph& graph, std::uint32_t position, const char* title,
                         bool& typed);

// One debug line: atom index, type, the type's value in parameters, the type's name.
void report_xlogp_atom_type(const QvChem::QvAtomBase& atom, const XLogPParameters& parameters,
                            unsigned type);

}  // namespace QvFP

#endif
