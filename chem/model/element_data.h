// Element facts by atomic number: symbols and the symbol parser, average weights, default
// mass numbers, exact isotope masses and covalent radii. Constant tables, safe from any thread.

#ifndef QV_CHEM_MODEL_ELEMENT_DATA_H
#define QV_CHEM_MODEL_ELEMENT_DATA_H

namespace QvChem {

// The element symbol; "" for 0 and above 118. The text lives as long as the process.
const char* QvGetAtomicSymbol(unsigned atomicNum);

// Standard atomic weight in u; 0.0 above 118.
double QvGetAverageWeight(unsigned atomicNum);

// Mass number taken for an atom without an isotope; 0 when the element has none, or above 118.
unsigned QvGetDefaultMass(unsigned atomicNum);

// Covalent radius in angstroms; 0.0 when none is known (every number above 95 among them).
double QvGetCovalentRadius(unsigned atomicNum);

// Mass number 0 gives the average weight; otherwise the exact mass of the isotope, 0.0 when
// the isotope is not known.
double QvGetIsotopicWeight(unsigned atomicNum, unsigned massNum);

// True when the isotope is in the table; mass number 0 never is.
bool QvIsKnownIsotope(unsigned atomicNum, unsigned massNum);

// The atomic number of a symbol, any letter case, after leading spaces and up to a space or
// the end: "Cl", "cl", "  Cl", "Cl x" give 17; D and T give 1; three-letter systematic names
// ("Uuo" 118) may give numbers above 118. 0 for anything else and for null.
unsigned QvGetAtomicNumFromSymbol(const char* symbol);

}  // namespace QvChem

#endif
