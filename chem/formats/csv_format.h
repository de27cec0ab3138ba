// CSV molecule files: one molecule per line, a SMILES field, a title field and the SD data
// items as further columns, named by the column titles the stream keeps. Values that span
// lines are joined with "|" (apostrophes quote a piece holding one); fields holding a comma
// are double-quoted.

#ifndef QV_CHEM_FORMATS_CSV_FORMAT_H
#define QV_CHEM_FORMATS_CSV_FORMAT_H

#include <string>
#include <vector>

#include "chem/formats/mol_stream.h"
#include "chem/model/mol_base.h"

namespace QvChem {

// The next line's molecule; false at the end of the input, for an empty line, a SMILES that
// does not parse, and after the warning about a title inside the SMILES field (the molecule
// is filled all the same).
bool QvReadCSVFile(qvmolistream& in, QvMolBase& mol, unsigned flavour);
// One line, preceded by the title line when the stream has no titles yet and flavour bit 0x1
// is set; false when the stream failed.
bool QvWriteCSVFile(qvmolostream& out, const QvMolBase& mol, unsigned flavour, const char* caller);

bool QvReadCSVHeader(qvmolistream& in, std::vector<std::string>& titles, unsigned flavour);
bool QvReadCSVFields(qvmolistream& in, std::vector<std::string>& fields);
bool QvSplitCSVLine(const std::string& line, std::vector<std::string>& fields, bool pipeBlockCheck);
void QvMakeCSVHeader(std::vector<std::string>& titles, const QvMolBase& mol);
void QvWriteCSVHeader(qvmolostream& out, const std::vector<std::string>& titles, unsigned flavour);
void QvWriteCSVRow(qvmolostream& out, std::vector<std::string> row);

}  // namespace QvChem

#endif
