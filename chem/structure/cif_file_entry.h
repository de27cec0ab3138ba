// The crystallographic header of a small-molecule structure (crystal system, space group,
// cell, symmetry operators, descriptive fields) as read from a CIF data block, stored on a
// molecule as generic data, and the cell tests and fractional-to-Cartesian matrix built on it.

#ifndef QV_CHEM_STRUCTURE_CIF_FILE_ENTRY_H
#define QV_CHEM_STRUCTURE_CIF_FILE_ENTRY_H

#include <string>
#include <utility>
#include <vector>

#include "chem/model/mol_base.h"

namespace gemmi::cif {
struct Block;
struct Document;
}  // namespace gemmi::cif

namespace QvChem {

class QvCifFileEntry {
 public:
  QvCifFileEntry() = default;

  // Title, then the tags "SymmetryCellSetting", "SpaceGroupNameHM", "SpaceGroupNameHall",
  // "SpaceGroupNumber", "ABCAlphaBetaGamma" and the counted vectors "VecOfSymmopStrings::" and
  // "ExtraCifFields::". False when the entry is not valid (nothing touched) or a store meets a
  // tag of another type (earlier stores stay). Element keys beyond the new counts are removed.
  bool AttachToMol(QvMolBase& mol) const;
  // Row-major 3 x 3, a along x and b in the xy plane; false (out empty) unless valid and the
  // cell is not degenerate.
  bool GetCellMatrix(std::vector<double>& out) const;

  bool valid = false;
  std::string title;
  std::string cellSetting = "?";
  std::string spaceGroupNameHM = "?";
  std::string spaceGroupNameHall = "?";
  int spaceGroupNumber = 0;
  std::vector<double> cell;  // a, b, c in angstroms, alpha, beta, gamma in radians
  std::vector<std::string> symops;
  std::vector<std::pair<std::string, std::string>> extraFields;
};

using QvCifExtraFields = std::vector<std::pair<std::string, std::string>>;

// A finite decimal number, with an optional standard uncertainty in parentheses cut off.
// "inf", "nan", hexadecimal forms and anything the C locale would change are refused; out 0.
bool QvParseCifNumber(const std::string& text, double& out);
std::string QvRemoveSingleQuotes(const std::string& text);
// Leading digits as a number (a sign allowed); 0 when there are none, clamped to int.
int QvParseCifInteger(const std::string& text);
const char* QvGetCrystalSystem(const std::string& cellSetting, int spaceGroupNumber);
const char* QvGetCrystalSystemFromSpaceGroupNumber(int spaceGroupNumber);
bool QvIsValidCifCell(const std::vector<double>& cell);
QvCifFileEntry QvMakeCifFileEntry(const std::string& title, const std::string& cellSetting,
                                  const std::string& nameHM, const std::string& nameHall,
                                  int number, const std::vector<double>& cell,
                                  const std::vector<std::string>& symops,
                                  const QvCifExtraFields& extraFields);

// The header of the first block with a complete cell: true with a default entry when no block
// has all six cell pairs; false after the failing step's message (a parse error warns
// "Failed to parse CIF file, file is potentially incomplete or corrupted: %s").
bool QvReadCifFileEntry(const std::string& text, const std::string& title, QvCifFileEntry& entry);

// Reading the header from a parsed document (defined beside the other gemmi code).
bool QvHasCifUnitCell(const gemmi::cif::Document& doc);
bool QvReadCifUnitCell(const gemmi::cif::Document& doc, std::vector<double>& cell);
bool QvReadCifSymmetry(const gemmi::cif::Document& doc, std::string& cellSetting,
                       std::string& nameHM, std::string& nameHall, int& number,
                       std::vector<std::string>& symops);
void QvReadCifExtraFields(const gemmi::cif::Document& doc, QvCifExtraFields& fields);
void QvAddCifExtraField(const gemmi::cif::Block& block, const std::string& tag,
                        QvCifExtraFields& fields);

}  // namespace QvChem

#endif
