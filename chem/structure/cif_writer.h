// Writing a molecule that carries a crystallographic header (generic data of a CIF file
// entry) as one small-molecule CIF data block: symmetry, operators, cell and one atom-site row
// per atom with fractional coordinates.

#ifndef QV_CHEM_STRUCTURE_CIF_WRITER_H
#define QV_CHEM_STRUCTURE_CIF_WRITER_H

#include <string>
#include <utility>
#include <vector>

#include "chem/formats/mol_stream.h"
#include "chem/model/mol_base.h"
#include "chem/structure/cif_atom_sites.h"
#include "chem/structure/cif_file_entry.h"

namespace QvChem {

// The header a molecule carries; false (with a "QvCifFileEntry:" or cell warning where one is
// due) when a needed tag is missing.
bool QvGetCifFileEntryFromMol(const QvMolBase& mol, std::string& title, std::string& cellSetting,
                              std::string& nameHM, std::string& nameHall, int& number,
                              std::vector<double>& cell, std::vector<std::string>& symops,
                              QvCifExtraFields& extraFields);
// The entry of a molecule: valid when its header has a valid cell and an operator.
QvCifFileEntry QvCifFileEntryFromMol(const QvMolBase& mol);
// Fractional coordinates of 3n Cartesian values; false for an invalid entry or cell, or an
// input that is empty or not whole triples.
bool QvGetFractionalCoords(const QvCifFileEntry& entry, const std::vector<double>& cartesian,
                           std::vector<double>& out);
bool QvGetCifAtomSites(const QvCifFileEntry& entry, const QvMolBase& mol,
                       std::vector<QvCifFileAtomSite>& out);

// The whole block; false after "Unable to write %s to a %s" when the molecule has no header.
// Titles, names and labels that would break a CIF token are quoted or made into one token.
bool QvSmallMoleculeCIFText(const QvMolBase& mol, std::string& text);
// name when no block of that name (letter case aside, as CIF compares them) was written to
// the stream yet, else name_2, name_3, ...; the result is taken as written.
std::string QvUniqueCIFBlockName(qvmolostream& out, const std::string& name);
// Renames the block that text opens with ("data_" and its name on the first line) to its
// unique name on the stream.
void QvMakeCIFBlockNameUnique(qvmolostream& out, std::string& text);
// Writes the block; false after the same warning, also when the stream failed.
bool QvWriteSmallMoleculeCIFFile(qvmolostream& out, const QvMolBase& mol);

}  // namespace QvChem

#endif
