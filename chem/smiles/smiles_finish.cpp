/*
 * Turns what the SMILES parser collected while reading tokens into a finished molecule. Finish
 * first makes dummy atoms for open attachments, because their bonds count in the valence sums and
 * neighbour lists. It then perceives rings, which the aromatic marking asks for, fills in
 * hydrogens, and sets atom and bond stereo last. Bond stereo goes through QvBondStereoSides, which
 * gathers the directions around one double bond and decides cis or trans from them.
 */
#include "chem/smiles/smiles_finish.h"

#include <cstring>
#include <memory>
#include <utility>  // swapping side entries
#include <vector>

#include "chem/model/group.h"  // enhanced stereo groups
#include "chem/model/mol_base.h"
#include "chem/perception/rings.h"
#include "chem/smiles/smiles_parser.h"
#include "foundation/error_handler.h"
#include "foundation/scratch_array.h"

namespace QvChem {

namespace {

// This value and the next must equal the parser's constants of the same names: the parser stores
// them in its direction records, and this code recognizes them by value.
constexpr int kNoDirectionWritten = 10;
constexpr int kClosureBondMark = 99;
constexpr size_t kLongestEchoedText = 2048;

using QvSystem::QvOwnedIter;

bool Written(int direction) { return direction != 0 && direction != kNoDirectionWritten; }

void ReportStereoProblem(const char* reason, const char* text) {
  QvSystem::QvErrorHandler::Warning("Problem parsing SMILES:");
  QvSystem::QvErrorHandler::Warning("%s", reason);
  if (std::strlen(text) < kLongestEchoedText) QvSystem::QvErrorHandler::Warning("%s", text);
}

}  // namespace

// Works on doubled valences so that an aromatic bond, counted as 3, stays a whole number. The
// switch picks a target valence for the element, and the result is what the bonds leave of it, or
// 0 when they exceed it. Halving rounds down, so a sum of 5 counts as valence 2 unless the
// aromatic carbon rule changes it.
unsigned QvSmilesImplicitHCount(unsigned atomicNum, bool aromatic, unsigned twiceValence,
                                unsigned explicitDegree) {
  if (twiceValence >= 12) return 0;
  unsigned valence = twiceValence / 2;
  unsigned target = 0;
  switch (atomicNum) {
    case 5:
      target = 3;
      break;
    case 6:
      target = 4;
      if (aromatic) {
        // An aromatic carbon keeps room for its share of the ring's double bonds.
        switch (twiceValence) {
          case 0: valence = 1; break;
          case 2: case 3: valence = 2; break;
          // A sum of 4 is either one double bond, which counts 2 and leaves 2 hydrogens, or two
          // single bonds, which count 3 and leave 1. A benzene carbon with two aromatic bonds has
          // sum 6, takes the default with valence 3 and also gets 1.
          case 4: valence = explicitDegree == 1 ? 2 : 3; break;
          case 5: valence = 3; break;
          default: break;
        }
      }
      break;
    // A non-aromatic atom is filled to 3, or to 5 once its bonds exceed 3. An aromatic one with
    // two aromatic bonds has sum 6, which no case covers, so its target stays 0 and a pyridine
    // nitrogen receives no hydrogen.
    case 7:
    case 15:
    case 33:
      if (!aromatic)
        target = valence <= 3 ? 3 : 5;
      else if (twiceValence == 0 || twiceValence == 2 || twiceValence == 3)
        target = 2;
      else if (twiceValence == 4)
        target = 3;
      break;
    case 8:
      target = aromatic ? 0 : 2;
      break;
    case 9:
    case 17:
    case 35:
    case 53:
      target = 1;
      break;
    case 16:
    case 34:
    case 52:
      if (!aromatic) target = valence <= 2 ? 2 : valence <= 4 ? 4 : 6;
      break;
    default:
      break;
  }
  return valence < target ? target - valence : 0;
}

// Refills the object for another double bond, so one instance can serve many. A crowded end and a
// missing end are both left without entries, and IsDecidable refuses either.
bool QvBondStereoSides::Collect(QvBondBase* doubleBond, const int* directions) {
  bond = doubleBond;
  sides[0].clear();
  sides[1].clear();
  crowded[0] = crowded[1] = false;
  if (doubleBond == nullptr) return false;
  QvAtomBase* ends[2] = {doubleBond->GetBgn(), doubleBond->GetEnd()};
  for (int side = 0; side < 2; ++side) {
    QvAtomBase* x = ends[side];
    if (x == nullptr) continue;
    if (x->GetExplicitDegree() > 3) {
      crowded[side] = true;
      continue;
    }
    QvOwnedIter<QvBondBase> bonds(x->GetBonds());
    for (; bonds->IsValid(); bonds->Next()) {
      QvBondBase* b = bonds->Target();
      if (b == doubleBond) continue;
      QvAtomBase* y = b->GetNbr(x);
      if (y == nullptr) continue;
      // Records read from the lower atom index to the higher; turn them to read from x.
      int direction = directions[b->GetIdx()];
      if (y->GetIdx() < x->GetIdx()) direction = -direction;
      sides[side].push_back({b, y, direction});
    }
  }
  return true;
}

// A closure direction is written at each end and read away from that atom, so the entry takes the
// value of the end that is the double-bond atom, with no change of sign. An end where none was
// written puts 10 in the entry, which Decide treats as unwritten.
bool QvBondStereoSides::ApplyClosureDirections(const QvClosureDirectionMap& closures) {
  bool replaced = false;
  for (std::vector<Entry>& side : sides) {
    for (Entry& entry : side) {
      const auto found = closures.find(entry.bond->GetIdx());
      if (found == closures.end()) continue;
      const QvClosureDirection& closure = found->second;
      const QvAtomBase* x = entry.bond->GetNbr(entry.atom);
      if (x == nullptr) continue;
      if (closure.firstAtom && x->GetIdx() == closure.firstAtom->GetIdx()) {
        entry.direction = closure.firstDirection;
        replaced = true;
      } else if (closure.secondAtom && x->GetIdx() == closure.secondAtom->GetIdx()) {
        entry.direction = closure.secondDirection;
        replaced = true;
      }
    }
  }
  return replaced;
}

bool QvBondStereoSides::IsDecidable() const {
  for (int side = 0; side < 2; ++side)
    if (crowded[side] || sides[side].empty() || sides[side].size() > 2) return false;
  return true;
}

// Sets the stereo of bond when each side has a written direction. conflict is set to true here but
// not reset, so the caller must start it at false, and a conflict does not stop a value from being
// assigned.
unsigned QvBondStereoSides::Decide(bool& conflict) {
  if (!IsDecidable()) return QvBondStereo::Undefined;
  for (std::vector<Entry>& side : sides) {
    if (side.size() != 2) continue;
    const int sum = side[0].direction + side[1].direction;
    // Two neighbours of one atom marked on the same side sum to 2 or -2. A 10 cannot imitate this:
    // with -1, 0 or 1 it gives 9 to 11, and two of them give 20.
    if (sum == 2 || sum == -2) conflict = true;
    // The first entry must hold a written direction, because its atom is also the one passed to
    // SetStereo as reference.
    if (!Written(side[0].direction) && Written(side[1].direction)) std::swap(side[0], side[1]);
  }
  const int high = sides[0][0].direction;
  const int low = sides[1][0].direction;
  if (!Written(high) || !Written(low)) return QvBondStereo::Undefined;
  // Directions read outward from the double bond, so equal ones lie on one side. In F/C=C/F the
  // first "/" is stored as -1 and turned to 1 by Collect, while the second stays -1, hence trans.
  const unsigned value = high == low ? QvBondStereo::Cis : QvBondStereo::Trans;
  bond->SetStereo({sides[0][0].atom, sides[1][0].atom}, QvBondStereo::CisTrans, value);
  return value;
}

void QvSmilesParser::Finish(QvMolBase& mol, bool reportCisTrans, bool* cisTransProblem,
                            bool* stereoGroupProblem) {
  if (cisTransProblem) *cisTransProblem = false;
  if (stereoGroupProblem) *stereoGroupProblem = false;

  for (const Attachment& open : attachments_) {
    QvAtomBase* dummy = mol.NewAtom(0);
    if (dummy == nullptr) continue;
    dummy->SetMapIdx(open.number);
    if (QvBondBase* bond = mol.NewBond(open.atom, dummy, 0))
      bond->SetIntType(open.order != 0 ? static_cast<int>(open.order) : 1);
  }
  attachments_.clear();

  if (reaction_) {
    mol.SetRxn(true);
    QvOwnedIter<QvAtomBase> atoms(mol.GetAtoms());
    for (; atoms->IsValid() && atoms->Target()->GetRxnRole() == 0; atoms->Next())
      atoms->Target()->SetRxnRole(1);
  }

  QvPerceiveRings(mol);
  {
    QvOwnedIter<QvBondBase> bonds(mol.GetBonds());
    for (; bonds->IsValid(); bonds->Next()) {
      QvBondBase* bond = bonds->Target();
      // The bond between two aromatic rings also has type 5 when no symbol is written, but if it
      // lies in no ring it stays unmarked.
      if (bond->GetIntType() == 5 && bond->IsInRing()) bond->SetAromatic(true);
    }
  }
  AssignImplicitHydrogens(mol);

  if (ambiguousTitle_ && options_->extensions)
    QvSystem::QvErrorHandler::Warning(
        "Problem parsing ambiguous or unsupported CXSMILES-like TITLE: %s", mol.GetTitle());
  if (!AssignAtomStereo(mol) && options_->extensions) {
    if (stereoGroupProblem) *stereoGroupProblem = true;
    ReportStereoProblem("Probable enhanced stereogroup definition issue.", start_);
  }
  // AssignBondStereo stands first in the test so that stereo is assigned even when nothing is to
  // be reported.
  if (!AssignBondStereo(mol) && reportCisTrans) {
    if (cisTransProblem) *cisTransProblem = true;
    ReportStereoProblem("Inconsistent cis/trans bond stereo.", start_);
  }
  mol.SetPerceived(QvPerceived::AtomStereo | QvPerceived::BondStereo, true);
}

// Adds up the bonds at both ends in one pass, then gives hydrogens to the atoms this parse created
// outside brackets. Atoms below firstNewAtomIdx_ were there before and bracket atoms state their
// own count, so neither is touched.
void QvSmilesParser::AssignImplicitHydrogens(QvMolBase& mol) {
  struct AtomSums {
    uint32_t twiceValence;
    uint32_t degree;
    uint8_t bracket;
  };
  const unsigned atomSpace = mol.GetMaxAtomIdx();
  if (atomSpace <= firstNewAtomIdx_) return;
  QV_SCRATCH_ARRAY(AtomSums, sums, atomSpace);
  for (unsigned i = 0; i < atomSpace; ++i) sums[i] = AtomSums{0, 0, 0};
  for (const QvAtomBase* atom : bracketAtoms_) sums[atom->GetIdx()].bracket = 1;

  QvOwnedIter<QvBondBase> bonds(mol.GetBonds());
  for (; bonds->IsValid(); bonds->Next()) {
    const QvBondBase* bond = bonds->Target();
    const int type = bond->GetIntType();
    const uint32_t twice = type == 5 ? 3u : 2u * static_cast<uint32_t>(type);
    for (const QvAtomBase* end : {bond->GetBgn(), bond->GetEnd()}) {
      if (end == nullptr || end->GetIdx() >= atomSpace) continue;
      sums[end->GetIdx()].twiceValence += twice;
      ++sums[end->GetIdx()].degree;
    }
  }

  QvOwnedIter<QvAtomBase> atoms(mol.GetAtoms());
  for (; atoms->IsValid(); atoms->Next()) {
    QvAtomBase* atom = atoms->Target();
    const unsigned idx = atom->GetIdx();
    if (idx < firstNewAtomIdx_ || idx >= atomSpace || sums[idx].bracket) continue;
    const unsigned count = QvSmilesImplicitHCount(atom->GetAtomicNum(), atom->IsAromatic(),
                                                  sums[idx].twiceValence, sums[idx].degree);
    if (count != 0) atom->SetImplicitHCount(count);
  }
}

bool QvSmilesParser::AssignAtomStereo(QvMolBase& mol) {
  std::vector<QvAtomBase*> nbrs;
  for (const Chirality& record : chiralities_) {
    nbrs.clear();
    QvOwnedIter<QvAtomBase> atoms(record.atom->GetAtoms());
    for (; atoms->IsValid(); atoms->Next()) nbrs.push_back(atoms->Target());
    // Stereo is applied here rather than when "@" is read, because branches and ring closures add
    // neighbours later. The value is stated for the list in GetAtoms order, so that order must not
    // be changed.
    if (nbrs.size() == 3 || nbrs.size() == 4)
      record.atom->SetStereo(nbrs, QvAtomStereo::Tetra, record.value);
  }

  if (!options_->extensions || mol.NumGroups() == 0) return true;
  std::vector<QvGroupBase*> bad;
  unsigned seen = 0;
  QvOwnedIter<QvGroupBase> groups(mol.GetGroups(QvIsMDLStereoGroup()));
  for (; groups && groups->IsValid(); groups->Next()) {
    if (seen++ < firstNewGroup_) continue;
    QvGroupBase* group = groups->Target();
    unsigned members = 0;
    unsigned withStereo = 0;
    QvOwnedIter<QvAtomBase> atoms(group->GetAtoms());
    for (; atoms->IsValid(); atoms->Next()) {
      ++members;
      if (atoms->Target()->HasStereoSpecified(QvAtomStereo::Tetra)) ++withStereo;
    }
    if (members != withStereo) bad.push_back(group);
  }
  groups.reset();
  // Deleted only after the iterator is released, since removing groups during the walk could
  // disturb it.
  for (QvGroupBase* group : bad) mol.DeleteGroup(group);
  return bad.empty();
}

bool QvSmilesParser::AssignBondStereo(QvMolBase& mol) {
  if (bondDirections_.empty() && closureDirections_.empty()) return true;

  const unsigned bondSpace = mol.GetMaxBondIdx();
  const unsigned atomSpace = mol.GetMaxAtomIdx();
  QV_SCRATCH_ARRAY(int, directions, bondSpace);
  for (unsigned i = 0; i < bondSpace; ++i) directions[i] = 0;
  // Closure bonds stay at 0 here, as their directions sit in closureDirections_. A ring bond can
  // have a record from each end; the closing one was pushed later and wins.
  for (const BondDirection& record : bondDirections_)
    if (record.direction != kClosureBondMark && record.bond->GetIdx() < bondSpace)
      directions[record.bond->GetIdx()] = record.direction;

  // Per atom: bit 1 on a directed bond, bit 2 at an attachment closure.
  QV_SCRATCH_ARRAY(uint8_t, atomMarks, atomSpace);
  for (unsigned i = 0; i < atomSpace; ++i) atomMarks[i] = 0;
  auto mark = [&](const QvAtomBase* atom, uint8_t bit) {
    if (atom && atom->GetIdx() < atomSpace) atomMarks[atom->GetIdx()] |= bit;
  };
  auto marked = [&](const QvAtomBase* atom, uint8_t bit) {
    return atom && atom->GetIdx() < atomSpace && (atomMarks[atom->GetIdx()] & bit) != 0;
  };
  std::vector<QvBondBase*> doubleBonds;
  {
    QvOwnedIter<QvBondBase> bonds(mol.GetBonds());
    for (; bonds->IsValid(); bonds->Next()) {
      QvBondBase* bond = bonds->Target();
      if (bond->GetIdx() < bondSpace && directions[bond->GetIdx()] != 0) {
        mark(bond->GetBgn(), 1);
        mark(bond->GetEnd(), 1);
      }
      if (bond->GetIntType() == 2) doubleBonds.push_back(bond);
    }
  }
  for (const auto& [idx, closure] : closureDirections_) {
    mark(closure.firstAtom, 2);
    mark(closure.secondAtom, 2);
  }

  bool consistent = true;
  QvBondStereoSides sides;
  if (!closureDirections_.empty()) {
    for (QvBondBase* bond : doubleBonds) {
      if (!marked(bond->GetBgn(), 2) && !marked(bond->GetEnd(), 2)) continue;
      sides.Collect(bond, directions);
      sides.ApplyClosureDirections(closureDirections_);
      bool conflict = false;
      sides.Decide(conflict);
      if (conflict) consistent = false;
    }
  }
  for (QvBondBase* bond : doubleBonds) {
    if (!marked(bond->GetBgn(), 1) && !marked(bond->GetEnd(), 1)) continue;
    sides.Collect(bond, directions);
    // Decided above through its closure bond; how many neighbours a side has does not
    // depend on the directions, so the test can be repeated here.
    if ((marked(bond->GetBgn(), 2) || marked(bond->GetEnd(), 2)) && sides.IsDecidable())
      continue;
    bool conflict = false;
    sides.Decide(conflict);
    if (conflict) consistent = false;
  }
  return consistent;
}

}  // namespace QvChem
