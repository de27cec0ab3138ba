// Molecules from InChI text through the IUPAC InChI library: elements, isotopes, charges,
// implicit and isotopic hydrogens, bonds, cis/trans stereo, tetrahedral stereo by way of MDL
// parities, and the relative or racemic stereo group of "/s2" and "/s3" layers.

#ifndef QV_CHEM_FORMATS_INCHI_READER_H
#define QV_CHEM_FORMATS_INCHI_READER_H

#include <string>

#include "chem/model/bond_base.h"
#include "chem/model/mol_base.h"

namespace QvChem {

// One InChI, an optional title after the first blank and optional auxiliary information
// (from "AuxInfo" on, kept under "InChIAuxInfo"); the atoms are added to mol. False when the
// library refuses the text, and when it holds stereo this reader cannot keep (the molecule
// is built all the same).
bool QvParseInChI(QvMolBase& mol, const std::string& text);
// Stores the bond's stereo of the class for its first substituents on either end.
void QvSetDefaultBondStereo(QvBondBase& bond, unsigned stereoClass, unsigned value);

}  // namespace QvChem

#endif
