#include "chem/binary/mol_scan.h"

#include <cmath>
#include <memory>
#include <typeinfo>

#include "chem/binary/mol_members.h"
#include "chem/binary/mol_residue_records.h"
#include "foundation/base.h"
#include "foundation/kept_scratch.h"
#include "records/generic_data_block.h"
#include "records/record_reader.h"

namespace QvChem {

namespace {

// Per thread: the scans by nesting depth (kept, so that scanning allocates nothing once the
// arrays have grown, within kQvKeptScratchBytes) and the innermost one.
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

QvSystem::QvBBodyStream& Fresh(std::unique_ptr<QvSystem::QvBBodyStream>& stream) {
  if (stream == nullptr) stream = std::make_unique<QvSystem::QvBBodyStream>();
  stream->Truncate(0);
  return *stream;
}

// Whether the generic-data writer may write anything of the atom's entries, from what it
// makes of each tag and type (learnt once per scan).
bool AnyEntryKept(QvMolScan& scan, const QvSystem::QvBaseImpl& data,
                  QvSystem::QvBinaryIOHandlerBase& handler) {
  for (const QvSystem::QvBaseData* entry : data.GetEntries()) {
    if (entry == nullptr) return true;
    const unsigned tag = entry->GetTag();
    const std::type_info* type = &typeid(*entry);
    const QvMolScan::EntryKind* known = nullptr;
    for (const QvMolScan::EntryKind& kind : scan.entryKinds)
      if (kind.tag == tag && *kind.type == *type) {
        known = &kind;
        break;
      }
    if (known == nullptr) {
      scan.entryKinds.push_back({tag, type, QvSystem::QvBGenericDataEntryKept(*entry, handler)});
      known = &scan.entryKinds.back();
    }
    if (known->kept) return true;
  }
  return false;
}

// Starts both residue bodies at the first atom with a residue, k: the atoms before it have
// the default residue.
bool StartResidues(QvMolScan& scan, size_t k) {
  QvSystem::QvBBodyStream& v3 = Fresh(scan.residueV3);
  QvSystem::QvBBodyStream& v2 = Fresh(scan.residueV2);
  // Room for 3-letter names and 1-letter chains up front.
  v3.Reserve(2 + 52 * static_cast<uint64_t>(scan.atoms.size()));
  v2.Reserve(2 + 48 * static_cast<uint64_t>(scan.atoms.size()));
  QvStartResidueBody(v3);
  QvStartResidueBody(v2);
  for (size_t j = 0; j < k; ++j)
    if (!QvAppendResidueEntry(QvGetDefaultResidue(), &v3, &v2, scan.residueCut, scan.entityCut))
      return false;
  return true;
}

// Bytes of an atom's connection-table token: most atoms are a symbol alone or in brackets
// ("[C]" when the hydrogen count leaves no plain token), and a token with more fields rarely
// runs past a few.
constexpr uint64_t kPlainTokenBytes = 3, kBracketTokenBytes = 24;

uint64_t BodyEstimate(const QvMolScan& scan, uint64_t bracketAtoms, uint64_t dataBonds) {
  const uint64_t atoms = scan.atoms.size(), bonds = scan.bonds->size();
  uint64_t bytes = 256;  // title, dimension and the other small records
  bytes += atoms * kPlainTokenBytes + bracketAtoms * (kBracketTokenBytes - kPlainTokenBytes);
  bytes += bonds * (atoms <= 255 ? 3 : atoms <= 65535 ? 5 : 9) + 32;
  bytes += 12 * atoms + 32;  // coordinates
  if (scan.anyName) bytes += 8 * atoms;
  if (scan.anyType) bytes += 8 * atoms;
  if (scan.anyCharge) bytes += 4 * atoms + 16;
  if (scan.anyRadius) bytes += 4 * atoms + 16;
  if (scan.residuesMade)
    bytes += scan.residueV3->Size() + scan.residueV2->Size() + 64;
  else if (scan.anyResidue)
    bytes += 100 * atoms;
  if (scan.anyAtomData) bytes += scan.atomData->Size() + 16 * scan.atomBlocks.size();
  return bytes + 64 * dataBonds;
}

void Fill(QvMolScan& scan, const QvMolBase& mol, QvSystem::QvBinaryIOHandlerBase& handler) {
  scan.mol = &mol;
  scan.anyName = scan.anyType = scan.anyCharge = scan.anyRadius = false;
  scan.anyResidue = scan.anyAtomData = scan.anyBondData = false;
  scan.residuesMade = scan.residueCut = scan.entityCut = false;
  scan.atomBlocks.clear();
  scan.entryKinds.clear();
  scan.atomDataOk = true;
  bool residuesOk = true;
  uint64_t bracketAtoms = 0, dataBonds = 0;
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
    bracketAtoms += entry.isotope != 0 || entry.formalCharge != 0 || entry.mapIdx != 0 ||
                    entry.stereo;
    entry.residue = entry.data && QvHasResidue(atom) ? &QvAtomGetResidue(atom) : nullptr;
    scan.anyName |= entry.name != nullptr && *entry.name != 0;
    scan.anyType |= entry.type != nullptr && *entry.type != 0;
    scan.anyCharge |= entry.charge != 0.0 && !std::isnan(entry.charge);
    scan.anyRadius |= entry.radius != 0.0 && !std::isnan(entry.radius);
    if (entry.residue != nullptr && !scan.anyResidue) {
      scan.anyResidue = true;
      residuesOk = StartResidues(scan, k);
    }
    if (scan.anyResidue && residuesOk)
      residuesOk = QvAppendResidueEntry(entry.residue ? *entry.residue : QvGetDefaultResidue(),
                                        scan.residueV3.get(), scan.residueV2.get(), scan.residueCut,
                                        scan.entityCut);
    // An atom whose entries the writer would all leave out silently (a residue alone) needs
    // no call; one with a refusal pending does, for what the writer makes of it.
    if (entry.data && (AnyEntryKept(scan, *atom.GetImpl(), handler) ||
                       QvSystem::QvBNestingRefused())) {
      if (!scan.anyAtomData) Fresh(scan.atomData);
      scan.anyAtomData = true;
      QvSystem::QvBBodyStream& blocks = *scan.atomData;
      const uint64_t at = blocks.Size();
      scan.atomDataOk &= QvSystem::QvBWriteGenericData(blocks, atom, "", handler);
      if (blocks.Size() != at)
        scan.atomBlocks.push_back({static_cast<uint32_t>(k), at, blocks.Size() - at});
    }
  }
  scan.residuesMade =
      scan.anyResidue && residuesOk && !scan.residueV3->Failed() && !scan.residueV2->Failed();
  if (scan.anyAtomData && scan.atomData->Failed()) scan.atomDataOk = false;
  const std::vector<QvBondBase*>& bonds = QvLiveBonds(mol, scan.bondScratch);
  scan.bonds = &bonds;
  scan.bondData.resize(bonds.size());
  for (size_t k = 0; k < bonds.size(); ++k) {
    scan.bondData[k] = HasEntries(*bonds[k]) ? 1 : 0;
    dataBonds += scan.bondData[k];
  }
  scan.anyBondData = dataBonds != 0;
  scan.bodyEstimate = BodyEstimate(scan, bracketAtoms, dataBonds);
}

}  // namespace

QvMolScan* QvFindMolScan(const QvMolBase& mol) {
  QvMolScan* scan = Stack().current;
  return scan != nullptr && scan->mol == &mol ? scan : nullptr;
}

QvMolScanScope::QvMolScanScope(const QvMolBase& mol, QvSystem::QvBinaryIOHandlerBase& handler) {
  ScanStack& stack = Stack();
  if (stack.depth == stack.scans.size()) stack.scans.push_back(std::make_unique<QvMolScan>());
  QvMolScan& scan = *stack.scans[stack.depth];
  // Taken before it is filled: generic data written while filling may hold molecules, whose
  // scans nest inside.
  ++stack.depth;
  previous_ = stack.current;
  // Not findable while it is being made.
  stack.current = nullptr;
  try {
    Fill(scan, mol, handler);
  } catch (...) {
    scan.mol = nullptr;
    --stack.depth;
    stack.current = previous_;
    throw;
  }
  stack.current = &scan;
}

QvMolScanScope::~QvMolScanScope() {
  ScanStack& stack = Stack();
  QvMolScan& scan = *stack.scans[--stack.depth];
  scan.mol = nullptr;
  stack.current = previous_;
  QvSystem::QvTrimScratch(scan.atoms, scan.bondData, scan.atomBlocks, scan.entryKinds,
                          scan.atomScratch, scan.bondScratch);
  for (QvSystem::QvBBodyStream* stream : {scan.residueV3.get(), scan.residueV2.get(),
                                          scan.atomData.get()})
    if (stream != nullptr) stream->Reset(QvSystem::kQvKeptScratchBytes);
}

}  // namespace QvChem
