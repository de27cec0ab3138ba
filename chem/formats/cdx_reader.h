// Reading ChemDraw CDX documents: the little-endian tree of objects and properties of one
// record becomes one molecule (nodes, bonds, abbreviations expanded, marks turned into
// stereo). Also the two services of the CDX record tokenizer: copying a whole record and
// finding its title.

#ifndef QV_CHEM_FORMATS_CDX_READER_H
#define QV_CHEM_FORMATS_CDX_READER_H

#include <memory>
#include <string>

#include "chem/formats/mol_stream.h"
#include "chem/model/mol_base.h"
#include "foundation/byte_stream.h"

namespace QvChem {

namespace QvCDX {
constexpr unsigned kHeaderSize = 28;
// 30 points (30 * 65536 units) are 1.54 Angstrom in 2D; 3D positions count 1/65536 Angstrom.
constexpr double kRead2DScale = 7.832844858057797e-07;
constexpr double kWrite2DScale = 1276675.3562995454;
constexpr double kRead3DScale = 1.0 / 65536.0;
constexpr double kWrite3DScale = 65536.0;
// Objects nested deeper fail the record instead of the reader's stack.
constexpr unsigned kMaxDepth = 64;
}  // namespace QvCDX

// One record into mol; false at once when the input is exhausted. Flavour bit 0x1 expands
// abbreviation nodes into the atoms of their inner fragment.
bool QvReadCDXFile(qvmolistream& in, QvMolBase& mol, unsigned flavour);
// The record reader behind QvReadCDXFile: header, items, finishing steps.
bool ReadCDX(qvmolistream& in, QvMolBase& mol, unsigned flavour);
// Reads and checks the 28-byte header after any zero padding; false without a message at
// the end of the input. When what was left cannot begin a document (zero padding, or fewer
// bytes than a header that do not begin like one), trailing is set and nothing is printed.
bool ReadCDXHeader(QvPlatform::qvistream& in, bool* trailing = nullptr);
// For a 2D molecule with atoms: every y becomes 2m - y, m the mean y.
void MirrorCDXYCoords(QvMolBase& mol);
// The bytes of one whole record, null when the input ends inside it (or holds none).
std::unique_ptr<std::string> ReadCDXRecord(QvPlatform::qvistream& in);
// The title property of the record at the stream's position.
bool ReadCDXTitle(QvPlatform::qvistream& in, std::string& title);

}  // namespace QvChem

#endif
