/*
 * Turns molecules into records of chemical file formats on an output stream. The entry points that
 * may change the molecule choose by format between one record for the active conformer, one per
 * conformer, or one for the whole molecule; the const ones work on a copy, or write directly where
 * the molecule needs no preparation. A single record goes through qvmolostream::WriteRecord, which
 * finds the format's writer in a table. That writer first prepares the molecule (residues,
 * aromaticity, stereo, 2D layout, as the flavour asks) and then either writes to the stream itself
 * or hands back text for WriteRecord to write and flush. While conformers are written in turn, a
 * guard object lends the molecule each conformer's title, comment and chiral flag and puts the
 * molecule's own back at the end.
 */
#include "chem/formats/coordinate_checks.h"
#include "chem/formats/mol_writer.h"

#include <memory>
#include <vector>

#include "chem/formats/cdx_writer.h"
#include "chem/formats/csv_format.h"
#include "chem/formats/fasta_format.h"
#include "chem/formats/macromodel_format.h"
#include "chem/formats/mopac_writer.h"
#include "chem/formats/ring_dictionary.h"
#include "chem/formats/xyz_format.h"
#include "chem/formats/inchi_writer.h"
#include "chem/formats/mdl_stereo.h"
#include "chem/formats/mdl_stereo_groups.h"
#include "chem/formats/mdl_wedges.h"
#include "chem/formats/mdl_writer.h"
#include "chem/formats/mol2_writer.h"
#include "chem/formats/sln_writer.h"
#include "chem/formats/smiles_output.h"
#include "chem/depict/layout_2d.h"
#include "chem/depict/ring_dictionary_services.h"
#include "chem/depict/style_model.h"
#include "chem/model/graph_molecule.h"
#include "chem/model/mc_molecule.h"
#include "chem/model/tag_data.h"
#include "chem/perception/aromaticity.h"
#include "chem/perception/atom_queries.h"
#include "chem/perception/chirality.h"
#include "chem/perception/hydrogens_2d.h"
#include "chem/perception/layout_services.h"
#include "chem/perception/molecular_formula.h"
#include "chem/model/residue.h"
#include "chem/perception/residue_order.h"
#include "chem/perception/residue_perception.h"
#include "chem/perception/ring_stereo.h"
#include "chem/perception/stereo_depiction.h"
#include "chem/smiles/smiles_flag.h"
#include "foundation/error_handler.h"
#include "foundation/kept_scratch.h"
#include "records/record_reader.h"

namespace QvChem {

using QvSystem::QvErrorHandler;

namespace {

constexpr const char* kCaller = "QvWriteMolecule";

// The stereo depiction fix of perception lays molecules out through this service, and
// appending molecules copies their depiction styles through the other; the depiction layer
// sits below this library and above perception, so both are installed from here. Ring
// templates stay off, as the fix asks.
const bool kLayoutInstalled = QvInstallLayoutServices(
    [](QvMolBase& mol, unsigned option) { return QvGenerate2DCoords(mol, option != 0); }, QvCopyStyles);
// The template stage of the layout reaches the ring dictionary, which reads through this
// layer's molecule streams, through these services.
const bool kRingDictionaryInstalled = QvInstallRingDictionaryServices(
    [] { return QvGetRingDictionary().IsLoaded(); },
    [](QvMolBase& ringSystem) { return QvGetRingDictionary().AssignCoords(ringSystem); });
// The check refuses a count equal to the limit too, so 99999 atoms pass and 100000 do not.
constexpr unsigned kPDBAtomLimit = 100000;

using QvSystem::QvOwnedIter;

// Shared answer for a format whose hook is not installed, for one without a row in the writer
// table, and for a SMILES that could not be formatted.
unsigned Unavailable(unsigned format) {
  QvErrorHandler::Warning("Writing the %s format is not available in this build.",
                          QvGetFormatDescription(format));
  return QvWriteStatus::NotWritable;
}

// True means the molecule is too large. The callers ask after the record has been written, so the
// answer changes the warning and the status, never the output.
bool PDBAtomCheck(const QvMolBase& mol) {
  if (mol.NumAtoms() < kPDBAtomLimit) return false;
  QvErrorHandler::Warning("Molecule \"%s\" has too many atoms (%d) for PDB format.",
                          mol.GetTitle(), static_cast<int>(mol.NumAtoms()));
  return true;
}

// The molecule's own comment, title, active conformer and chiral flag while its conformers
// are written one by one.
class SavedState {
 public:
  explicit SavedState(QvMCMolBase& mol)
      : mol_(mol), comment_(QvGetMolComment(mol)), title_(mol.GetMCMolTitle()),
        active_(mol.GetActive()) {
    QvMolBase& own = mol;
    if (QvHasMDLParity(own)) parity_ = QvGetMDLParity(own) ? 1 : 0;
  }
  // Runs on early returns too, so a conformer that fails to write still leaves the molecule with
  // its own title and comment. If no conformer was active at the start, there is none to go back
  // to and the last one prepared stays active. A chiral flag the molecule did not have is deleted,
  // since a conformer may have lent it one.
  ~SavedState() {
    QvMolBase& own = mol_;
    QvSetMolComment(own, comment_);
    mol_.SetTitle(title_);
    if (active_ != nullptr) mol_.SetActive(active_);
    if (parity_ < 0) own.DeleteData(QvMDLParityTag());
    else QvSetMDLParity(own, parity_ == 1);
  }
  SavedState(const SavedState&) = delete;
  SavedState& operator=(const SavedState&) = delete;

  // Makes conf the record being written: its title, comment and chiral flag where it has
  // them, the molecule's own otherwise.
  void Prepare(QvConfBase& conf) {
    QvMolBase& own = mol_;
    // The molecule still carries what the previous conformer lent it, so each item is set again on
    // every call. Without this reset, a conformer without a title would be written under the title
    // of the one before it.
    mol_.SetTitle(title_);
    mol_.SetActive(&conf);
    const char* comment = QvGetMolComment(conf);
    QvSetMolComment(own, comment != nullptr && *comment ? comment : comment_.c_str());
    if (conf.HasTitle()) mol_.SetTitle(std::string(conf.GetTitle()));
    // The conformer's flag comes first, then the molecule's saved one. With neither, the flag is
    // cleared, or the one set for the previous conformer would go into this record.
    if (QvHasMDLParity(conf)) QvSetMDLParity(own, QvGetMDLParity(conf));
    else if (parity_ >= 0) QvSetMDLParity(own, parity_ == 1);
    else QvClearMDLParityData(own);
  }
  // Null when the molecule had no active conformer at construction; it does not follow later calls
  // of Prepare.
  QvConfBase* Active() const { return active_; }

 private:
  QvMCMolBase& mol_;
  std::string comment_;
  std::string title_;
  QvConfBase* active_;
  // Three states: -1 for a molecule without a chiral flag, otherwise 0 or 1 for the flag's value.
  // The difference between -1 and 0 decides whether the flag is deleted or written back.
  int parity_ = -1;
};

// The pointers are gathered before writing begins, so no iterator over the conformers is open
// while the preparation of a record changes the molecule. The conformers still belong to the
// molecule.
std::vector<QvConfBase*> ConformersOf(const QvMCMolBase& mol) {
  std::vector<QvConfBase*> confs;
  QvOwnedIter<QvConfBase> it(mol.GetConfs());
  for (; it->IsValid(); it->Next()) confs.push_back(it->Target());
  return confs;
}

// Readies the molecule in place for the connection-table writer. Parities are settled before the
// 2D step, because that step may replace the 3D coordinates or drop stereo that the parities are
// derived from. When both parity bits are set, AtomParity wins and ClearParity is not looked at.
void PrepareMDL(QvMolBase& mol, unsigned flavour) {
  namespace F = QvOFlavor::MDL;
  QvClearAromaticFlags(mol);
  if (flavour & F::AtomParity) {
    if (QvNeedsMDLAtomParity(mol)) {
      // Chirality is perceived afresh here (the true argument), so the parities follow the present
      // coordinates and not an earlier perception.
      if (mol.GetDimension() >= 3) QvPrepareStereoFrom3D(mol, true, kCaller);
      QvMDLAtomParityFromStereo(mol);
    }
  } else if (flavour & F::ClearParity) {
    QvClearMDLParityData(mol);
  }
  QvClearSmallRingBondStereo(mol);
  if (flavour & F::Depict2D) {
    const unsigned dimension = mol.GetDimension();
    // True for a molecule that is already 2D but whose atom stereo is not drawn correctly. It then
    // keeps its layout where possible and has its hydrogens placed anew.
    const bool hydrogens = dimension == 2 && !QvHasCorrectAtomStereoDepiction(mol);
    // Molecules in 3D, and 2D ones whose atom stereo is drawn correctly, are left as they are.
    // Dimension 0 always comes in here, with hydrogens false, and gets a whole layout.
    if ((dimension != 2 && dimension != 3) || hydrogens) {
      // Warns only when some axis is in use, that is, when coordinates the caller may care about
      // are about to be changed.
      if (QvCountUsedAxes(mol) != 0)
        QvErrorHandler::Warning(
            hydrogens ? "QvWriteMolecule() : assigning 2D coordinates to stereo hydrogens"
                      : "QvWriteMolecule() : adding 2D coordinates to zero-dimension molecule that "
                        "actually has coordinates, someone else should be calling "
                        "mol.SetDimension() on this molecule");
      QvPrepare2DDepiction(mol, (flavour & F::ClearBadStereo) != 0, hydrogens);
    }
  }
}

// Value lines that cannot end the item or the record when read back.
std::string SDValueText(const std::string& value, const char* tag, const char* title) {
  // Copies the value line by line, dropping empty lines and guarding lines that a reader would
  // take for structure. The value "a", an empty line, "$$$$" and a final line feed come out as
  // "a", a line feed and " $$$$", without a line feed at the end; the caller adds that one.
  std::string text;
  text.reserve(value.size() + 2);
  size_t pos = 0;
  bool altered = false;
  while (pos < value.size()) {
    size_t end = value.find('\n', pos);
    if (end == std::string::npos) end = value.size();
    if (end > pos) {  // blank lines would end the item: runs of line feeds count once
      if (!text.empty()) text += '\n';
      if (value.compare(pos, 4, "$$$$") == 0 || value[pos] == '>') {
        text += ' ';
        altered = true;
      }
      text.append(value, pos, end - pos);
    }
    // Steps over the line feed. For a last line without one, this moves past the end of the value
    // and stops the loop.
    pos = end + 1;
  }
  if (altered)
    QvErrorHandler::Warning(
        "SD data item \"%s\" of \"%s\" has lines beginning with \"$$$$\" or \">\"; a blank is "
        "written before them",
        tag, title);
  return text;
}

void AppendLine(std::string& text, const std::string& line) {
  text += line;
  text += '\n';
}

}  // namespace

// Appends the data part of an SD record: for each item a tag line, the value's lines and a blank
// line, then the "$$$$" line that closes the record. The closing line is written even when the
// molecule has no items, so the connection table must already be in text.
void QvAppendSDDataItems(std::string& text, const QvMolBase& mol) {
  QvOwnedIter<QvSDDataPair> pairs(QvGetSDDataPairList(mol));
  for (; pairs && pairs->IsValid(); pairs->Next()) {
    const QvSDDataPair& pair = *pairs->Target();
    text += "> <";
    text += pair.tag;
    text += ">\n";
    const std::string value = SDValueText(pair.value, pair.tag.c_str(), mol.GetTitle());
    // An empty value, or one made of line feeds alone, gets no value line; its tag line is then
    // followed directly by the blank line that ends the item.
    if (!value.empty()) AppendLine(text, value);
    text += '\n';
  }
  text += "$$$$\n";
}

// Derives bond and atom stereo from 3D coordinates; any other dimension is left untouched and
// counts as success. A problem with bond stereo is only warned about and atom stereo is still
// tried, so false means the atom step failed. The callers here ignore the result and write the
// record anyway.
bool QvPrepareStereoFrom3D(QvMolBase& mol, bool reperceive, const char* caller) {
  if (mol.GetDimension() != 3) return true;
  // Marks chirality as not perceived, so that the next call works it out again instead of relying
  // on what is stored.
  if (reperceive) mol.SetPerceived(QvPerceived::Chirality, false);
  QvPerceiveChirality(mol, false);
  if (!Qv3DToBondStereo(mol))
    QvErrorHandler::Warning("Qv3DToBondStereo had a problem during %s when writing '%s'", caller,
                            mol.GetTitle());
  if (!Qv3DToAtomStereo(mol)) {
    QvErrorHandler::Warning("Qv3DToAtomStereo had a problem during %s when writing '%s'", caller,
                            mol.GetTitle());
    return false;
  }
  return true;
}

// Gives the molecule a drawing that shows its stereo, or makes the two agree some other way. With
// clear, stereo that the drawing does not show is removed and the coordinates stay. Without it, a
// drawing that is still wrong costs the molecule its coordinates and bond stereo data instead.
void QvPrepare2DDepiction(QvMolBase& mol, bool clear, bool hydrogens) {
  // Placing hydrogens alone needs a layout that spans two axes. With fewer, for example with all
  // atoms on one line, the whole depiction is fixed instead.
  if (hydrogens && QvCountUsedAxes(mol) == 2) QvPlace2DHydrogens(mol);
  else QvFixStereoDepiction(mol);
  if (clear) {
    // Stereo is judged against the drawing only if the step above left a 2D molecule; otherwise
    // there is no drawing to compare with and nothing is cleared.
    if (mol.NumAtoms() != 0 && mol.GetDimension() == 2) {
      int atoms = 0, bonds = 0;
      {
        QvOwnedIter<QvAtomBase> it(mol.GetAtoms());
        for (; it->IsValid(); it->Next()) {
          QvAtomBase& atom = *it->Target();
          if (!atom.HasStereoSpecified(QvAtomStereo::Tetra) || QvHasCorrectAtomDepiction(atom))
            continue;
          // SetStereo takes the neighbours the stereo refers to, so they are collected first; the
          // value 0 then clears the mark.
          std::vector<QvAtomBase*> nbrs;
          QvOwnedIter<QvAtomBase> n(atom.GetAtoms());
          for (; n->IsValid(); n->Next()) nbrs.push_back(n->Target());
          atom.SetStereo(nbrs, QvAtomStereo::Tetra, 0);
          ++atoms;
        }
      }
      {
        QvOwnedIter<QvBondBase> it(mol.GetBonds());
        for (; it->IsValid(); it->Next()) {
          QvBondBase& bond = *it->Target();
          if (!bond.HasStereoSpecified(QvBondStereo::CisTrans) || QvHasCorrectBondDepiction(&bond))
            continue;
          std::vector<QvAtomBase*> pair;
          if (QvFirstSubstituentPair(&bond, pair)) bond.SetStereo(pair, QvBondStereo::CisTrans, 0);
          ++bonds;
        }
      }
      if (atoms > 0)
        QvErrorHandler::Warning(
            "Structure has misleading tetrahedral stereochemistry inferred from 2D layout, "
            "clearing %d stereo%s",
            atoms, atoms > 1 ? "s" : "");
      if (bonds > 0)
        QvErrorHandler::Warning(
            "Structure has misleading E/Z stereochemistry inferred from 2D layout, clearing %d "
            "bond stereo%s",
            bonds, bonds > 1 ? "s" : "");
    }
    // Comes after the clearing, so that bond marks are perceived from the stereo that remains.
    QvMDLPerceiveBondStereo(mol);
    return;
  }
  if (QvHasCorrectAtomStereoDepiction(mol) && QvHasCorrectBondStereoDepiction(mol)) {
    QvMDLPerceiveBondStereo(mol);
    return;
  }
  // No drawing shows the stereo: write no coordinates rather than misleading ones.
  mol.SetDimension(0);
  // Sized by the maximum atom index and not by the number of atoms, because indices can have gaps
  // after deletions. A maximum of 12 gives 36 floats, even if only 10 atoms are left.
  std::vector<float> zeros(static_cast<size_t>(mol.GetMaxAtomIdx()) * 3, 0.0f);
  mol.SetCoords(zeros.data());
  QvClearBondStereoData(mol);
}

// Aromatic flags and stereo are set on the copy, so the caller's molecule stays unchanged. Returns
// what the SMILES formatter returns.
bool QvCreateSmilesOfCopy(std::string& out, const QvMolBase& mol, const char* caller) {
  QvGraphMolecule copy(mol);
  QvAssignAromaticFlags(copy, 2, true, 0, false);
  if (copy.GetDimension() > 2) QvPrepareStereoFrom3D(copy, false, caller);
  return QvFormatSmiles(out, copy, QvSmilesFlag::Default | QvSmilesFlag::EnhancedStereo);
}

namespace {

// Stream flavour bits of the SMILES formats: all of the writer's flag word.
constexpr unsigned kSmilesFlagBits = 0x1FFF;
// Stereo is taken from 3D coordinates if either of these bits is set; without them the SMILES
// would not show it.
constexpr unsigned kSmilesStereoBits = QvSmilesFlag::AtomStereo | QvSmilesFlag::BondStereo;
// The MDL bits the connection-table writer reads; the others steer the preparation.
constexpr unsigned kMDLWriterBits = QvOFlavor::MDL::ChargeLines | QvOFlavor::MDL::IsotopeLines |
                                    QvOFlavor::MDL::RGroupLines | QvOFlavor::MDL::V3000 |
                                    QvOFlavor::MDL::NoRemainingCollection |
                                    QvOFlavor::MDL::NoTimeStamp;

// The PDB flavour as the stream reads it: the low 14 bits, of which the low ten go to the
// writer and the others steer residue handling.
namespace PDBFlavour {
constexpr unsigned StreamBits = 0x3FFF;
constexpr unsigned WriterBits = 0x3FF;
// Made up of OrderByResidue (0x2000), PerceiveResidues (0x400) and the writer bits 0x344. The
// value for molecules below 3D adds the two lowest bits, the same two that WriterNot3D sets.
constexpr unsigned Default = 0x2744;       // the low 14 bits of the default output flavour
constexpr unsigned DefaultNot3D = 0x2747;  // what the default gives a molecule below 3D
constexpr unsigned PerceiveResidues = 0x400;
constexpr unsigned ClearResidues = 0x800;
constexpr unsigned OrderByResidue = 0x2000;
constexpr unsigned Writer3D = 0x144;       // no writer bit set: 3D molecules
constexpr unsigned WriterNot3D = 0x3;      // and the others
}  // namespace PDBFlavour

// Appends " title" when asked and there is one, then the end of the line.
void EndTitledLine(std::string& text, const QvMolBase& mol, bool withTitle) {
  // A null or empty title adds nothing, not even the blank, so the line ends right after the
  // record's text.
  const char* title = mol.GetTitle();
  if (withTitle && title != nullptr && *title) {
    text += ' ';
    text += title;
  }
  text += '\n';
}

// A record writer of one format: either writes the record to the stream itself, or leaves
// its text in text for the stream to write; answers a write status.
using RecordWriter = unsigned (*)(qvmolostream& out, QvMolBase& mol, unsigned flavour,
                                  std::string& text);

// Leaves one line in text: the SMILES, then the title if there is one.
unsigned WriteSmilesRecord(qvmolostream& out, QvMolBase& mol, unsigned f, std::string& text) {
  QvApplyGenericFlavor(mol, f, 2, true, 0, false);
  if ((f & kSmilesStereoBits) && mol.GetDimension() > 2) QvPrepareStereoFrom3D(mol, false, kCaller);
  if (!QvFormatSmiles(text, mol, f & kSmilesFlagBits)) return Unavailable(out.GetFormat());
  // An empty SMILES counts as written but gives no line, not even for the title. WriteRecord sees
  // the empty text and leaves the stream alone.
  if (text.empty()) return QvWriteStatus::Written;
  EndTitledLine(text, mol, true);
  return QvWriteStatus::Written;
}

unsigned WriteMDLRecord(qvmolostream& out, QvMolBase& mol, unsigned f, std::string& text) {
  // Checked before the preparation, so a molecule refused for its coordinates is not altered.
  if (!QvCheckCoordinatesForWriting(mol, "MDL")) return QvWriteStatus::Failed;
  PrepareMDL(mol, f);
  QvAppendMDLMolecule(text, mol, f & kMDLWriterBits);
  // The data items and the "$$$$" line belong to SDF; an MDL record ends with the connection
  // table.
  if (out.GetFormat() == QvFormat::SDF) QvAppendSDDataItems(text, mol);
  return QvWriteStatus::Written;
}

// Writes to the stream directly and leaves text empty, so WriteRecord passes this status on
// without writing anything more.
unsigned WriteMOL2Record(qvmolostream& out, QvMolBase& mol, unsigned f, std::string&) {
  QvApplyGenericFlavor(mol, f, 3, true, 0, false);
  QvPrepareMOL2Molecule(mol, f);
  if (!QvWriteMOL2File(out, mol, (f & QvOFlavor::MOL2::Hydrogens) != 0,
                       (f & QvOFlavor::MOL2::Substructures) != 0))
    return QvWriteStatus::Failed;
  return out.IsValid() ? QvWriteStatus::Written : QvWriteStatus::Failed;
}

unsigned WriteFormulaRecord(qvmolostream&, QvMolBase& mol, unsigned f, std::string& text) {
  QvMolecularFormula(text, mol);
  EndTitledLine(text, mol, (f & QvOFlavor::MF::Title) != 0);
  return QvWriteStatus::Written;
}

unsigned WritePDBRecord(qvmolostream& out, QvMolBase& mol, unsigned f, std::string&) {
  const QvFormatHooks hooks = QvGetFormatHooks();
  if (!hooks.writePDB) return Unavailable(out.GetFormat());
  unsigned options;
  // The default flavour is compared as a whole and takes its own path: existing residues put the
  // atoms in order, missing ones are perceived, and the dimension chooses the option word.
  if ((f & PDBFlavour::StreamBits) == PDBFlavour::Default) {
    if (QvHasResidues(mol)) {
      QvOrderAtomsByResidue(mol, false);
    } else {
      QvPerceiveResidues(mol, QvResiduePreserve::All);
    }
    options = mol.GetDimension() >= 3 ? PDBFlavour::Default : PDBFlavour::DefaultNot3D;
  } else {
    // Perceiving wins when the flavour asks both to perceive and to clear. Residues that are
    // already there are kept, not perceived again.
    if (f & PDBFlavour::PerceiveResidues) {
      if (!QvHasResidues(mol)) QvPerceiveResidues(mol, QvResiduePreserve::All);
    } else if (f & PDBFlavour::ClearResidues) {
      QvClearResidues(mol);
    }
    if (f & PDBFlavour::OrderByResidue) QvOrderAtomsByResidue(mol, false);
    options = f & PDBFlavour::WriterBits;
    // With no writer bit given, the dimension chooses them. A flavour of 0x2400 perceives and
    // orders residues but has no bit in the low ten, so a 3D molecule is written with 0x144 and a
    // flat one with 0x3.
    if (options == 0) options = mol.GetDimension() >= 3 ? PDBFlavour::Writer3D : PDBFlavour::WriterNot3D;
  }
  const bool ok = hooks.writePDB(out, mol, options);
  // Here for its warning; QvWriteMolecule makes the same check again to turn it into a status.
  PDBAtomCheck(mol);
  return ok && out.IsValid() ? QvWriteStatus::Written : QvWriteStatus::Failed;
}

unsigned WriteCIFRecord(qvmolostream& out, QvMolBase& mol, unsigned f, std::string&) {
  const QvFormatHooks hooks = QvGetFormatHooks();
  if (!hooks.writeCIF) return Unavailable(out.GetFormat());
  unsigned flavour = f;
  if (out.GetFormat() == QvFormat::CIF) {
    // A molecule with residues on a CIF stream is written with the flavour the stream holds for
    // MMCIF, so setting the CIF flavour has no effect on it. Without residues the CIF flavour
    // applies and none are perceived.
    if (QvHasResidues(mol)) flavour = out.GetFlavor(QvFormat::MMCIF);
  } else if (QvHasResidues(mol)) {
    // Reached for MMCIF streams only: residues that exist put the atoms in order, missing ones are
    // perceived.
    QvOrderAtomsByResidue(mol, false);
  } else {
    QvPerceiveResidues(mol, QvResiduePreserve::All);
  }
  const bool ok = hooks.writeCIF(out, mol, flavour);
  return ok && out.IsValid() ? QvWriteStatus::Written : QvWriteStatus::Failed;
}

unsigned WriteInChIRecord(qvmolostream& out, QvMolBase& mol, unsigned f, std::string& text) {
  // Rings and aromaticity model 2 whatever the flavour asks for.
  QvApplyGenericFlavor(mol, QvIFlavor::Generic::Rings, 2, true, 0, false);
  const QvInChIOptions options(f);
  if (options.GetChirality()) QvPerceiveChirality(mol, false);
  // Follows the chirality step above and is limited to 3D, since other molecules have no spatial
  // coordinates to take stereo from.
  if (options.GetStereo() && mol.GetDimension() == 3) QvPrepareStereoFrom3D(mol, false, kCaller);
  text = out.GetFormat() == QvFormat::INCHI ? QvCreateInChI(mol, options)
                                            : QvCreateInChIKey(mol, options);
  // An empty identifier is a failure here, unlike an empty SMILES, so no line with a title alone
  // is written.
  if (text.empty()) return QvWriteStatus::Failed;
  EndTitledLine(text, mol, (f & QvOFlavor::INCHI::Title) != 0);
  return QvWriteStatus::Written;
}

unsigned WriteCSVRecord(qvmolostream& out, QvMolBase& mol, unsigned f, std::string&) {
  return QvWriteCSVFile(out, mol, f, kCaller) ? QvWriteStatus::Written : QvWriteStatus::Failed;
}

unsigned WriteCDXRecord(qvmolostream& out, QvMolBase& mol, unsigned f, std::string&) {
  QvApplyGenericFlavor(mol, f, 2, true, 0, false);
  // Any molecule that is not 2D is drawn anew when the lowest bit is set, 3D ones included. The
  // warning leaves 3D out, because there coordinates are expected; it is for molecules that have
  // coordinates but a dimension that does not say so.
  if ((f & 0x1) && mol.GetDimension() != 2) {
    if (mol.GetDimension() != 3 && QvCountUsedAxes(mol) != 0)
      QvErrorHandler::Warning(
          "QvWriteMolecule() : adding 2D coordinates to zero-dimension molecule that actually "
          "has coordinates, someone else should be calling mol.SetDimension() on this molecule");
    QvPrepare2DDepiction(mol, (f & 0x2) != 0, false);
  }
  QvPerceiveChirality(mol, false);
  if (!QvWriteCDXFile(out, mol)) return QvWriteStatus::Failed;
  return out.IsValid() ? QvWriteStatus::Written : QvWriteStatus::Failed;
}

unsigned WriteXYZRecord(qvmolostream& out, QvMolBase& mol, unsigned f, std::string&) {
  return QvWriteXYZFile(out, mol, (f & 0x1) != 0, (f & 0x2) != 0,
                        (f & QvOFlavor::XYZ::DoublePrecision) != 0)
             ? QvWriteStatus::Written
             : QvWriteStatus::Failed;
}

unsigned WriteMOPACRecord(qvmolostream& out, QvMolBase& mol, unsigned f, std::string&) {
  return QvWriteMOPACFile(out, mol, f & 0x3) ? QvWriteStatus::Written : QvWriteStatus::Failed;
}

unsigned WriteMacroModelRecord(qvmolostream& out, QvMolBase& mol, unsigned f, std::string&) {
  if (!QvHasResidues(mol)) QvPerceiveResidues(mol, 0);
  if (f & 0x1) QvSetMacroModelAtomTypes(mol);
  return QvWriteMacroModelFile(out, mol) ? QvWriteStatus::Written : QvWriteStatus::Failed;
}

unsigned WriteFASTARecord(qvmolostream& out, QvMolBase& mol, unsigned, std::string&) {
  if (!QvHasResidues(mol)) QvPerceiveResidues(mol, 0);
  return QvWriteFASTAFile(out, mol, "Id") ? QvWriteStatus::Written : QvWriteStatus::Failed;
}

unsigned WriteSLNRecord(qvmolostream&, QvMolBase& mol, unsigned f, std::string& text) {
  QvApplyGenericFlavor(mol, f, 3, true, 0, false);
  QvCreateSLN(text, mol, QvSLNOption::Name);
  text += '\n';
  return QvWriteStatus::Written;
}

// Holds the table rows of formats that are refused with this message, where a format without a row
// gets the "not available" one.
unsigned RefuseUndefined(qvmolostream&, QvMolBase&, unsigned, std::string&) {
  QvErrorHandler::Warning("Output molecule format not correctly defined.");
  return QvWriteStatus::NotWritable;
}

// One line of the dispatch table. QVB, QVZ and JSON need no row, because QvWriteMolecule sends
// them elsewhere before a single record is written.
struct RecordWriterRow {
  unsigned format;
  RecordWriter write;
};

// The formats a single record is written in; a format without a row has no writer in
// this build.
constexpr RecordWriterRow kRecordWriters[] = {
    {QvFormat::SMI, WriteSmilesRecord},     {QvFormat::USM, WriteSmilesRecord},
    {QvFormat::ISM, WriteSmilesRecord},     {QvFormat::CAN, WriteSmilesRecord},
    {QvFormat::CXSMILES, WriteSmilesRecord}, {QvFormat::MDL, WriteMDLRecord},
    {QvFormat::SDF, WriteMDLRecord},        {QvFormat::MOL2, WriteMOL2Record},
    {QvFormat::MOL2H, WriteMOL2Record},     {QvFormat::MF, WriteFormulaRecord},
    {QvFormat::PDB, WritePDBRecord},        {QvFormat::CIF, WriteCIFRecord},
    {QvFormat::MMCIF, WriteCIFRecord},      {QvFormat::INCHI, WriteInChIRecord},
    {QvFormat::INCHIKEY, WriteInChIRecord}, {QvFormat::CSV, WriteCSVRecord},
    {QvFormat::UNDEFINED, RefuseUndefined}, {QvFormat::RDF, RefuseUndefined},
    {QvFormat::SKC, RefuseUndefined},       {QvFormat::CDX, WriteCDXRecord},
    {QvFormat::XYZ, WriteXYZRecord},        {QvFormat::MOPAC, WriteMOPACRecord},
    {QvFormat::MMOD, WriteMacroModelRecord},
    {QvFormat::FASTA, WriteFASTARecord},
    {QvFormat::SLN, WriteSLNRecord},
};

// Null when the format has no row; the caller then decides which warning fits.
RecordWriter FindRecordWriter(unsigned format) {
  for (const RecordWriterRow& row : kRecordWriters)
    if (row.format == format) return row.write;
  return nullptr;
}

}  // namespace

unsigned qvmolostream::WriteRecord(QvMolBase& mol) {
  // A gzip stream that has already taken some bytes is let through even when IsValid says no.
  // QvWriteMolecule makes the same test, so the two must change together.
  if (!IsValid() && !(gzip_ && current_->tell() != 0)) return QvWriteStatus::Failed;
  const RecordWriter write = FindRecordWriter(format_);
  if (write == nullptr) {
    // A number outside the format range gets its own warnings here and never reaches Unavailable,
    // which looks up a description by format number.
    if (format_ >= QvFormat::MAXFORMAT) {
      QvErrorHandler::Warning("format (%d) is larger than QvFormat::MAXFORMAT",
                              static_cast<int>(format_));
      QvErrorHandler::Warning("Output molecule format not correctly defined.");
      return QvWriteStatus::NotWritable;
    }
    return Unavailable(format_);
  }
  // One buffer per thread, shared by all streams and reused from record to record. A writer that
  // is filling text must therefore not write another record through WriteRecord on the way, as
  // that would clear what it has so far.
  static thread_local std::string text;
  const QvSystem::QvScratchScope trim(text);
  text.clear();
  const unsigned status = write(*this, mol, GetFlavor(format_), text);
  // After a failure the text is dropped, so no half-built record reaches the stream. Empty text
  // with a good status means the writer wrote by itself or had nothing to write.
  if (status != QvWriteStatus::Written || text.empty()) return status;
  current_->write(text);
  // IsValid reports a failed stream once nothing is buffered, so flushing first lets a write error
  // show up with the record that caused it.
  current_->flush();
  return IsValid() ? QvWriteStatus::Written : QvWriteStatus::Failed;
}

namespace {

// The XYZ flavour of one call: double precision added when the active conformer stores
// double or long double coordinates and single precision was not asked for.
class XYZPrecision {
 public:
  // Changes the stream's stored XYZ flavour for the life of this object. The active conformer's
  // storage decides for the whole call, and a flavour that names either precision is left alone.
  XYZPrecision(qvmolostream& out, const QvMCMolBase& mol) : out_(out) {
    if (out.GetFormat() != QvFormat::XYZ) return;
    const unsigned flavour = out.GetFlavor(QvFormat::XYZ);
    if (flavour & (QvOFlavor::XYZ::SinglePrecision | QvOFlavor::XYZ::DoublePrecision)) return;
    const QvConfBase* active = mol.GetActive();
    // Filled by the call below but not used; what counts is the returned type of the coordinates.
    const void* coords = nullptr;
    const unsigned type = active != nullptr ? active->GetCoordsPtr(coords) : 0;
    if (type != QvCoordsType::Double && type != QvCoordsType::LongDouble) return;
    saved_ = flavour;
    changed_ = out.SetFlavor(QvFormat::XYZ, flavour | QvOFlavor::XYZ::DoublePrecision);
  }
  ~XYZPrecision() {
    // Puts the caller's flavour back only if it was changed, so later calls on the same stream
    // choose their precision anew.
    if (changed_) out_.SetFlavor(QvFormat::XYZ, saved_);
  }
  XYZPrecision(const XYZPrecision&) = delete;
  XYZPrecision& operator=(const XYZPrecision&) = delete;

 private:
  qvmolostream& out_;
  unsigned saved_ = 0;
  bool changed_ = false;
};

// One multi-conformer record through the stream's handler.
unsigned WriteBinaryRecord(qvmolostream& out, const QvMCMolBase& mol) {
  // Refuses the molecule before any byte of the record goes out.
  if (!QvCheckConformersForWriting(mol, QvGetFormatDescription(out.GetFormat())))
    return QvWriteStatus::Failed;
  QvSystem::QvBinaryIOHandler& handler = *out.GetBinaryIOHandler();
  return QvSystem::QvBWriteTypedRecord<QvMCMolBase>(out.GetStream(), mol, handler) && out.IsValid()
             ? QvWriteStatus::Written
             : QvWriteStatus::Failed;
}

// XYZ records need no preparation: each conformer is written as it stands, under its own
// title or the molecule's, in its own precision (as QvWriteMolecule would write it).
unsigned WriteXYZConformers(qvmolostream& out, const QvMCMolBase& mol) {
  const XYZPrecision precision(out, mol);  // may add double precision for this call
  // Must be read after the guard above is made; read earlier, the word would lack the double
  // precision bit the guard may add.
  const unsigned f = out.GetFlavor(QvFormat::XYZ);
  for (const QvConfBase* conf : ConformersOf(mol)) {
    if (!out.IsValid() && !(out.IsGzip() && out.GetStream().tell() != 0))
      return QvWriteStatus::Failed;
    if (!QvWriteXYZFile(out, *conf, (f & 0x1) != 0, (f & 0x2) != 0,
                        (f & QvOFlavor::XYZ::DoublePrecision) != 0))
      return QvWriteStatus::Failed;
    // Makes a write error visible to the IsValid test before the next conformer. This route does
    // not pass through WriteRecord, which would otherwise flush.
    out.GetStream().flush();
  }
  return QvWriteStatus::Written;
}

}  // namespace

// Title, comment, active conformer and chiral flag are restored after writing, but other effects
// of the preparation stay on the molecule, such as the aromatic flags cleared for MDL. A caller
// that needs it unchanged uses QvWriteConstMolecule. Writing stops at the first record that fails,
// and the records before it remain in the stream.
unsigned QvWriteMolecule(qvmolostream& out, QvMCMolBase& mol) {
  const unsigned format = out.GetFormat();
  if (!out.IsValid() && !(out.IsGzip() && out.GetStream().tell() != 0))
    return QvWriteStatus::Failed;
  if (mol.NumConfs() == 0) {
    QvErrorHandler::Warning(
        "QvWriteMolecule() : unable to write QvMCMolBase without any conformers!");
    return QvWriteStatus::NoConformers;
  }
  const QvFormatHooks hooks = QvGetFormatHooks();
  switch (format) {
    // These formats get one record for the active conformer, however many conformers there are.
    case QvFormat::SMI: case QvFormat::USM: case QvFormat::ISM: case QvFormat::CAN:
    case QvFormat::MF: case QvFormat::FASTA: case QvFormat::INCHI: case QvFormat::INCHIKEY:
    case QvFormat::CXSMILES: {
      SavedState saved(mol);
      if (saved.Active() == nullptr) {
        QvErrorHandler::Warning(
            "Unable to write an QvMCMolBase without an active conformer specified.");
        return QvWriteStatus::NoActiveConformer;
      }
      // The active conformer is already set; this lends the record its title, comment and chiral
      // flag.
      saved.Prepare(*saved.Active());
      return out.WriteRecord(mol);
    }
    case QvFormat::MDL: case QvFormat::SDF: case QvFormat::CSV: {
      SavedState saved(mol);
      // The molecule's own SD items, put back after each record that added a conformer's.
      std::unique_ptr<QvGraphMolecule> ownItems;
      for (QvConfBase* conf : ConformersOf(mol)) {
        saved.Prepare(*conf);
        // Asked before the conformer's items are merged in, and remembered, so that the undoing
        // below matches what was done here.
        const bool confItems = QvHasSDData(*conf);
        if (confItems) {
          // The molecule's items are saved once, at the first conformer that has items of its own.
          // With three conformers of which the last two have items, the copy is made at the second
          // and used again at the third.
          if (!ownItems && QvHasSDData(mol)) {
            ownItems = std::make_unique<QvGraphMolecule>();
            QvCopySDData(*ownItems, mol);
          }
          QvCopySDData(mol, *conf);
        }
        const unsigned status = out.WriteRecord(mol);
        // Undone before the status is looked at, so a failed record does not leave a conformer's
        // items on the molecule. Clearing comes first, because copying back alone would keep tags
        // that only the conformer had.
        if (confItems) {
          QvClearSDData(mol);
          if (ownItems) QvCopySDData(mol, *ownItems);
        }
        if (status != QvWriteStatus::Written) return status;
      }
      return QvWriteStatus::Written;
    }
    case QvFormat::QVB: case QvFormat::QVZ:
      return WriteBinaryRecord(out, mol);
    case QvFormat::JSON: {
      // Asked before the preparation, so a molecule is not altered for a format that cannot be
      // written.
      if (!hooks.writeJSONMCMolecule) return Unavailable(format);
      const unsigned flavour = out.GetFlavor(format);
      QvApplyGenericFlavor(mol, flavour, 2, true, 0, false);
      QvPerceiveChirality(mol, false);
      QvPrepareStereoFrom3D(mol, false, kCaller);
      return hooks.writeJSONMCMolecule(out, mol, flavour) && out.IsValid() ? QvWriteStatus::Written
                                                                           : QvWriteStatus::Failed;
    }
    default: {
      if (!QvIsWritableFormat(format)) {
        QvErrorHandler::Warning("Format %s was not writable", QvGetFormatDescription(format));
        return QvWriteStatus::NotWritable;
      }
      // Conformers held in double precision are written with it unless single is asked for.
      const XYZPrecision precision(out, mol);
      // Made after the precision guard, which must see the caller's active conformer before
      // Prepare starts to change it.
      SavedState saved(mol);
      for (QvConfBase* conf : ConformersOf(mol)) {
        saved.Prepare(*conf);
        const unsigned status = out.WriteRecord(mol);
        if (status != QvWriteStatus::Written) return status;
      }
      // Asked once, after the conformers have been written: this status means the records are in
      // the stream but the molecule is over the limit.
      if (format == QvFormat::PDB && PDBAtomCheck(mol)) return QvWriteStatus::TooManyAtomsForPDB;
      return QvWriteStatus::Written;
    }
  }
}

// Leaves the caller's molecule as it was. QVB and XYZ write from it directly, as neither needs
// preparation; the other formats, QVZ among them, prepare and write a copy.
unsigned QvWriteConstMolecule(qvmolostream& out, const QvMCMolBase& mol) {
  if (mol.NumConfs() == 0) {
    QvErrorHandler::Warning(
        "QvWriteConstMolecule() : unable to write QvMCMolBase without any conformers!");
    return QvWriteStatus::NoConformers;
  }
  if (out.GetFormat() == QvFormat::QVB) return WriteBinaryRecord(out, mol);
  if (out.GetFormat() == QvFormat::XYZ) return WriteXYZConformers(out, mol);
  // The copy holds float coordinates, which is why XYZ has to branch off above: through this copy,
  // conformers stored in double precision would lose digits.
  QvMCMol<float> copy(mol);
  return QvWriteMolecule(out, copy);
}

// A molecule that is multi-conformer at run time is handed to the other overload, so a call
// through a base reference still writes its conformers.
unsigned QvWriteMolecule(qvmolostream& out, QvMolBase& mol) {
  if (auto* mcmol = dynamic_cast<QvMCMolBase*>(&mol)) return QvWriteMolecule(out, *mcmol);
  const unsigned format = out.GetFormat();
  if (!out.IsValid() && !(out.IsGzip() && out.GetStream().tell() != 0))
    return QvWriteStatus::Failed;
  // These formats are written as multi-conformer records, so the molecule is wrapped in a
  // multi-conformer copy first. Preparation then falls on the copy and not on the caller's
  // molecule.
  if (format == QvFormat::QVB || format == QvFormat::QVZ || format == QvFormat::JSON) {
    QvMCMol<float> copy(mol);
    return QvWriteMolecule(out, copy);
  }
  if (!QvIsWritableFormat(format)) {
    QvErrorHandler::Warning("Format %s was not writable", QvGetFormatDescription(format));
    return QvWriteStatus::NotWritable;
  }
  const unsigned status = out.WriteRecord(mol);
  if (status != QvWriteStatus::Written) return status;
  // As for conformers, the record has already been written when this status is given.
  if (format == QvFormat::PDB && PDBAtomCheck(mol)) return QvWriteStatus::TooManyAtomsForPDB;
  return QvWriteStatus::Written;
}

unsigned QvWriteConstMolecule(qvmolostream& out, const QvMolBase& mol) {
  if (auto* mcmol = dynamic_cast<const QvMCMolBase*>(&mol)) return QvWriteConstMolecule(out, *mcmol);
  // CreateCopy hands over ownership, so the copy and whatever the preparation did to it are gone
  // on return.
  std::unique_ptr<QvMolBase> copy(mol.CreateCopy());
  return QvWriteMolecule(out, *copy);
}

namespace {

// Writes through a stream kept for each thread and molecule type, closed and set up again on each
// call so that nothing carries over from the one before. On false, out is empty.
template <class Mol>
bool WriteToString(std::string& out, unsigned format, unsigned flavour, bool gzip, const Mol& mol) {
  static thread_local qvmolostream stream;
  out.clear();
  stream.close();
  if (!stream.SetFormat(format) || !stream.SetFlavor(format, flavour) || !stream.openstring(gzip))
    return false;
  // Only Written counts. A PDB record over the atom limit gives another status, so its text is
  // dropped although it was produced; reopening the string discards it from the stream.
  const bool written = QvWriteConstMolecule(stream, mol) == QvWriteStatus::Written;
  // Taken, not copied: the thread's stream keeps nothing of the molecule.
  if (written) out = stream.TakeString();
  else stream.openstring(false);
  return written;
}

}  // namespace

bool QvWriteMolToString(std::string& out, unsigned format, unsigned flavour, bool gzip,
                        const QvMCMolBase& mol) {
  return WriteToString(out, format, flavour, gzip, mol);
}

// Multi-conformer molecules passed through the base type are still recognised, because
// QvWriteConstMolecule checks the type at run time.
bool QvWriteMolToString(std::string& out, unsigned format, unsigned flavour, bool gzip,
                        const QvMolBase& mol) {
  return WriteToString(out, format, flavour, gzip, mol);
}

}  // namespace QvChem
