// The SMILES writer: a molecule becomes SMILES text, in its own atom order or in canonical
// order, with stereo marks, reaction sections and an optional CXSMILES stereo-group block.
// The molecule is only read; every derived value lives in a per-call working table.

#ifndef QV_CHEM_SMILES_SMILES_WRITER_H
#define QV_CHEM_SMILES_SMILES_WRITER_H

#include <string>
#include <vector>

#include "chem/model/atom_base.h"
#include "chem/model/bond_base.h"
#include "chem/model/mol_base.h"
#include "chem/smiles/canonical_rank.h"  // QvSmilesWritePair
#include "chem/smiles/smiles_flag.h"

namespace QvChem {

// Replaces out with the SMILES of mol under QvSmilesFlag::Default.
void QvCreateSmiles(std::string& out, const QvMolBase& mol);
// Replaces out with the SMILES of mol; only the low 13 bits of flags count. order, when
// given, is resized to GetMaxAtomIdx pairs and receives the written atoms in text order
// (pairs past the last written atom stay null). On failure out is empty and a warning is
// reported.
void QvCreateSmiles(std::string& out, const QvMolBase& mol, unsigned flags,
                    std::vector<QvSmilesWritePair>* order = nullptr);
std::string QvCreateSmiles(const QvMolBase& mol, unsigned flags = QvSmilesFlag::Default);

// Appends the atom's token: hydrogens is the count to write, mark the stereo mark (0, 2 or
// 3), flags the writer's flag word.
void QvWriteSmilesAtom(std::string& text, const QvAtomBase& atom, unsigned hydrogens, int mark,
                       unsigned flags);
// Appends the bond's symbol, or nothing; direction (-1, 1, 2) is as written from the atom
// before the bond.
void QvWriteSmilesBond(std::string& text, const QvBondBase& bond, int direction, unsigned flags);
// A ring-closure or attachment number, 1 to 99: one digit, or "%" and two digits.
void QvWriteRingNumber(std::string& text, unsigned number);

// "a" for an absolute group; "o" and "&" with the next OR or AND number; "" for other types.
std::string QvEnhancedStereoLabel(unsigned groupType, unsigned& andCounter, unsigned& orCounter);

}  // namespace QvChem

#endif
