// Reading MDL molfiles, SD files and RD files: the header block (with the RD and "$MDL"
// wrappers and the header that lacks its title line), the V2000 counts line, atom and bond
// blocks and property lines, and the finishing steps (Kekulé bonds, MDL implicit hydrogens,
// dimension, rings, stereo from marks, parities or coordinates, MDL aromaticity).

#ifndef QV_CHEM_FORMATS_MDL_READER_H
#define QV_CHEM_FORMATS_MDL_READER_H

#include <cstdint>
#include <string>
#include <vector>

#include "chem/formats/mol_stream.h"
#include "chem/model/atom_base.h"
#include "chem/model/mol_base.h"

namespace QvChem {

// What a table line says about one atom beyond the model's own fields.
struct QvMDLAtomInfo {
  QvAtomBase* atom = nullptr;
  uint8_t valence_code = 0;   // 0 none, 1..14 a total valence, 15 zero valence
  uint8_t hcount_code = 0;    // V2000 hydrogen count field: 0 none, 1..5 for H0..H4
  uint8_t radical = 0;        // 0 none, 1 singlet, 2 doublet, 3 triplet
  unsigned rgroup = 0;        // R-group label, 0 none
};

// What the lines of a table raised: aromatic bonds, wedge or hash marks, parities 1 or 2.
struct QvMDLTableFlags {
  bool aromatic = false;
  bool marks = false;
  bool parities = false;
};

// One record; true when a connection table was read. The stream's format decides the SD
// rules, its flavour bit 0x1 re-examines wedges and bit 0x8 makes the MDL stereo group.
bool QvReadMDLFile(qvmolistream& in, QvMolBase& mol, unsigned flags);
bool QvReadMDLHeader(qvmolistream& in, QvMolBase& mol, std::string& countsLine);
bool QvReadV2000ConnectionTable(qvmolistream& in, char* line, QvMolBase& mol);
bool QvReadMDLPropertyBlock(qvmolistream& in, std::vector<QvMDLAtomInfo>& atoms, QvMolBase& mol,
                            unsigned atomCount);
// The final hydrogen step, also used by the V3000 reader.
void QvSetMDLImplicitHCounts(std::vector<QvMDLAtomInfo>& atoms, unsigned atomCount);
// The dimension from the coordinates unless it is 3; a 1D result is 2 for one atom, else 0.
void QvSetMDLDimension(QvMolBase& mol);
// The steps after a table's lines: R-group labels (V2000), Kekule bonds, MDL hydrogens,
// dimension, rings, atom stereo from marks or parities, MDL aromaticity and cis/trans from
// coordinates for the double bonds the mask names. The stereo group is left to the caller.
void QvFinishMDLTable(qvmolistream& in, QvMolBase& mol, std::vector<QvMDLAtomInfo>& atoms,
                      std::vector<unsigned char>& mask, const QvMDLTableFlags& flags,
                      bool v3000);

// Tabs to blanks up to the next multiple of 8 columns, in place in an 81-byte buffer; the
// result is cut at 80 characters.
void QvExpandTabs(char* line);
std::string QvReplaceTabsWithDots(const std::string& line);
// "R" or "r" and a decimal number above 0; a single digit may be followed by a blank.
bool QvParseRGroupLabel(const char* symbol, unsigned& number);
// A 10-character field of the fixed form "-dddd.dddd"; anything else gives 0.
float QvParseV2000Coordinate(const char* field);
void QvParseMDLChargeLine(const std::string& line, std::vector<QvMDLAtomInfo>& atoms,
                          unsigned atomCount);
void QvParseMDLIsotopeLine(const std::string& line, std::vector<QvMDLAtomInfo>& atoms,
                           unsigned atomCount);
void QvParseMDLRadicalLine(const std::string& line, std::vector<QvMDLAtomInfo>& atoms,
                           unsigned atomCount);
void QvParseMDLRGroupLine(const std::string& line, std::vector<QvMDLAtomInfo>& atoms,
                          unsigned atomCount);
const char* QvMDLQueryBondStereoCareTagName();  // "MDLQueryBondStereoCare"

}  // namespace QvChem

#endif
