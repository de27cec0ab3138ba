/*
 * Turns short text descriptions of amino acids into templates and stamps them into a molecule.
 * Build parses a side chain behind a fixed backbone, so positions 0 to 3 are N, CA, C and O in
 * every template and position 4, where present, is the first side-chain atom.
 * QvAddResidueFromTemplate creates the atoms first, then the bonds and stereo centres, which refer
 * to atoms by position, and last the parts that depend on the place in the chain. Passing its
 * result into the next call grows the chain.
 */
#include "chem/perception/residue_builder.h"

#include <string>
#include <vector>

#include "chem/model/bond_base.h"
#include "foundation/error_handler.h"

namespace QvChem {
namespace {

// hydrogens is the implicit count inside a chain; the extra ones of an N-terminal nitrogen are
// added when the residue is placed.
struct BuildAtom {
  std::string name;  // four characters
  unsigned atomicNum;
  unsigned hydrogens;
  int charge;
};

struct BuildBond {
  unsigned a, b, order;  // atom positions
};

// The order of the three neighbours carries the handedness, since all centres are set to Left:
// exchanging two of them would describe the mirror image.
struct BuildStereo {
  unsigned centre, nbrs[3];
};

struct BuildTemplate {
  std::vector<BuildAtom> atoms;
  std::vector<BuildBond> bonds;
  std::vector<BuildStereo> stereo;
};

// One side chain: atoms as "name element hydrogens [charge]" separated by commas, bonds as
// "A-B" or "A=B" tokens, extra stereo centres as "centre:n1,n2,n3". Names are given short
// ("CB"); element 0 is written "*".
struct SideChainText {
  const char* atoms;
  const char* bonds;
  const char* stereo;
};

// Index = residue code - 1. GLY, PRO and UNK change the backbone and are handled below.
const SideChainText kSideChains[QvResidueTemplateCount] = {
    {"CB C 3", "", ""},  // ALA
    {"CB C 2, CG C 2, CD C 2, NE N 1, CZ C 0, NH1 N 2 +1, NH2 N 2",
     "CB-CG CG-CD CD-NE NE-CZ CZ=NH1 CZ-NH2", ""},                               // ARG
    {"CB C 2, CG C 0, OD1 O 0, ND2 N 2", "CB-CG CG=OD1 CG-ND2", ""},             // ASN
    {"CB C 2, CG C 0, OD1 O 0, OD2 O 0 -1", "CB-CG CG=OD1 CG-OD2", ""},          // ASP
    {"CB C 2, SG S 1", "CB-SG", ""},                                              // CYS
    {"CB C 2, CG C 2, CD C 0, OE1 O 0, NE2 N 2", "CB-CG CG-CD CD=OE1 CD-NE2", ""},  // GLN
    {"CB C 2, CG C 2, CD C 0, OE1 O 0, OE2 O 0 -1", "CB-CG CG-CD CD=OE1 CD-OE2", ""},  // GLU
    {"", "", ""},                                                                 // GLY
    {"CB C 2, CG C 0, ND1 N 1, CD2 C 1, CE1 C 1, NE2 N 0",
     "CB-CG CG-ND1 CG=CD2 ND1-CE1 CD2-NE2 CE1=NE2", ""},                          // HIS
    {"CB C 1, CG1 C 2, CG2 C 3, CD1 C 3", "CB-CG1 CB-CG2 CG1-CD1", "CB:CA,CG1,CG2"},  // ILE
    {"CB C 2, CG C 1, CD1 C 3, CD2 C 3", "CB-CG CG-CD1 CG-CD2", ""},             // LEU
    {"CB C 2, CG C 2, CD C 2, CE C 2, NZ N 3 +1", "CB-CG CG-CD CD-CE CE-NZ", ""},  // LYS
    {"CB C 2, CG C 2, SD S 0, CE C 3", "CB-CG CG-SD SD-CE", ""},                 // MET
    {"CB C 2, CG C 0, CD1 C 1, CD2 C 1, CE1 C 1, CE2 C 1, CZ C 1",
     "CB-CG CG=CD1 CG-CD2 CD1-CE1 CD2=CE2 CE1=CZ CE2-CZ", ""},                    // PHE
    {"CB C 2, CG C 2, CD C 2", "CB-CG CG-CD CD-N", ""},                           // PRO
    {"CB C 2, OG O 1", "CB-OG", ""},                                              // SER
    {"CB C 1, OG1 O 1, CG2 C 3", "CB-OG1 CB-CG2", "CB:CA,OG1,CG2"},               // THR
    {"CB C 2, CG C 0, CD1 C 1, CD2 C 0, NE1 N 1, CE2 C 0, CE3 C 1, CZ2 C 1, CZ3 C 1, CH2 C 1",
     "CB-CG CG=CD1 CG-CD2 CD1-NE1 CD2=CE2 CD2-CE3 NE1-CE2 CE2-CZ2 CE3=CZ3 CZ2=CH2 CZ3-CH2",
     ""},                                                                         // TRP
    {"CB C 2, CG C 0, CD1 C 1, CD2 C 1, CE1 C 1, CE2 C 1, CZ C 0, OH O 1",
     "CB-CG CG=CD1 CG-CD2 CD1-CE1 CD2=CE2 CE1=CZ CE2-CZ CZ-OH", ""},              // TYR
    {"CB C 1, CG1 C 3, CG2 C 3", "CB-CG1 CB-CG2", ""},                            // VAL
    {"X * 0", "", ""},                                                            // UNK
    {"CB C 2, CG C 0, AD1 * 0, AD2 * 0", "CB-CG CG=AD1 CG-AD2", ""},             // ASX
    {"CB C 2, CG C 2, CD C 0, AE1 * 0, AE2 * 0", "CB-CG CG-CD CD=AE1 CD-AE2", ""},  // GLX
};

// Leading blanks are removed and empty parts dropped, so " CG C 2" yields "CG C 2", and an empty
// text yields no parts at all.
std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::size_t pos = 0;
  while (pos <= text.size()) {
    std::size_t end = text.find(separator, pos);
    // The last part runs to the end of the text; pos then becomes size + 1, which ends the loop.
    if (end == std::string::npos) end = text.size();
    std::string part = text.substr(pos, end - pos);
    while (!part.empty() && part.front() == ' ') part.erase(part.begin());
    if (!part.empty()) parts.push_back(part);
    pos = end + 1;
  }
  return parts;
}

// Covers the elements the side chains use; other text, "*" included, becomes atomic number 0.
unsigned AtomicNumOf(const std::string& element) {
  if (element == "C") return 6;
  if (element == "N") return 7;
  if (element == "O") return 8;
  if (element == "S") return 16;
  return 0;
}

BuildTemplate Build(unsigned index) {
  const unsigned code = index + 1;
  BuildTemplate t;
  // PRO (15) has no hydrogen on N because its ring closes there through the CD-N bond; GLY (8) has
  // two on CA because it has no side chain.
  t.atoms = {{" N  ", 7, code == 15 ? 0u : 1u, 0},
             {" CA ", 6, code == 8 ? 2u : 1u, 0},
             {" C  ", 6, 0, 0},
             {" O  ", 8, 0, 0}};
  t.bonds = {{0, 1, 1}, {1, 2, 1}, {2, 3, 2}};
  // Pads the short name to its four-character form, "CB" to " CB ", and searches backbone and side
  // chain alike, so PRO can bond CD to N. An unknown name gives ~0u, which is no valid position,
  // so bond and stereo texts must use names present in the template.
  auto positionOf = [&](const std::string& shortName) {
    const std::string name = (" " + shortName + "   ").substr(0, 4);
    for (unsigned i = 0; i < t.atoms.size(); ++i)
      if (t.atoms[i].name == name) return i;
    return ~0u;
  };
  const SideChainText& text = kSideChains[index];
  for (const std::string& spec : Split(text.atoms, ',')) {
    const std::vector<std::string> fields = Split(spec, ' ');
    // stoi accepts the sign, so "NZ N 3 +1" gives three hydrogens and charge 1. A missing fourth
    // field means charge 0.
    BuildAtom atom{(" " + fields[0] + "   ").substr(0, 4), AtomicNumOf(fields[1]),
                   static_cast<unsigned>(std::stoi(fields[2])),
                   fields.size() > 3 ? std::stoi(fields[3]) : 0};
    t.atoms.push_back(atom);
  }
  if (t.atoms.size() > 4) t.bonds.push_back({1, 4, 1});  // CA to the first side-chain atom
  for (const std::string& token : Split(text.bonds, ' ')) {
    // "CZ=NH1" is cut at position 2 into CZ and NH1, with bond order 2.
    const std::size_t mark = token.find_first_of("-=");
    t.bonds.push_back({positionOf(token.substr(0, mark)), positionOf(token.substr(mark + 1)),
                       token[mark] == '=' ? 2u : 1u});
  }
  // Position 4 exists in every template but GLY's, whose alpha carbon has two hydrogens and so no
  // handedness.
  if (code != 8) t.stereo.push_back({1, {0, 2, 4}});  // the alpha carbon: (N, C, first)
  for (const std::string& spec : Split(text.stereo, ' ')) {
    const std::size_t colon = spec.find(':');
    const std::vector<std::string> nbrs = Split(spec.substr(colon + 1), ',');
    t.stereo.push_back({positionOf(spec.substr(0, colon)),
                        {positionOf(nbrs[0]), positionOf(nbrs[1]), positionOf(nbrs[2])}});
  }
  return t;
}

// Built on first use, so that no static initialiser elsewhere can find it empty.
const std::vector<BuildTemplate>& Templates() {
  // A function-local static is initialised once even when several threads arrive together, and the
  // vector is const afterwards, so references into it stay valid.
  static const std::vector<BuildTemplate> templates = [] {
    std::vector<BuildTemplate> built;
    for (unsigned index = 0; index < QvResidueTemplateCount; ++index) built.push_back(Build(index));
    return built;
  }();
  return templates;
}

// The record is copied for each atom, so the caller's record keeps its serial number. With
// *serialNumber at 10, the five atoms of ALA get 10 to 14 and 15 is left for the next atom.
QvAtomBase* NewResidueAtom(QvMolBase& mol, unsigned atomicNum, const char* name,
                           const QvResidue& residue, int* serialNumber) {
  QvAtomBase* atom = mol.NewAtom(atomicNum);
  atom->SetName(name);
  QvResidue record = residue;
  if (serialNumber != nullptr) record.SetSerialNumber((*serialNumber)++);
  QvAtomSetResidue(*atom, record);
  return atom;
}

}  // namespace

QvAtomBase* QvAddResidueFromTemplate(QvMolBase& mol, QvAtomBase* previousCarbon,
                                     unsigned templateIndex, const QvResidue& residue,
                                     int* serialNumber, bool chargedNTerminus, bool addOXT) {
  if (templateIndex >= QvResidueTemplateCount) {
    QvSystem::QvErrorHandler::Warning(
        "QvAddResidueFromTemplate: no residue template for index %u", templateIndex);
    return nullptr;
  }
  // Both checks must stay ahead of the first new atom, or a refused call would leave part of a
  // residue behind.
  if (previousCarbon != nullptr && previousCarbon->GetParent() != &mol) {
    QvSystem::QvErrorHandler::Warning(
        "QvAddResidueFromTemplate: the previous carbon belongs to another molecule");
    return nullptr;
  }
  const BuildTemplate& t = Templates()[templateIndex];
  std::vector<QvAtomBase*> atoms;
  atoms.reserve(t.atoms.size());
  for (const BuildAtom& spec : t.atoms) {
    QvAtomBase* atom = NewResidueAtom(mol, spec.atomicNum, spec.name.c_str(), residue, serialNumber);
    // atoms is empty only while N, the first atom, is made. At the start of a chain N gets one
    // hydrogen in place of the missing peptide bond: two in all, or one for PRO.
    const unsigned hydrogens = spec.hydrogens + (atoms.empty() && previousCarbon == nullptr ? 1 : 0);
    if (hydrogens != 0) atom->SetImplicitHCount(hydrogens);
    if (spec.charge != 0) atom->SetFormalCharge(spec.charge);
    atoms.push_back(atom);
  }
  for (const BuildBond& bond : t.bonds) mol.NewBond(atoms[bond.a], atoms[bond.b], bond.order);
  // Runs after the bonds, so the three listed atoms are already bonded to their centre. The fourth
  // neighbour is the implicit hydrogen.
  for (const BuildStereo& centre : t.stereo) {
    QvAtomBase* atom = atoms[centre.centre];
    atom->SetChirality(true);
    atom->SetStereo({atoms[centre.nbrs[0]], atoms[centre.nbrs[1]], atoms[centre.nbrs[2]]},
                    QvAtomStereo::Tetra, QvAtomStereo::Left);
  }
  QvAtomBase* const nitrogen = atoms[0];
  QvAtomBase* const carbon = atoms[2];
  if (previousCarbon != nullptr) {
    mol.NewBond(previousCarbon, nitrogen, 1);
  } else if (chargedNTerminus) {
    // One more hydrogen goes with the charge: three in all, or two for PRO. After a previous
    // carbon the flag has no effect.
    nitrogen->SetFormalCharge(1);
    nitrogen->SetImplicitHCount(nitrogen->GetImplicitHCount() + 1);
  }
  // Made after the template atoms, so OXT takes the residue's last serial number.
  if (addOXT) {
    QvAtomBase* oxygen = NewResidueAtom(mol, 8, " OXT", residue, serialNumber);
    oxygen->SetFormalCharge(-1);
    mol.NewBond(carbon, oxygen, 1);
  }
  return carbon;
}

}  // namespace QvChem
