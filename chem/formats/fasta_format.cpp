/*
 * Converts between one-letter sequences and molecules with residue data. Reading takes one record:
 * a ">" line, then letters that are each built from a residue template and joined to the one
 * before, with bracketed SMILES as custom residues. Residue and atom serial numbers run on through
 * the whole record. Writing walks the atoms, emits a letter whenever the residue changes, and
 * starts a new ">" line whenever the chain changes.
 */
#include "chem/formats/fasta_format.h"

#include <string>
#include <utility>

#include "chem/model/graph_molecule.h"
#include "chem/model/residue_tables.h"
#include "chem/perception/add_mols.h"
#include "chem/perception/residue_builder.h"
#include "chem/smiles/smiles_parser.h"
#include "chem/smiles/subsearch.h"
#include "foundation/error_handler.h"
#include "foundation/number_text.h"

namespace QvChem {

using QvSystem::QvErrorHandler;

namespace {

constexpr unsigned kHeaderLength = 80;
constexpr unsigned kLettersPerLine = 72;
constexpr unsigned kOXTAtomName = 44;  // " OXT" among the PDB atom-name codes

// Residue-type code of each letter A..Z, 0 for letters that name no residue.
constexpr unsigned char kLetterCodes[26] = {
    1, 22, 5, 4, 7, 14, 8, 9, 10, 0, 12, 11, 13,  // A-M
    3, 0, 15, 6, 2, 16, 17, 0, 20, 18, 21, 19, 23,  // N-Z
};

// Lower case counts as upper case. J, O and U have no code, so they give 0 just like characters
// that are not letters.
unsigned LetterCode(int c) {
  if (c >= 'a' && c <= 'z') c -= 'a' - 'A';
  return c >= 'A' && c <= 'Z' ? kLetterCodes[c - 'A'] : 0;
}

// The written letter of a residue-type code, '\0' for residues FASTA leaves out.
char ResidueLetter(unsigned code) {
  // The reverse of kLetterCodes: K has code 12 there, and the character at index 11 here is K.
  static constexpr char kAminoLetters[] = "ARNDCQEGHILKMFPSTWYVXBZ";
  if (code >= 1 && code <= 23) return kAminoLetters[code - 1];
  switch (code) {
    case 25: case 26: return 'C';             // CYX, CYH
    case 29: case 30: case 31: return 'H';    // HID, HIE, HIP
    case 35: return 'A';                      // the nucleotides
    case 36: return 'C';
    case 37: return 'G';
    case 39: return 'T';
    case 40: return 'U';
    default: return '\0';
  }
}

std::string TrimBlanks(const char* text) {
  while (*text == ' ') ++text;
  std::string title(text);
  while (!title.empty() && title.back() == ' ') title.pop_back();
  return title;
}

// The text up to the "]" that matches the "[" already taken; nested pairs belong to it.
std::string ReadBracketText(QvPlatform::qvistream& s) {
  std::string text;
  // Starts at 1 for the bracket already taken. After it, "C[NH3+]]" gives "C[NH3+]"; the inner
  // pair is kept and the last "]" is consumed but not stored. The end of the input also ends the
  // text.
  int depth = 1;
  for (int c = s.get(); c >= 0; c = s.get()) {
    if (c == '[') ++depth;
    else if (c == ']' && --depth == 0) break;
    text += static_cast<char>(c);
  }
  return text;
}

bool ReadCustomResidue(QvMolBase& mol, const std::string& text, bool smilesResidues,
                       QvResidue& residue, int& residueCounter, int& serialNumber) {
  if (!smilesResidues) {
    QvErrorHandler::Warning("Unable to find custom residue: %s", text.c_str());
    return false;
  }
  QvGraphMolecule custom;
  QvSmilesParserOptions options;
  options.quiet = true;
  if (!QvParseSmiles(custom, text, options)) {
    QvErrorHandler::Warning("Unable to interpret FASTA field as SMILES: %s", text.c_str());
    return false;
  }
  // The number is taken only after the SMILES has parsed. Custom residues share the counter with
  // the lettered ones, so residue numbers follow the sequence.
  residue.SetResidueNumber(residueCounter++);
  residue.SetName(text);
  return QvAttachCustomResidue(mol, custom, residue, serialNumber);
}

}  // namespace

bool QvReadFASTAFile(qvmolistream& in, QvMolBase& mol, bool customResidues, bool smilesResidues) {
  QvPlatform::qvistream& s = in.GetStream();
  char header[kHeaderLength + 1];
  if (!s.getline(header, sizeof header) || header[0] != '>') return false;
  const char* text = header + 1;
  // An "Id" directly after the ">" is not part of the title.
  if (text[0] == 'I' && text[1] == 'd') text += 2;
  const std::string title = TrimBlanks(text);
  if (!title.empty()) mol.SetTitle(title);

  int residueCounter = 1;
  int serialNumber = 1;
  // The atom that the next residue bonds to; null at the start and after a custom residue.
  QvAtomBase* link = nullptr;
  QvResidue residue;
  residue.SetOccupancy(1.0f);
  residue.SetBFactor(0.0f);
  residue.SetFragmentNumber(1);
  // Looks before taking, so the ">" of the following record stays in the stream for the next call.
  for (int c = s.peek(); c >= 0 && c != '>'; c = s.peek()) {
    s.get();
    if (c == '\n' || c == '\r') continue;
    if (const unsigned code = LetterCode(c)) {
      residue.SetResidueNumber(residueCounter++);
      residue.SetName(QvGetResidueName(code));
      // Codes start at 1 and templates at 0. The returned atom is passed in again for the next
      // letter, which is what makes the chain.
      link = QvAddResidueFromTemplate(mol, link, code - 1, residue, &serialNumber, true, false);
      continue;
    }
    if (c == '[' && (customResidues || smilesResidues)) {
      // No named custom residues are registered, so bracket text is SMILES or an error.
      const std::string bracket = ReadBracketText(s);
      if (!ReadCustomResidue(mol, bracket, smilesResidues, residue, residueCounter, serialNumber))
        return false;
      // A custom residue is bonded through its own attachment points, so the next letter starts
      // unlinked. If the sequence ends here, no closing oxygen is added.
      link = nullptr;
      continue;
    }
    if (c < 128)
      QvErrorHandler::Warning("Unknown character encountered in FASTA reader: '%c'", c);
    else
      QvErrorHandler::Warning("Unable to read FASTA character because of %s ",
                              QvSystem::QvGreaterThanMaxMessage<int, char>(127, c).c_str());
    return false;
  }
  // Closes a chain that ended with a lettered residue by adding a negatively charged oxygen, which
  // belongs to that last residue and takes the next serial number. A record without residues skips
  // this and still succeeds.
  if (link != nullptr) {
    QvAtomBase* oxygen = mol.NewAtom(8u);
    oxygen->SetFormalCharge(-1);
    oxygen->SetName(QvGetPDBAtomName(kOXTAtomName));
    QvResidue last = residue;
    last.SetSerialNumber(serialNumber++);
    QvAtomSetResidue(*oxygen, last);
    mol.NewBond(link, oxygen, 1);
  }
  return true;
}

void QvAddResidueAtoms(QvMolBase& mol, const QvMolBase& source, std::vector<QvAtomBase*>& atomMap,
                       const QvResidue& residue, int& serialNumber) {
  QvAddMols(mol, source, nullptr, &atomMap, nullptr);
  QvResidue record = residue;
  QvSystem::QvOwnedIter<QvAtomBase> it(source.GetAtoms());
  for (; it->IsValid(); it->Next()) {
    // The map is indexed by the atom index in source. A null entry has no copy and uses up no
    // serial number.
    QvAtomBase* copy = atomMap[it->Target()->GetIdx()];
    if (copy == nullptr) continue;
    record.SetSerialNumber(serialNumber++);
    QvAtomSetResidue(*copy, record);
  }
}

bool QvAttachCustomResidue(QvMolBase& mol, QvMolBase& custom, const QvResidue& residue,
                           int& serialNumber) {
  // One pattern pair per thread: matching keeps per-search state.
  static thread_local const QvSubSearch aminePattern("[$(NCC=O)]");
  static thread_local const QvSubSearch carbonylPattern("[$(C(=O)CN)]");
  // Collected before any work, because the loop below deletes these atoms from custom and must not
  // do so while iterating over it.
  std::vector<QvAtomBase*> rgroups;
  {
    QvSystem::QvOwnedIter<QvAtomBase> it(custom.GetAtoms());
    for (; it->IsValid(); it->Next())
      if (it->Target()->GetAtomicNum() == 0) rgroups.push_back(it->Target());
  }
  std::vector<std::pair<QvAtomBase*, QvAtomBase*>> attachments;  // custom atom, target atom
  for (QvAtomBase* rgroup : rgroups) {
    // The map index names the residue to attach to. Index 1 looks for the amine nitrogen of
    // residue 1, and any other, such as 5, for the carbonyl carbon of residue 5.
    const unsigned k = rgroup->GetMapIdx();
    if (rgroup->GetExplicitDegree() != 1) {
      QvErrorHandler::Warning(
          "More than one atom attached to RGroup atom in SMILES, unable to determine how to "
          "attach it");
      return false;
    }
    // With exactly one neighbour, the first target is the attachment atom. It must be fetched
    // before the deletion removes the bond that leads to it.
    QvSystem::QvOwnedIter<QvAtomBase> nbrs(rgroup->GetAtoms());
    QvAtomBase* neighbour = nbrs->Target();
    custom.DeleteAtom(rgroup);
    const QvSubSearch& pattern = k == 1 ? aminePattern : carbonylPattern;
    QvAtomBase* match = nullptr;
    QvSystem::QvOwnedIter<QvAtomBase> it(mol.GetAtoms());
    for (; it->IsValid() && match == nullptr; it->Next()) {
      QvAtomBase* atom = it->Target();
      if (QvAtomGetResidue(*atom).GetResidueNumber() == static_cast<int>(k) &&
          pattern.AtomMatch(*atom))
        match = atom;
    }
    if (match == nullptr) {
      QvErrorHandler::Warning("Unable to find attachment on residue %i with SMARTS: %s",
                              static_cast<int>(k), pattern.GetPattern().GetTitle());
      return false;
    }
    // The bonds wait until all targets are found. A failure therefore leaves mol unchanged, and
    // atoms of the custom residue cannot be matched as targets.
    attachments.emplace_back(neighbour, match);
  }
  std::vector<QvAtomBase*> atomMap;
  QvAddResidueAtoms(mol, custom, atomMap, residue, serialNumber);
  for (const auto& [neighbour, match] : attachments) {
    // The neighbour belongs to custom, so the map is needed to reach its copy in mol.
    QvAtomBase* copy = atomMap[neighbour->GetIdx()];
    mol.NewBond(copy, match, 1);
    for (QvAtomBase* atom : {copy, match}) {
      // A nitrogen on either side of the new bond becomes a neutral amide nitrogen with one
      // hydrogen, whatever charge and count it had before.
      if (atom->GetAtomicNum() != 7) continue;
      atom->SetFormalCharge(0);
      atom->SetImplicitHCount(1);
    }
  }
  return true;
}

bool QvWriteFASTAFile(qvmolostream& out, const QvMolBase& mol, const char* tag) {
  std::string text;
  unsigned letters = 0;
  bool written = false;
  QvResidue previous;
  const char* title = mol.GetTitle();
  QvSystem::QvOwnedIter<QvAtomBase> it(mol.GetAtoms());
  for (; it->IsValid(); it->Next()) {
    const QvAtomBase& atom = *it->Target();
    if (!QvHasResidue(atom)) continue;
    const QvResidue& residue = QvAtomGetResidue(atom);
    // Compares with the last residue written, so the further atoms of a residue add no letters.
    // The written flag guards the first round, when previous is still blank.
    if (written && QvSameResidue(residue, previous)) continue;
    const char letter = ResidueLetter(QvGetResidueIndex(residue));
    if (letter == '\0') continue;
    if (!written || !QvSameChain(residue, previous)) {
      // Ends a partly filled line before the next header; a line that was just full has already
      // been ended.
      if (letters != 0) text += '\n';
      letters = 0;
      text += '>';
      text += tag;
      // A blank chain id adds nothing, so the header then holds only the tag and the title, if
      // there is one.
      if (residue.GetChainID() != " ") text += residue.GetChainID();
      if (title != nullptr && *title != '\0') {
        text += ' ';
        text += title;
      }
      text += '\n';
    }
    written = true;
    previous = residue;
    text += letter;
    // Resetting the count here keeps an empty line from following a sequence of exactly 72
    // letters. A chain of 100 letters gives lines of 72 and 28.
    if (++letters == kLettersPerLine) {
      text += '\n';
      letters = 0;
    }
  }
  if (letters != 0) text += '\n';
  out.GetStream().write(text);
  out.GetStream().flush();
  return out.IsValid();
}

}  // namespace QvChem
