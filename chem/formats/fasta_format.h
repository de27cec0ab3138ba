// The FASTA format: a ">" header line and a sequence of one-letter residue codes. Reading
// builds an all-atom peptide from the residue templates; writing turns residue records back
// into one sequence record per chain.

#ifndef QV_CHEM_FORMATS_FASTA_FORMAT_H
#define QV_CHEM_FORMATS_FASTA_FORMAT_H

#include <vector>

#include "chem/formats/mol_stream.h"
#include "chem/model/mol_base.h"
#include "chem/model/residue.h"

namespace QvChem {

// One record; true also for a header without sequence. customResidues lets "[...]" in the
// sequence name a custom residue, smilesResidues reads such text as SMILES whose R-group
// atoms (element 0, map index k) attach to residue k. False at the end of the input, on a
// first line without ">" and on a character that is no residue; atoms made before a failure
// stay.
bool QvReadFASTAFile(qvmolistream& in, QvMolBase& mol, bool customResidues, bool smilesResidues);
// Adds the custom residue molecule (its R-group atoms are removed) to mol and bonds it to the
// atoms its R-group atoms name; false after a warning when an attachment cannot be made.
bool QvAttachCustomResidue(QvMolBase& mol, QvMolBase& custom, const QvResidue& residue,
                           int& serialNumber);
// Appends a copy of source; every new atom gets residue with the next serial number. atomMap
// receives the new atom of each source atom index.
void QvAddResidueAtoms(QvMolBase& mol, const QvMolBase& source, std::vector<QvAtomBase*>& atomMap,
                       const QvResidue& residue, int& serialNumber);
// One record per chain, headed ">" + tag + chain + title, 72 letters a line; residues
// without a letter are left out. False when the stream failed.
bool QvWriteFASTAFile(qvmolostream& out, const QvMolBase& mol, const char* tag);

}  // namespace QvChem

#endif
