#include "chem/binary/mol_members.h"

#include <memory>
#include <typeinfo>

#include "chem/binary/database_molecule.h"
#include "chem/model/graph_molecule.h"

namespace QvChem {

namespace {

// The graph state of the molecule kinds that keep one in the open; null for any other (also
// a class derived from them), and for a packed record-backed molecule (its iterators unpack
// it). The exact class is tested: cheaper than a cast that walks the class tree.
const QvGraphMolState* GraphState(const QvMolBase& mol) {
  const std::type_info& kind = typeid(mol);
  if (kind == typeid(QvDBMolecule)) {
    const auto& db = static_cast<const QvDBMolecule&>(mol);
    if (db.GetState().IsPacked()) return nullptr;
    return &const_cast<QvMolBaseDBImpl&>(db.GetState()).Live();
  }
  if (kind == typeid(QvGraphMolecule)) return &static_cast<const QvGraphMolecule&>(mol).GetState();
  return nullptr;
}

template <class Item>
void Fill(std::unique_ptr<QvSystem::QvIterBase<Item>> it, std::vector<Item*>& scratch) {
  scratch.clear();
  for (; it && it->IsValid(); it->Next()) scratch.push_back(it->Target());
}

}  // namespace

bool QvIsGraphKindMolecule(const QvMolBase& mol) {
  const std::type_info& kind = typeid(mol);
  return kind == typeid(QvDBMolecule) || kind == typeid(QvGraphMolecule);
}

const std::vector<QvAtomBase*>& QvLiveAtoms(const QvMolBase& mol,
                                            std::vector<QvAtomBase*>& scratch) {
  if (const QvGraphMolState* state = GraphState(mol);
      state != nullptr && state->NumAtoms() == state->GetAtomVector().size())
    return state->GetAtomVector();
  Fill(std::unique_ptr<QvSystem::QvIterBase<QvAtomBase>>(mol.GetAtoms()), scratch);
  return scratch;
}

const std::vector<QvBondBase*>& QvLiveBonds(const QvMolBase& mol,
                                            std::vector<QvBondBase*>& scratch) {
  if (const QvGraphMolState* state = GraphState(mol);
      state != nullptr && state->NumBonds() == state->GetBondVector().size())
    return state->GetBondVector();
  Fill(std::unique_ptr<QvSystem::QvIterBase<QvBondBase>>(mol.GetBonds()), scratch);
  return scratch;
}

}  // namespace QvChem
