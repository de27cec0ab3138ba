#include "chem/binary/mol_scan.h"

#include <cmath>
#include <memory>

#include "chem/binary/mol_members.h"
#include "foundation/base.h"

namespace QvChem {

namespace {

// Per thread: the scans by nesting depth (kept, so that scanning allocates nothing once the
// arrays have grown) and the innermost one.
struct ScanStack {
  std::vector<std::unique_ptr<QvMolScan>> scans;
  size_t depth = 0;
  QvMolScan* current = nullptr;
};

ScanStack& Stack() {
  thread_local ScanStack stack;
  return stack;
}

bool HasEntries(const QvSystem::QvBase& item) {
  const QvSystem::QvBaseImpl* data = item.GetImpl();
  return data != nullptr && !data->GetEntries().empty();
}

void Fill(QvMolScan& scan, const QvMolBase& mol) {
  scan.mol = &mol;
  scan.anyName = scan.anyType = scan.anyCharge = scan.anyRadius = false;
  scan.anyResidue = scan.anyAtomData = scan.anyBondData = false;
  scan.residueV2Ready = scan.residueV2Cut = false;
  const std::vector<QvAtomBase*>& atoms = QvLiveAtoms(mol, scan.atomScratch);
  scan.atoms.resize(atoms.size());
  for (size_t k = 0; k < atoms.size(); ++k) {
    const QvAtomBase& atom = *atoms[k];
    QvMolScanAtom& entry = scan.atoms[k];
    entry.atom = &atom;
    entry.name = atom.GetName();
    entry.type = atom.GetType();
    entry.charge = atom.GetPartialCharge();
    entry.radius = atom.GetRadius();
    entry.idx = atom.GetIdx();
    entry.atomicNum = atom.GetAtomicNum();
    entry.isotope = atom.GetIsotope();
    entry.formalCharge = atom.GetFormalCharge();
    entry.mapIdx = atom.GetMapIdx();
    entry.implicitH = atom.GetImplicitHCount();
    entry.aromatic = atom.IsAromatic();
    entry.stereo = atom.HasStereoSpecified(QvAtomStereo::Any);
    entry.degree = entry.stereo ? 0 : atom.GetExplicitDegree();
    entry.data = HasEntries(atom);
    entry.residue = entry.data && QvHasResidue(atom) ? &QvAtomGetResidue(atom) : nullptr;
    scan.anyName |= entry.name != nullptr && *entry.name != 0;
    scan.anyType |= entry.type != nullptr && *entry.type != 0;
    scan.anyCharge |= entry.charge != 0.0 && !std::isnan(entry.charge);
    scan.anyRadius |= entry.radius != 0.0 && !std::isnan(entry.radius);
    scan.anyResidue |= entry.residue != nullptr;
    scan.anyAtomData |= entry.data;
  }
  const std::vector<QvBondBase*>& bonds = QvLiveBonds(mol, scan.bondScratch);
  scan.bonds = &bonds;
  scan.bondData.resize(bonds.size());
  for (size_t k = 0; k < bonds.size(); ++k) {
    scan.bondData[k] = HasEntries(*bonds[k]) ? 1 : 0;
    scan.anyBondData |= scan.bondData[k] != 0;
  }
}

}  // namespace

QvMolScan* QvFindMolScan(const QvMolBase& mol) {
  QvMolScan* scan = Stack().current;
  return scan != nullptr && scan->mol == &mol ? scan : nullptr;
}

QvMolScanScope::QvMolScanScope(const QvMolBase& mol) {
  ScanStack& stack = Stack();
  if (stack.depth == stack.scans.size()) stack.scans.push_back(std::make_unique<QvMolScan>());
  QvMolScan& scan = *stack.scans[stack.depth];
  previous_ = stack.current;
  // Not findable while it is being made.
  stack.current = nullptr;
  Fill(scan, mol);
  ++stack.depth;
  stack.current = &scan;
}

QvMolScanScope::~QvMolScanScope() {
  ScanStack& stack = Stack();
  stack.scans[--stack.depth]->mol = nullptr;
  stack.current = previous_;
}

}  // namespace QvChem
