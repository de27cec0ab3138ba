// The last steps of residue perception on the work table: hetero residues for everything the
// polymer passes left (known groups recognised by the canonical SMILES of their skeleton,
// other ligands, single atoms, waters), then one residue record per atom.

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "chem/model/element_data.h"
#include "chem/model/graph_molecule.h"
#include "chem/model/residue.h"
#include "chem/perception/residue_naming.h"
#include "chem/perception/residue_perception.h"
#include "chem/model/residue_tables.h"
#include "chem/perception/residue_work.h"
#include "chem/perception/rings.h"
#include "chem/perception/smiles_services.h"

namespace QvChem {
namespace {

// Known hetero groups: the canonical SMILES of the heavy-atom skeleton with single bonds
// and no hydrogens, and the atom names (four characters each) in canonical atom order.
struct HeteroGroup {
  const char* residueName;
  const char* smiles;
  // Fixed-width names with no separator, so the blanks count: the first name of GOL is " C1 " and
  // the next " C3 ". The length must be a multiple of four.
  const char* atomNames;
};

// A row matches by exact string comparison, so its SMILES has to be spelled just as
// QvServiceCreateSmiles writes the stripped skeleton. Names listed in another order would land on
// the wrong atoms without any error.
const HeteroGroup kHeteroGroups[] = {
    {"ALF", "F[Al](F)(F)F", " F1  F2  F3  F4 AL  "},
    {"AF3", "F[Al](F)F", " F1  F2  F3 AL  "},
    {"GOL", "[C]([C]([C][O])[O])[O]", " C1  C3  C2  O1  O3  O2 "},
    {"EDO", "[C]([C][O])[O]", " C1  C2  O1  O2 "},
    {"BME", "[C]([C][S])[O]", " C1  C2  O1  S2 "},
    {"FMT", "[C]([O])[O]", " C   O1  O2 "},
    {"NAD",
     "[C]1[C][C]([C]N([C]1)[C]2[C]([C]([C](O2)[C]O[P]([O])([O])O[P]([O])([O])O[C][C]3[C]([C]([C]"
     "(O3)N4[C][N][C]5[C]4[N][C][N][C]5[N])[O])[O])[O])[O])[C]([N])[O]",
     "NC5 NC4 NC6 NC2 AC2 AC8 NC5*AC5*NC3 NC4*AC4*AC5 NC3*AC3*NC2*AC2*AC6 AC4 NC1*AC1*NC7 AN6 "
     "NN7 AN1 AN3 AN7 NN1 AN9 NO3*AO3*NO2*AO2*NO7 NO1 NO2 AO1 AO2 NO4*AO4*NO5*AO5* O3 NP  AP  "},
    {"ATP",
     "[C]1[N][C]([C]2[C]([N]1)N([C][N]2)[C]3[C]([C]([C](O3)[C]O[P]([O])([O])O[P]([O])([O])O[P]"
     "([O])([O])[O])[O])[O])[N]",
     " C2  C8  C5* C4* C5  C3* C2* C6  C4  C1* N6  N1  N3  N7  N9  O3* O2* O1G O2G O3G O1A O2A "
     "O1B O2B O4* O5* O3B O3A PG  PA  PB "},
    {"ADP",
     "[C]1[N][C]([C]2[C]([N]1)N([C][N]2)[C]3[C]([C]([C](O3)[C]O[P]([O])([O])O[P]([O])([O])[O])"
     "[O])[O])[N]",
     " C2  C8  C5* C4* C5  C3* C2* C6  C4  C1* N6  N1  N3  N7  N9  O3* O2* O1B O2B O3B O1A O2A "
     "O4* O5* O3A PB  PA "},
    {"CAC", "[C][As]([C])([O])[O]", " C1  C2  O1  O2 AS  "},
    {"FAD",
     "[C][C]1[C][C]2[C]([C][C]1[C])N([C]3[C]([N]2)[C]([N][C]([N]3)[O])[O])[C][C]([C]([C]([C]O[P]"
     "([O])([O])O[P]([O])([O])O[C][C]4[C]([C]([C](O4)N5[C][N][C]6[C]5[N][C][N][C]6[N])[O])[O])[O]"
     ")[O])[O]",
     " C7M C8M C6  C9 AC2 AC8 AC5* C1* C5* C7  C8  C5A C9AAC4*AC5  C4AAC3*AC2*AC6 AC4  C10 C4 "
     "AC1* C2  C2* C4* C3*AN6 AN1 AN3 AN7  N5  N1  N3 AN9  N10AO3*AO2* O4  O2  O2* O4* O3*AO1 "
     "AO2  O1P O2PAO4*AO5* O5* O3PAP   P  "},
    {"EOH", "[C][C][O]", " C1  C2  O  "},
    {"DMS", "[C][S]([C])[O]", " C1  C2  O   S  "},
    {"HEM",
     "[C][C][C]1[C]([C]2[C][C]3[C]([C]([C]4N3[Fe]56N2[C]1[C][C]7N5[C]([C][C]8N6[C]([C]4)[C]([C]8"
     "[C])[C][C][C]([O])[O])[C]([C]7[C])[C][C])[C][C][C]([O])[O])[C])[C]",
     " CBB CBC CMB CMC CMA CMD CHB CHC CHD CHA CAB CAC CAA CAD CBA CBD C2B C2C C3A C2D C1B C1C "
     "C4A C1D C4B C4C C1A C4D C3B C3C C2A C3D CGA CGD N B N C N A N D O1A O2A O1D O2DFE  "},
    {"NAG", "[C][C]([N][C]1[C]O[C]([C]([C]1[O])[O])[C][O])[O]",
     " C8  C1  C6  C2  C5  C3  C4  C7  N2  O6  O3  O4  O7  O5 "},
    {" SX", "[O][S]", " O   S  "},
    {"SO4", "[O]S([O])([O])[O]", " O1  O2  O3  O4  S  "},
    {"SO2", "[O]S[O]", " O1  O2  S  "},
    {"PEO", "[O][O]", " O1  O2 "},
    {"PO4", "[O][P]([O])([O])[O]", " O1  O2  O3  O4  P  "},
    {"PO2", "[O][P][O]", " O1  O2  P  "},
};

// Larger groups are never compared with the table.
constexpr std::size_t kMaxGroupAtoms = 60;

// The heavy atoms connected to start, found without recursion; stops once the group has
// reached the size limit.
bool CollectGroup(const QvResidueWork& work, uint32_t start, std::vector<uint32_t>& group,
                  std::vector<uint8_t>& seen) {
  // group is both the result and the queue of the search: atoms are appended while the loop walks
  // it by index, which stays valid when the vector grows.
  group.assign(1, start);
  seen[start] = 1;
  bool small = true;
  for (std::size_t i = 0; i < group.size() && small; ++i) {
    for (const QvBondGraphEntry* nbr = work.NbrsBegin(group[i]); nbr != work.NbrsEnd(group[i]);
         ++nbr) {
      // Hydrogens are neither collected nor crossed. Existing residue names are not looked at, so
      // the group is everything joined through heavy atoms.
      if (work.IsHydrogen(nbr->nbr) || seen[nbr->nbr]) continue;
      seen[nbr->nbr] = 1;
      group.push_back(nbr->nbr);
      // The 60th atom ends the search, so the largest group that reaches the table has 59 atoms.
      // The group is then incomplete and must not be used for naming.
      if (group.size() >= kMaxGroupAtoms) {
        small = false;
        break;
      }
    }
  }
  // Only the touched flags are cleared, which leaves seen all zero for the next call without
  // refilling an array as long as the work table. This has to happen after an early stop too.
  for (uint32_t idx : group) seen[idx] = 0;
  return small;
}

// The skeleton of the group: same elements, every bond single, no hydrogens; each copy's
// map index is the source atom's index.
void CopyGroup(const QvResidueWork& work, const std::vector<uint32_t>& group,
               std::vector<QvAtomBase*>& copyOf, QvMolBase& copy) {
  for (uint32_t idx : group) {
    QvAtomBase* atom = copy.NewAtom(work.entries[idx].atomicNum);
    atom->SetMapIdx(idx);
    copyOf[idx] = atom;
  }
  // All atoms exist before any bond is made, so a non-null copyOf entry means the neighbour
  // belongs to the group; hydrogens fail this test.
  for (uint32_t idx : group)
    for (const QvBondGraphEntry* nbr = work.NbrsBegin(idx); nbr != work.NbrsEnd(idx); ++nbr)
      if (copyOf[nbr->nbr] != nullptr && nbr->nbr > idx)  // each bond once
        copy.NewBond(copyOf[idx], copyOf[nbr->nbr], 1);
  // The pointers would dangle once the copy is destroyed, and the next group takes any non-null
  // entry as a member.
  for (uint32_t idx : group) copyOf[idx] = nullptr;
}

// Names the group when its skeleton is in the table; true when it was.
bool NameKnownGroup(QvResidueWork& work, const std::vector<uint32_t>& group, int32_t number,
                    std::vector<QvAtomBase*>& copyOf) {
  QvGraphMolecule copy;
  CopyGroup(work, group, copyOf, copy);
  QvPerceiveRings(copy);
  std::string smiles;
  QvServiceCreateSmiles(smiles, copy, QvServiceSmilesCanonical);
  for (const HeteroGroup& known : kHeteroGroups) {
    if (smiles != known.smiles) continue;
    // Reordered only after a match, so that the atom iterator below runs in the order the table's
    // names are written in.
    QvServiceCanonicalOrderAtoms(copy);
    const std::size_t names = std::strlen(known.atomNames) / 4;
    std::unique_ptr<QvSystem::QvIterBase<QvAtomBase>> atom(copy.GetAtoms());
    // Stops at the shorter of the two lists. For EDO the 16 characters make 4 names, and the atom
    // at i = 2 takes characters 8 to 11, " O1 ".
    for (std::size_t i = 0; atom->IsValid() && i < names; atom->Next(), ++i) {
      const uint32_t source = atom->Target()->GetMapIdx();
      const char name[5] = {known.atomNames[4 * i], known.atomNames[4 * i + 1],
                            known.atomNames[4 * i + 2], known.atomNames[4 * i + 3], '\0'};
      work.SetResidueName(source, known.residueName);
      work.SetAtomName(source, name);
      work.entries[source].residueNumber = number;
    }
    return true;
  }
  return false;
}

// The residue name of a single atom of the element.
std::string SingleAtomResidueName(unsigned atomicNum) {
  // These names take precedence over the symbol: iodine becomes "IOD", not "  I".
  switch (atomicNum) {
    case 1: return "  H";
    case 6: return "CH4";
    case 7: return "NH4";
    case 15: return "PH4";
    case 33: return "ARS";
    case 39: return " Y1";
    case 53: return "IOD";
    case 92: return " U1";
    default: break;
  }
  std::string symbol = QvGetAtomicSymbol(atomicNum);
  if (symbol.empty()) return "UNK";
  for (char& c : symbol)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  // Right-aligned to three characters: sodium's "Na" gives " NA" and potassium's "K" gives "  K".
  return std::string(3 - symbol.size(), ' ') + symbol;
}

bool HasHeavyNeighbour(const QvResidueWork& work, uint32_t idx) {
  for (const QvBondGraphEntry* nbr = work.NbrsBegin(idx); nbr != work.NbrsEnd(idx); ++nbr)
    if (!work.IsHydrogen(nbr->nbr)) return true;
  return false;
}

// Residue codes whose atoms are written as ATOM records when the polymer passes named them.
bool IsStandardPolymerCode(unsigned code) {
  return (code >= 1 && code <= 20) || code == 35 || code == 36 || code == 37 || code == 39 ||
         code == 40;
}

}  // namespace

// Three passes share one running residue number, and their order matters: bonded groups first,
// then single atoms other than oxygen, then what is left as water. A sulfate, a sodium ion and two
// waters, with nothing named before, get the numbers 1, 2, 3 and 4.
void QvAssignHeteroResidues(QvResidueWork& work) {
  int32_t number = 1;
  const bool canName = QvHasSmilesServices();
  std::vector<uint32_t> group;
  // Indexed by work-table index, not by k, and shared by all groups; CollectGroup and CopyGroup
  // hand them back cleared.
  std::vector<uint8_t> seen(work.entries.size(), 0);
  std::vector<QvAtomBase*> copyOf(work.entries.size(), nullptr);
  for (uint32_t k = 0; k < work.AtomCount(); ++k) {
    const uint32_t idx = work.AtomAt(k);
    // Once a group is named, its other atoms fail this test, so it is handled once and uses one
    // number. Atoms without heavy neighbours wait for the later passes.
    if (work.HasResidue(idx) || work.IsHydrogen(idx) || work.entries[idx].heavyDegree == 0)
      continue;
    if (canName && CollectGroup(work, idx, group, seen))
      NameKnownGroup(work, group, number, copyOf);
    // HasResidue tells whether the table matched, which is why the result of NameKnownGroup is not
    // used. An unmatched or too large group is filled as UNL under the same number.
    if (!work.HasResidue(idx)) QvFloodFillResidueName(work, idx, number, 0, "UNL");
    ++number;
  }
  for (uint32_t k = 0; k < work.AtomCount(); ++k) {
    const uint32_t idx = work.AtomAt(k);
    if (work.HasResidue(idx)) continue;
    const uint32_t atomicNum = work.entries[idx].atomicNum;
    // Hydrogens on heavy atoms take their residue when they are named; oxygens are waters.
    if ((atomicNum == 1 && HasHeavyNeighbour(work, idx)) || atomicNum == 8) continue;
    work.SetResidueName(idx, SingleAtomResidueName(atomicNum).c_str());
    work.entries[idx].residueNumber = number++;
  }
  for (uint32_t k = 0; k < work.AtomCount(); ++k) {
    const uint32_t idx = work.AtomAt(k);
    // By now the only heavy atoms without a residue are oxygens with no heavy neighbour, because
    // the pass above took the other elements.
    if (work.HasResidue(idx) || work.IsHydrogen(idx)) continue;
    work.SetResidueName(idx, "HOH");
    work.entries[idx].residueNumber = number++;
  }
}

// Runs after all names are assigned, since it copies them from the work table. Each record starts
// from the work entry, and the bits of preserve then select which fields of the atom's old residue
// are carried over.
void QvMakeResidueRecords(QvResidueWork& work, unsigned preserve) {
  // Counts on across all UNL and UNK atoms instead of restarting in each residue, and advances
  // only when a name is made from it.
  unsigned counter = 1;
  for (uint32_t k = 0; k < work.AtomCount(); ++k) {
    const uint32_t idx = work.AtomAt(k);
    QvAtomBase& atom = *work.Atom(idx);
    const QvResidueWorkEntry& entry = work.entries[idx];

    if (!(preserve & QvResiduePreserve::AtomNames) || atom.GetName()[0] == '\0') {
      const unsigned workCode = QvGetResidueIndexByName(entry.residueName);
      if (workCode == QvResidueIndex::UNL || workCode == QvResidueIndex::UNK) {
        char name[5];
        QvElementCounterName(atom, name, counter++);
        atom.SetName(name);
      } else {
        atom.SetName(entry.atomName);
      }
    }

    QvResidue record;
    int32_t residueNumber = entry.residueNumber;
    // Chain 0 means that no chain was assigned and becomes a blank ID.
    std::string chain = entry.chain != 0 ? QvResidueChainID(entry.chain) : std::string(" ");
    std::string residueName = entry.residueName;
    bool keptHetero = false;
    if (preserve != 0 && QvHasResidue(atom)) {
      // old is read before QvAtomSetResidue replaces the atom's residue at the end of the loop;
      // that call has to stay last.
      const QvResidue& old = QvAtomGetResidue(atom);
      // The whole chain ID is kept: two-character IDs must not merge on their first letter.
      if (preserve & QvResiduePreserve::ChainID)
        chain = old.GetChainID().empty() ? std::string(" ") : old.GetChainID();
      if (preserve & QvResiduePreserve::ResidueNumber) residueNumber = old.GetResidueNumber();
      if (preserve & QvResiduePreserve::ResidueName) residueName = old.GetName();
      if (preserve & QvResiduePreserve::SerialNumber) record.SetSerialNumber(old.GetSerialNumber());
      if (preserve & QvResiduePreserve::AlternateLocation)
        record.SetAlternateLocation(old.GetAlternateLocation());
      if (preserve & QvResiduePreserve::InsertCode) record.SetInsertCode(old.GetInsertCode());
      if (preserve & QvResiduePreserve::HetAtom) {
        record.SetHetAtom(old.IsHetAtom());
        keptHetero = true;
      }
      if (preserve & QvResiduePreserve::FragmentNumber)
        record.SetFragmentNumber(old.GetFragmentNumber());
      if (preserve & QvResiduePreserve::BFactor) record.SetBFactor(old.GetBFactor());
      if (preserve & QvResiduePreserve::Occupancy) record.SetOccupancy(old.GetOccupancy());
    }
    record.SetResidueNumber(residueNumber);
    record.SetSequenceNumber(residueNumber);
    record.SetChainID(chain);
    record.SetSubChainID(chain);
    record.SetName(residueName);
    if (!keptHetero) {
      // Looks up the final name, which may be the preserved one. An atom is not hetero only when
      // that name has a standard code and the work entry has a nonzero atom name code.
      const bool standard = IsStandardPolymerCode(QvGetResidueIndexByName(residueName.c_str()));
      record.SetHetAtom(!standard || entry.atomNameCode == 0);
    }
    QvAtomSetResidue(atom, record);
  }
}

}  // namespace QvChem
