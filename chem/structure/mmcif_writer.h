// Writing a molecule as one mmCIF data block: a chemical-component document for a ligand or
// monomer (component atom and bond tables with coordinates), a macromolecular document with the
// atom-site table otherwise. Stored CIF metadata is the starting point; the options decide
// which category groups are rebuilt from the molecule.

#ifndef QV_CHEM_STRUCTURE_MMCIF_WRITER_H
#define QV_CHEM_STRUCTURE_MMCIF_WRITER_H

#include <cstddef>
#include <string>

#include "chem/formats/mol_stream.h"
#include "chem/model/mol_base.h"
#include "chem/structure/cif_options.h"

namespace QvChem {

// Flavour bit 1 rebuilds the entity, component, cell, symmetry and structure groups. Failures
// are reported with "Unable to write %s to a %s"; true when the text was written.
bool QvWriteMMCIFFile(qvmolostream& out, const QvMolBase& mol, unsigned flavour);

// The whole block text; false, after a warning, when no document could be made (stored text
// that cannot be read, or a failure inside gemmi). The molecule is never changed.
bool QvMMCIFText(const QvMolBase& mol, std::string& text, std::size_t& size,
                 const QvCIFOptions& options);
bool QvMMCIFText(const QvMolBase& mol, std::string& text, const QvCIFOptions& options);

}  // namespace QvChem

#endif
