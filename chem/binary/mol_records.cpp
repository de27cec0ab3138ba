#include "chem/binary/mol_records.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "chem/binary/mol_atom_records.h"
#include "chem/binary/mol_body_view.h"
#include "chem/binary/mol_conf_records.h"
#include "chem/binary/mol_ct_record.h"
#include "chem/binary/mol_data_records.h"
#include "chem/binary/mol_expr_records.h"
#include "chem/binary/mol_group_records.h"
#include "chem/binary/mol_record_services.h"
#include "chem/binary/mol_residue_records.h"
#include "chem/binary/mol_rotor_records.h"
#include "chem/binary/mol_scalar_records.h"
#include "chem/binary/mol_scan.h"
#include "chem/binary/mol_style_records.h"
#include "chem/binary/mol_torsion_records.h"
#include "foundation/compression.h"
#include "foundation/error_handler.h"

namespace QvChem {

using QvSystem::QvBReturn;

namespace {

// Reads a run of records of kind U into the object from a body held in memory, until it is
// used up or a record gives a non-zero result. After is called after each record and may end
// the run with its own result.
template <class U, class T, class After>
QvBReturn ReadRecords(const unsigned char* data, size_t size, T& object,
                      QvSystem::QvBinaryIOHandlerBase& handler, After after) {
  QvSystem::QvBNestedStream records(data, size);
  QvBReturn result = QvBReturn::Success;
  while (result == QvBReturn::Success && !QvSystem::QvBAtEnd(records.Get())) {
    result = QvSystem::QvBReadObject<U>(records.Get(), object, handler);
    const QvBReturn later = after();
    if (later != QvBReturn::Success) return later;
  }
  return result;
}

// The most a compressed multi-conformer body of size bytes may decompress to.
uint64_t UnpackCap(uint64_t size) {
  return std::min<uint64_t>(
      QvSystem::kQvBMaxRecordLength,
      std::max<uint64_t>(kQvMinMolRecordExpansionCap, size * kQvMaxMolRecordExpansion));
}

// What the records of a decompressed body may build, against the bytes it may decompress to:
// a byte of atom text is a whole atom and a few bytes of torsions a whole conformer, so this
// is what bounds a small packed input.
constexpr uint64_t kBuildPerUnpackedByte = 4;

// The decompressed body of a compressed multi-conformer record; false when it is damaged,
// empty or larger than its cap.
bool Decompress(const std::vector<unsigned char>& body, const char* method, std::string& out) {
  out.clear();
  // The codec passes data that is not gzip through unchanged; here that is damage.
  if (std::strcmp(method, "gz") == 0 && (body.size() < 2 || body[0] != 0x1F || body[1] != 0x8B))
    return false;
  const uint64_t cap = UnpackCap(body.size());
  if (!QvPlatform::QvDecompressBuffer(out, body.data(), body.size(), method, cap)) return false;
  return !out.empty();
}

// The graph record's writer: the members write from one scan of the molecule's atoms and
// bonds, made before the first of them.
class MolCollectWriteFxn : public QvSystem::QvCollectWriteFxn<QvMolBase> {
 public:
  using QvCollectWriteFxn::QvCollectWriteFxn;
  MolCollectWriteFxn* CreateCopy() const override { return new MolCollectWriteFxn(*this); }
  bool Write(QvPlatform::qvostream& out, const QvMolBase& mol,
             QvSystem::QvBinaryIOHandlerBase& handler) override {
    QvMolScanScope scope(mol, handler);
    const QvMolScan* scan = QvFindMolScan(mol);
    return WriteExpecting(out, mol, handler, scan != nullptr ? scan->bodyEstimate : 0);
  }
};

}  // namespace

uint64_t QvMolBuildAllowance(uint64_t packedBytes) {
  return UnpackCap(packedBytes) * kBuildPerUnpackedByte;
}

QvBReturn QvMolBaseReadFxn::Read(QvPlatform::qvistream& in, QvMolBase& mol, uint64_t length,
                                 QvSystem::QvBinaryIOHandlerBase& handler) {
  mol.SetDimension(3);
  QvSystem::QvBBodyBytesLease lease;
  QvBReturn read = QvBReturn::Success;
  const unsigned char* body = QvViewBody(in, length, lease.Get(), read);
  if (body == nullptr) return read;
  return ReadRecords<QvMolBase>(body, length, mol, handler, [] { return QvBReturn::Success; });
}

QvBReturn QvMCMolBaseGroupReadFxn::Read(QvPlatform::qvistream& in, QvMCMolBase& mol,
                                        uint64_t length, QvSystem::QvBinaryIOHandlerBase& handler) {
  QvSystem::QvBBodyBytesLease lease;
  QvBReturn read = QvBReturn::Success;
  const unsigned char* body = QvViewBody(in, length, lease.Get(), read);
  if (body == nullptr) return read;
  // As for a graph record: without a dimension record the molecule is 3D, which is what the
  // writer leaves out; otherwise a conformer made before the record keeps the dimension it
  // was made with and the record does not read back as it was written.
  if (mol.GetActive() != nullptr) mol.SetDimension(3);
  QvMolBase& graph = mol;
  return ReadRecords<QvMolBase>(body, length, graph, handler, [&] {
    if (mol.NumConfs() != 0) return QvBReturn::Success;
    mol.NewConf();
    return QvBReturn::CorruptHeader;
  });
}

QvBReturn QvMCMolBaseReadFxn::Read(QvPlatform::qvistream& in, QvMCMolBase& mol, uint64_t length,
                                   QvSystem::QvBinaryIOHandlerBase& handler) {
  QvSystem::QvBBodyBytesLease lease;
  std::vector<unsigned char>& body = lease.Get();
  if (const QvBReturn read = QvSystem::QvBReadBody(in, length, body); read != QvBReturn::Success) {
    if (read == QvBReturn::IncorrectSize)
      QvSystem::QvErrorHandler::Warning(
          "Missing data for QvMCMolBase record, %lu bytes read, expected %lu bytes",
          static_cast<unsigned long>(body.size()), static_cast<unsigned long>(length));
    return read;
  }
  const char* method = std::strcmp(tag_, "zstdQvMCMolBase") == 0 ? "zstd"
                       : std::strcmp(tag_, "zQvMCMolBase") == 0  ? "gz"
                                                                 : nullptr;
  auto none = [] { return QvBReturn::Success; };
  if (method == nullptr)
    return ReadRecords<QvMCMolBase>(body.data(), body.size(), mol, handler, none);
  std::string plain;
  if (!Decompress(body, method, plain)) return QvBReturn::CorruptHeader;
  QvSystem::QvBBuildAllowance allowance(QvMolBuildAllowance(body.size()));
  return ReadRecords<QvMCMolBase>(reinterpret_cast<const unsigned char*>(plain.data()),
                                  plain.size(), mol, handler, none);
}

QvSystem::QvCollectWriteFxn<QvMolBase>* QvCreateMolCollectWriter(bool atomIntTypes,
                                                                 bool bondIntTypes) {
  auto* writer = new MolCollectWriteFxn("QvMolBase", false, "");
  writer->AddWriter(QvSystem::QvTransmogWriteFxn<QvMolBase, QvSystem::QvBase>());
  writer->AddWriter(QvMolTitleWriteFxn());
  writer->AddWriter(QvMolCTWriteFxn());
  writer->AddWriter(QvMolAtomNamesWriteFxn());
  writer->AddWriter(QvMolAtomTypesWriteFxn());
  if (atomIntTypes) writer->AddWriter(QvMolAtomIntTypeWriteFxn());
  if (bondIntTypes) writer->AddWriter(QvMolBondIntTypeWriteFxn());
  writer->AddWriter(QvMolResidueWriteFxnV3());
  writer->AddWriter(QvMolResidueWriteFxnV2());
  writer->AddWriter(QvMolSDDataWriteFxn());
  writer->AddWriter(QvMolPDBDataWriteFxn());
  writer->AddWriter(QvMolCIFBlockWriteFxn());
  writer->AddWriter(QvMolPartialChargeWriteFxn());
  writer->AddWriter(QvMolEnergyWriteFxn());
  writer->AddWriter(QvMolRadiiWriteFxn());
  writer->AddWriter(QvMolAtomPODWriteFxn());
  writer->AddWriter(QvMolBondPODWriteFxn());
  writer->AddWriter(QvMolFloatCoordWriteFxn());
  writer->AddWriter(QvMolDimensionWriteFxn());
  writer->AddWriter(QvMolRotorWriteFxn());
  writer->AddWriter(QvMolStyleWriteFxn());
  writer->AddWriter(QvMolQvGroupBaseWriteFxn());
  writer->AddWriter(QvMolQvGroupPODWriteFxn());
  writer->AddWriter(QvMolRxnComponentWriteFxn());
  QvAddMolRecordWriters(*writer);
  writer->AddWriter(QvSystem::QvUnknownDataWriteFxn<QvMolBase>());
  return writer;
}

QvSystem::QvCollectWriteFxn<QvMCMolBase>* QvCreateMCMolCollectWriter(
    bool gzip, bool zstd, bool compressFloatTorsions) {
  const char* tag = zstd ? "zstdQvMCMolBase" : gzip ? "zQvMCMolBase" : "QvMCMolBase";
  const char* method = zstd ? "zstd" : gzip ? "gz" : "";
  auto* writer = new QvSystem::QvCollectWriteFxn<QvMCMolBase>(tag, zstd || gzip, method);
  writer->AddWriter(QvSystem::QvTransmogWriteFxn<QvMCMolBase, QvMolBase>());
  // The conformer coordinates: the first candidate that writes anything wins. Torsion
  // records come first, widest first; each compressed writer that declines leaves the plain
  // record of its width to the next, and without complete torsion data the Cartesian
  // records remain.
  QvSystem::QvFirstRecordWriteFxn<QvMCMolBase> coordinates;
  coordinates.AddCandidate(QvMCMolConfTorsionsDoubleCompressedWriteFxn());
  coordinates.AddCandidate(QvMCMolConfTorsionsDoubleWriteFxn());
  coordinates.AddCandidate(QvMCMolConfTorsionsHalfFloatCompressedWriteFxn());
  coordinates.AddCandidate(QvMCMolConfTorsionsHalfFloatWriteFxn());
  if (compressFloatTorsions) coordinates.AddCandidate(QvMCMolConfTorsionsCompressedWriteFxn());
  coordinates.AddCandidate(QvMCMolConfTorsionsWriteFxn());
  coordinates.AddCandidate(QvMCMolCartConfHalfFloatWriteFxn());
  coordinates.AddCandidate(QvMCMolCartConfDoubleWriteFxn());
  coordinates.AddCandidate(QvMCMolCartConfWriteFxn());
  writer->AddWriter(coordinates);
  writer->AddWriter(QvMCMolConfSDDataWriteFxn());
  writer->AddWriter(QvMCMolConfPDBDataWriteFxn());
  writer->AddWriter(QvMCMolConfCIFBlockWriteFxn());
  writer->AddWriter(QvMCMolConfPODWriteFxn());
  writer->AddWriter(QvMCMolConfEnergyWriteFxn());
  writer->AddWriter(QvMCMolConfDimensionWriteFxn());
  writer->AddWriter(QvMCMolStyleWriteFxn());
  writer->AddWriter(QvMCMolQvGroupBaseWriteFxn());
  writer->AddWriter(QvMCMolQvGroupPODWriteFxn());
  writer->AddWriter(QvMCMolRxnComponentWriteFxn());
  writer->AddWriter(QvSystem::QvUnknownDataWriteFxn<QvMCMolBase>());
  return writer;
}

QvSystem::QvCollectWriteFxn<QvQMolBase>* QvCreateQMolCollectWriter() {
  auto* writer = new QvSystem::QvCollectWriteFxn<QvQMolBase>("QvQMolBase", false, "");
  writer->AddWriter(QvSystem::QvTransmogWriteFxn<QvQMolBase, QvMolBase>());
  writer->AddWriter(QvQMolExprWriteFxn());
  writer->AddWriter(QvSystem::QvUnknownDataWriteFxn<QvQMolBase>());
  return writer;
}

}  // namespace QvChem
