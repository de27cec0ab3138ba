/*
 * Packs a molecule into one typed binary record held in a string and reads it back, both through
 * handlers kept for the whole process. Packing writes to a leased stream and hands the bytes to
 * the caller's string only after the write has produced something. Unpacking opens an input stream
 * over that string and reports true only for a Success return.
 */
#include "chem/binary/record_packing.h"

#include "chem/binary/mol_io_handler.h"
#include "chem/model/mc_mol_base.h"
#include "foundation/byte_stream.h"
#include "records/generic_record_fxns.h"
#include "records/record_reader.h"

namespace QvChem {

namespace {

QvSystem::QvBinaryIOHandler* MakeHandler() {
  auto* made = new QvSystem::QvBinaryIOHandler;
  QvSetupMolIOHandler(*made, true, false);
  return made;
}

// Kind's handler for packing or for unpacking; each template instance keeps its own pair.
template <class Kind>
QvSystem::QvBinaryIOHandler& PackingHandler(bool packing) {
  // Both handlers are made on the first call, under the one-time initialisation C++ gives function
  // statics, and are never deleted.
  static QvSystem::QvBinaryIOHandler* const handlers[2] = {MakeHandler(), MakeHandler()};
  return *handlers[packing ? 0 : 1];
}

}  // namespace

template <class Kind>
bool QvPackRecord(const Kind& mol, std::string& record) {
  QvSystem::QvBBodyStreamLease lease;
  QvSystem::QvBBodyStream& out = lease.Get();
  if (!QvSystem::QvBWriteTypedRecord<Kind>(out, mol, PackingHandler<Kind>(true))) return false;
  if (out.Size() == 0 || out.Failed()) return false;
  QvSystem::QvBKeepRecord(record, out.Data(), out.Size());
  return true;
}

template <class Kind>
bool QvUnpackRecord(const std::string& record, Kind& mol) {
  QvPlatform::qvisstream in;
  in.openstring(record.data(), record.size(), false);
  return QvSystem::QvBReadTypedRecord<Kind>(in, mol, PackingHandler<Kind>(false)) ==
         QvSystem::QvBReturn::Success;
}

// The template bodies are visible only here, so another Kind needs its own instantiation in this
// list.
template bool QvPackRecord<QvMolBase>(const QvMolBase&, std::string&);
template bool QvPackRecord<QvMCMolBase>(const QvMCMolBase&, std::string&);
template bool QvUnpackRecord<QvMolBase>(const std::string&, QvMolBase&);
template bool QvUnpackRecord<QvMCMolBase>(const std::string&, QvMCMolBase&);

}  // namespace QvChem
