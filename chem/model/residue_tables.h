// Residue-type codes of PDB residue names and atom-name codes of four-character PDB atom
// names, with the reverse look-ups, one-letter amino-acid codes and the amino-acid test.
// The code numbers are fixed vocabulary: callers switch on them by value.

#ifndef QV_CHEM_MODEL_RESIDUE_TABLES_H
#define QV_CHEM_MODEL_RESIDUE_TABLES_H

namespace QvChem {

class QvAtomBase;
class QvResidue;

// Codes callers test by value.
namespace QvResidueIndex {
enum : unsigned {
  Unknown = 0,
  ALA = 1,
  CYS = 5,
  GLY = 8,
  PRO = 15,
  UNK = 21,
  ACE = 71,
  UNL = 97,
  HOH = 113,
  NME = 125,
};
}

namespace QvPDBAtomIndex {
enum : unsigned {
  Unknown = 0,
  N = 1,
  CA = 2,
  C = 3,
  O = 4,
  SG = 8,
};
}

// The code of a residue name, or 0. Only the first three characters count (case and blanks
// matter); a fourth character other than a blank makes the name unknown.
unsigned QvGetResidueIndexByName(const char* name);
unsigned QvGetResidueIndex(const QvResidue& residue);
unsigned QvGetResidueIndex(const QvAtomBase& atom);
// The canonical name of a code, owned by the table; null for codes without one.
const char* QvGetResidueName(unsigned code);
// The one-letter code, or '\0'.
char QvGetAminoAcidCode(unsigned code);
// Codes 1-20 and 22-31: UNK, LYN and TYM have one-letter codes but are not amino acids here.
bool QvIsAminoAcidIndex(unsigned code);
bool QvIsAminoAcid(const QvResidue& residue);

// The code of a PDB atom name, or 0. At most four characters are examined; besides the
// canonical spellings, old digit-first hydrogen names and a few other variants are known.
unsigned QvGetPDBAtomIndexByName(const char* name);
unsigned QvGetPDBAtomIndex(const QvAtomBase& atom);
// The canonical four-character name of a code, owned by the table; null for codes without one.
const char* QvGetPDBAtomName(unsigned code);

}  // namespace QvChem

#endif
