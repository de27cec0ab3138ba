// Molecule JSON, document version "0.91": the writer (single- and multi-conformer forms under an
// output flavour), the validating reader, the generic-data handlers that carry molecules inside
// other JSON documents, the string entry points and the JSON molecule stream functions.

#ifndef QV_CHEM_BINARY_MOL_JSON_H
#define QV_CHEM_BINARY_MOL_JSON_H

#include <string>

#include "chem/model/mc_mol_base.h"
#include "chem/model/mol_base.h"
#include "records/generic_data_json.h"  // the handler base
#include "records/json_value.h"

namespace QvChem {

class qvmolistream;
class qvmolostream;

namespace QvOFlavor {
namespace JSON {
enum : unsigned {
  Graph = 1,
  Coordinates = 2,  // only together with Graph
  Residues = 4,
  PartialCharges = 8,
  AtomNames = 16,
  Styles = 32,
  RGroups = 128,
  SDData = 256,
  GenericData = 512,
  SMILES = 1024,
  EscapeAngleBrackets = 2048,
  Reaction = 16384,
  Default = 17303,
};
}
}  // namespace QvOFlavor

// Defaults of absent atom and bond members.
struct QvJSONAtomDefaults {
  unsigned atno = 6;
  bool chiral = false;
  unsigned isotope = 0;
  int formalCharge = 0;
  double partialCharge = 0.0;
  unsigned implicitHCount = 0;
  unsigned stereo = 0;
};

struct QvJSONBondDefaults {
  unsigned order = 1;
  bool ring = false;
  bool aromatic = false;
  bool chiral = false;
  unsigned stereo = 0;
};

// Name tables of the document. Writers give "error" after a warning for a value without a
// name; the stereo decoders give false for an unknown name, the others 0 after a warning.
std::string QvGetAtomStereoName(unsigned value);
bool QvGetAtomStereoFromName(const std::string& name, unsigned& value);
std::string QvGetBondStereoName(unsigned value);
bool QvGetBondStereoFromName(const std::string& name, unsigned& value);
std::string QvEncodeAromaticityModel(unsigned model);
unsigned QvDecodeAromaticityModel(const std::string& name);
std::string QvEncodeReactionRole(unsigned role);
unsigned QvDecodeReactionRole(const std::string& name);

// One complete molecule object into an open writer. The molecule is only read.
void QvJSONWriteMol(QvSystem::QvJSONWriter& writer, const QvMolBase& mol, unsigned flavour);
void QvJSONWriteMCMol(QvSystem::QvJSONWriter& writer, const QvMCMolBase& mol, unsigned flavour);
// The compact text of one molecule (never empty).
void QvJSONMolToString(std::string& out, const QvMolBase& mol, unsigned flavour);
void QvJSONMCMolToString(std::string& out, const QvMCMolBase& mol, unsigned flavour);

// Fill the molecule (emptied first) from a parsed object; false after a warning, keeping what
// was read up to the failure.
bool QvJSONReadMol(QvMolBase& mol, QvSystem::QvJSONValue object, bool withGenericData);
bool QvJSONReadMCMol(QvMCMolBase& mol, QvSystem::QvJSONValue object, bool withGenericData);
// Parse a document text, check its "type" and read it; a text that does not parse, or is no
// molecule document, leaves the molecule as it was. NaN and Infinity are refused.
bool QvJSONParseMol(QvMolBase& mol, const std::string& text);
bool QvJSONParseMCMol(QvMCMolBase& mol, const std::string& text);

// The tag of "MDLQueryBondStereoCare".
unsigned QvMDLQueryBondStereoCareTag();

// Perceives aromaticity (model 2), chirality and, for 3D molecules, stereo from coordinates on
// the molecule, then writes it.
void QvMolToJSON(std::string& out, QvMCMolBase& mol, unsigned flavour);
// Clears the molecule, reads the document and perceives rings, aromaticity and chirality.
bool QvMolFromJSON(QvMCMolBase& mol, const std::string& text);
bool QvMolFromJSON(QvMCMolBase& mol, const char* text);

// The next document of a JSON molecule stream; no perception.
bool QvReadJSONMolecule(qvmolistream& in, QvMolBase& mol);
bool QvReadJSONMCMolecule(qvmolistream& in, QvMCMolBase& mol);
// One document, nothing between documents; true when every byte was written.
bool QvWriteJSONMolecule(qvmolostream& out, const QvMolBase& mol, unsigned flavour);
bool QvWriteJSONMCMolecule(qvmolostream& out, const QvMCMolBase& mol, unsigned flavour);

// Writes single-conformer molecules (QvGraphMol) held as generic data; never reads ("unused_mol").
class QvGraphMolJSONHandler : public QvSystem::QvJSONHandlerBase {
 public:
  bool Read(QvSystem::QvBase& target, const std::string& key, QvSystem::QvJSONValue object) override;
  bool VRead(QvSystem::QvBase& target, const std::string& key, QvSystem::QvJSONValue array,
             bool separate) override;
  void Write(const QvSystem::QvBaseData& entry, QvSystem::QvJSONWriter& writer,
             unsigned flavour) override;
  void VWrite(const QvSystem::QvBaseData& entry, QvSystem::QvJSONWriter& writer,
              unsigned flavour) override;
  std::string GetName() const override { return "unused_mol"; }
  QvSystem::QvTypeId GetTypeId() const override;
  QvSystem::QvTypeId GetVectorTypeId() const override;
  unsigned GetWriteFlags() const override { return QvOFlavor::JSON::Default; }
};

// Reads every "type":"mol" value as a multi-conformer molecule (QvMol) and writes QvMol data.
class QvMCMolJSONHandler : public QvSystem::QvJSONHandlerBase {
 public:
  bool Read(QvSystem::QvBase& target, const std::string& key, QvSystem::QvJSONValue object) override;
  bool VRead(QvSystem::QvBase& target, const std::string& key, QvSystem::QvJSONValue array,
             bool separate) override;
  void Write(const QvSystem::QvBaseData& entry, QvSystem::QvJSONWriter& writer,
             unsigned flavour) override;
  void VWrite(const QvSystem::QvBaseData& entry, QvSystem::QvJSONWriter& writer,
              unsigned flavour) override;
  std::string GetName() const override { return "mol"; }
  QvSystem::QvTypeId GetTypeId() const override;
  QvSystem::QvTypeId GetVectorTypeId() const override;
  unsigned GetWriteFlags() const override { return QvOFlavor::JSON::Default; }
};

}  // namespace QvChem

#endif
