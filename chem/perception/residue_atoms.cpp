/*
 * Collects residues and their atoms from the records that the atoms carry. The entry points differ
 * in preparation: the mutable ones perceive residues first unless Perceived is set, the const ones
 * cannot and warn instead. They then share two templates, one starting from a residue record and
 * one from an atom, and both turn to FloodFill when connected atoms are wanted. Results are
 * gathered in a vector before the iterator is built, so no match gives an empty iterator and not
 * null.
 */
#include "chem/perception/residue_atoms.h"

#include <algorithm>
#include <memory>
#include <new>  // std::bad_alloc: a visited array that cannot be had is reported, not thrown

#include "chem/perception/residue_perception.h"
#include "foundation/container_iterators.h"
#include "foundation/error_handler.h"

namespace QvChem {
namespace {

using QvSystem::QvVectorPtrCacheIter;

const char kConstWarning[] =
    "Const molecule passed to QvGetResidueAtomsImpl must have perceived residues.";

// Works on the records as they are and does not perceive. False goes with an empty out, as when
// the atom has no molecule or the marks could not be allocated.
template <class Atom>
bool FloodFill(Atom& start, std::vector<Atom*>& out) {
  out.clear();
  const QvMolBase* mol = start.GetParent();
  if (mol == nullptr) return false;
  const QvResidue residue = QvAtomGetResidue(start);
  std::vector<uint8_t> visited;
  try {
    // The second term gives the start atom a mark even if its index lies past the molecule's
    // maximum.
    visited.assign(std::max(mol->GetMaxAtomIdx(), start.GetIdx() + 1), 0);
  } catch (const std::bad_alloc&) {
    QvSystem::QvErrorHandler::Warning("QvFloodFillResidue: could not create temporary array");
    return false;
  }
  std::vector<Atom*> layer(1, &start), next;
  while (!layer.empty()) {
    next.clear();
    for (Atom* atom : layer) {
      const unsigned idx = atom->GetIdx();
      if (idx >= visited.size() || visited[idx]) continue;
      // Marked before the residue test, so an atom of another residue is compared once at most. An
      // atom reached over two bonds, as in a ring, can stand in a layer twice; the mark drops the
      // second.
      visited[idx] = 1;
      if (!QvSameResidue(QvAtomGetResidue(*atom), residue)) continue;
      out.push_back(atom);
      std::unique_ptr<QvSystem::QvIterBase<QvAtomBase>> nbr(atom->GetAtoms());
      for (; nbr->IsValid(); nbr->Next()) next.push_back(nbr->Target());
    }
    layer.swap(next);
  }
  return !out.empty();
}

template <class Atom>
QvSystem::QvIterBase<Atom>* AtomsOfResidue(const QvMolBase& mol, const QvResidue& residue,
                                           unsigned flags) {
  std::vector<Atom*> kept;
  std::unique_ptr<QvSystem::QvIterBase<QvAtomBase>> atom(mol.GetAtoms());
  for (; atom->IsValid(); atom->Next()) {
    if (!QvSameResidue(QvAtomGetResidue(*atom->Target()), residue)) continue;
    // The first matching atom decides: pieces of the residue not connected to it are left out.
    if (flags & QvResidueAtomFlag::FloodFill) {
      std::vector<Atom*> filled;
      FloodFill<Atom>(*atom->Target(), filled);
      return new QvVectorPtrCacheIter<Atom>(std::move(filled));
    }
    kept.push_back(atom->Target());
  }
  return new QvVectorPtrCacheIter<Atom>(std::move(kept));
}

// With FloodFill the search starts at the atom itself and not at the residue's first atom in
// molecule order, so a residue in several pieces yields the piece that holds this atom.
template <class Atom>
QvSystem::QvIterBase<Atom>* AtomsOfOwnResidue(Atom& atom, unsigned flags) {
  const QvMolBase* mol = atom.GetParent();
  if (mol == nullptr) return new QvVectorPtrCacheIter<Atom>(std::vector<Atom*>());
  if (!(flags & QvResidueAtomFlag::FloodFill))
    return AtomsOfResidue<Atom>(*mol, QvAtomGetResidue(atom), flags);
  std::vector<Atom*> filled;
  FloodFill<Atom>(atom, filled);
  return new QvVectorPtrCacheIter<Atom>(std::move(filled));
}

}  // namespace

// Records A, A, B, A are collected as A, B, A, sorted to A, A, B and reduced to A, B.
QvSystem::QvIterBase<QvResidue>* QvGetResidues(const QvMolBase& mol) {
  std::vector<QvResidue> residues;
  std::unique_ptr<QvSystem::QvIterBase<QvAtomBase>> atom(mol.GetAtoms());
  for (; atom->IsValid(); atom->Next()) {
    if (!QvHasResidue(*atom->Target())) continue;
    const QvResidue& record = QvAtomGetResidue(*atom->Target());
    // Consecutive atoms mostly share a residue; only changes are collected. The first
    // record is always kept, even when it looks like the default one.
    if (residues.empty() || !QvSameResidue(record, residues.back())) residues.push_back(record);
  }
  // A total order: runs of one residue end up next to each other for any input order.
  std::stable_sort(residues.begin(), residues.end(), QvResidueSortLess());
  std::vector<QvResidue> distinct;
  for (QvResidue& record : residues)
    if (distinct.empty() || !QvSameResidue(record, distinct.back()))
      distinct.push_back(std::move(record));
  return new QvSystem::QvVectorCacheIter<QvResidue>(std::move(distinct));
}

QvSystem::QvIterBase<QvAtomBase>* QvGetResidueAtomsImpl(QvMolBase& mol, const QvResidue& residue,
                                                        unsigned flags) {
  // A copy: the caller's record may be one of the atoms' own, which perception replaces.
  const QvResidue wanted = residue;
  if (!(flags & QvResidueAtomFlag::Perceived)) QvPerceiveResidues(mol, QvResiduePreserve::All);
  return AtomsOfResidue<QvAtomBase>(mol, wanted, flags);
}

QvSystem::QvIterBase<const QvAtomBase>* QvGetResidueAtomsImpl(const QvMolBase& mol,
                                                              const QvResidue& residue,
                                                              unsigned flags) {
  if (!(flags & QvResidueAtomFlag::Perceived)) QvSystem::QvErrorHandler::Warning(kConstWarning);
  return AtomsOfResidue<const QvAtomBase>(mol, residue, flags);
}

QvSystem::QvIterBase<QvAtomBase>* QvGetResidueAtomsImpl(QvAtomBase& atom, unsigned flags) {
  // Perception comes first because it may replace the atom's record, which is read afterwards. An
  // atom without a molecule skips it and ends with an empty iterator.
  if (!(flags & QvResidueAtomFlag::Perceived) && atom.GetParent() != nullptr)
    QvPerceiveResidues(*atom.GetParent(), QvResiduePreserve::All);
  return AtomsOfOwnResidue<QvAtomBase>(atom, flags);
}

QvSystem::QvIterBase<const QvAtomBase>* QvGetResidueAtomsImpl(const QvAtomBase& atom,
                                                              unsigned flags) {
  if (!(flags & QvResidueAtomFlag::Perceived)) QvSystem::QvErrorHandler::Warning(kConstWarning);
  return AtomsOfOwnResidue<const QvAtomBase>(atom, flags);
}

bool QvFloodFillResidue(QvAtomBase& atom, std::vector<QvAtomBase*>& out) {
  return FloodFill<QvAtomBase>(atom, out);
}

bool QvFloodFillResidue(const QvAtomBase& atom, std::vector<const QvAtomBase*>& out) {
  return FloodFill<const QvAtomBase>(atom, out);
}

}  // namespace QvChem
