/*
 * Turns a molecule into InChI or InChIKey text by filling the flat input records of the IUPAC
 * library. QvCreateInChI works on a copy: it makes hydrogens explicit at tetrahedral centres,
 * numbers the atoms from 0 in iteration order, then builds atom records and stereo entries that
 * name atoms by those numbers. Atom numbers, charges, isotopes and counts pass through Narrow, and
 * one that does not fit ends the whole creation with an empty string. The library calls and the
 * release of their output run under the process-wide lock, and a key is computed from the InChI
 * just made.
 */
#include "chem/formats/inchi_writer.h"

#include <inchi_api.h>

#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "chem/formats/mdl_stereo.h"
#include "chem/model/element_data.h"
#include "chem/model/graph_molecule.h"
#include "chem/perception/atom_queries.h"
#include "chem/perception/hydrogens.h"
#include "foundation/error_handler.h"

namespace QvChem {

using QvSystem::QvErrorHandler;

namespace {

using QvSystem::QvOwnedIter;

constexpr unsigned kMaxAtoms = 1023;
// MAXVAL is the length of the neighbour, bond type and bond stereo arrays in inchi_Atom, so a
// larger degree must be refused before they are filled.
constexpr unsigned kMaxNeighbours = MAXVAL;

// Type names as the platform spells them, for the messages of the range checks.
template <class T> const char* TypeName();
template <> const char* TypeName<int>() { return "int"; }
template <> const char* TypeName<unsigned>() { return "unsigned int"; }
template <> const char* TypeName<unsigned long>() { return "unsigned long"; }
template <> const char* TypeName<signed char>() { return "signed char"; }
template <> const char* TypeName<short>() { return "short"; }

// Copies value into a narrower library field; a value out of the field's range warns and
// fails the creation.
template <class Target, class Source>
bool Narrow(Source value, Target& out, const char* what) {
  // An unsigned long beyond the long long range turns negative here and could then pass the check
  // for a signed target. The test below therefore compares an unsigned source with the maximum
  // once more in its own type.
  const long long v = static_cast<long long>(value);
  const long long lo = std::numeric_limits<Target>::min(), hi = std::numeric_limits<Target>::max();
  if (v >= lo && v <= hi && (std::is_signed_v<Source> || value <= static_cast<Source>(hi))) {
    out = static_cast<Target>(value);
    return true;
  }
  // An unsigned source can fail on the high side alone. An int of 200 meant for a signed char
  // gives "(int) 200 is greater than the maximum (signed char) 127".
  const bool above = std::is_signed_v<Source> ? v > hi : true;
  const std::string detail = "(" + std::string(TypeName<Source>()) + ") " + std::to_string(value) +
                             (above ? " is greater than the maximum (" : " is less than the minimum (") +
                             TypeName<Target>() + ") " + std::to_string(above ? hi : lo);
  QvErrorHandler::Warning("Unable to create InChI because of invalid %s: %s", what, detail.c_str());
  return false;
}

// The sign tells the library which end of the bond is the narrow one: positive when atom is the
// begin atom, negative when it is the end. A wedge is thus 1 in the begin atom's record and -1 in
// the other's. Double bonds carry just the "either" mark, without a sign.
int BondStereoCode(const QvBondBase& bond, const QvAtomBase& atom) {
  const unsigned mark = QvGetMDLBondMark(bond);
  if (bond.GetOrder() == 2) return mark == QvMDLBondMark::EitherDouble ? INCHI_BOND_STEREO_DOUBLE_EITHER : 0;
  if (bond.GetOrder() != 1) return 0;
  int code = 0;
  if (mark == QvMDLBondMark::Hash) code = INCHI_BOND_STEREO_SINGLE_1DOWN;
  else if (mark == QvMDLBondMark::Wedge) code = INCHI_BOND_STEREO_SINGLE_1UP;
  else if (mark == QvMDLBondMark::Either) code = INCHI_BOND_STEREO_SINGLE_1EITHER;
  return bond.GetBgn() == &atom ? code : -code;
}

// Library atom numbers by atom index.
using Positions = std::vector<unsigned>;

// Fills one library record from an atom of the working copy. False, after a warning, means the
// whole InChI must be given up; the record is then partly filled.
bool QvFillInChIAtom(inchi_Atom& record, const QvAtomBase& atom, const QvMolBase& mol,
                     const Positions& positions, bool allowWildcards) {
  std::memset(&record, 0, sizeof record);
  const unsigned z = atom.GetAtomicNum();
  if (z == 0 && !allowWildcards) {
    QvErrorHandler::Warning(
        "Unable to create InChI from molecule '%s' with wild card atoms: "
        "QvAtomBase::GetAtomicNum() == 0.",
        mol.GetTitle());
    return false;
  }
  if (atom.GetExplicitDegree() > kMaxNeighbours) {
    QvErrorHandler::Warning("Unable to create InChI from molecule '%s' with >%d atom neighbors (%s)",
                            mol.GetTitle(), static_cast<int>(kMaxNeighbours), QvGetAtomicSymbol(z));
    return false;
  }
  // The copy stops one short of the field's length, and the memset above supplies the closing
  // zero.
  std::strncpy(record.elname, z == 0 ? "*" : QvGetAtomicSymbol(z), ATOM_EL_LEN - 1);
  record.radical = INCHI_RADICAL_NONE;
  // Element 0 of num_iso_H counts the implicit hydrogens without an isotope; elements 1 to 3, for
  // the isotopes of hydrogen, stay 0 from the memset.
  if (!Narrow(atom.GetIsotope(), record.isotopic_mass, "isotope") ||
      !Narrow(atom.GetFormalCharge(), record.charge, "formal charge") ||
      !Narrow(atom.GetImplicitHCount(), record.num_iso_H[0], "implicit H count") ||
      !Narrow(atom.GetExplicitDegree(), record.num_bonds, "explicit degree"))
    return false;
  mol.GetCoords(&atom, record.x, record.y, record.z);
  unsigned k = 0;
  // A bond is written into the records of both its atoms, since the function runs once per atom
  // and walks that atom's own bonds.
  QvOwnedIter<QvBondBase> bonds(atom.GetBonds());
  for (; bonds->IsValid() && k < kMaxNeighbours; bonds->Next(), ++k) {
    const QvBondBase& bond = *bonds->Target();
    const QvAtomBase* nbr = bond.GetNbr(&atom);
    if (!Narrow(positions[nbr->GetIdx()], record.neighbor[k], "neighbor") ||
        !Narrow(bond.GetOrder(), record.bond_type[k], "bond order"))
      return false;
    if (const int code = BondStereoCode(bond, atom); code != 0 &&
                                                     !Narrow(code, record.bond_stereo[k], "bond stereo"))
      return false;
  }
  return true;
}

// Appends one tetrahedral entry whose neighbour order is the order handed to GetStereo, so that
// the parity and the listed atoms agree. Changing one order without the other would invert
// centres.
bool QvAddInChIAtomStereo(std::vector<inchi_Stereo0D>& list, const QvAtomBase& atom,
                          const Positions& positions) {
  inchi_Stereo0D entry;
  std::memset(&entry, 0, sizeof entry);
  entry.type = INCHI_StereoType_Tetrahedral;
  if (!Narrow(positions[atom.GetIdx()], entry.central_atom, "atom stereo index")) return false;
  std::vector<QvAtomBase*> nbrs;
  QvOwnedIter<QvAtomBase> it(atom.GetAtoms());
  for (; it->IsValid(); it->Next()) nbrs.push_back(it->Target());
  bool flipped = false;
  if (nbrs.size() == 3) {
    // The library takes the centre itself for the place of its lone pair. The model's
    // value puts that place last; first, as here, is one odd permutation away.
    if (!Narrow(positions[atom.GetIdx()], entry.neighbor[0], "flipped atom stereo index")) return false;
    for (int i = 0; i < 3; ++i)
      if (!Narrow(positions[nbrs[i]->GetIdx()], entry.neighbor[i + 1], "atom stereo neighbor"))
        return false;
    flipped = true;
  } else if (nbrs.size() == 4) {
    for (int i = 0; i < 4; ++i)
      if (!Narrow(positions[nbrs[i]->GetIdx()], entry.neighbor[i], "atom stereo neighbor"))
        return false;
  } else {
    QvErrorHandler::Warning("InChI library can only handle Tetrahedral atom stereo with 3 or 4 neighbors");
    return false;
  }
  // Right is even and Left odd for four neighbours. With three, moving the lone pair from fourth
  // place to first passes three atoms, three swaps, so the parity is turned round.
  const unsigned value = atom.GetStereo(nbrs, QvAtomStereo::Tetra);
  if (value == QvAtomStereo::Right) entry.parity = flipped ? INCHI_PARITY_ODD : INCHI_PARITY_EVEN;
  else if (value == QvAtomStereo::Left) entry.parity = flipped ? INCHI_PARITY_EVEN : INCHI_PARITY_ODD;
  else entry.parity = INCHI_PARITY_NONE;
  list.push_back(entry);
  return true;
}

// Describes the double bond by the chain p, b, e, q, with one substituent on either end. An end
// without another neighbour has no such chain: the bond is left out, and true lets the creation go
// on.
bool AddBondStereo(std::vector<inchi_Stereo0D>& list, const QvBondBase& bond,
                   const Positions& positions) {
  QvAtomBase* b = bond.GetBgn();
  QvAtomBase* e = bond.GetEnd();
  QvAtomBase* p = QvGetOtherNbr(*b, e);
  QvAtomBase* q = QvGetOtherNbr(*e, b);
  if (p == nullptr || q == nullptr) return true;
  inchi_Stereo0D entry;
  std::memset(&entry, 0, sizeof entry);
  entry.type = INCHI_StereoType_DoubleBond;
  entry.central_atom = NO_ATOM;
  const QvAtomBase* ends[4] = {p, b, e, q};
  static const char* const kWhat[4] = {"stereo neighbor 1", "stereo neighbor 2",
                                       "stereo neighbor 3", "stereo neighbor 4"};
  for (int i = 0; i < 4; ++i)
    if (!Narrow(positions[ends[i]->GetIdx()], entry.neighbor[i], kWhat[i])) return false;
  // The value is asked for the same p and q that were listed, so it does not matter which
  // substituent was picked on an end. A value other than cis or trans is passed on as unknown.
  const unsigned value = bond.GetStereo({p, q}, QvBondStereo::CisTrans);
  entry.parity = value == QvBondStereo::Cis    ? INCHI_PARITY_ODD
                 : value == QvBondStereo::Trans ? INCHI_PARITY_EVEN
                                                : INCHI_PARITY_UNKNOWN;
  list.push_back(entry);
  return true;
}

// Messages that come with a mere library warning go to the debug level, because an InChI may still
// have been made.
void ReportLibraryMessage(int code, const char* message) {
  if (message == nullptr || *message == '\0') return;
  if (code == inchi_Ret_WARNING) QvErrorHandler::Debug("%s", message);
  else QvErrorHandler::Warning("%s", message);
}

}  // namespace

// Options without a flavour bit, such as MakeKey, NPZz and Timeout, keep their defaults. Flavour
// 0x22 sets Stereo and SRel.
QvInChIOptions::QvInChIOptions(unsigned flavour)
    : AddH((flavour & 0x01) != 0), Stereo((flavour & 0x02) != 0), SRel((flavour & 0x20) != 0),
      SRac((flavour & 0x40) != 0), Chirality((flavour & 0x04) != 0), FixedH((flavour & 0x08) != 0),
      RecMet((flavour & 0x10) != 0) {}

// The stereo switches exclude one another: SRel wins over SRac, and SNon is added when neither is
// set and Stereo is off. Flavour 0x22 gives " /DoNotAddH /SRel /W60". MakeKey, AppendAuxInfo and
// Chirality do not enter the text.
std::string QvInChIOptionString(const QvInChIOptions& options) {
  std::string text;
  auto add = [&text](const std::string& option) { text += " /" + option; };
  if (!options.AddH) add("DoNotAddH");
  if (options.SRel) add("SRel");
  else if (options.SRac) add("SRac");
  else if (!options.Stereo) add("SNon");
  if (options.SUU) add("SUU");
  if (options.SLUUD) add("SLUUD");
  if (options.FixedH) add("FixedH");
  if (options.RecMet) add("RecMet");
  if (options.NPZz) add("NPZz");
  if (options.Timeout != 0) add("W" + std::to_string(options.Timeout));
  return text;
}

// The mutex is made on the first call, which C++ guarantees to be thread-safe. It is not
// recursive, so a thread that holds it must not call QvCreateInChI.
std::mutex& QvGetInChILock() {
  static std::mutex lock;
  return lock;
}

std::string QvCreateInChI(const QvMolBase& mol, const QvInChIOptions& options) {
  QvGraphMolecule copy(mol);
  {
    // The centres are gathered first, because adding hydrogens while the iterator runs would
    // change the atoms it walks. A centre's implicit hydrogen must be an atom to take its place
    // among the neighbours of the stereo entry.
    std::vector<QvAtomBase*> centres;
    QvOwnedIter<QvAtomBase> it(copy.GetAtoms());
    for (; it->IsValid(); it->Next())
      if (it->Target()->HasStereoSpecified(QvAtomStereo::Tetra)) centres.push_back(it->Target());
    for (QvAtomBase* centre : centres) QvAddExplicitHydrogensToAtom(copy, *centre);
  }
  // The limit applies after hydrogens were added: 1000 atoms with 30 new hydrogens make 1030 and
  // are refused.
  const unsigned count = copy.NumAtoms();
  if (count == 0 || count > kMaxAtoms) {
    QvErrorHandler::Warning(
        "QvCreateInChI: InChI only supports molecules with between 1 and 1023 atoms! (note: large "
        "molecule support is experimental)");
    return std::string();
  }
  std::vector<QvAtomBase*> atoms;
  Positions positions(copy.GetMaxAtomIdx(), 0);
  bool wildcards = false;
  {
    QvOwnedIter<QvAtomBase> it(copy.GetAtoms());
    for (; it->IsValid(); it->Next()) {
      QvAtomBase* atom = it->Target();
      if (atom->GetAtomicNum() == 1 && atom->GetIsotope() > 3) {
        QvErrorHandler::Warning("QvCreateInChI: InChI does not support hydrogen isotopes beyond [3H]!");
        return std::string();
      }
      wildcards |= atom->GetAtomicNum() == 0;
      // The number is the atom's place in atoms, and so in records. It has to be known for the
      // whole molecule before the first record is filled, as a bond may lead to a later atom.
      positions[atom->GetIdx()] = static_cast<unsigned>(atoms.size());
      atoms.push_back(atom);
    }
  }
  // Without NPZz the wildcard is refused in QvFillInChIAtom instead, so a molecule with one gives
  // an empty string either way.
  if (wildcards && options.NPZz) {
    // Wildcard atoms need the extended entry (GetINCHIEx) of InChI 1.05 and later.
    QvErrorHandler::Warning(
        "Unable to create InChI from molecule '%s' with wild card atoms: this InChI library "
        "has no GetINCHIEx.",
        copy.GetTitle());
    return std::string();
  }
  // The library reads options after "-" on this platform ("/" is the Windows form, which it
  // would pass over in silence).
  std::string optionText = QvInChIOptionString(options);
  for (size_t at = optionText.find(" /"); at != std::string::npos; at = optionText.find(" /", at + 2))
    optionText[at + 1] = '-';
  inchi_Input input;
  std::memset(&input, 0, sizeof input);
  if (!Narrow(count, input.num_atoms, "num atoms")) return std::string();
  std::vector<inchi_Atom> records(count);
  std::vector<inchi_Stereo0D> stereo;
  for (unsigned i = 0; i < count; ++i) {
    const QvAtomBase& atom = *atoms[i];
    if (!QvFillInChIAtom(records[i], atom, copy, positions, options.NPZz)) return std::string();
    if (atom.HasStereoSpecified(QvAtomStereo::Tetra) && !QvAddInChIAtomStereo(stereo, atom, positions))
      return std::string();
  }
  {
    QvOwnedIter<QvBondBase> it(copy.GetBonds());
    for (; it->IsValid(); it->Next())
      if (it->Target()->HasStereoSpecified(QvBondStereo::CisTrans) &&
          !AddBondStereo(stereo, *it->Target(), positions))
        return std::string();
  }
  const size_t stereoCount = stereo.size();
  if (!Narrow(static_cast<unsigned long>(stereoCount), input.num_stereo0D, "num stereo"))
    return std::string();
  // The input borrows these buffers. The pointers are taken once the vectors have stopped growing,
  // and the buffers must live until GetINCHI returns.
  input.atom = records.data();
  input.stereo0D = stereoCount != 0 ? stereo.data() : nullptr;
  input.szOptions = optionText.data();

  std::string result;
  // Held to the end of the function, so that the key call and FreeINCHI are covered as well.
  std::lock_guard<std::mutex> lock(QvGetInChILock());
  inchi_Output output;
  std::memset(&output, 0, sizeof output);
  const int code = GetINCHI(&input, &output);
  if (code != inchi_Ret_OKAY) ReportLibraryMessage(code, output.szMessage);
  // A warning still yields a usable string; other codes give none, even if the library left text
  // behind.
  if (output.szInChI != nullptr && (code == inchi_Ret_OKAY || code == inchi_Ret_WARNING)) {
    result = output.szInChI;
    if (options.MakeKey) {
      // A key has 27 characters and a closing zero; the zeros passed to the call ask for no extra
      // hash text.
      char key[32] = {}, extra1[72] = {}, extra2[72] = {};
      if (GetINCHIKeyFromINCHI(output.szInChI, 0, 0, key, extra1, extra2) == INCHIKEY_OK) {
        result = key;
      } else {
        QvErrorHandler::Warning("QvCreateInChI: No InChIKey generated for '%s'!", output.szInChI);
        // An empty result also keeps the auxiliary information below from being returned without
        // its key.
        result.clear();
      }
    }
    if (options.AppendAuxInfo && !result.empty() && output.szAuxInfo != nullptr) {
      result += '\n';
      result += output.szAuxInfo;
    }
  } else {
    QvErrorHandler::Warning("QvCreateInChI: No InChI string generated!");
  }
  // Runs on success and failure alike, and after result has taken its own copies of the library's
  // strings.
  FreeINCHI(&output);
  return result;
}

// The other options are kept, so with AppendAuxInfo set the key is followed by a line feed and the
// auxiliary information.
std::string QvCreateInChIKey(const QvMolBase& mol, const QvInChIOptions& options) {
  QvInChIOptions keyOptions = options;
  keyOptions.MakeKey = true;
  return QvCreateInChI(mol, keyOptions);
}

}  // namespace QvChem
