/*
 * Turns a molecule into MOL2 text, optionally preparing a copy first with atom order, types and
 * names. The record writer settles the residue runs and hydrogens to be written before any output,
 * because the header states their counts ahead of the sections. The atom section then fills a
 * table from atom index to written number, which the bond section reads, so atoms must be written
 * first. Sections agree only because each pass walks the atoms in the same order and splits runs
 * by the same residue comparison; the molecule must not change between them.
 */
#include "chem/formats/mol2_writer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>

#include "chem/formats/coordinate_checks.h"
#include "chem/formats/tripos_types.h"
#include "chem/model/element_data.h"
#include "chem/model/graph_molecule.h"
#include "chem/model/tag_data.h"
#include "chem/model/residue_tables.h"
#include "foundation/error_handler.h"

namespace QvChem {

namespace {

using QvSystem::QvOwnedIter;

// The pointers still belong to the molecule. Their order is the numbering order of the record.
std::vector<QvAtomBase*> AtomsOf(const QvMolBase& mol) {
  std::vector<QvAtomBase*> atoms;
  QvOwnedIter<QvAtomBase> it(mol.GetAtoms());
  for (; it->IsValid(); it->Next()) atoms.push_back(it->Target());
  return atoms;
}

// Lines are formatted into one buffer; every piece is bounded, names and types included.
class LineBuilder {
 public:
  template <class... Args>
  void Add(const char* format, Args... args) {
    if (length_ >= sizeof buffer_) return;
    const int written = std::snprintf(buffer_ + length_, sizeof buffer_ - length_, format, args...);
    // snprintf returns the length it wanted, not what it stored, so the sum is capped. With 1000
    // characters held and 50 more asked for, 23 fit and length_ becomes 1023, keeping the write in
    // End inside the buffer.
    if (written > 0) length_ = std::min(sizeof buffer_ - 1, length_ + static_cast<size_t>(written));
  }
  void End(qvmolostream& out) {
    out.GetStream().write(buffer_, length_);
    out << std::endl;
    length_ = 0;
  }

 private:
  char buffer_[1024];
  size_t length_ = 0;
};

void Line(qvmolostream& out, const std::string& text) {
  out << text;
  out << std::endl;
}

// Consecutive atoms with equal residue records form one run; runs of atoms without records
// are numbered apart from 0.
class RunTracker {
 public:
  // Call once per atom, in order, before reading Run(). Atoms in residues A, A, none, B give runs
  // 1, 1, 2, 3, and the third atom's unnamed number is 0. A residue that comes back after another
  // one starts a new run.
  void Visit(const QvAtomBase& atom) {
    const QvResidue& residue = QvAtomGetResidue(atom);
    if (previous_ == nullptr || !QvSameResidue(residue, *previous_)) {
      if (!QvHasResidue(atom)) ++unnamed_;
      ++run_;
    }
    previous_ = &residue;
  }
  int Run() const { return run_; }
  int Unnamed() const { return unnamed_; }

 private:
  // Only the address is kept, so the residue records must outlive the tracker.
  const QvResidue* previous_ = nullptr;
  int run_ = 0;
  int unnamed_ = -1;
};

void SubstructurePart(LineBuilder& line, const QvAtomBase& atom, const RunTracker& runs,
                      bool forceField) {
  if (!QvHasResidue(atom)) {
    line.Add(" %5d <%d>    ", runs.Run(), runs.Unnamed());
    return;
  }
  const QvResidue& residue = QvAtomGetResidue(atom);
  const char* standard = QvGetStandardResidueName(residue);
  const char* name = standard ? standard : residue.GetName().c_str();
  if (forceField) line.Add(" %5d %s    ", runs.Run(), name);
  else line.Add(" %5d %s%-4d", runs.Run(), name, residue.GetResidueNumber());
}

// An atom whose Tripos type code is 0 is written as its element symbol, so atomic number 26 gives
// "Fe". Outside elements 1 to 118 the atom's own type string is kept.
const char* WrittenType(const QvAtomBase& atom) {
  const unsigned element = atom.GetAtomicNum();
  if (QvGetTriposAtomType(atom) == 0 && element >= 1 && element <= 118)
    return QvGetAtomicSymbol(element);
  return atom.GetType();
}

bool IsForceField(qvmolostream& out) {
  return (out.GetFlavor(QvFormat::MOL2) & QvOFlavor::MOL2::ForceField) != 0;
}

// The chain column holds one character: "BC" is written as B, and an empty or blank chain as A.
char ChainCharacter(const QvResidue& residue) {
  const std::string& chain = residue.GetChainID();
  return chain.empty() || chain[0] == ' ' ? 'A' : chain[0];
}

}  // namespace

// Stops at the first nonzero charge. A NaN fails both comparisons and so counts as no charge.
bool QvHasPartialCharges(const QvMolBase& mol) {
  QvOwnedIter<QvAtomBase> it(mol.GetAtoms());
  for (; it->IsValid(); it->Next()) {
    const double charge = it->Target()->GetPartialCharge();
    if (charge < 0 || charge > 0) return true;
  }
  return false;
}

// Several residue codes share one name, for example 25 and 26 both give "CYS". Null makes callers
// fall back on the residue's own name, and makes the substructure section write GROUP instead of
// RESIDUE.
const char* QvGetStandardResidueName(const QvResidue& residue) {
  const unsigned code = QvGetResidueIndex(residue);
  if (code >= 1 && code <= 20) return QvGetResidueName(code);
  switch (code) {
    case 25: case 26: return "CYS";
    case 29: case 30: case 31: return "HIS";
    case 113: return "HOH";
    default: return nullptr;
  }
}

unsigned QvCountResidueRuns(const QvMolBase& mol) {
  RunTracker runs;
  for (const QvAtomBase* atom : AtomsOf(mol)) runs.Visit(*atom);
  return static_cast<unsigned>(runs.Run());
}

// Atoms with a residue come first, by model, chain, residue number and insert code. Those without
// one compare equal to each other, and the stable sort leaves them in their old order at the end.
void QvOrderAtomsByChainAndResidue(QvMolBase& mol) {
  std::vector<QvAtomBase*> atoms = AtomsOf(mol);
  std::stable_sort(atoms.begin(), atoms.end(), [](const QvAtomBase* a, const QvAtomBase* b) {
    const bool ha = QvHasResidue(*a), hb = QvHasResidue(*b);
    if (ha != hb) return ha;
    if (!ha) return false;
    const QvResidue& ra = QvAtomGetResidue(*a);
    const QvResidue& rb = QvAtomGetResidue(*b);
    const unsigned ma = static_cast<unsigned>(ra.GetModelNumber());
    const unsigned mb = static_cast<unsigned>(rb.GetModelNumber());
    if (ma != mb) return ma < mb;
    const std::string& ca = ra.GetChainID();
    const std::string& cb = rb.GetChainID();
    if (ca != cb) {
      // The chains differ here, so at most one is " ", and it sorts after every other chain.
      if (ca == " ") return false;
      if (cb == " ") return true;
      return ca < cb;
    }
    if (ra.GetResidueNumber() != rb.GetResidueNumber())
      return ra.GetResidueNumber() < rb.GetResidueNumber();
    return ra.GetInsertCode() < rb.GetInsertCode();
  });
  mol.OrderAtoms(atoms);
}

void QvWriteMOL2Atoms(qvmolostream& out, const QvMolBase& mol, std::vector<unsigned>& numbers,
                      bool hydrogens) {
  const bool forceField = IsForceField(out);
  const char* chargeFormat =
      (out.GetFlavor(QvFormat::MOL2) & QvOFlavor::MOL2::FiveDecimals) ? " %10.5f" : " %10.4f";
  const std::vector<QvAtomBase*> atoms = AtomsOf(mol);
  // Sized by the index limit, not the atom count, since it is looked up by atom index. Atoms with
  // indices 0, 2 and 5 get numbers 1, 2 and 3; unused slots stay 0.
  numbers.assign(mol.GetMaxAtomIdx(), 0);
  Line(out, "@<TRIPOS>ATOM");
  LineBuilder line;
  RunTracker runs;
  unsigned number = 0;
  for (const QvAtomBase* atom : atoms) {
    double x = 0, y = 0, z = 0;
    mol.GetCoords(atom, x, y, z);
    line.Add("  %5u %-8s %9.4f %9.4f %9.4f %-5s", ++number, atom->GetName(), x, y, z,
             WrittenType(*atom));
    // The run must be advanced before its number is printed.
    runs.Visit(*atom);
    SubstructurePart(line, *atom, runs, forceField);
    line.Add(chargeFormat, atom->GetPartialCharge());
    line.End(out);
    numbers[atom->GetIdx()] = number;
  }
  if (!hydrogens) return;
  // A second tracker replays the runs from the start, so each hydrogen carries its parent's run
  // number. Hydrogens also take the parent's coordinates, and their numbers continue after the
  // last real atom.
  RunTracker hydrogenRuns;
  for (const QvAtomBase* atom : atoms) {
    hydrogenRuns.Visit(*atom);
    double x = 0, y = 0, z = 0;
    mol.GetCoords(atom, x, y, z);
    for (unsigned k = atom->GetImplicitHCount(); k > 0; --k) {
      line.Add("  %5u H        %9.4f %9.4f %9.4f H    ", ++number, x, y, z);
      SubstructurePart(line, *atom, hydrogenRuns, forceField);
      line.Add("     0.0000");
      line.End(out);
    }
  }
}

void QvWriteMOL2Bonds(qvmolostream& out, const QvMolBase& mol, const std::vector<unsigned>& numbers,
                      bool hydrogens) {
  Line(out, "@<TRIPOS>BOND");
  LineBuilder line;
  unsigned number = 0;
  QvOwnedIter<QvBondBase> bonds(mol.GetBonds());
  for (; bonds->IsValid(); bonds->Next()) {
    const QvBondBase& bond = *bonds->Target();
    // The lower number goes first: atoms 7 and 3 are written as 3 7.
    const unsigned a = numbers[bond.GetBgnIdx()], b = numbers[bond.GetEndIdx()];
    line.Add("  %4u %4u %4u %s", ++number, std::min(a, b), std::max(a, b), bond.GetType());
    line.End(out);
  }
  if (!hydrogens) return;
  // Repeats the numbering of the hydrogen atom lines. Three atoms with 1, 0 and 2 implicit
  // hydrogens get hydrogens 4, 5 and 6, bonded to parents 1, 3 and 3. Changing the loop order in
  // one place only would attach hydrogens to the wrong atoms.
  unsigned hydrogen = mol.NumAtoms();
  unsigned parent = 0;
  for (const QvAtomBase* atom : AtomsOf(mol)) {
    ++parent;
    for (unsigned k = atom->GetImplicitHCount(); k > 0; --k) {
      line.Add("  %4u %4u %4u 1", ++number, parent, ++hydrogen);
      line.End(out);
    }
  }
}

void QvWriteMOL2Substructures(qvmolostream& out, const QvMolBase& mol) {
  const bool forceField = IsForceField(out);
  Line(out, "@<TRIPOS>SUBSTRUCTURE");
  LineBuilder line;
  const QvResidue* previous = nullptr;
  // Starts at 1 and steps after each line, which matches RunTracker's count from 0 stepped before
  // use.
  int run = 1, unnamed = -1;
  unsigned position = 0;
  for (const QvAtomBase* atom : AtomsOf(mol)) {
    ++position;
    const QvResidue& residue = QvAtomGetResidue(*atom);
    // Only the first atom of a run gets a line, with its position as the root atom: runs of 5 and
    // 3 atoms have roots 1 and 6.
    if (previous != nullptr && QvSameResidue(residue, *previous)) continue;
    const char chain = ChainCharacter(residue);
    const char* standard = QvGetStandardResidueName(residue);
    if (!QvHasResidue(*atom)) {
      line.Add(" %5d <%d>     %5u GROUP 0 A     ****", run, ++unnamed, position);
    } else if (standard) {
      line.Add(" %5d %s%-4d %5u RESIDUE 1 %c     %s", run, standard, residue.GetResidueNumber(),
               position, chain, standard);
    } else if (forceField) {
      line.Add(" %5d %s     %5u GROUP   0 %c     ****", run, residue.GetName().c_str(), position, chain);
    } else {
      line.Add(" %5d %s%-4d %5u GROUP   0 %c     ****", run, residue.GetName().c_str(),
               residue.GetResidueNumber(), position, chain);
    }
    line.End(out);
    previous = &residue;
    ++run;
  }
}

bool QvWriteMOL2File(qvmolostream& out, const QvMolBase& mol, bool hydrogens, bool substructures) {
  if (!QvCheckCoordinatesForWriting(mol, "MOL2")) return false;
  const bool forceField = IsForceField(out);
  const std::vector<QvAtomBase*> atoms = AtomsOf(mol);
  if (forceField) {
    // All atoms are checked before giving up, so each missing type or name gets its own warning.
    bool missing = false;
    for (const QvAtomBase* atom : atoms) {
      if (*atom->GetType() == '\0') {
        QvSystem::QvErrorHandler::Warning(
            "Unable to write Forcefield-flavor MOL2 file: missing type for atom %u", atom->GetIdx());
        missing = true;
      }
      if (*atom->GetName() == '\0') {
        QvSystem::QvErrorHandler::Warning(
            "Unable to write Forcefield-flavor MOL2 file: missing name for atom %u", atom->GetIdx());
        missing = true;
      }
    }
    if (missing) return false;
  }
  unsigned runs = QvCountResidueRuns(mol);
  // A single run is dropped unless asked for or needed by the force-field flavour; 0 then goes
  // into the header and suppresses the section.
  if (!substructures && runs == 1 && !forceField) runs = 0;
  unsigned implicit = 0;
  bool writeHydrogens = hydrogens;
  // One atom can switch on hydrogen lines for the whole molecule. An explicit hydrogen does so
  // because a reader may take it as a sign that all hydrogens are listed. The loop runs to the end
  // because the implicit total is needed too.
  for (const QvAtomBase* atom : atoms) {
    implicit += atom->GetImplicitHCount();
    // "ar" bonds do not say which ring nitrogen of a pyrrole or imidazole bears the
    // hydrogen, so such hydrogens are written out as well.
    if (!writeHydrogens &&
        (atom->IsHydrogen() ||
         static_cast<int>(atom->GetImplicitHCount()) != QvGetTriposImplicitHCount(*atom) ||
         (atom->IsAromatic() && !atom->IsCarbon() && atom->GetImplicitHCount() > 0)))
      writeHydrogens = true;
  }
  const unsigned h = writeHydrogens ? implicit : 0;

  Line(out, "@<TRIPOS>MOLECULE");
  Line(out, *mol.GetTitle() ? mol.GetTitle() : "*****");
  LineBuilder line;
  // Each written hydrogen adds one atom and one bond: 6 atoms, 5 bonds and 4 hydrogens give 10 and
  // 9.
  line.Add("%5u %5u %5u     0     0", mol.NumAtoms() + h, mol.NumBonds() + h, runs);
  line.End(out);
  Line(out, runs > 1 ? "PROTEIN" : "SMALL");
  Line(out, QvHasPartialCharges(mol) ? "USER_CHARGES" : "NO_CHARGES");
  // Holds the place of the status line, so that the comment lands on the line after it.
  Line(out, "");
  const char* comment = QvGetMolComment(mol);
  if (*comment) Line(out, comment);
  std::vector<unsigned> numbers;
  QvWriteMOL2Atoms(out, mol, numbers, h != 0);
  QvWriteMOL2Bonds(out, mol, numbers, h != 0);
  if (runs != 0) QvWriteMOL2Substructures(out, mol);
  return out.IsValid();
}

void QvPrepareMOL2Molecule(QvMolBase& mol, unsigned flavour) {
  // Sorting goes first, so the later steps work on the final atom order.
  if ((flavour & 0x8) && QvHasResidues(mol)) QvOrderAtomsByChainAndResidue(mol);
  if (flavour & 0x1) QvSetTriposAtomTypes(mol);
  if (flavour & 0x2) QvSetTriposBondTypes(mol);
  if (flavour & 0x4) QvSetTriposAtomNames(mol);
}

bool QvWriteMOL2Molecule(qvmolostream& out, const QvMolBase& mol, unsigned flavour) {
  // Preparation reorders and retypes atoms, so it runs on a copy and the caller's molecule stays
  // as it was.
  QvGraphMolecule copy(mol);
  QvPrepareMOL2Molecule(copy, flavour);
  return QvWriteMOL2File(out, copy, (flavour & 0x10) != 0, (flavour & 0x20) != 0);
}

}  // namespace QvChem
