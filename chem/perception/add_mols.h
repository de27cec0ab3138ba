// Appending a copy of one molecule to another: atoms, bonds, coordinates, generic data,
// groups and depiction styles, with energies added and titles joined. Readers assemble
// molecules from fragments and attach residue templates with it.

#ifndef QV_CHEM_PERCEPTION_ADD_MOLS_H
#define QV_CHEM_PERCEPTION_ADD_MOLS_H

#include <vector>

#include "chem/model/mol_base.h"

namespace QvChem {

// Appends src to dst; always true. The maps, when given, are resized to src's index spaces
// and hold for each source index the destination atom or bond made from it (null where src
// has none). A non-null separator joins the titles when either is non-empty. Coordinates
// come across in double precision. Generic data of src is appended except for tags dst
// already holds, which keep dst's entries; when both carry aromaticity of different models,
// the aromaticity bit and the bits built on it are not kept. Perception bits set on both
// molecules stay set. Appending a molecule to itself appends a copy of it.
bool QvAddMols(QvMolBase& dst, const QvMolBase& src, const char* separator,
               std::vector<QvAtomBase*>* atomMap, std::vector<QvBondBase*>* bondMap);
// The same with the separator "_".
bool QvAddMols(QvMolBase& dst, const QvMolBase& src, std::vector<QvAtomBase*>* atomMap = nullptr,
               std::vector<QvBondBase*>* bondMap = nullptr);

}  // namespace QvChem

#endif
