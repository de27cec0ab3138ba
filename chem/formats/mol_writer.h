// Writing molecules to a molecule stream in the stream's format: one record per conformer
// for text formats, each prepared as its format needs (Kekule bonds, MDL parities, stereo
// from 3D, 2D depiction with wedges), the whole molecule for binary records and JSON. The
// molecule's comment, title, active conformer, chiral flag and SD data are given back.

#ifndef QV_CHEM_FORMATS_MOL_WRITER_H
#define QV_CHEM_FORMATS_MOL_WRITER_H

#include <string>

#include "chem/formats/mol_stream.h"
#include "chem/model/mc_mol_base.h"
#include "chem/model/mol_base.h"

namespace QvChem {

namespace QvWriteStatus {
enum : unsigned {
  Written = 0,
  NoActiveConformer = 1,
  TooManyAtomsForPDB = 12,  // written; PDB cannot number that many atoms
  Failed = 13,              // the stream is not usable, or a writer failed
  NotWritable = 14,         // the format cannot be written (or has no writer in this build)
  NoConformers = 15,
};
}

// May change the molecule: aromaticity, stereo from 3D, 2D coordinates, residues.
unsigned QvWriteMolecule(qvmolostream& out, QvMCMolBase& mol);
// Writes a copy where the format would change the molecule.
unsigned QvWriteConstMolecule(qvmolostream& out, const QvMCMolBase& mol);
// One-conformer molecules of any class: one record (a multi-conformer molecule is written
// as above).
unsigned QvWriteMolecule(qvmolostream& out, QvMolBase& mol);
unsigned QvWriteConstMolecule(qvmolostream& out, const QvMolBase& mol);

// The text of one molecule in a format, through this thread's own output stream; false
// (out empty) when it could not be written.
bool QvWriteMolToString(std::string& out, unsigned format, unsigned flavour, bool gzip,
                        const QvMCMolBase& mol);
bool QvWriteMolToString(std::string& out, unsigned format, unsigned flavour, bool gzip,
                        const QvMolBase& mol);

// For a 3D molecule: chirality (perceived afresh with reperceive), then cis/trans and
// tetrahedral stereo from the coordinates; false when the tetrahedral step failed.
bool QvPrepareStereoFrom3D(QvMolBase& mol, bool reperceive, const char* caller);
// A 2D drawing the stereo can be read from, with wedges and hashes: hydrogens placed (when
// asked and the drawing is 2D) or a new layout; with clear, stereo the drawing cannot show
// is dropped; without, a drawing that still cannot show it is given up (dimension 0).
void QvPrepare2DDepiction(QvMolBase& mol, bool clear, bool hydrogens);
// The canonical isomeric SMILES of a copy with aromaticity model 2 and stereo from 3D.
bool QvCreateSmilesOfCopy(std::string& out, const QvMolBase& mol, const char* caller);

// The SD data items of mol and the "$$$$" line, appended to text. Values are written so that
// they read back as one item: runs of line feeds become one, and lines that would end the
// item or the record ("$$$$", ">") get a blank in front, with a warning.
void QvAppendSDDataItems(std::string& text, const QvMolBase& mol);

}  // namespace QvChem

#endif
