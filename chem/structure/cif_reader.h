// The CIF and mmCIF entry points of the molecule streams: one data block at a time is read
// from the stream, classified by its text (macromolecular, chemical component or small
// molecule) and handed to the matching reader; writing picks the mmCIF or the small-molecule
// writer. Also the repair of space-group and journal keys whose values hold unquoted blanks.

#ifndef QV_CHEM_STRUCTURE_CIF_READER_H
#define QV_CHEM_STRUCTURE_CIF_READER_H

#include <string>

#include "chem/formats/mol_stream.h"
#include "chem/model/mol_base.h"

namespace QvChem {

// The next molecule of a CIF or mmCIF stream: a queued one first, else the next block. A
// block mentioning "pdbx_" or "_chem_comp" switches the stream to mmCIF for good.
bool QvReadCIFFile(qvmolistream& in, QvMolBase& mol, unsigned flavour);
// mmCIF for molecules with residues or an mmCIF stream, else small-molecule CIF.
bool QvWriteCIFFile(qvmolostream& out, const QvMolBase& mol, unsigned flavour);

// One data block: its name (after "data_", up to a blank, at most 32 characters without one)
// and its lines, each ending in a line feed. The stream is left at the next block's line.
// False when no block is left; text before any block that is not comments or blank lines is
// reported to the stream as input that is not CIF.
bool QvReadCIFDataBlock(qvmolistream& in, std::string& name, std::string& text);
// The line with the key's value quoted when the value holds unquoted blanks.
std::string QvQuoteCIFTagValue(const std::string& line, const std::string& key);

// The chemical-component block reader: one molecule from the block's atom and bond tables,
// the block's other categories kept as its stored CIF text. The stream is not used.
bool QvReadChemCompBlock(qvmolistream& in, QvMolBase& mol, const std::string& name,
                         const std::string& text);

}  // namespace QvChem

#endif
