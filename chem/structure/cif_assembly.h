// A molecule from the kept atom sites of a small-molecule CIF block: one atom per site at its
// Cartesian position, bonds from covalent radii with hydrogen repair, and the bonded pieces
// that lie in neighbouring cells joined again by whole lattice vectors. The reading result of
// one block and the reader entry that the CIF stream calls.

#ifndef QV_CHEM_STRUCTURE_CIF_ASSEMBLY_H
#define QV_CHEM_STRUCTURE_CIF_ASSEMBLY_H

#include <memory>
#include <string>
#include <vector>

#include "chem/formats/mol_stream.h"
#include "chem/model/mol_base.h"
#include "chem/structure/cif_atom_sites.h"
#include "chem/structure/cif_file_entry.h"

namespace QvChem {

// Every (na, nb, nc) that moves the box to within the cut-off of the central box along each
// Cartesian axis, nc outermost, na fastest. False after a warning for wrong sizes, a cell
// matrix not upper triangular with a positive diagonal, or more translations than any real
// structure needs.
bool GetAllLatticeTranslatesOfABoxWithinDistanceAboutCentralBox(
    std::vector<std::vector<int>>& out, const std::vector<double>& boxMin,
    const std::vector<double>& boxMax, const std::vector<double>& centralMin,
    const std::vector<double>& centralMax, double cutoff, const std::vector<double>& matrix);

class QvCifFileData {
 public:
  // Symmetry, cell, extra fields, entry, cell matrix, then the sites; ok when all succeeded.
  QvCifFileData(const gemmi::cif::Document& doc, const std::string& title, unsigned flavour);
  // Atoms, bonds and joined fragments into mol (which the caller passes empty), then the
  // entry attached. False when the data are not ok or a step fails.
  bool BuildMolecule(QvMolBase& mol) const;

  bool ok = false;
  QvCifFileEntry entry;
  QvCifFileAtomSiteSet siteSet;
};

// The reading result of a block's text; null after the parse warning.
std::unique_ptr<QvCifFileData> QvParseCifFileData(const std::string& text, const std::string& title,
                                                  unsigned flavour);

// The small-molecule reader of one CIF block. True, with mol untouched, for a block without a
// complete cell; false after warnings on failure, mol then unchanged too. A block named "I" or
// "global" takes its title from the base name of the stream's file, up to its first dot.
bool QvReadSmallMoleculeCIF(qvmolistream& in, QvMolBase& mol, const std::string& name,
                            const std::string& text, unsigned flavour);
// The title rule alone: name without a leading "CSD_CIF_", or for "I" and "global" the file.
std::string QvSmallMoleculeCIFTitle(const std::string& name, const std::string& fileName);

}  // namespace QvChem

#endif
