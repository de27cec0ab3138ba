#include "chem/formats/mol_reader.h"

#include <cstring>
#include <memory>
#include <new>  // std::bad_alloc from the record readers

#include "chem/formats/cdx_reader.h"
#include "chem/formats/coordinate_checks.h"
#include "chem/formats/csv_format.h"
#include "chem/formats/fasta_format.h"
#include "chem/formats/inchi_reader.h"
#include "chem/formats/macromodel_format.h"
#include "chem/formats/mdl_reader.h"
#include "chem/formats/message_text.h"
#include "chem/formats/mol2_reader.h"
#include "chem/formats/skc_reader.h"
#include "chem/formats/xyz_format.h"
#include "chem/model/conformer.h"  // the conformer-title tag
#include "chem/model/mol_factory.h"
#include "chem/model/residue.h"
#include "chem/model/tag_data.h"
#include "chem/perception/aromaticity.h"
#include "chem/perception/bond_orders_3d.h"
#include "chem/perception/chirality.h"
#include "chem/perception/formal_charges.h"
#include "chem/perception/hydrogens.h"
#include "chem/perception/ring_stereo.h"
#include "chem/perception/rings.h"
#include "chem/perception/secondary_structure.h"
#include "chem/perception/structure_perception.h"
#include "chem/smiles/smiles_parser.h"
#include "foundation/error_handler.h"
#include "foundation/tag_registry.h"
#include "records/record_framing.h"
#include "records/record_reader.h"

namespace QvChem {

using QvSystem::QvErrorHandler;

namespace {

bool IsMDLFamily(unsigned format) {
  return format == QvFormat::MDL || format == QvFormat::SDF || format == QvFormat::RDF;
}

bool IsCifFamily(unsigned format) { return format == QvFormat::CIF || format == QvFormat::MMCIF; }

// A later model of a CIF block is a conformer of the first when it holds the same atoms: the
// same elements in the same order, so that its coordinates fall on the atoms they belong to.
bool HasSameAtoms(const QvMolBase& mol, const QvMolBase& model) {
  if (mol.NumAtoms() != model.NumAtoms()) return false;
  std::unique_ptr<QvSystem::QvIterBase<QvAtomBase>> a(mol.GetAtoms());
  std::unique_ptr<QvSystem::QvIterBase<QvAtomBase>> b(model.GetAtoms());
  for (; a->IsValid() && b->IsValid(); a->Next(), b->Next())
    if (a->Target()->GetAtomicNum() != b->Target()->GetAtomicNum()) return false;
  return true;
}

// Formats whose every byte belongs to a record: none is white space to end the input on.
bool IsBinaryFormat(unsigned format) {
  return format == QvFormat::QVB || format == QvFormat::QVZ || format == QvFormat::CDX ||
         format == QvFormat::SKC;
}

bool Unavailable(unsigned format) {
  QvErrorHandler::Warning("Reading the %s format is not available in this build.",
                          QvGetFormatDescription(format));
  return false;
}

// The after-reading steps of the 3D formats, each when its bit of the flavour is set, in
// the order the formats list them. Connectivity lives in a library above this one; when it
// is not built in, the step is reported, not skipped in silence.
struct StructureBits {
  unsigned connectivity, rings, bondOrders, hydrogens, charges, secondary;
};

void ApplyStructureSteps(QvMolBase& mol, unsigned format, unsigned flavour,
                         const StructureBits& bits, const QvFormatHooks& hooks) {
  if (flavour & bits.connectivity) {
    if (hooks.determineConnectivity)
      hooks.determineConnectivity(mol, true);
    else
      QvErrorHandler::Warning("Connectivity from 3D, asked for by the %s input flavour, is not "
                              "available in this build; the molecule keeps the bonds it was read with.",
                              QvGetFormatDescription(format));
  }
  QvStructureSteps steps;
  steps.rings = (flavour & bits.rings) != 0;
  steps.bondOrders = (flavour & bits.bondOrders) != 0;
  steps.hydrogens = (flavour & bits.hydrogens) != 0;
  steps.charges = (flavour & bits.charges) != 0;
  steps.secondaryStructure = (flavour & bits.secondary) != 0;
  // The stream assigns the default aromaticity after every read (QvApplyGenericFlavor, which
  // then finds it done): here it shares the steps' bond graph.
  if ((flavour & QvIFlavor::Generic::AromaticityMask) == 0) steps.aromaticityModel = 2;
  QvRunStructureSteps(mol, steps);
}

// The steps after reading a CIF record: those of mmCIF for a macromolecule, else those of a
// small molecule.
void FinishCIFRecord(QvMolBase& mol, unsigned format, unsigned flavour,
                     const QvFormatHooks& hooks) {
  if (format == QvFormat::MMCIF || QvHasResidues(mol)) {
    ApplyStructureSteps(mol, format, flavour, {0x10, 0x8, 0x4, 0x2, 0x1, 0x20}, hooks);
    if (hooks.clearMMCIFBondFlags) hooks.clearMMCIFBondFlags(mol);
    mol.Sweep();
  } else {
    ApplyStructureSteps(mol, format, flavour, {0, 0x8, 0x4, 0x2, 0x1, 0}, hooks);
  }
}

unsigned UnreadModelTag() {
  static const unsigned tag = QvSystem::QvGetTag("__UNREAD_MODEL_FLAG__");
  return tag;
}

// What the next record of a binary molecule stream holds, judged by its tag.
enum class RecordAhead { None, Graph, MultiConf, Other };

// name receives the tag's name when it is known: always for a one-byte code, and for a named
// tag whose head the buffer holds. A named tag seen no further is taken for a molecule
// record, so that its reader decides.
RecordAhead PeekRecord(QvPlatform::qvistream& in, char* name) {
  const int next = in.peek();
  name[0] = '\0';
  if (next < 0) return RecordAhead::None;
  if (next != 0) {
    QvSystem::QvBTagName(static_cast<unsigned char>(next), name);
  } else {
    QvSystem::QvBDecode::HeadView head;
    if (!QvSystem::QvBDecode::HeadViewAt(in.Buffered(), in.Available(),
                                         QvSystem::kQvBMaxRecordLength, head))
      return RecordAhead::MultiConf;
    QvSystem::QvBDecode::CopyTagName(head.code, head.text, head.textSize,
                                     in.Buffered() + in.Available(), name);
  }
  if (std::strcmp(name, "QvMolBase") == 0) return RecordAhead::Graph;
  for (const char* tag : {"QvMCMolBase", "zQvMCMolBase", "zstdQvMCMolBase"})
    if (std::strcmp(name, tag) == 0) return RecordAhead::MultiConf;
  return RecordAhead::Other;
}

// A record that holds no molecule (a damaged tag reads as another record, or as a code
// without a name) would read as an empty molecule and vanish: it is passed over and refused.
bool RefuseOtherRecord(QvPlatform::qvistream& in, const char* name, unsigned format) {
  if (*name != '\0')
    QvErrorHandler::Warning("Record \"%s\" in %s input holds no molecule; skipped",
                            QvMessageText(name).c_str(), QvGetFormatDescription(format));
  else
    QvErrorHandler::Warning("Record of unknown tag code %d in %s input holds no molecule; skipped",
                            in.peek(), QvGetFormatDescription(format));
  char read[QvSystem::kQvBTagBufferSize];
  uint64_t length = 0;
  if (QvSystem::QvBReadTag(in, read) &&
      QvSystem::QvBReadDataLength(in, QvSystem::kQvBMaxRecordLength, length))
    in.skip(static_cast<int64_t>(length));
  return false;
}

const char* ReturnName(unsigned code) {
  return QvSystem::QvBReturnName(static_cast<QvSystem::QvBReturn>(code));
}

// The conformer's own data and title become the molecule's.
void TakeConformerData(QvMolBase& mol, const QvConfBase& conf) {
  mol.AddDataFrom(conf);
  const unsigned titleTag = QvGetConfTitleTag();
  if (mol.HasData(titleTag)) {
    const std::string title = mol.GetData<std::string>(titleTag);
    mol.SetTitle(title);
    mol.DeleteData(titleTag);
  }
}

// A binary record keeps its coordinates as numbers, NaN and infinities included: like the
// text readers, which cannot tell them from damage, the record is refused.
template <class Molecule>
bool AcceptCoordinates(const Molecule& mol, unsigned format) {
  const unsigned number = QvFindNonFiniteCoordinate(mol);
  return number == 0 || QvRefuseNonFiniteCoordinate(mol, number, QvGetFormatDescription(format));
}

// PDB and CIF data that a reader left on the conformers belong to the whole molecule.
void MoveConformerData(QvMCMolBase& mcmol, const QvFormatHooks& hooks) {
  std::unique_ptr<QvSystem::QvIterBase<QvConfBase>> it(mcmol.GetConfs());
  for (; it->IsValid(); it->Next()) {
    QvConfBase& conf = *it->Target();
    QvCopyPDBData(mcmol, conf);
    QvClearPDBData(conf);
    if (hooks.copyCIFBlockData) hooks.copyCIFBlockData(mcmol, conf);
    if (hooks.clearCIFBlockData) hooks.clearCIFBlockData(conf);
  }
}

}  // namespace

void QvQueueUnreadModel(qvmolistream& in, std::unique_ptr<QvMolBase> model, int64_t position) {
  if (!model) return;
  model->SetData<bool>(UnreadModelTag(), true);
  in.QueueMolecule(std::move(model), position);
}

bool QvTakeUnreadModelMark(QvMolBase& mol) { return mol.DeleteData(UnreadModelTag()); }

bool QvReadMolecule(qvmolistream& in, QvMolBase& mol) { return in.ReadOneMolecule(mol); }

bool QvReadMolecule(qvmolistream& in, QvMCMolBase& mol) { return in.ReadMultiConfMolecule(mol); }

unsigned QvReadMCMolRecord(QvPlatform::qvistream& in, QvMCMolBase& mol,
                           QvSystem::QvBinaryIOHandlerBase& handler) {
  try {
    return static_cast<unsigned>(QvSystem::QvBReadTypedRecord<QvMCMolBase>(in, mol, handler));
  } catch (const std::bad_alloc&) {
    QvErrorHandler::Warning("Reading QvB file failed due to insufficient memory");
    return 4;
  }
}

unsigned QvReadMolRecord(QvPlatform::qvistream& in, QvMolBase& mol,
                         QvSystem::QvBinaryIOHandlerBase& handler) {
  try {
    return static_cast<unsigned>(QvSystem::QvBReadTypedRecord<QvMolBase>(in, mol, handler));
  } catch (const std::bad_alloc&) {
    QvErrorHandler::Warning("Reading QvB file failed due to insufficient memory");
    return 4;
  }
}

bool QvInChIToMol(const std::string& text, QvMolBase& mol) { return QvParseInChI(mol, text); }

void qvmolistream::CountFailure(const QvMolBase& mol) {
  QvErrorHandler::Warning("Error reading molecule \"%s\" in %s format.",
                          QvMessageText(mol.GetTitle()).c_str(), QvGetFormatDescription(format_));
  ++errorCount_;
}

bool qvmolistream::IsInputDamaged() const { return gz_ && gz_->IsDamaged(); }

void qvmolistream::CountInputDamage() {
  if (damageCounted_ || !IsInputDamaged()) return;
  damageCounted_ = true;
  QvErrorHandler::Warning("The gzip data of the %s input is damaged; reading stopped there.",
                          QvGetFormatDescription(format_));
  ++errorCount_;
}

bool qvmolistream::HasRecordLeft() {
  if (IsAtEnd()) return false;
  if (!queue_.empty() || IsBinaryFormat(format_)) return true;
  // Text formats may end in blank lines; JSON documents may close the array around them.
  const bool json = format_ == QvFormat::JSON;
  const unsigned char* byte = current_->Buffered();
  for (const unsigned char* last = byte + current_->Available(); byte != last; ++byte) {
    const unsigned char c = *byte;
    const bool blank = c == ' ' || c == '\t' || c == '\n' || c == '\r' ||
                       (json && (c == '[' || c == ']' || c == ','));
    if (!blank) return true;
  }
  // Bytes beyond the buffer are taken for a record.
  return !current_->IsAtEnd();
}

bool qvmolistream::ReadFailed(const QvMolBase& mol, bool recordLeft) {
  if (format_ == QvFormat::UNDEFINED) return mol.IsValid();
  // Structure files end in records that hold no molecule (END and MASTER lines, data blocks
  // without atoms), which are no failures. A CIF reader fails only on a block it read (one
  // without atoms is no failure), so its failure counts also on the last block; input without
  // a block is passed over.
  if (format_ == QvFormat::PDB) return !IsAtEnd() || mol.IsValid();
  if (IsCifFamily(format_)) return !passedOver_ && (recordLeft || !IsAtEnd() || mol.IsValid());
  // White space alone ends the input quietly, and so do the lines a reader passes over when
  // nothing follows them.
  if (!recordLeft) return mol.IsValid();
  return !IsAtEnd() || mol.IsValid() || !passedOver_;
}

bool qvmolistream::ReadOneMolecule(QvMolBase& mol) {
  const bool keep = IsMDLFamily(format_) && (flavours_[format_] & QvIFlavor::MDL::KeepEmpty);
  if (std::unique_ptr<QvMolBase> queued = PopQueuedMolecule()) {
    mol.Assign(*queued);
    // A model its reader queued unread goes through the steps after reading as the record the
    // reader returned did; molecules read ahead have been through them.
    if (QvTakeUnreadModelMark(mol)) {
      FinishCIFRecord(mol, format_, GetFlavor(format_), QvGetFormatHooks());
      QvApplyGenericFlavor(mol, GetFlavor(format_), 2, true, 0, false);
    }
    return true;
  }
  bool ok = false;
  for (;;) {
    mol.Clear();
    const int64_t start = current_->tell();
    const bool recordLeft = format_ != QvFormat::UNDEFINED && HasRecordLeft();
    passedOver_ = false;
    ok = ReadFormatRecord(mol);
    if (!ok && ReadFailed(mol, recordLeft)) CountFailure(mol);
    if (format_ == QvFormat::UNDEFINED || IsAtEnd()) break;
    // A reader that failed without taking a byte would fail the same way forever.
    if (!ok && current_->tell() == start && queue_.empty()) break;
    // Records without atoms are skipped silently unless the flavour keeps them.
    if (ok && (keep || mol.IsValid())) break;
  }
  CountInputDamage();
  if (!ok) {
    mol.Clear();
    return false;
  }
  if (format_ != QvFormat::QVB)
    QvApplyGenericFlavor(mol, GetFlavor(format_), 2, true, 0, false);
  return keep || mol.IsValid();
}

bool qvmolistream::ReadFormatRecord(QvMolBase& mol) {
  const unsigned flavour = GetFlavor(format_);
  switch (format_) {
    case QvFormat::UNDEFINED:
      QvErrorHandler::Warning("Input molecule format not correctly defined.");
      return false;
    case QvFormat::SMI: case QvFormat::USM: case QvFormat::ISM: case QvFormat::CAN:
      return ReadSmilesLine(mol, flavour);
    case QvFormat::CXSMILES:
      return ReadCXSmilesLine(mol, flavour);
    case QvFormat::INCHI:
      return ReadInChILine(mol);
    case QvFormat::MDL: case QvFormat::SDF: case QvFormat::RDF:
      return QvReadMDLFile(*this, mol, 0);
    case QvFormat::MOL2:
      return QvReadMOL2File(*this, mol, (flavour & QvIFlavor::MOL2::Hydrogens) != 0);
    case QvFormat::MOL2H:
      return QvReadMOL2File(*this, mol, true);
    case QvFormat::CSV:
      return QvReadCSVFile(*this, mol, flavour);
    case QvFormat::QVB: case QvFormat::QVZ:
      return ReadBinaryRecord(mol);
    case QvFormat::CDX:
      return QvReadCDXFile(*this, mol, flavour);
    case QvFormat::MMOD: {
      if (!QvReadMacroModelFile(*this, mol)) return false;
      if (flavour & 0x80) QvAssignFormalCharges(mol);
      return true;
    }
    case QvFormat::SKC:
      return QvReadSKCFile(*this, mol);
    case QvFormat::FASTA:
      return QvReadFASTAFile(*this, mol, (flavour & 0x1) != 0, (flavour & 0x2) != 0);
    case QvFormat::XYZ: {
      if (!QvReadXYZFile(*this, mol)) return false;
      ApplyStructureSteps(mol, format_, flavour, {0x10, 0x8, 0x4, 0x2, 0x1, 0}, QvGetFormatHooks());
      return true;
    }
    case QvFormat::PDB: {
      const QvFormatHooks hooks = QvGetFormatHooks();
      if (!hooks.readPDB) return Unavailable(format_);
      if (!hooks.readPDB(*this, mol, flavour & 0xFF)) return false;
      ApplyStructureSteps(mol, format_, flavour, {0x1000, 0x800, 0x400, 0x200, 0x100, 0x2000}, hooks);
      return true;
    }
    case QvFormat::JSON: {
      const QvFormatHooks hooks = QvGetFormatHooks();
      if (!hooks.readJSONMolecule) return Unavailable(format_);
      if (!hooks.readJSONMolecule(*this, mol)) return false;
      QvPerceiveRings(mol);
      QvAssignAromaticFlags(mol, 2, true, 0, false);
      QvPerceiveChirality(mol, false);
      return true;
    }
    case QvFormat::CIF: case QvFormat::MMCIF: {
      const QvFormatHooks hooks = QvGetFormatHooks();
      if (!hooks.readCIF) return Unavailable(format_);
      const bool ok = hooks.readCIF(*this, mol, flavour);
      FinishCIFRecord(mol, format_, flavour, hooks);
      return ok;
    }
    case QvFormat::MF: case QvFormat::MOPAC: case QvFormat::SLN: case QvFormat::INCHIKEY:
      QvErrorHandler::Warning("File format not supported for reading.");
      return false;
    default:
      if (format_ >= QvFormat::MAXFORMAT) {
        QvErrorHandler::Warning("File format not supported for reading.");
        return false;
      }
      return Unavailable(format_);
  }
}

bool qvmolistream::ReadSmilesText(QvMolBase& mol, unsigned flavour, bool extensions) {
  if (!current_->getline(line_)) return false;
  // Blank and comment lines are failed records, reported unless they end the input.
  if (line_.empty() || line_[0] == '#' || line_[0] == ' ' || line_[0] == '\t') {
    PassOverLines();
    return false;
  }
  QvSmilesParserOptions options;
  options.noKekulize = (flavour & QvIFlavor::SMI::NoKekulize) != 0;
  options.strict = (flavour & QvIFlavor::SMI::Strict) != 0;
  options.extensions = extensions;
  const bool parsed = QvParseSmiles(mol, line_, options);
  if (parsed) QvClearSmallRingBondStereo(mol);
  return parsed;
}

bool qvmolistream::ReadSmilesLine(QvMolBase& mol, unsigned flavour) {
  return ReadSmilesText(mol, flavour, false);
}

bool qvmolistream::ReadCXSmilesLine(QvMolBase& mol, unsigned flavour) {
  return ReadSmilesText(mol, flavour, true);
}

bool qvmolistream::ReadInChILine(QvMolBase& mol) {
  constexpr size_t kMaxLine = 32766;
  for (;;) {
    if (!current_->getline(line_)) {
      PassOverLines();
      return false;
    }
    if (line_.size() > kMaxLine) line_.resize(kMaxLine);
    if (line_.empty() || line_[0] == '\t' || line_[0] == ' ' || line_[0] == '#') continue;
    return QvInChIToMol(line_, mol);
  }
}

bool qvmolistream::ReadBinaryRecord(QvMolBase& mol) {
  QvSystem::QvBinaryIOHandler* handler = GetBinaryIOHandler();
  char name[QvSystem::kQvBTagBufferSize];
  const RecordAhead ahead = PeekRecord(*current_, name);
  if (ahead == RecordAhead::None) return false;
  if (ahead == RecordAhead::Other) return RefuseOtherRecord(*current_, name, format_);
  if (ahead == RecordAhead::Graph) {
    const unsigned code = QvReadMolRecord(*current_, mol, *handler);
    if (code != 0)
      QvErrorHandler::Warning("Error reading from QvBinary v2, return value was \"%s\"",
                              ReturnName(code));
    return code == 0 && AcceptCoordinates(mol, format_);
  }
  const int64_t position = tell();
  std::unique_ptr<QvMCMolBase> scratch(QvNewMCMolBase(QvMCMolKind::Float));
  const unsigned code = QvReadMCMolRecord(*current_, *scratch, *handler);
  auto takeFirst = [&] {
    mol.Assign(*scratch);
    if (QvConfBase* first = scratch->GetActive()) TakeConformerData(mol, *first);
  };
  if (code != 0) {
    const bool nothingRead = scratch->NumAtoms() == 0 || scratch->NumConfs() == 0;
    if (!nothingRead) takeFirst();
    // So that the failure's report names the record.
    if (nothingRead) mol.SetTitle(scratch->GetTitle());
    if (nothingRead || !IsAtEnd() || mol.IsValid())
      QvErrorHandler::Warning("Error reading from QvBinary v2, return value was \"%s\"",
                              ReturnName(code));
    return false;
  }
  std::vector<QvConfBase*> confs;
  {
    std::unique_ptr<QvSystem::QvIterBase<QvConfBase>> it(scratch->GetConfs());
    for (; it->IsValid(); it->Next()) confs.push_back(it->Target());
  }
  if (confs.empty()) return false;
  if (!AcceptCoordinates(*scratch, format_)) {
    mol.SetTitle(scratch->GetTitle());
    return false;
  }
  scratch->SetActive(confs.front());
  takeFirst();
  // Every further conformer becomes a molecule of its own, returned by the next reads.
  for (size_t i = 1; i < confs.size(); ++i) {
    scratch->SetActive(confs[i]);
    std::unique_ptr<QvMolBase> next(QvNewMolBase(*scratch, QvMolKind::Graph));
    TakeConformerData(*next, *confs[i]);
    QueueMolecule(std::move(next), position);
  }
  return true;
}

bool qvmolistream::ReadActiveConformer(QvMCMolBase& mcmol) {
  const QvFormatHooks hooks = QvGetFormatHooks();
  if (std::unique_ptr<QvMolBase> queued = PopQueuedMolecule()) {
    mcmol.Assign(*queued);
    if (QvConfBase* active = mcmol.GetActive()) {
      QvClearPDBData(*active);
      if (hooks.clearCIFBlockData) hooks.clearCIFBlockData(*active);
    }
    return true;
  }
  QvConfBase* active = mcmol.GetActive();
  if (active == nullptr) {
    QvErrorHandler::Warning("No active conformer found for QvMCMolBase passed to QvReadMolecule!");
    return false;
  }
  const bool ok = ReadOneMolecule(*active);
  MoveConformerData(mcmol, hooks);
  mcmol.SetTitle(std::string(active->GetTitle()));
  return ok;
}

bool qvmolistream::GatherConformers(QvMCMolBase& mcmol) {
  if (!QvIsReadableFormat(format_)) {
    QvErrorHandler::Warning("Format %s was not readable.", QvGetFormatDescription(format_));
    return false;
  }
  const QvFormatHooks hooks = QvGetFormatHooks();
  const QvConfTestBase& test = *confTest_;
  const bool isCif = IsCifFamily(format_);
  const bool fresh = mcmol.NumConfs() == 1 && mcmol.NumAtoms() == 0;
  if (!fresh)
    QvErrorHandler::Warning("Unexpected conformer already in molecule at check cache");
  std::unique_ptr<QvMolBase> scratch;
  if (fresh && !queue_.empty() && !isCif) {
    std::unique_ptr<QvMolBase> first = PopQueuedMolecule();
    test.CompareMols(*first, *first);
    test.CombineMols(mcmol, *first);
    while (!queue_.empty() && test.CompareMols(mcmol, *queue_.front().first))
      test.CombineMols(mcmol, *PopQueuedMolecule());
    if (!queue_.empty()) return true;
    scratch.reset(mcmol.CreateCopy());
  } else {
    scratch.reset(mcmol.CreateCopy());
    if (!ReadOneMolecule(*scratch)) {
      mcmol.Clear();
      return false;
    }
    if (isCif) {
      test.CombineMols(mcmol, *scratch);
      // A model with other atoms stays queued: it starts the next molecule, as a record that
      // is no conformer does in the other formats.
      while (const QvMolBase* next = PeekQueuedMolecule()) {
        if (!HasSameAtoms(mcmol, *next)) break;
        const std::unique_ptr<QvMolBase> model = PopQueuedMolecule();
        QvTakeUnreadModelMark(*model);  // a conformer takes its coordinates alone
        mcmol.NewConf(model.get());
      }
      MoveConformerData(mcmol, hooks);
      return mcmol.IsValid();
    }
    test.CompareMols(*scratch, *scratch);
    test.CombineMols(mcmol, *scratch);
    scratch->Clear();
  }
  for (;;) {
    const int64_t position = tell();
    if (!ReadOneMolecule(*scratch)) break;
    if (test.CompareMols(mcmol, *scratch)) {
      test.CombineMols(mcmol, *scratch);
      scratch->Clear();
      continue;
    }
    QueueMolecule(std::move(scratch), position);
    break;
  }
  MoveConformerData(mcmol, hooks);
  return isCif ? mcmol.IsValid() : true;
}

bool qvmolistream::ReadBinaryMCLoop(QvMCMolBase& mcmol) {
  QvSystem::QvBinaryIOHandler* handler = GetBinaryIOHandler();
  bool ok = false;
  for (;;) {
    // A failed read leaves part of its record behind, which the next one must not build on.
    mcmol.Clear();
    const int64_t start = current_->tell();
    char name[QvSystem::kQvBTagBufferSize];
    const RecordAhead ahead = PeekRecord(*current_, name);
    if (ahead == RecordAhead::None) break;
    if (ahead == RecordAhead::Other) {
      ok = RefuseOtherRecord(*current_, name, format_);
      CountFailure(mcmol);
    } else {
      const unsigned code = QvReadMCMolRecord(*current_, mcmol, *handler);
      ok = code == 0;
      if (ok && !AcceptCoordinates(mcmol, format_)) {
        ok = false;
        CountFailure(mcmol);
      } else if (!ok) {
        QvErrorHandler::Warning(
            "Error reading multi-conformer mol \"%s\" from %s.\nReturn value was \"%s\"",
            QvMessageText(mcmol.GetTitle()).c_str(), QvGetFormatDescription(format_),
            ReturnName(code));
        ++errorCount_;
      }
    }
    if (ok && mcmol.IsValid()) break;
    if (IsAtEnd() || (!ok && current_->tell() == start)) break;
  }
  CountInputDamage();
  if (ok && mcmol.IsValid()) return true;
  mcmol.Clear();
  return false;
}

bool qvmolistream::ReadJSONMCLoop(QvMCMolBase& mcmol,
                                  bool (*read)(qvmolistream& in, QvMCMolBase& mol)) {
  for (;;) {
    mcmol.Clear();
    const int64_t start = current_->tell();
    const bool recordLeft = HasRecordLeft();
    passedOver_ = false;
    if (read(*this, mcmol)) {
      CountInputDamage();
      return true;
    }
    if (ReadFailed(mcmol, recordLeft)) CountFailure(mcmol);
    if (IsAtEnd() || current_->tell() == start) break;
  }
  CountInputDamage();
  mcmol.Clear();
  return false;
}

bool qvmolistream::ReadMultiConfMolecule(QvMCMolBase& mcmol) {
  mcmol.Clear();
  switch (format_) {
    case QvFormat::SMI: case QvFormat::USM: case QvFormat::ISM: case QvFormat::CAN:
    case QvFormat::FASTA: case QvFormat::CDX: case QvFormat::SKC: case QvFormat::INCHI:
    case QvFormat::CXSMILES:
      return ReadActiveConformer(mcmol);
    case QvFormat::MDL: case QvFormat::PDB: case QvFormat::MOL2: case QvFormat::MOL2H:
    case QvFormat::SDF: case QvFormat::XYZ: case QvFormat::MMOD: case QvFormat::RDF:
    case QvFormat::CSV:
      return confTest_->IsMultiConfTest() ? GatherConformers(mcmol) : ReadActiveConformer(mcmol);
    case QvFormat::QVB: case QvFormat::QVZ: {
      if (!queue_.empty()) return GatherConformers(mcmol);
      char name[QvSystem::kQvBTagBufferSize];
      const RecordAhead ahead = PeekRecord(*current_, name);
      if (ahead == RecordAhead::None) return false;
      if (ahead == RecordAhead::Graph)
        return confTest_->IsMultiConfTest() ? GatherConformers(mcmol) : ReadActiveConformer(mcmol);
      return ReadBinaryMCLoop(mcmol);
    }
    case QvFormat::JSON: {
      const QvFormatHooks hooks = QvGetFormatHooks();
      if (!hooks.readJSONMCMolecule) return Unavailable(format_);
      return ReadJSONMCLoop(mcmol, hooks.readJSONMCMolecule);
    }
    case QvFormat::CIF: case QvFormat::MMCIF:
      return GatherConformers(mcmol);
    default:
      QvErrorHandler::Warning("Invalid format for QvReadMolecule with an QvMCMolBase (%u): %s",
                              format_, format_ < QvFormat::MAXFORMAT
                                           ? QvGetFormatDescription(format_) : "");
      return false;
  }
}

bool QvReadMolFromString(QvMCMolBase& mol, unsigned format, unsigned flavour, bool gzip,
                         const std::string& text) {
  bool more = false;
  return QvReadMolFromString(mol, format, flavour, gzip, text, more);
}

bool QvReadMolFromString(QvMCMolBase& mol, unsigned format, unsigned flavour, bool gzip,
                         const std::string& text, bool& more) {
  more = false;
  struct Converter {
    qvmolistream stream;
    unsigned generation = 0;
  };
  static thread_local Converter converter;
  // Readers installed after this thread's stream was made take effect now.
  const unsigned generation = QvGetFormatHooksGeneration();
  if (converter.generation != generation) {
    converter.stream.ResetBinaryIOHandler();
    converter.generation = generation;
  }
  qvmolistream& in = converter.stream;
  in.close();
  mol.Clear();
  const bool read = in.SetFormat(format) && in.SetFlavor(format, flavour) &&
                    in.SetGzip(gzip, nullptr) && in.openstring(text) && QvReadMolecule(in, mol);
  more = read && !in.IsAtEnd();
  // The stream holds a copy of the text: it goes with the call.
  in.close();
  return read;
}

}  // namespace QvChem
