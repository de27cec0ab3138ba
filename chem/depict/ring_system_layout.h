// The stage of a 2D layout that gives whole ring systems their shape from a template source
// (a ring dictionary, built-in ring templates) and picks the atom and direction the
// embedding starts from. Ring systems it leaves alone are drawn as polygons.
//
// A ring system is looked up by a key: the canonical SMILES of its copy reduced to a
// skeleton (single bonds; C, N, O and element 26 for the rest), generalised step by step
// (nitrogen as carbon, then all carbon) until a key is found.

#ifndef QV_CHEM_DEPICT_RING_SYSTEM_LAYOUT_H
#define QV_CHEM_DEPICT_RING_SYSTEM_LAYOUT_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "chem/depict/layout_graph.h"
#include "chem/model/atom_base.h"
#include "chem/model/mol_base.h"

namespace QvChem {

// Sets the ring angles, bond lengths and placed marks of the ring systems a source lays
// out, and may move the start atom and its direction (ux, uy); failed is raised when the
// macrocycle layout, allowed by useTemplates, was tried and failed.
void QvLayoutRingSystems(QvLayout& layout, uint32_t& start, float& ux, float& uy,
                         bool useTemplates, bool& failed);

// Graph-molecule copies of ring systems 1..count (systems as QvDetermineRingSystems numbers
// them), made in one pass over the molecule: the atoms of each in molecule order with
// element, charge, isotope, hydrogens, aromatic and ring flags, map index = the molecule
// atom's index; the bonds between them with order, aromatic and ring flags and cis/trans
// stereo, each atom listing its bonds in its source's order.
std::vector<std::unique_ptr<QvMolBase>> QvCopyRingSystems(const QvMolBase& mol,
                                                          const uint32_t* systems, unsigned count);

// The index of the built-in template of a ring-system copy, or -1; the copy is reduced in
// place and key holds the last key tried.
int QvRingSystemTemplateIndex(QvMolBase& copy, std::string& key);
// Binary search of the built-in table by strcmp order: the index of key, or -1.
int QvFindRingTemplate(const char* key);
// Orders the copy's atoms canonically and gives them the coordinates of template index
// (z = 0). atoms maps a copy atom's map index to the molecule atom it came from; with
// weights and substituents the orientation that puts substituents on preferred positions
// wins, and atoms get the template's outer-side bit as integer type.
void QvApplyRingTemplate(QvMolBase& copy, int index, const std::vector<QvAtomBase*>& atoms);

// The reductions, each over the whole molecule. Single bonds without aromatic flags; with
// keep a cis/trans-marked bond whose smallest ring is above 7 atoms stays (the result).
bool QvMakeSingleBonds(QvMolBase& mol, bool keepMacrocycleCisTrans);
// Aromatic flags, charges and isotopes off; all carbon, or with classes C, N (N, P, As),
// O (O, S, Se, Te) and element 26; true when an atom other than carbon remains.
bool QvGeneralizeRingAtoms(QvMolBase& mol, bool useClasses);
// Nitrogen becomes carbon; true when an atom other than carbon and nitrogen remains.
bool QvMakeNitrogenCarbon(QvMolBase& mol);
void QvMakeAllCarbon(QvMolBase& mol);
// Double bonds become single, each end gaining one implicit hydrogen.
void QvSaturateDoubleBonds(QvMolBase& mol);

}  // namespace QvChem

#endif
