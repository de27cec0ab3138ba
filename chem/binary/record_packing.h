// Folding a record-backed molecule into its one binary record and reading it back: the part
// the single- and multi-conformer record-backed molecules share. Each kind of molecule (the
// record kind it is written as) has its own process-wide pair of handlers, one for packing and
// one for unpacking, set up once with compressed multi-conformer bodies and only read after.

#ifndef QV_CHEM_BINARY_RECORD_PACKING_H
#define QV_CHEM_BINARY_RECORD_PACKING_H

#include <string>

namespace QvChem {

class QvMolBase;
class QvMCMolBase;

// Writes mol as one typed record of kind Kind (QvMolBase or QvMCMolBase) and keeps the bytes
// in record. False, with record unchanged, when the write fails or writes nothing, since
// nothing would be left to unpack.
template <class Kind>
bool QvPackRecord(const Kind& mol, std::string& record);

// Reads the one typed record of kind Kind held in record into mol, through mol's own
// operations; true when it reads back whole. The bytes are read in place, not copied.
template <class Kind>
bool QvUnpackRecord(const std::string& record, Kind& mol);

// The two kinds, instantiated in record_packing.cpp.
extern template bool QvPackRecord<QvMolBase>(const QvMolBase&, std::string&);
extern template bool QvPackRecord<QvMCMolBase>(const QvMCMolBase&, std::string&);
extern template bool QvUnpackRecord<QvMolBase>(const std::string&, QvMolBase&);
extern template bool QvUnpackRecord<QvMCMolBase>(const std::string&, QvMCMolBase&);

}  // namespace QvChem

#endif
