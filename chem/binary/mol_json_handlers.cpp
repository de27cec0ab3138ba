// Molecule JSON outside the document itself: the generic-data handlers, the string entry
// points with their perception, and the stream functions of the JSON molecule format.

#include <string>
#include <vector>

#include "chem/binary/json_tokenizer.h"
#include "chem/binary/mol_json.h"
#include "chem/formats/format_hooks.h"
#include "chem/formats/mol_stream.h"
#include "chem/model/mol_handles.h"
#include "chem/perception/aromaticity.h"
#include "chem/perception/chirality.h"
#include "chem/perception/rings.h"
#include "foundation/base_data.h"
#include "foundation/error_handler.h"

namespace QvChem {

namespace {

using QvSystem::QvErrorHandler;

// Both branches emit one JSON value, so an entry of another type becomes null and the document
// around it stays well formed. The guard counts this level of nesting until the function returns.
template <class T, class WriteOne>
void WriteEntry(const QvSystem::QvBaseData& entry, QvSystem::QvJSONWriter& writer,
                unsigned flavour, WriteOne write) {
  QvSystem::QvJSONNestingGuard guard;
  if (const auto* typed = dynamic_cast<const QvSystem::QvBaseDataT<T>*>(&entry)) {
    write(writer, typed->GetValue().Get(), flavour);
  } else {
    writer.Null();
  }
}

// An entry of another type gives an empty array here, not null, because the brackets are written
// outside the type test.
template <class T, class WriteOne>
void WriteVectorEntry(const QvSystem::QvBaseData& entry, QvSystem::QvJSONWriter& writer,
                      unsigned flavour, WriteOne write) {
  QvSystem::QvJSONNestingGuard guard;
  writer.StartArray();
  if (const auto* typed = dynamic_cast<const QvSystem::QvBaseDataT<std::vector<T>>*>(&entry))
    for (const T& mol : typed->GetValue()) write(writer, mol.Get(), flavour);
  writer.EndArray();
}

// Reading a molecule with generic data can lead back here when one of its members holds another
// molecule. Each level creates its guard first and then asks whether the depth is too great, which
// bounds the recursion on deeply nested input.
bool ReadNested(QvMol& mol, QvSystem::QvJSONValue object, const std::string& key) {
  QvSystem::QvJSONNestingGuard guard;
  if (guard.TooDeep(key)) return false;
  return QvJSONReadMCMol(mol, object, true);
}

// False covers a stream without a format, one at its end and one that yields no further record;
// text is assigned only when a record was found.
bool ReadStreamText(qvmolistream& in, std::string& text) {
  if (in.GetFormat() == 0 || in.IsAtEnd()) return false;
  // The tokenizer lives for one call, so whatever has to carry over from one document to the next
  // must be in the stream itself.
  QvJSONTokenizer tokenizer;
  std::unique_ptr<std::string> record = tokenizer.GetNextRecord(in.GetStream());
  if (!record) return false;
  text = std::move(*record);
  return true;
}

// A short write counts as failure, and so does an empty text, since a molecule always yields some.
bool WriteText(qvmolostream& out, const std::string& text) {
  if (text.empty()) return false;
  return out.GetStream().write(text.data(), text.size()) == text.size();
}

bool StreamReadMol(qvmolistream& in, QvMolBase& mol) { return QvReadJSONMolecule(in, mol); }
bool StreamReadMCMol(qvmolistream& in, QvMCMolBase& mol) { return QvReadJSONMCMolecule(in, mol); }
bool StreamWriteMCMol(qvmolostream& out, const QvMCMolBase& mol, unsigned flavour) {
  return QvWriteJSONMCMolecule(out, mol, flavour);
}

// The registry keeps the handlers for the life of the process; the molecule streams get
// their JSON entries at the same time.
const bool kRegistered = [] {
  // This block runs during static initialisation, when globals of other translation units may not
  // be constructed yet, so the functions it calls must not depend on them.
  QvSystem::QvRegisterJSONHandler(new QvGraphMolJSONHandler);
  QvSystem::QvRegisterJSONHandler(new QvMCMolJSONHandler);
  QvFormatHooks hooks;
  hooks.readJSONMolecule = &StreamReadMol;
  hooks.readJSONMCMolecule = &StreamReadMCMol;
  hooks.writeJSONMCMolecule = &StreamWriteMCMol;
  hooks.nextJSONRecord = [](QvPlatform::qvistream& in) { return QvJSONTokenizer().GetNextRecord(in); };
  QvInstallFormatHooks(hooks);
  return true;
}();

}  // namespace

// ---- handlers

QvSystem::QvTypeId QvGraphMolJSONHandler::GetTypeId() const {
  return QvSystem::QvGetTypeId<QvGraphMol>();
}
QvSystem::QvTypeId QvGraphMolJSONHandler::GetVectorTypeId() const {
  return QvSystem::QvGetTypeId<std::vector<QvGraphMol>>();
}
QvSystem::QvTypeId QvMCMolJSONHandler::GetTypeId() const { return QvSystem::QvGetTypeId<QvMol>(); }
QvSystem::QvTypeId QvMCMolJSONHandler::GetVectorTypeId() const {
  return QvSystem::QvGetTypeId<std::vector<QvMol>>();
}

bool QvGraphMolJSONHandler::Read(QvSystem::QvBase&, const std::string&, QvSystem::QvJSONValue) {
  QvErrorHandler::Warning("JSON: Internal error, graphmol Read handler called");
  return false;
}

bool QvGraphMolJSONHandler::VRead(QvSystem::QvBase&, const std::string&, QvSystem::QvJSONValue,
                                  bool) {
  QvErrorHandler::Warning("JSON: Internal error, graphmol VRead handler called");
  return false;
}

void QvGraphMolJSONHandler::Write(const QvSystem::QvBaseData& entry,
                                  QvSystem::QvJSONWriter& writer, unsigned flavour) {
  WriteEntry<QvGraphMol>(entry, writer, flavour, QvJSONWriteMol);
}

void QvGraphMolJSONHandler::VWrite(const QvSystem::QvBaseData& entry,
                                   QvSystem::QvJSONWriter& writer, unsigned flavour) {
  WriteVectorEntry<QvGraphMol>(entry, writer, flavour, QvJSONWriteMol);
}

bool QvMCMolJSONHandler::Read(QvSystem::QvBase& target, const std::string& key,
                              QvSystem::QvJSONValue object) {
  // The molecule is built in a local first, so a failed read attaches nothing to the target.
  QvMol mol;
  if (!ReadNested(mol, object, key)) return false;
  return target.SetData(key.c_str(), mol);
}

// For an array of three molecules, separate stores three entries under the key, the first through
// SetData and the others through AddData; otherwise one entry holds a vector of three. If the
// second element fails, the separate form has already stored the first, while the vector form has
// stored nothing. An empty array stores nothing in the separate form and an empty vector in the
// other.
bool QvMCMolJSONHandler::VRead(QvSystem::QvBase& target, const std::string& key,
                               QvSystem::QvJSONValue array, bool separate) {
  std::vector<QvMol> mols;
  if (!separate) mols.reserve(array.Size());
  for (unsigned i = 0; i < array.Size(); ++i) {
    QvMol mol;
    if (!ReadNested(mol, array[i], key)) return false;
    if (!separate) {
      mols.push_back(std::move(mol));
    } else if (!(i == 0 ? target.SetData(key.c_str(), mol) : target.AddData(key.c_str(), mol))) {
      return false;
    }
  }
  return separate || target.SetData(key.c_str(), mols);
}

void QvMCMolJSONHandler::Write(const QvSystem::QvBaseData& entry, QvSystem::QvJSONWriter& writer,
                               unsigned flavour) {
  WriteEntry<QvMol>(entry, writer, flavour, QvJSONWriteMCMol);
}

void QvMCMolJSONHandler::VWrite(const QvSystem::QvBaseData& entry,
                                QvSystem::QvJSONWriter& writer, unsigned flavour) {
  WriteVectorEntry<QvMol>(entry, writer, flavour, QvJSONWriteMCMol);
}

// ---- strings

void QvMolToJSON(std::string& out, QvMCMolBase& mol, unsigned flavour) {
  QvAssignAromaticFlags(mol, 2, true, 0, false);
  QvPerceiveChirality(mol, false);
  if (mol.GetDimension() == 3) {
    if (!Qv3DToBondStereo(mol))
      QvErrorHandler::Warning("JSON: Qv3DToBondStereo problem for: '%s'", mol.GetTitle());
    if (!Qv3DToAtomStereo(mol))
      QvErrorHandler::Warning("JSON: Qv3DToAtomStereo problem for: '%s'", mol.GetTitle());
  }
  QvJSONMCMolToString(out, mol, flavour);
}

// Clearing comes before parsing, so a text that fails to parse leaves the molecule empty here,
// whereas QvJSONParseMCMol alone would leave it as it was. Perception runs only after a complete
// read, with the same aromaticity arguments as QvMolToJSON.
bool QvMolFromJSON(QvMCMolBase& mol, const std::string& text) {
  mol.Clear();
  if (!QvJSONParseMCMol(mol, text)) return false;
  QvPerceiveRings(mol);
  QvAssignAromaticFlags(mol, 2, true, 0, false);
  QvPerceiveChirality(mol, false);
  return true;
}

bool QvMolFromJSON(QvMCMolBase& mol, const char* text) {
  // A null pointer is turned into an empty text because std::string cannot be constructed from
  // null.
  return QvMolFromJSON(mol, std::string(text ? text : ""));
}

// ---- streams

bool QvReadJSONMolecule(qvmolistream& in, QvMolBase& mol) {
  std::string text;
  // False means either that no record was left or that the record was refused; in the first case
  // the molecule is not touched, as the parser is never called.
  return ReadStreamText(in, text) && QvJSONParseMol(mol, text);
}

bool QvReadJSONMCMolecule(qvmolistream& in, QvMCMolBase& mol) {
  std::string text;
  return ReadStreamText(in, text) && QvJSONParseMCMol(mol, text);
}

bool QvWriteJSONMolecule(qvmolostream& out, const QvMolBase& mol, unsigned flavour) {
  std::string text;
  // The whole document is built in memory before the first byte goes out.
  QvJSONMolToString(text, mol, flavour);
  return WriteText(out, text);
}

bool QvWriteJSONMCMolecule(qvmolostream& out, const QvMCMolBase& mol, unsigned flavour) {
  std::string text;
  QvJSONMCMolToString(text, mol, flavour);
  return WriteText(out, text);
}

}  // namespace QvChem
