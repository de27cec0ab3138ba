// Reading molecules from a molecule stream: the next record in the stream's format, failed
// records reported and skipped while input remains, and the perception the input flavour
// asks for. Multi-conformer reads gather consecutive records the stream's conformer test
// accepts.

#ifndef QV_CHEM_FORMATS_MOL_READER_H
#define QV_CHEM_FORMATS_MOL_READER_H

#include <cstdint>
#include <memory>
#include <string>

#include "chem/formats/mol_stream.h"
#include "chem/model/mc_mol_base.h"
#include "chem/model/mol_base.h"
#include "records/io_handler.h"

namespace QvChem {

// False at the end of the input; the molecule is then cleared.
bool QvReadMolecule(qvmolistream& in, QvMolBase& mol);
bool QvReadMolecule(qvmolistream& in, QvMCMolBase& mol);

// Queues a model a reader made beyond the record it returns, as the reader left it: the read
// that takes it from the queue runs the steps after reading on it, as on the returned record.
// Molecules queued otherwise (read ahead, conformers of a record) are taken as they stand.
void QvQueueUnreadModel(qvmolistream& in, std::unique_ptr<QvMolBase> model, int64_t position);
// Whether mol is such a model; the mark is taken off it.
bool QvTakeUnreadModelMark(QvMolBase& mol);

// One binary record through the stream's handler; 4 ("Incorrect Size") when memory runs out.
unsigned QvReadMCMolRecord(QvPlatform::qvistream& in, QvMCMolBase& mol,
                           QvSystem::QvBinaryIOHandlerBase& handler);
unsigned QvReadMolRecord(QvPlatform::qvistream& in, QvMolBase& mol,
                         QvSystem::QvBinaryIOHandlerBase& handler);

// As QvReadMolFromString (mol_stream.h), with more set when the text holds anything after
// the molecule read, which that read leaves unread.
bool QvReadMolFromString(QvMCMolBase& mol, unsigned format, unsigned flavour, bool gzip,
                         const std::string& text, bool& more);

// An InChI line (InChI, title, auxiliary information) to a molecule.
bool QvInChIToMol(const std::string& text, QvMolBase& mol);

}  // namespace QvChem

#endif
