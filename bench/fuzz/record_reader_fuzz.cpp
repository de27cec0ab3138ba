// libFuzzer target for the binary record reader and the generic-data block, with the
// container, header and annotation records registered, and for the molecule records with the
// molecule handler set up. Every input is read as a stream of records into a container and
// into an annotation, as a bare generic-data block, as records of a kind without generic
// data, and as graph and multi-conformer molecule records. What a read accepted must write out
// again, read back and write out identically: reading and writing agree on every form they accept.
// Screen records (stand-alone, and a molecule's own screen) are registered on both handlers and
// kept to the same. Multi-conformer records are read a second time by a handler that keeps torsion
// records. Records are also read through the skip handler, and as the record of a record-backed
// molecule that is unpacked and packed again; multi-conformer records are also folded and
// unfolded by a record-backed multi-conformer molecule.
// The torsion value dictionary reader decodes every input as a float, double and half-float
// dictionary with its codes; what decodes is coded again with the same values and decodes back.
// Query molecules and query expressions are read the same way, and must write out again alike.
// The input is also read as a molecule stream of binary records, the way a user reads a file.
// Built by bench/fuzz/fuzz.sh.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <algorithm>
#include <cmath>
#include <vector>
#include <memory>
#include <string>

#include "bench/fuzz/stream_reads.h"
#include "chem/binary/database_mc_molecule.h"
#include "chem/binary/database_molecule.h"
#include "chem/binary/mol_expr_records.h"
#include "chem/binary/mol_io_handler.h"
#include "chem/binary/mol_skip_handler.h"
#include "chem/binary/torsion_compression.h"
#include "chem/formats/ring_dictionary_options.h"
#include "chem/model/mc_mol_base.h"
#include "chem/model/mol_factory.h"
#include "chem/model/query_molecule.h"
#include "chem/screens/screen_records.h"
#include "chem/screens/screen_type_registry.h"
#include "foundation/container.h"
#include "foundation/error_handler.h"
#include "records/annotation.h"
#include "records/generic_data_block.h"
#include "records/record_reader.h"

namespace {

using namespace QvSystem;

struct Kind {};

QvBinaryIOHandler& Handler() {
  static QvBinaryIOHandler* handler = [] {
    auto* made = new QvBinaryIOHandler;
    QvRegisterContainerIO(*made);
    QvRegisterHeaderIO(*made);
    QvRegisterAnnotationIO(*made);
    QvChem::QvRegisterSubSearchScreenIO(*made);
    QvChem::QvRegisterRingDictionaryCreatorOptionsIO(*made);
    return made;
  }();
  return *handler;
}

// Torsion records kept rather than expanded, float torsions coded.
QvBinaryIOHandler& KeepingMolHandler() {
  static QvBinaryIOHandler* handler = [] {
    auto* made = new QvBinaryIOHandler;
    QvChem::QvSetupMolIOHandlerFeatures(*made, "0001F97E", "0001F97E");
    return made;
  }();
  return *handler;
}

// Set up as the molecule streams set up theirs.
QvBinaryIOHandler& MolHandler() {
  static QvBinaryIOHandler* handler = [] {
    auto* made = new QvBinaryIOHandler;
    QvChem::QvSetupMolIOHandler(*made, true, true);
    QvRunDefaultInitializers(*made);
    QvChem::QvRegisterSubSearchScreenIO(*made);
    return made;
  }();
  return *handler;
}

// The molecule read from data as records of kind T, one at a time into a fresh molecule; what
// a read accepted must write out, read back and write out the same.
template <class T>
void CheckMoleculeRecords(const uint8_t* data, size_t size, T* (*make)(),
                          QvBinaryIOHandler& handler = MolHandler()) {
  QvPlatform::qvisstream in;
  in.openstring(data, size, false);
  for (int records = 0; records < 8 && !QvBAtEnd(in); ++records) {
    std::unique_ptr<T> mol(make());
    if (QvBReadTypedRecord<T>(in, *mol, handler) != QvBReturn::Success) return;
    QvPlatform::qvosstream out;
    if (!QvBWriteTypedRecord<T>(out, *mol, handler)) continue;
    const std::string first = out.GetString();
    if (first.empty()) continue;
    std::unique_ptr<T> again(make());
    QvPlatform::qvisstream back;
    back.openstring(first.data(), first.size(), false);
    if (QvBReadTypedRecord<T>(back, *again, handler) != QvBReturn::Success) std::abort();
    QvPlatform::qvosstream second;
    if (!QvBWriteTypedRecord<T>(second, *again, handler)) std::abort();
    if (second.GetString() != first) std::abort();
  }
}

// Screen records one at a time into a fresh screen: what a read accepted writes out (a
// screen without type writes nothing), reads back equal and writes out the same.
void CheckScreenRecords(const uint8_t* data, size_t size) {
  QvPlatform::qvisstream in;
  in.openstring(data, size, false);
  for (int records = 0; records < 8 && !QvBAtEnd(in); ++records) {
    QvChem::QvSubSearchScreen screen;
    if (QvBReadObject(in, screen, Handler()) != QvBReturn::Success) return;
    QvPlatform::qvosstream out;
    if (!QvBWriteTypedRecord(out, screen, Handler())) std::abort();
    const std::string first = out.GetString();
    if (first.empty() != !screen.IsValid()) std::abort();
    if (first.empty()) continue;
    QvChem::QvSubSearchScreen again;
    QvPlatform::qvisstream back;
    back.openstring(first.data(), first.size(), false);
    if (QvBReadObject(back, again, Handler()) != QvBReturn::Success || !(again == screen))
      std::abort();
    QvPlatform::qvosstream second;
    if (!QvBWriteTypedRecord(second, again, Handler()) || second.GetString() != first)
      std::abort();
  }
}

// The screen record reader that looks the handler up once reads as QvBReadObject does, record
// by record into one reused screen: the same results, positions and screens.
void CheckScreenRecordReader(const uint8_t* data, size_t size) {
  QvPlatform::qvisstream byHandler, byReader;
  byHandler.openstring(data, size, false);
  byReader.openstring(data, size, false);
  QvChem::QvSubSearchScreenRecordReader reader(byReader, Handler());
  QvChem::QvSubSearchScreen one, other;
  for (int records = 0; records < 16; ++records) {
    const QvBReturn expected = QvBReadObject(byHandler, one, Handler());
    if (reader.Read(other) != expected || byHandler.tell() != byReader.tell() || !(one == other) ||
        one.GetScreenType() != other.GetScreenType())
      std::abort();
    if (expected == QvBReturn::EndOfFile || expected == QvBReturn::ReadTagFailed) return;
  }
}

QvChem::QvMolBase* NewGraph() { return QvChem::QvNewMolBase(); }
QvChem::QvQMolBase* NewQuery() { return QvChem::QvNewQMolBase(); }

// Expression records one at a time: what reads as an expression writes out, reads back and
// writes out the same.
void CheckExprRecords(const uint8_t* data, size_t size) {
  QvPlatform::qvisstream in;
  in.openstring(data, size, false);
  for (int records = 0; records < 8 && !QvBAtEnd(in); ++records) {
    QvChem::QvExprBase* slot = nullptr;
    const QvBReturn read = QvBReadTypedRecord<QvChem::QvExprBase*>(in, slot, MolHandler());
    std::unique_ptr<QvChem::QvExprBase> expr(slot);
    if (read != QvBReturn::Success) return;
    if (!expr) continue;
    QvPlatform::qvosstream out;
    if (!QvBWriteTypedRecord<QvChem::QvExprBase>(out, *expr, MolHandler())) continue;
    const std::string first = out.GetString();
    QvPlatform::qvisstream back;
    back.openstring(first.data(), first.size(), false);
    QvChem::QvExprBase* again = nullptr;
    if (QvBReadTypedRecord<QvChem::QvExprBase*>(back, again, MolHandler()) != QvBReturn::Success ||
        again == nullptr)
      std::abort();
    std::unique_ptr<QvChem::QvExprBase> owned(again);
    QvPlatform::qvosstream second;
    if (!QvBWriteTypedRecord<QvChem::QvExprBase>(second, *owned, MolHandler()) ||
        second.GetString() != first)
      std::abort();
  }
}
QvChem::QvMCMolBase* NewMC() { return QvChem::QvNewMCMolBase(); }

std::string Block(const QvBase& object, bool& written) {
  QvPlatform::qvosstream out;
  written = QvBWriteGenericData(out, object, "", Handler());
  return out.GetString();
}

// A block written from what was read must read back without error and write out the same.
// It is read back at the level it was written from, so the nesting cap treats both alike.
void CheckRoundTrip(const QvBase& object) {
  bool written = false;
  const std::string first = Block(object, written);
  if (!written || first.empty()) return;
  QvPlatform::qvisstream in;
  in.openstring(first.data(), first.size(), false);
  QvContainer again;
  if (QvBReadGenericData(in, again, first.size(), Handler()) != QvBReturn::Success) std::abort();
  const std::string second = Block(again, written);
  if (!written || second != first) std::abort();
}

}  // namespace

QV_STRUCT_TYPE_NAME(Kind)

// Decodes up to 4096 symbols; those, coded with a code of their own counts, decode again.
template <class T>
void CheckTorsionCodes(const uint8_t* data, size_t size) {
  QvPlatform::qvisstream in;
  in.openstring(data, size, false);
  QvChem::QvHuffmanDecoder<T> decoder(in, size);
  std::vector<T> symbols;
  T value{};
  while (symbols.size() < 4096 && decoder.Decode(value)) symbols.push_back(value);
  decoder.EndCodes();
  // NaN values have no order, so they cannot be keys of a code.
  if (symbols.empty() || std::any_of(symbols.begin(), symbols.end(), [](const T& s) {
        return std::isnan(static_cast<double>(s));
      }))
    return;
  QvChem::QvFrequencyTable<T> table;
  for (const T& s : symbols) ++table[s];
  QvPlatform::qvosstream out;
  {
    QvChem::QvHuffmanEncoder<T> encoder(out, table);
    for (const T& s : symbols)
      if (!encoder.Write(s)) std::abort();
  }
  const std::string bytes = out.GetString();
  QvPlatform::qvisstream again;
  again.openstring(bytes.data(), bytes.size(), false);
  QvChem::QvHuffmanDecoder<T> back(again, bytes.size());
  for (const T& s : symbols) {
    T got{};
    // -0 and +0 are one symbol.
    if (!back.Decode(got) || static_cast<double>(got) != static_cast<double>(s)) std::abort();
  }
}

// The screen types are built on first use, from many patterns; built before the first input,
// that start-up is not timed as the work of whichever input first reads a screen.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  QvErrorHandler::SetErrorsFatal(false);
  QvScopedErrorLevel quiet(QvErrorLevel::Silent);
  QvChem::QvGetSubSearchScreenType(1, 0);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool silenced = [] {
    QvErrorHandler::SetErrorsFatal(false);
    return true;
  }();
  (void)silenced;
  QvScopedErrorLevel level(QvErrorLevel::Silent);

  CheckTorsionCodes<float>(data, size);
  CheckTorsionCodes<double>(data, size);
  CheckTorsionCodes<QvPlatform::QvHalfFloat>(data, size);
  {
    QvPlatform::qvisstream in;
    in.openstring(data, size, false);
    QvContainer object;
    while (QvBReadObject(in, object, Handler()) == QvBReturn::Success) {
    }
    CheckRoundTrip(object);
  }
  {
    QvPlatform::qvisstream in;
    in.openstring(data, size, false);
    QvContainer object;
    QvBReadGenericData(in, object, size, Handler());
    CheckRoundTrip(object);
  }
  {
    QvPlatform::qvisstream in;
    in.openstring(data, size, false);
    QvAnnotation note;
    while (QvBReadObject(in, note, Handler()) == QvBReturn::Success) {
    }
    CheckRoundTrip(note);
  }
  {
    QvPlatform::qvisstream in;
    in.openstring(data, size, false);
    Kind plain;
    while (QvBReadObject(in, plain, Handler()) == QvBReturn::Success) {
    }
  }
  CheckScreenRecords(data, size);
  CheckScreenRecordReader(data, size);
  CheckMoleculeRecords<QvChem::QvMolBase>(data, size, &NewGraph);
  CheckMoleculeRecords<QvChem::QvMCMolBase>(data, size, &NewMC);
  CheckMoleculeRecords<QvChem::QvMCMolBase>(data, size, &NewMC, KeepingMolHandler());
  CheckMoleculeRecords<QvChem::QvQMolBase>(data, size, &NewQuery);
  CheckExprRecords(data, size);
  QvFuzzReadThroughStream(std::string(reinterpret_cast<const char*>(data), size),
                          QvChem::QvFormat::QVB, 0);
  {
    // Titles through the skip handler, record after record.
    QvPlatform::qvisstream in;
    in.openstring(data, size, false);
    for (int records = 0; records < 8 && !QvBAtEnd(in); ++records) QvChem::QvReadRecordTitle(in);
  }
  {
    // A record-backed molecule holding the input as its record: what unpacks packs again, and
    // that record unpacks to a molecule that packs to the same bytes.
    QvChem::QvDBMolecule mol;
    mol.GetState().SetRecord(std::string(reinterpret_cast<const char*>(data), size));
    mol.Compress();
    if (mol.UnCompress()) {
      mol.GetState().SetModified(true);
      if (mol.Compress()) {
        QvChem::QvDBMolecule again;
        again.GetState().SetRecord(mol.GetState().GetRecord());
        again.Compress();
        if (!again.UnCompress()) std::abort();
        again.GetState().SetModified(true);
        if (!again.Compress() || again.GetState().GetRecord() != mol.GetState().GetRecord())
          std::abort();
      }
    }
  }
  {
    // A record-backed multi-conformer molecule read from the input: what folds unfolds, and
    // a copy of the folded molecule unfolds and folds again to the same record.
    QvPlatform::qvisstream in;
    in.openstring(data, size, false);
    QvChem::QvDBMCMol mol;
    if (QvBReadTypedRecord<QvChem::QvMCMolBase>(in, mol, MolHandler()) == QvBReturn::Success &&
        mol.Compress()) {
      QvChem::QvDBMCMol copy(mol);
      if (!copy.IsPacked() || copy.GetRecord() != mol.GetRecord()) std::abort();
      if (!mol.UnCompress() || mol.IsModified()) std::abort();
      if (!mol.Compress() || mol.GetRecord() != copy.GetRecord()) std::abort();
    }
  }
  return 0;
}
