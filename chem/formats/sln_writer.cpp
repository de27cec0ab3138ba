/*
 * Writes a molecule as SLN in two passes over the SMILES ranking table. The first pass ranks the
 * atoms and walks them depth first, giving each bond it takes a parent atom and a running number
 * and marking the atoms that ring closures return to. The second pass replays the walk from those
 * numbers and emits the text. Atom states link the two: the first leaves atoms visited, the second
 * turns them to written. Traverse therefore has to run once before Write, and hydrogens must be
 * folded before both.
 */
#include "chem/formats/sln_writer.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "chem/model/element_data.h"
#include "chem/smiles/canonical_rank.h"

namespace QvChem {

namespace {

constexpr uint8_t kPending = 0, kVisited = 1, kFolded = 2, kWritten = 3;
constexpr int32_t kLabelNeeded = -1;

// The SMILES ranking table's atom and bond records with SLN's rank and ring labels: State
// and Visit per atom, FromAtom (the parent) and Visit (the traversal number) per bond.
class SLNTable : public QvSmilesAtomTable {
 public:
  explicit SLNTable(const QvMolBase& mol)
      : QvSmilesAtomTable(mol, 0), rank_(MaxAtomIdx(), 0), label_(MaxAtomIdx(), 0) {}

  void Traverse();
  void Write(std::string& out, unsigned options);

 private:
  struct WriteFrame {
    uint32_t atom;
    int32_t lastChild;  // traversal number of the child written last
    bool closeBranch;   // a ")" is owed after the child being written
  };

  uint8_t& State(unsigned atomIdx) { return EditAtomRecord(atomIdx).State; }
  void VisitFrom(uint32_t start);
  void EnterAtom(std::string& out, uint32_t atomIdx, unsigned options);
  void AppendBond(std::string& out, const Neighbour& n);

  std::vector<uint32_t> rank_;
  std::vector<int32_t> label_;  // 0 none, kLabelNeeded, then the label number
  std::vector<uint32_t> visitStack_;
  std::vector<WriteFrame> writeStack_;
  std::vector<uint32_t> listed_;
  int32_t nextVisit_ = 1, nextTraversal_ = 1, nextLabel_ = 1;
};

// An atom's position in the list becomes its rank. Starting in that order, each connected part
// begins at its lowest-ranked listed atom.
void SLNTable::Traverse() {
  ListPendingAtoms();
  for (unsigned i = 0; i < ListCount(); ++i) {
    const uint32_t idx = ListAt(i)->GetIdx();
    rank_[idx] = i;
    listed_.push_back(idx);
  }
  for (const uint32_t idx : listed_) {
    if (State(idx) != kPending) continue;
    State(idx) = kVisited;
    EditAtomRecord(idx).Visit = nextVisit_++;
    VisitFrom(idx);
  }
}

// Depth first: a bond back to a visited atom is taken before any new branch, new branches
// heaviest bond first, then by rank. An atom whose last scan saw a single candidate has
// nothing left to take after it, so its frame ends there.
void SLNTable::VisitFrom(uint32_t start) {
  visitStack_.assign(1, start);
  while (!visitStack_.empty()) {
    const uint32_t a = visitStack_.back();
    const Neighbour* best = nullptr;
    bool bestVisited = false;
    unsigned candidates = 0;
    for (const Neighbour* n = NeighboursBegin(a); n != NeighboursEnd(a); ++n) {
      // A bond is taken once, from one side only, so the walk does not go back along the bond it
      // came by.
      if (BondRecord(n->Bond).FromAtom != -1) continue;
      ++candidates;
      const bool visited = AtomRecord(n->Atom).State != kPending;
      if (best == nullptr || (visited && !bestVisited) ||
          (visited == bestVisited &&
           (n->Code > best->Code || (n->Code == best->Code && rank_[n->Atom] < rank_[best->Atom])))) {
        best = n;
        bestVisited = visited;
      }
    }
    if (best == nullptr) {
      visitStack_.pop_back();
      continue;
    }
    QvSmilesBondRecord& bond = EditBondRecord(best->Bond);
    bond.FromAtom = static_cast<int32_t>(a);
    bond.Visit = nextTraversal_++;
    // Popped before the child is pushed, so the child takes its parent's place and a plain chain
    // does not make the stack grow.
    if (candidates < 2) visitStack_.pop_back();
    if (bestVisited) {
      // Only the need for a label is noted. Numbers are given out while writing, so that they rise
      // in the order of the text.
      if (label_[best->Atom] == 0) label_[best->Atom] = kLabelNeeded;
      continue;
    }
    State(best->Atom) = kVisited;
    EditAtomRecord(best->Atom).Visit = nextVisit_++;
    visitStack_.push_back(best->Atom);
  }
}

void SLNTable::AppendBond(std::string& out, const Neighbour& n) {
  const QvBondBase* bond = BondAt(n.Bond);
  // Aromatic is tested first, whatever order the bond also carries. A single bond is left implicit
  // except before a hydrogen atom, where a bare H would read as the hydrogen count of the
  // preceding atom.
  if (bond->IsAromatic()) out += ':';
  else if (bond->GetOrder() == 2) out += '=';
  else if (bond->GetOrder() == 3) out += '#';
  else if (bond->GetOrder() == 1 && AtomAt(n.Atom)->GetAtomicNum() == 1) out += '-';
}

void SLNTable::EnterAtom(std::string& out, uint32_t atomIdx, unsigned options) {
  if (label_[atomIdx] == kLabelNeeded) label_[atomIdx] = nextLabel_++;
  QvAppendSLNAtomToken(out, *AtomAt(atomIdx), AtomRecord(atomIdx).HCount,
                       static_cast<unsigned>(label_[atomIdx] > 0 ? label_[atomIdx] : 0), options);
  // Traversal numbers start at 1, so a last child of 0 lets the first child through.
  writeStack_.push_back({atomIdx, 0, false});
}

// Every child but the last goes in parentheses, ring closures included; the last child
// continues the chain, so its parent's frame ends before the child is entered.
void SLNTable::Write(std::string& out, unsigned options) {
  bool first = true;
  for (const uint32_t idx : listed_) {
    if (State(idx) != kVisited) continue;
    if (!first) out += '.';
    first = false;
    State(idx) = kWritten;
    EnterAtom(out, idx, options);
    while (!writeStack_.empty()) {
      WriteFrame& frame = writeStack_.back();
      // The frame is on top again only after the child's whole subtree has been written, so this
      // is where its parenthesis closes.
      if (frame.closeBranch) {
        out += ')';
        frame.closeBranch = false;
      }
      const uint32_t a = frame.atom;
      const Neighbour* next = nullptr;
      unsigned available = 0;
      for (const Neighbour* n = NeighboursBegin(a); n != NeighboursEnd(a); ++n) {
        const QvSmilesBondRecord& bond = BondRecord(n->Bond);
        // The traversal number alone records how far this atom has got, and no neighbour position
        // has to be kept in the frame.
        if (bond.FromAtom != static_cast<int32_t>(a) || bond.Visit <= frame.lastChild) continue;
        const uint8_t state = AtomRecord(n->Atom).State;
        // A neighbour in another state, such as a folded one, has no token of its own and is
        // passed over.
        if (state != kVisited && state != kWritten) continue;
        ++available;
        if (next == nullptr || bond.Visit < BondRecord(next->Bond).Visit) next = n;
      }
      if (next == nullptr) {
        writeStack_.pop_back();
        continue;
      }
      frame.lastChild = BondRecord(next->Bond).Visit;
      const bool branch = available > 1;
      if (branch) out += '(';
      AppendBond(out, *next);
      // An atom already written is a ring closure. Its label was numbered when it was entered, so
      // only the reference is added here.
      if (AtomRecord(next->Atom).State == kWritten) {
        out += '@';
        out += std::to_string(label_[next->Atom]);
        if (branch) out += ')';
        else writeStack_.pop_back();
        continue;
      }
      State(next->Atom) = kWritten;
      // The frame must be updated or popped before EnterAtom, whose push may move the stack and
      // leave the reference dangling.
      if (branch) frame.closeBranch = true;
      else writeStack_.pop_back();
      EnterAtom(out, next->Atom, options);
    }
  }
}

void AppendName(std::string& out, const char* title) {
  const std::string text(title);
  out += "<name=";
  // A blank, ";" or ">" calls for quotes: acetic acid gives <name="acetic acid">, while aspirin
  // stays bare.
  if (text.find_first_of(" ;>") != std::string::npos) {
    out += '"';
    out += text;
    out += '"';
  } else {
    out += text;
  }
  out += '>';
}

}  // namespace

// Nitrogen with label 1, charge +1 and two hydrogens gives N[1:+]H2; oxygen with charge -2 and no
// label gives O[-2]. At most two letters of the symbol are used.
void QvAppendSLNAtomToken(std::string& out, const QvAtomBase& atom, unsigned hydrogens,
                          unsigned ringLabel, unsigned) {
  const char* symbol = QvGetAtomicSymbol(atom.GetAtomicNum());
  if (symbol == nullptr || symbol[0] == '\0') {
    out += "Any";
  } else {
    out += symbol[0];
    if (symbol[1] != '\0') out += symbol[1];
  }
  const int charge = atom.GetFormalCharge();
  if (ringLabel != 0 || charge != 0) {
    out += '[';
    if (ringLabel != 0) {
      out += std::to_string(ringLabel);
      if (charge != 0) out += ':';
    }
    if (charge != 0) {
      out += charge > 0 ? '+' : '-';
      if (std::abs(charge) >= 2) out += std::to_string(std::abs(charge));
    }
    out += ']';
  }
  if (hydrogens != 0) {
    out += 'H';
    if (hydrogens >= 2) out += std::to_string(hydrogens);
  }
}

// A molecule without atoms skips the table and can still yield its name attribute.
void QvCreateSLN(std::string& out, const QvMolBase& mol, unsigned options) {
  out.clear();
  if (mol.NumAtoms() != 0) {
    SLNTable table(mol);
    table.FoldExplicitHydrogens(false, false, true);
    table.Traverse();
    table.Write(out, options);
  }
  const char* title = mol.GetTitle();
  if ((options & QvSLNOption::Name) && title != nullptr && title[0] != '\0') AppendName(out, title);
}

}  // namespace QvChem
