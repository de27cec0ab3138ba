// CXSMILES extension blocks after a SMILES: recognition of a "|...|" block in the title
// text, and the reading of its enhanced-stereo group fields ("a:", "o<n>:", "&<n>:") and its
// "r" flag into molecule groups and the molecule's "MDLParity" entry.

#ifndef QV_CHEM_SMILES_CXSMILES_H
#define QV_CHEM_SMILES_CXSMILES_H

#include <string>
#include <vector>

namespace QvChem {

class QvMolBase;

// Hydrogens that a stereo bracket atom made explicit, numbered right after that atom:
// block indices count only the atoms written in the SMILES, so these are stepped over.
struct QvStereoHydrogenRecord {
  unsigned atomIdx = 0;
  unsigned count = 0;
};

// What follows the whitespace after a SMILES.
namespace QvCxSmilesScan {
enum : int {
  Title = 0,      // plain title text
  Block = 1,      // a block this reader handles
  Ambiguous = 2,  // looks like CXSMILES but holds fields this reader does not handle
};
}

// Classifies text (the first character after the space or tab that ended the SMILES;
// further blanks are skipped). bar receives the block's opening "|" for Block and Ambiguous.
int QvScanCxSmilesBlock(const char* text, const char** bar);

// Reads the block opening at bar into mol: groups over the atoms from firstNewAtomIdx on.
// after receives the first character past the block. False when the block is malformed.
bool QvParseCxSmilesBlock(QvMolBase& mol, const char* bar, unsigned firstNewAtomIdx,
                          const std::vector<QvStereoHydrogenRecord>& stereoHydrogens,
                          const char** after);

// The parser's one call: scans text, reads a block when there is one and stores
// "MDLParity" true unless the block set it. title receives where the title starts (past
// the block, or text itself); ambiguousTitle tells the caller to warn about the title.
// False only when a recognised block is malformed, which fails the SMILES.
bool QvReadCxSmilesExtensions(QvMolBase& mol, const char* text, unsigned firstNewAtomIdx,
                              const std::vector<QvStereoHydrogenRecord>& stereoHydrogens,
                              const char** title, bool& ambiguousTitle);

// "a" for type 1, "o<n>" for 2 and "&<n>" for 3; number 0 of types 2 and 3 gives "".
std::string QvStereoGroupLabel(unsigned groupType, unsigned groupNumber);

}  // namespace QvChem

#endif
