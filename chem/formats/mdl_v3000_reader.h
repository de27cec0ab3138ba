// Reading V3000 MDL connection tables: "M  V30 " logical lines with "-" continuations, the
// CTAB frame and COUNTS line, atom and bond blocks with their keyword properties, stereo
// collections (enhanced stereo groups), and the blocks that are passed over (Sgroups,
// R-groups, templates).

#ifndef QV_CHEM_FORMATS_MDL_V3000_READER_H
#define QV_CHEM_FORMATS_MDL_V3000_READER_H

#include <cstdint>
#include <string>
#include <unordered_map>  // the id map's search form
#include <vector>

#include "chem/formats/mdl_reader.h"
#include "chem/formats/mol_stream.h"
#include "chem/model/mol_base.h"
#include "foundation/byte_stream.h"

namespace QvChem {

// The index numbers of V3000 atom or bond lines to 0-based positions in file order. Ids that
// run 1, 2, 3 ... need no search map.
class QvV3000IdMap {
 public:
  void Clear();
  // False for id 0 and for an id already entered.
  bool Add(uint32_t id, uint32_t position);
  bool Contains(uint32_t id) const;
  // The position of a contained id.
  uint32_t Lookup(uint32_t id) const;

 private:
  int64_t last_ = -1;
  bool dense_ = true;
  std::unordered_map<uint32_t, uint32_t> search_;
};

struct QvV3000AtomFields {
  int index = 0;
  std::string symbol;
  float x = 0, y = 0, z = 0;
  int map = 0;
  size_t propertyOffset = std::string::npos;  // npos: no properties
};

struct QvV3000BondFields {
  int index = 0, type = 0, first = 0, second = 0;
  size_t propertyOffset = std::string::npos;
};

// The table from the line after the counts line through "M  END". line is the reader's
// 81-byte buffer.
bool QvReadV3000ConnectionTable(qvmolistream& in, char* line, QvMolBase& mol);
bool QvReadV3000AtomBlock(qvmolistream& in, QvMolBase& mol, unsigned atomCount,
                          QvV3000IdMap& atomIds, std::vector<QvMDLAtomInfo>& atoms,
                          bool& parities);
bool QvReadV3000BondBlock(qvmolistream& in, QvMolBase& mol, const QvV3000IdMap& atomIds,
                          std::vector<QvMDLAtomInfo>& atoms, unsigned bondCount,
                          QvV3000IdMap& bondIds, std::vector<unsigned char>& mask,
                          bool& marks, bool& aromatic);
// One BEGIN COLLECTION block, from the line after it through "END COLLECTION".
bool QvReadV3000Collection(qvmolistream& in, QvMolBase& mol, const QvV3000IdMap& atomIds,
                           const std::vector<QvMDLAtomInfo>& atoms);

// One logical line. False at the end of the input, and for a line that is not a V3000 line
// (which is then the result when nothing came before it).
bool QvReadV3000Line(QvPlatform::qvistream& in, std::string& out, bool keepPrefix);

// The fixed fields of an atom or bond line that kept its prefix; false (with the field's
// warning) when a field is missing or malformed.
bool QvParseV3000AtomFields(const std::string& line, QvV3000AtomFields& out);
bool QvParseV3000BondFields(const std::string& line, QvV3000BondFields& out);
// A decimal of the form [-]digits[.digits] (at most seven decimals) ending at a blank, a tab
// or the end; pos moves past it only on success.
bool QvParseV3000Number(const std::string& text, size_t& pos, float& value);

// Splits "KEY=(n a b)" lists so that they stay with their key; false when nothing changed.
bool QvRegroupV3000Tokens(std::vector<std::string>& tokens);
// The property that starts at tokens[at]; returns how many further tokens it used.
size_t QvGetV3000Property(size_t at, const std::vector<std::string>& tokens,
                          std::string& property);
// Blank- and tab-separated tokens of text from offset, regrouped.
std::vector<std::string> QvSplitV3000Properties(const std::string& text, size_t offset);

}  // namespace QvChem

#endif
