// The rest of an MDL record after its connection table: blank lines, SD data items
// ("> <tag>" headers with their value lines), R-group sections and the "$$$$" line that ends
// a record of an SD file; and the skips after a failed table and over RD-file "$" lines.

#ifndef QV_CHEM_FORMATS_SD_DATA_H
#define QV_CHEM_FORMATS_SD_DATA_H

#include <string>

#include "chem/formats/mol_stream.h"
#include "chem/model/mol_base.h"
#include "foundation/byte_stream.h"

namespace QvChem {

// True only when the "$$$$" line was read.
bool QvReadMDLRecordEnd(qvmolistream& in, QvMolBase& mol, bool isSDFile);
// One data item whose header line has been read; false when the input ended inside it.
// A value line beginning "$$$$" ends the item and is consumed with it.
bool QvReadSDDataItem(qvmolistream& in, const std::string& header, QvMolBase& mol,
                      bool isSDFile);
// In an SD file, past the next "$$$$" line (true) or to the end (false).
bool QvSkipToSDRecordEnd(qvmolistream& in);
// Passes over the lines that begin with "$"; true when a known one was among them or
// "$RXN" was met.
bool QvSkipMDLDollarLines(QvPlatform::qvistream& in);

}  // namespace QvChem

#endif
