/*
 * Turns a molecule into SMILES text by numbering its atoms and bonds depth-first and then writing
 * each component along that numbering. Both passes share the table's records: numbering moves an
 * atom's State from 0 to 1 and stores in each bond which atom took it (FromAtom) and when (Visit),
 * and writing moves State from 1 to 3. From FromAtom and State alone the writer tells chain bonds,
 * ring openings and ring closings apart. QvCreateSmiles runs the steps in order: hydrogens,
 * R-group attachments, ordering, stereo marks, text.
 */
#include "chem/smiles/smiles_writer.h"

#include <algorithm>
#include <memory>

#include "chem/model/group.h"  // QvIsMDLStereoGroup: whether a stereo-group block is due
#include "chem/smiles/smiles_write_table.h"
#include "foundation/error_handler.h"

namespace QvChem {
namespace {

using AtomIter = QvSystem::QvOwnedIter<QvAtomBase>;
using BondIter = QvSystem::QvOwnedIter<QvBondBase>;

// Flag bits above this mask are dropped on entry, so they cannot affect the table or the text.
constexpr unsigned kMeaningfulFlags = 0x1FFF;
constexpr unsigned kLastRingNumber = 99;

// The values rise in the order of the sections in a reaction SMILES, because the writer moves on
// by comparing them.
enum Section : unsigned { Reactants = 1, Agents = 2, Products = 3 };

// Roles 2 and 4 share the middle section. Role 0 would land in Products, so the caller tests for
// it first.
Section SectionOf(unsigned role) {
  if (role == 1) return Reactants;
  if (role == 2 || role == 4) return Agents;
  return Products;
}

bool HasStereoGroup(const QvMolBase& mol) {
  if (mol.NumGroups() == 0) return false;
  std::unique_ptr<QvSystem::QvIterBase<QvGroupBase>> groups(mol.GetGroups());
  const QvIsMDLStereoGroup isStereoGroup;
  for (; groups->IsValid(); groups->Next())
    if (isStereoGroup(*groups->Target())) return true;
  return false;
}

bool HasAtomStereoSpecified(const QvMolBase& mol) {
  AtomIter atoms(mol.GetAtoms());
  for (; atoms->IsValid(); atoms->Next())
    if (atoms->Target()->HasStereoSpecified(QvAtomStereo::Any)) return true;
  return false;
}

bool HasBondStereoSpecified(const QvMolBase& mol) {
  BondIter bonds(mol.GetBonds());
  for (; bonds->IsValid(); bonds->Next())
    if (bonds->Target()->HasStereoSpecified(QvBondStereo::Any)) return true;
  return false;
}

// A bond met while writing one atom: ring closures and chain bonds are sorted by Visit,
// attachments by the map index of their R-group atom (then by bond, so none is lost).
struct WriteBond {
  // 64 bits wide, so that it holds a signed Visit as well as an unsigned map index.
  int64_t key;
  uint32_t bond;
  uint32_t atom;
};

void SortByKey(WriteBond* begin, WriteBond* end) {
  std::sort(begin, end, [](const WriteBond& x, const WriteBond& y) {
    return x.key != y.key ? x.key < y.key : x.bond < y.bond;
  });
}

}  // namespace

QvSmilesWriteTable::QvSmilesWriteTable(const QvMolBase& mol, unsigned flags)
    : QvSmilesAtomTable(mol, flags) {
  // -1 marks a free slot because 0 is a valid bond index.
  std::fill(RingSlots, RingSlots + 100, -1);
}

// ---- numbering ----

void QvSmilesWriteTable::ListWriterAtoms() {
  ClearList();
  for (unsigned i = 0; i < NumAtoms(); ++i) {
    const uint8_t state = AtomRecord(MolOrderAt(i)->GetIdx()).State;
    if (state == 0 || state == 4) AppendToList(MolOrderAt(i));
  }
}

void QvSmilesWriteTable::NumberAtoms() {
  ListWriterAtoms();
  // Atoms of one role must lie together, since the text passes through the reaction sections only
  // once. The stable sort keeps the molecule's order within a role.
  if (IsRxn())
    std::stable_sort(
        ListData(), ListData() + ListCount(), [](const QvAtomBase* a, const QvAtomBase* b) {
          return QvReactionRoleOrder(a->GetRxnRole()) < QvReactionRoleOrder(b->GetRxnRole());
        });
  // Positions must be set before numbering starts, as PreferBond breaks its last ties with them.
  for (uint32_t i = 0; i < ListCount(); ++i)
    EditAtomRecord(ListAt(i)->GetIdx()).Position = static_cast<int32_t>(i);
  NumberComponents();
}

void QvSmilesWriteTable::NumberComponents() {
  // Both counters run on through all components. A walk numbers everything it can reach, so an
  // atom still in State 0 afterwards belongs to another component and starts the next walk.
  NextAtomVisit = 1;
  NextBondVisit = 1;
  for (uint32_t i = 0; i < ListCount(); ++i) {
    QvSmilesAtomRecord& record = EditAtomRecord(ListAt(i)->GetIdx());
    if (record.State != 0) continue;  // R-group attachments never start a component
    record.State = 1;
    record.Visit = NextAtomVisit++;
    NumberFrom(ListAt(i));
  }
}

unsigned QvSmilesWriteTable::CountNumberedNeighbours(unsigned atomIdx) const {
  unsigned count = 0;
  for (const Neighbour* nbr = NeighboursBegin(atomIdx); nbr != NeighboursEnd(atomIdx); ++nbr)
    if (AtomRecord(nbr->Atom).State == 1) ++count;
  return count;
}

bool QvSmilesWriteTable::PreferBond(unsigned atomIdx, const Neighbour& candidate,
                                   const Neighbour& best) const {
  const QvSmilesAtomRecord& nc = AtomRecord(candidate.Atom);
  const QvSmilesAtomRecord& nb = AtomRecord(best.Atom);
  // A bond to an atom already numbered closes a ring and is taken before any bond that extends the
  // chain. Next come the greater Code, ring bonds before others, and, between two ring bonds, the
  // atom with more numbered neighbours. The lower Position settles what is left, so the choice
  // does not hang on the order of the neighbour list.
  if ((nc.State != 0) != (nb.State != 0)) return nc.State != 0;
  if (candidate.Code != best.Code) return candidate.Code > best.Code;
  const bool ringC = BondAt(candidate.Bond)->IsInRing();
  const bool ringB = BondAt(best.Bond)->IsInRing();
  if (ringC != ringB) return ringC;
  if (ringC) {
    const unsigned countC = CountNumberedNeighbours(candidate.Atom);
    const unsigned countB = CountNumberedNeighbours(best.Atom);
    if (countC != countB) return countC > countB;
  }
  (void)atomIdx;
  return nc.Position < nb.Position;
}

// The depth-first numbering recurses only where an atom has several untaken bonds; the
// explicit stack keeps deep branching (polymers, proteins) off the call stack.
void QvSmilesWriteTable::NumberFrom(QvAtomBase* atom) {
  std::vector<uint32_t> stack{atom->GetIdx()};
  while (!stack.empty()) {
    const uint32_t current = stack.back();
    const Neighbour* best = nullptr;
    unsigned candidates = 0;
    for (const Neighbour* nbr = NeighboursBegin(current); nbr != NeighboursEnd(current); ++nbr) {
      // Taken bonds and R-group attachment bonds (-3) both differ from -1 and are passed over, so
      // each bond is numbered at most once and the loop ends.
      if (BondRecord(nbr->Bond).FromAtom != -1) continue;
      ++candidates;
      if (best == nullptr || PreferBond(current, *nbr, *best)) best = nbr;
    }
    if (best == nullptr) {
      stack.pop_back();
      continue;
    }
    QvSmilesBondRecord& bond = EditBondRecord(best->Bond);
    // For a ring closure this records the later of the two atoms, because the walk meets the bond
    // from there. WriteComponent relies on it to open the ring at the earlier atom and close it at
    // this one.
    bond.FromAtom = static_cast<int32_t>(current);
    bond.Visit = NextBondVisit++;
    QvSmilesAtomRecord& next = EditAtomRecord(best->Atom);
    if (next.State != 0) {
      // A ring closure: with other bonds left, go on at this atom; else this walk ends.
      if (candidates == 1) stack.pop_back();
      continue;
    }
    next.State = 1;
    next.Visit = NextAtomVisit++;
    if (candidates == 1)
      stack.back() = best->Atom;  // a plain chain continues without a new level
    else
      stack.push_back(best->Atom);
  }
}

void QvSmilesWriteTable::MarkRGroupAttachments() {
  auto isRGroupEnd = [this](unsigned idx) {
    const QvAtomBase* atom = AtomAt(idx);
    return atom->GetAtomicNum() == 0 && atom->GetMapIdx() != 0 &&
           NeighboursEnd(idx) - NeighboursBegin(idx) == 1;
  };
  // State 4 keeps the atom from starting a component and -3 keeps its bond out of the walk, so
  // this must run before the atoms are ordered. WriteComponent then writes it as "&" and its map
  // number after the neighbour.
  for (unsigned i = 0; i < NumAtoms(); ++i) {
    const unsigned idx = MolOrderAt(i)->GetIdx();
    // Attachment numbers above 99 have no text form; such atoms stay ordinary atoms.
    if (!isRGroupEnd(idx) || MolOrderAt(i)->GetMapIdx() > kLastRingNumber) continue;
    const Neighbour& nbr = *NeighboursBegin(idx);
    // Two R-group ends bonded to each other both stay ordinary atoms; otherwise neither would be
    // left to carry the attachment.
    if (isRGroupEnd(nbr.Atom) || AtomRecord(nbr.Atom).State == 2) continue;
    EditAtomRecord(idx).State = 4;
    EditBondRecord(nbr.Bond).FromAtom = -3;
  }
}

// ---- writing ----

bool QvSmilesWriteTable::WriteComponent(QvAtomBase* start, std::vector<QvSmilesWritePair>* order,
                                       size_t& orderCursor) {
  EditAtomRecord(start->GetIdx()).State = 3;
  // Frames hold indexes into chains and not pointers, because chains grows and may move while
  // deeper atoms are written.
  struct Frame {
    uint32_t atom;
    uint32_t regionStart;  // this atom's chain bonds in chains
    uint32_t chainBegin;   // the next one to take
    uint32_t chainEnd;
    bool branch;  // opened with "(", closed with ")"
  };
  std::vector<Frame> frames;
  std::vector<WriteBond> chains;
  std::vector<WriteBond> scratch;

  // Steps 1 to 6 at one atom; its chain bonds are appended to chains in Visit order.
  auto writeAtom = [&](uint32_t atomIdx, const QvAtomBase* previous) -> bool {
    QvAtomBase* atom = AtomAt(atomIdx);
    const QvSmilesAtomRecord& record = AtomRecord(atomIdx);
    // Pairs are stored in writing order, not by atom index; the first atom of a component has a
    // null previous atom.
    if (order != nullptr && orderCursor < order->size())
      (*order)[orderCursor++] = {previous, atom};
    QvWriteSmilesAtom(Text, *atom, record.HCount, record.StereoMark, Flags());
    scratch.clear();
    size_t closes = 0, opens = 0;
    const size_t chainMark = chains.size();
    // Among the bonds this atom took, a neighbour already written (3) means a ring closes here,
    // and one still waiting (1) continues the chain. In a three-membered ring 0-1-2, atom 2 took
    // the bond back to 0: atom 0 opens ring 1, atom 2 closes it, and the text is C1CC1.
    for (const Neighbour* nbr = NeighboursBegin(atomIdx); nbr != NeighboursEnd(atomIdx); ++nbr) {
      const QvSmilesBondRecord& bond = BondRecord(nbr->Bond);
      const uint8_t state = AtomRecord(nbr->Atom).State;
      if (bond.FromAtom == static_cast<int32_t>(atomIdx) && state == 3) {
        scratch.push_back({bond.Visit, nbr->Bond, nbr->Atom});
        ++closes;
      } else if (bond.FromAtom == static_cast<int32_t>(atomIdx) && state == 1) {
        chains.push_back({bond.Visit, nbr->Bond, nbr->Atom});
      }
    }
    // Attachments first, then closings, then openings: one pass per kind keeps each
    // kind's own order.
    WriteBond* closeBegin = scratch.data();
    SortByKey(closeBegin, closeBegin + closes);
    // Attachments go behind the closings in scratch, so they can be written first while the
    // closings stay in place for the next loop.
    const size_t attachFirst = scratch.size();
    for (const Neighbour* nbr = NeighboursBegin(atomIdx); nbr != NeighboursEnd(atomIdx); ++nbr)
      if (BondRecord(nbr->Bond).FromAtom == -3)
        scratch.push_back({AtomAt(nbr->Atom)->GetMapIdx(), nbr->Bond, nbr->Atom});
    SortByKey(scratch.data() + attachFirst, scratch.data() + scratch.size());
    for (size_t k = attachFirst; k < scratch.size(); ++k) {
      Text.push_back('&');
      const QvBondBase& bond = *BondAt(scratch[k].bond);
      QvWriteSmilesBond(Text, bond, GetBondDirection(*atom, bond), Flags());
      QvWriteRingNumber(Text, static_cast<unsigned>(scratch[k].key));
    }
    // Closings free their numbers before openings look for one, so a number can be used again at
    // the same atom. The bond symbol was written at the opening end, so only the number follows
    // here.
    for (size_t k = 0; k < closes; ++k) {
      for (unsigned slot = 1; slot <= kLastRingNumber; ++slot) {
        if (RingSlots[slot] != static_cast<int32_t>(scratch[k].bond)) continue;
        RingSlots[slot] = -1;
        QvWriteRingNumber(Text, slot);
        break;
      }
    }
    scratch.resize(attachFirst);
    const size_t openFirst = scratch.size();
    // A bond taken by a neighbour that is still unwritten opens a ring. The bond to the previous
    // atom was also taken by the other end, but that atom is in State 3 and so is left out.
    for (const Neighbour* nbr = NeighboursBegin(atomIdx); nbr != NeighboursEnd(atomIdx); ++nbr) {
      const QvSmilesBondRecord& bond = BondRecord(nbr->Bond);
      if (bond.FromAtom >= 0 && bond.FromAtom != static_cast<int32_t>(atomIdx) &&
          AtomRecord(nbr->Atom).State == 1) {
        scratch.push_back({bond.Visit, nbr->Bond, nbr->Atom});
        ++opens;
      }
    }
    SortByKey(scratch.data() + openFirst, scratch.data() + scratch.size());
    for (size_t k = openFirst; k < scratch.size(); ++k) {
      unsigned number = 0;
      // The first nine rings of a component get 1 to 9 in sequence, even if an earlier number is
      // free again. After that the lowest free slot is used: the tenth ring gets 1 if that ring
      // has closed, or %10 if all nine are still open.
      if (DigitsUsed < 9) {
        number = static_cast<unsigned>(++DigitsUsed);
      } else {
        for (unsigned slot = 1; slot <= kLastRingNumber && number == 0; ++slot)
          if (RingSlots[slot] == -1) number = slot;
      }
      if (number == 0) {
        QvSystem::QvErrorHandler::Warning("Structure has more than 99 ring closures open at once.");
        return false;
      }
      RingSlots[number] = static_cast<int32_t>(scratch[k].bond);
      const QvBondBase& bond = *BondAt(scratch[k].bond);
      QvWriteSmilesBond(Text, bond, GetBondDirection(*atom, bond), Flags());
      QvWriteRingNumber(Text, number);
    }
    SortByKey(chains.data() + chainMark, chains.data() + chains.size());
    return true;
  };

  auto enter = [&](uint32_t atomIdx, const QvAtomBase* previous, bool branch) -> bool {
    // Must be read before writeAtom appends this atom's chain bonds, as it marks where they begin.
    const uint32_t chainBegin = static_cast<uint32_t>(chains.size());
    if (!writeAtom(atomIdx, previous)) return false;
    frames.push_back(
        {atomIdx, chainBegin, chainBegin, static_cast<uint32_t>(chains.size()), branch});
    return true;
  };

  if (!enter(start->GetIdx(), nullptr, false)) return false;
  while (!frames.empty()) {
    Frame& frame = frames.back();
    // A frame gives way to its last chain bond below, so only an atom without chain bonds arrives
    // here: the end of a chain, where an open branch is closed.
    if (frame.chainBegin == frame.chainEnd) {
      if (frame.branch) Text.push_back(')');
      chains.resize(frame.regionStart);
      frames.pop_back();
      continue;
    }
    // Copied, because the entry in chains may be dropped or moved before it is last used.
    const WriteBond next = chains[frame.chainBegin++];
    const QvAtomBase& atom = *AtomAt(frame.atom);
    const QvBondBase& bond = *BondAt(next.bond);
    // Marked before its own bonds are looked at, so that later atoms see it as written and the
    // loop in QvCreateSmiles does not start a component from it.
    EditAtomRecord(next.atom).State = 3;
    // Every chain bond but the last becomes a branch. The middle atom of isobutane, reached from
    // one methyl, has two left: the first is written as (C), the second carries on the chain,
    // giving CC(C)C.
    if (frame.chainBegin != frame.chainEnd) {
      Text.push_back('(');
      QvWriteSmilesBond(Text, bond, GetBondDirection(atom, bond), Flags());
      if (!enter(next.atom, &atom, true)) return false;
      continue;
    }
    // The last chain bond continues the chain in place of this atom.
    QvWriteSmilesBond(Text, bond, GetBondDirection(atom, bond), Flags());
    // Saved before the frame is popped and handed to the next atom, so that the ")" comes at the
    // end of the whole branch. Popping first also keeps long chains from piling up frames.
    const bool branch = frame.branch;
    chains.resize(frame.regionStart);
    frames.pop_back();
    if (!enter(next.atom, &atom, branch)) return false;
  }
  return true;
}

// ---- entry points ----

void QvCreateSmiles(std::string& out, const QvMolBase& mol) {
  QvCreateSmiles(out, mol, QvSmilesFlag::Default, nullptr);
}

std::string QvCreateSmiles(const QvMolBase& mol, unsigned flags) {
  std::string out;
  QvCreateSmiles(out, mol, flags, nullptr);
  return out;
}

void QvCreateSmiles(std::string& out, const QvMolBase& mol, unsigned flags,
                    std::vector<QvSmilesWritePair>* order) {
  flags &= kMeaningfulFlags;
  out.clear();
  // Sized by the highest atom index, which may exceed the number of atoms written; entries past
  // the last written atom keep their default value.
  if (order != nullptr) order->assign(mol.GetMaxAtomIdx(), QvSmilesWritePair());
  if (mol.NumAtoms() == 0) return;

  QvSmilesWriteTable table(mol, flags);
  const bool groupBlock = (flags & QvSmilesFlag::EnhancedStereo) &&
                          (flags & QvSmilesFlag::AtomStereo) && HasStereoGroup(mol);
  // The stereo-group block refers to atoms by written order, so a private list is kept when the
  // caller did not ask for one.
  std::vector<QvSmilesWritePair> ownOrder;
  std::vector<QvSmilesWritePair>* writeOrder = order;
  if (writeOrder == nullptr && groupBlock) {
    ownOrder.assign(mol.GetMaxAtomIdx(), QvSmilesWritePair());
    writeOrder = &ownOrder;
  }
  table.HasAtomStereo = (flags & QvSmilesFlag::AtomStereo) && HasAtomStereoSpecified(mol);
  table.HasBondStereo = (flags & QvSmilesFlag::BondStereo) && HasBondStereoSpecified(mol);

  if (flags & QvSmilesFlag::Hydrogens)
    table.InitHCounts();
  else
    table.FoldExplicitHydrogens(flags & QvSmilesFlag::Isotopes, flags & QvSmilesFlag::AtomStereo,
                                flags & QvSmilesFlag::BondStereo);
  if (flags & QvSmilesFlag::RGroupAttachments) table.MarkRGroupAttachments();

  if (flags & QvSmilesFlag::Canonical)
    table.OrderCanonical(flags);
  else
    table.NumberAtoms();
  // Marks and directions must be in the table before the first component is written, since
  // WriteComponent only reads them.
  if (table.HasAtomStereo) table.AssignAtomStereoMarks();
  if (table.HasBondStereo) table.AssignBondDirections();

  const bool isRxn = mol.IsRxn();
  Section section = Reactants;
  bool first = true;
  size_t orderCursor = 0;
  for (uint32_t i = 0; i < table.ListCount(); ++i) {
    QvAtomBase* atom = table.ListAt(i);
    // WriteComponent leaves a whole component in State 3, so the next atom in State 1 starts a new
    // one. Attachments in State 4 are skipped, having been written with their neighbours.
    if (table.AtomRecord(atom->GetIdx()).State != 1) continue;
    bool separated = false;
    if (isRxn && atom->GetRxnRole() != 0) {
      const Section target = SectionOf(atom->GetRxnRole());
      if (target > section) {
        // Going straight from reactants to products leaves the agent section empty, hence ">>".
        // The separator stands in place of the dot between components.
        table.Text += (section == Reactants && target == Products) ? ">>" : ">";
        section = target;
        separated = true;
      }
    }
    if (!first && !separated) table.Text.push_back('.');
    first = false;
    // Numbering can restart at 1, because every ring opened in a component is also closed in it.
    table.DigitsUsed = 0;
    if (!table.WriteComponent(atom, writeOrder, orderCursor)) {
      QvSystem::QvErrorHandler::Warning(
          "Problem has been detected during SMILES generation for molecule `%s`.",
          mol.GetTitle() != nullptr ? mol.GetTitle() : "");
      // The partial text stays in the table and out stays empty; order may already hold pairs.
      return;
    }
  }
  // Adds the separators not yet written, so that a reaction always has two: reactants alone end in
  // ">>", and a text that stops at the agents ends in ">".
  if (isRxn) {
    if (section == Reactants) table.Text += ">>";
    else if (section == Agents) table.Text += ">";
  }
  if (groupBlock && writeOrder != nullptr) {
    const std::string block = table.StereoGroupExtension(*writeOrder);
    if (!block.empty()) {
      table.Text += " |";
      table.Text += block;
      table.Text.push_back('|');
    }
  }
  out.swap(table.Text);
}

}  // namespace QvChem
