// Reading one macromolecular CIF block: one molecule per model with a residue record on every
// atom and the bonds of the block's connection records, component bond tables and peptide
// links; the first model returned with the block text, later models queued on the stream.

#ifndef QV_CHEM_STRUCTURE_MMCIF_READER_H
#define QV_CHEM_STRUCTURE_MMCIF_READER_H

#include <string>

#include "chem/formats/mol_stream.h"
#include "chem/model/mol_base.h"

namespace QvChem {

// Flavour bit 0x40 keeps every alternate location, otherwise only none, ' ', '!' and 'A'.
// False after a warning when the block cannot be parsed or gemmi refuses the structure. Large
// atom tables are read in pieces, each turned into atoms before the next is parsed; a refusal
// met there leaves mol empty and queues nothing.
bool QvReadMMCIFBlock(qvmolistream& in, QvMolBase& mol, const std::string& name,
                      const std::string& text, unsigned flavour);
// The same, the molecule keeping the text's own buffer as its block text (a large block is
// then held once): after a successful read the text is empty.
bool QvReadMMCIFBlock(qvmolistream& in, QvMolBase& mol, const std::string& name, std::string&& text,
                      unsigned flavour);

}  // namespace QvChem

#endif
