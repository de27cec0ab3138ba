// Writing one molecule as an MDL connection table: the header block, a V2000 or V3000 table
// (V3000 when asked, or when the molecule does not fit V2000's columns or needs its stereo
// collections), and "M  END". Each record is formatted in one buffer and written at once.

#ifndef QV_CHEM_FORMATS_MDL_WRITER_H
#define QV_CHEM_FORMATS_MDL_WRITER_H

#include <string>
#include <vector>

#include "chem/formats/mol_stream.h"
#include "chem/model/mol_base.h"

namespace QvChem {

// What the V2000 atom block leaves for the property lines, by atom index.
struct QvMDLAtomRecord {
  int file_number = 0;
  int radical = 0;
  int charge = 0;
  int isotope = 0;
  int rgroup = 0;
};

// The record of mol for the flavour bits 0xC0F; false when the stream has failed.
bool QvWriteMDLMolecule(qvmolostream& out, const QvMolBase& mol, unsigned flavour);
// The same record appended to text.
void QvAppendMDLMolecule(std::string& text, const QvMolBase& mol, unsigned flavour);
// True when mol cannot be written as V2000: more than 999 atoms or bonds, map numbers or
// R-group labels above 999, or stereo groups V2000's chiral flag cannot express.
bool QvMDLNeedsV3000(const QvMolBase& mol);
// The V2000 counts line, atom and bond blocks, aliases and property lines; the V3000 CTAB.
void QvWriteMDLV2000CTab(std::string& text, const QvMolBase& mol, unsigned flavour);
void QvWriteMDLV3000CTab(std::string& text, const QvMolBase& mol, unsigned flavour);
// The steps of the two tables. The V2000 atom block fills records (by atom index) and
// returns the flag bits 0x1 (a charge outside -3..+3) and 0x2 (an isotope that is no mass
// difference); the property lines hold eight entries each. The V3000 atom block fills the
// file numbers (by atom index) that the bond and collection blocks write.
unsigned QvWriteMDLV2000Atoms(std::string& text, const QvMolBase& mol,
                              const std::vector<QvAtomBase*>& atoms,
                              std::vector<QvMDLAtomRecord>& records);
void QvWriteMDLV2000Bonds(std::string& text, const std::vector<QvBondBase*>& bonds,
                          const std::vector<QvMDLAtomRecord>& records);
void QvWriteMDLChargeRadicalLines(std::string& text, const std::vector<QvMDLAtomRecord>& records);
void QvWriteMDLIsotopeLines(std::string& text, const std::vector<QvMDLAtomRecord>& records);
void QvWriteMDLRGroupLines(std::string& text, const std::vector<QvMDLAtomRecord>& records);
void QvWriteMDLV3000Atoms(std::string& text, const QvMolBase& mol,
                          const std::vector<QvAtomBase*>& atoms, std::vector<unsigned>& numbers);
void QvWriteMDLV3000Bonds(std::string& text, const std::vector<QvBondBase*>& bonds,
                          const std::vector<unsigned>& numbers);
// writeRemaining adds the atoms no group holds as one more collection.
void QvWriteMDLV3000Collections(std::string& text, const QvMolBase& mol,
                                const std::vector<QvAtomBase*>& atoms,
                                const std::vector<unsigned>& numbers, bool writeRemaining);
// prefix + body as lines of at most 80 characters, cut after blanks and continued with
// "-"; false, writing nothing, for an empty body.
bool QvWriteMDLV3000Line(std::string& text, const std::string& prefix, const std::string& body);

}  // namespace QvChem

#endif
