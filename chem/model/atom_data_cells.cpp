/*
 * Instantiates the two cell stores and finds or makes an atom's data store, falling back to
 * GetOrCreateImpl when the atom has no parent or is given no cell.
 */
#include "chem/model/atom_data_cells.h"

#include "chem/model/atom_base.h"
#include "chem/model/mol_base.h"

namespace QvChem {

template class QvAtomCells<kQvAtomDataCellBytes, 16>;
template class QvAtomCells<64, 64>;

QvSystem::QvBaseImpl& QvAtomStore(QvAtomBase& atom) {
  if (QvSystem::QvBaseImpl* impl = atom.GetImpl()) return *impl;
  if (QvMolBase* parent = atom.GetParent()) {
    if (void* cell = parent->TakeAtomDataCell(atom, sizeof(QvSystem::QvBaseImpl)))
      return atom.CreateImplIn(cell);
  }
  return atom.GetOrCreateImpl();
}

}  // namespace QvChem
