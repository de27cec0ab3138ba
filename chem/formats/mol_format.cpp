/*
 * Answers questions about molecule formats from constant tables, keeping no state between calls. A
 * file name goes through QvGetFileExtension, which finds the part that counts, then
 * QvGetFileFormat, which turns it into a format number; that number selects the row giving the
 * description, the default flavours and whether the format can be read or written. Flavour words
 * are checked in two parts: the generic bits by one helper for both directions, the remaining bits
 * by a switch on the format. QvApplyGenericFlavor acts on a molecule instead, turning the generic
 * bits into ring and aromaticity perception.
 */
#include "chem/formats/mol_format.h"

#include <cctype>
#include <cstring>
#include <string>

#include "chem/perception/aromaticity.h"
#include "chem/perception/rings.h"
#include "foundation/error_handler.h"

namespace QvChem {

namespace {

struct FormatRow {
  const char* description;
  unsigned defaultIFlavor;  // 0: not readable
  unsigned defaultOFlavor;  // 0: not writable
};

// The position of a row is its format number: row 8 is QvFormat::SDF, "MDL SDF". A row inserted or
// moved shifts the meaning of the rows after it, and a number added to the enum without a row
// would leave a null description and zero flavours.
const FormatRow kFormats[QvFormat::MAXFORMAT] = {
    {"UNDEFINED", 0, 0},
    {"Canonical stereo SMILES", 0x4000, 0x407D},
    {"MDL Mol", 0x4000, 0x4117},
    {"PDB", 0x7F16, 0x6744},
    {"Tripos MOL2", 0x4000, 0x400F},
    {"Non-Canonical non-stereo SMILES", 0x4000, 0x4024},
    {"Canonical stereo SMILES", 0x4000, 0x407D},
    {"MOL2 with H", 0x4001, 0x401F},
    {"MDL SDF", 0x4000, 0x4117},
    {"Canonical non-stereo SMILES", 0x4000, 0x4064},
    {"Molecular Formula", 0, 0x4001},
    {"XYZ", 0x401F, 0x4003},
    {"FASTA", 0x4000, 0x4000},
    {"MOPAC", 0, 0x4002},
    {"QvBinary v2", 0x4000, 0x4000},
    {"Macromodel", 0x4000, 0x4001},
    {"Tripos SLN", 0, 0x4000},
    {"MDL RDF", 0x4000, 0},
    {"ChemDraw CDX", 0x4001, 0x4001},
    {"MDL ISIS Sketch File", 0x4000, 0},
    {"IUPAC InChI", 0x4000, 0x4082},
    {"IUPAC InChI Key", 0, 0x4082},
    {"Comma Separated Values", 0x4001, 0x4001},
    {"JavaScript Object Notation", 0x4000, 0x4397},
    {"Crystallographic Information File (CIF)", 0x41FF, 0x4000},
    {"Zstd Compressed QvBinary", 0x4000, 0x4000},
    {"Macromolecular CIF", 0x403F, 0x4000},
    {"Chemaxon Extended SMILES", 0x4000, 0x507D},
};

// The text in the row, so that a file name's search reads one table, not scattered strings.
struct ExtensionRow {
  // Holds at most 11 characters and the terminator; the longest entries, "inchikey" and
  // "cxsmiles", take 8.
  char extension[12];
  unsigned format;
};

// Searched in this order; "pdb" followed by digits is tested between "pac" and "rd".
const ExtensionRow kExtensionsBeforePdb[] = {
    {"can", QvFormat::CAN},     {"cdx", QvFormat::CDX},     {"dat", QvFormat::MMOD},
    {"ent", QvFormat::PDB},     {"fasta", QvFormat::FASTA}, {"usm", QvFormat::USM},
    {"ism", QvFormat::ISM},     {"isosmi", QvFormat::ISM},  {"mdl", QvFormat::MDL},
    {"mf", QvFormat::MF},       {"mmd", QvFormat::MMOD},    {"mmod", QvFormat::MMOD},
    {"mol2h", QvFormat::MOL2H}, {"mol2", QvFormat::MOL2},   {"mol", QvFormat::MDL},
    {"mopac", QvFormat::MOPAC}, {"qvb", QvFormat::QVB},     {"qvz", QvFormat::QVZ},
    {"pac", QvFormat::MOPAC},
};
const ExtensionRow kExtensionsAfterPdb[] = {
    {"rd", QvFormat::RDF},           {"rdf", QvFormat::RDF},     {"rxn", QvFormat::MDL},
    {"seq", QvFormat::FASTA},        {"sd", QvFormat::SDF},      {"sdf", QvFormat::SDF},
    {"skc", QvFormat::SKC},          {"sln", QvFormat::SLN},     {"smi", QvFormat::SMI},
    {"syb", QvFormat::MOL2},         {"xyz", QvFormat::XYZ},     {"inchikey", QvFormat::INCHIKEY},
    {"inchi", QvFormat::INCHI},      {"csv", QvFormat::CSV},     {"json", QvFormat::JSON},
    {"cif", QvFormat::CIF},          {"cxsmiles", QvFormat::CXSMILES},
    {"mmcif", QvFormat::MMCIF},
};

// Expects lower-case text. "pdb" alone passes because the loop then has nothing to test; "pdb1"
// and "pdb12" pass too, while "pdbx" does not.
bool IsPdbExtension(const char* text) {
  if (std::strncmp(text, "pdb", 3) != 0) return false;
  for (const char* p = text + 3; *p; ++p)
    if (!std::isdigit(static_cast<unsigned char>(*p))) return false;
  return true;
}

// Both directions accept the same generic bits: ring perception plus at most one model.
bool IsValidGenericPart(unsigned flavour) {
  if ((flavour & 0xFC000) == 0x4000) return true;
  // Masking out the ring bit leaves the five model bits, and the cases list none or exactly one of
  // them. So 0xC000 (rings and MDL) gives 0x8000 and passes, while 0x18000 names two models and is
  // refused.
  switch (flavour & 0xF8000) {
    case 0: case 0x8000: case 0x10000: case 0x20000: case 0x40000: case 0x80000:
      return true;
    default:
      return false;
  }
}

}  // namespace

const char* QvGetFormatDescription(unsigned format) {
  // Tested before the table is indexed. The empty string lets callers print the result with %s
  // whatever the number was.
  if (format >= QvFormat::MAXFORMAT) {
    QvSystem::QvErrorHandler::Warning("Stream format tag out of range %d", static_cast<int>(format));
    return "";
  }
  return kFormats[format].description;
}

// The last dot wins, except one that starts a final ".gz": "a.b.sdf" gives "sdf", "a.sdf.gz" gives
// "sdf.gz" and "a.gz" gives null. The result points into name and lives only as long as that text.
const char* QvGetFileExtension(const char* name) {
  if (name == nullptr) return nullptr;
  const size_t length = std::strlen(name);
  const char* candidate = nullptr;
  for (const char* p = name; *p; ++p) {
    if (*p == '.') {
      // Counts the dot and all that follows it, so 3 means exactly two characters remain and p[1]
      // and p[2] can be read.
      const size_t rest = length - static_cast<size_t>(p - name);
      const bool finalGz = rest == 3 && std::tolower(static_cast<unsigned char>(p[1])) == 'g' &&
                           std::tolower(static_cast<unsigned char>(p[2])) == 'z';
      if (!finalGz) candidate = p + 1;
    } else if (*p == '/' || *p == '\\') {
      // A dot in a directory name is no extension: "run.1/input" must end with null.
      candidate = nullptr;
    }
  }
  // A name ending in a dot has no extension.
  return candidate != nullptr && *candidate != '\0' ? candidate : nullptr;
}

// Takes the text after the dot, in any case: "SDF.gz" is cut at its dot and looked up as "sdf".
// Text that starts with a dot gives an empty key, which matches no row.
unsigned QvGetFileFormat(const char* extension) {
  if (extension == nullptr) return QvFormat::UNDEFINED;
  // Every known extension is short, so a longer one needs no copy to be refused.
  char lower[16];
  size_t n = 0;
  for (const char* p = extension; *p && *p != '.'; ++p) {
    // Stops at the sixteenth character, so at most 15 are stored and the terminator still fits.
    if (n + 1 == sizeof(lower)) return QvFormat::UNDEFINED;
    lower[n++] = static_cast<char>(std::tolower(static_cast<unsigned char>(*p)));
  }
  lower[n] = '\0';
  for (const ExtensionRow& row : kExtensionsBeforePdb)
    if (std::strcmp(lower, row.extension) == 0) return row.format;
  if (IsPdbExtension(lower)) return QvFormat::PDB;
  for (const ExtensionRow& row : kExtensionsAfterPdb)
    if (std::strcmp(lower, row.extension) == 0) return row.format;
  return QvFormat::UNDEFINED;
}

std::string QvUnreadableFileNameMessage(const char* name) {
  const char* extension = QvGetFileExtension(name);
  if (extension == nullptr) return {};
  const unsigned format = QvGetFileFormat(extension);
  // An empty result means there is no objection, the same answer as for a name without an
  // extension.
  if (QvIsReadableFormat(format)) return {};
  // The extension as the name spells it, without a final ".gz".
  std::string spelled = extension;
  // The extension found in a gzip name starts before the final ".gz" and includes it, so it has at
  // least 3 characters to remove. The shortest case is "a..gz", whose extension is ".gz" and
  // becomes empty.
  if (QvIsGzipFileName(name)) spelled.resize(spelled.size() - 3);
  if (format == QvFormat::UNDEFINED)
    return "Unable to read \"" + std::string(name) +
           "\": no molecule format has the extension \"." + spelled + "\".";
  return "Unable to read \"" + std::string(name) + "\": " + kFormats[format].description +
         " files (\"." + spelled + "\") are written, never read.";
}

bool QvIsGzipFileName(const char* name) {
  if (name == nullptr) return false;
  const size_t length = std::strlen(name);
  // The length test comes first because length - 3 would wrap around for a shorter name.
  return length >= 3 && name[length - 3] == '.' &&
         std::tolower(static_cast<unsigned char>(name[length - 2])) == 'g' &&
         std::tolower(static_cast<unsigned char>(name[length - 1])) == 'z';
}

bool QvIsExtensionOnlyName(const char* name) {
  if (name == nullptr || std::strcmp(name, "-") == 0) return false;
  const char* extension = QvGetFileExtension(name);
  // An extension at name + 1 means the name's first character is the dot that begins it: ".smi.gz"
  // qualifies, but ".a.sdf" does not, since its extension starts at the second dot. ".gz" alone
  // has no extension and gives false.
  return extension != nullptr && (extension == name + 1 || extension == name);
}

bool QvIsReadableFormat(unsigned format) {
  return format >= 1 && format < QvFormat::MAXFORMAT && kFormats[format].defaultIFlavor != 0;
}

bool QvIsWritableFormat(unsigned format) {
  return format >= 1 && format < QvFormat::MAXFORMAT && kFormats[format].defaultOFlavor != 0;
}

// Judges the flavour word, not whether the format can be read: MOPAC and SLN accept a word without
// format bits, yet their rows mark them as not readable. QvIsReadableFormat answers that question.
bool QvIsValidIFlavor(unsigned format, unsigned flavour) {
  if (!IsValidGenericPart(flavour)) return false;
  const unsigned g = flavour & 0x3FFF;
  switch (format) {
    case QvFormat::SMI: case QvFormat::CXSMILES: return g <= 3;
    case QvFormat::MDL: case QvFormat::SDF: case QvFormat::RDF: return g <= 15;
    case QvFormat::PDB: case QvFormat::JSON: return true;
    case QvFormat::MOL2: case QvFormat::FASTA: return (g & ~0x3u) == 0;
    case QvFormat::MOL2H: return (g & ~0x1u) == 0;
    case QvFormat::XYZ: return (g & ~0x1Fu) == 0;
    case QvFormat::MMOD: return (g & ~0x80u) == 0;
    // The bit is required, not just allowed: 0x4001, the default in the table, passes and 0x4000
    // fails. CIF below is equally strict and takes only 0x1FF in its format bits.
    case QvFormat::CDX: return g == 1;
    case QvFormat::CSV: return g <= 1;
    case QvFormat::CIF: return g == 0x1FF;
    case QvFormat::MMCIF: return (g & ~0x7Fu) == 0;
    case QvFormat::USM: case QvFormat::ISM: case QvFormat::CAN: case QvFormat::MOPAC:
    case QvFormat::QVB: case QvFormat::SLN: case QvFormat::SKC: case QvFormat::INCHI:
    case QvFormat::QVZ:
      return g == 0;
    default:
      return false;
  }
}

bool QvIsValidOFlavor(unsigned format, unsigned flavour) {
  if (format == QvFormat::RDF || format == QvFormat::SKC || format == QvFormat::UNDEFINED ||
      format >= QvFormat::MAXFORMAT)
    return false;
  if (!IsValidGenericPart(flavour)) return false;
  // Only the ring bit is removed, so the aromaticity bits stay in h, unlike in the input check.
  // Formats tested by a limit or by equality therefore refuse a named model: for MF, 0x4001 leaves
  // 1 and passes, but 0x8001 stays above 1 and fails. Tests that mask low bits alone, as for
  // SMILES, let the model through.
  const unsigned h = flavour & ~0x4000u;
  switch (format) {
    case QvFormat::SMI: case QvFormat::USM: case QvFormat::ISM: case QvFormat::CAN:
    case QvFormat::CXSMILES:
      return (h & 0x2000) == 0;
    // At least one of bits 4 to 6 must be set; the default 0x4117 meets this through 0x10, while a
    // bare 0x4000 is refused.
    case QvFormat::MDL: case QvFormat::SDF: return (h & 0x70) != 0;
    case QvFormat::PDB: return (h & ~0x3FFFu) == 0;
    case QvFormat::MOL2: case QvFormat::INCHI: case QvFormat::INCHIKEY: return (h & 0x3F00) == 0;
    case QvFormat::MOL2H: return (h & 0x3FC0) == 0;
    case QvFormat::MF: case QvFormat::CDX: return h <= 1;
    case QvFormat::XYZ: {
      // Each precision bit is valid alone. With both set, this check also issues a warning besides
      // returning false, so repeated calls repeat the message.
      const bool both = (h & 0xC) == 0xC;
      if (both)
        QvSystem::QvErrorHandler::Warning(
            "QvOFlavor::XYZ::SinglePrecision and QvOFlavor::XYZ::DoublePrecision are mutually "
            "exclusive options");
      return (h & ~0xFu) == 0 && !both;
    }
    case QvFormat::FASTA: case QvFormat::QVB: case QvFormat::QVZ: return h == 0;
    case QvFormat::MOPAC: return h <= 3;
    case QvFormat::MMOD: return h <= 1;
    case QvFormat::SLN: case QvFormat::CIF: return (h & 0x3FFF) == 0;
    case QvFormat::CSV: return h == 1;
    case QvFormat::JSON: return true;
    case QvFormat::MMCIF: return (h & 0x3FFE) == 0;
    default:
      return false;
  }
}

// Never returns 0: a format that cannot be read, or a number out of range, gets ring perception
// alone. Use QvIsReadableFormat to test for readability, not this value.
unsigned QvGetDefaultIFlavor(unsigned format) {
  if (format < QvFormat::MAXFORMAT && kFormats[format].defaultIFlavor != 0)
    return kFormats[format].defaultIFlavor;
  return 0x4000;
}

unsigned QvGetDefaultOFlavor(unsigned format) {
  return format < QvFormat::MAXFORMAT ? kFormats[format].defaultOFlavor : 0;
}

void QvApplyGenericFlavor(QvMolBase& mol, unsigned flavour, unsigned defaultModel,
                          bool overwrite, unsigned maxRingSize, bool iterate) {
  namespace G = QvIFlavor::Generic;
  if (flavour & G::Rings) QvPerceiveRings(mol);
  // The cases match a single model bit, so a word with two of them lands in the default branch,
  // just like a word with none.
  switch (flavour & G::AromaticityMask) {
    case G::MDLAromaticity: QvAssignAromaticFlags(mol, 5, overwrite, 0, false); break;
    case G::MMFFAromaticity: QvAssignAromaticFlags(mol, 4, overwrite, 6, true); break;
    case G::TriposAromaticity: QvAssignAromaticFlags(mol, 3, overwrite, 0, false); break;
    case G::TrelvanAromaticity: QvAssignAromaticFlags(mol, 2, overwrite, 0, false); break;
    case G::DaylightAromaticity: QvAssignAromaticFlags(mol, 1, overwrite, 0, false); break;
    // Only here do the caller's maxRingSize and iterate apply; a named model brings its own
    // values, such as 6 and true for MMFF. The caller's overwrite is passed on in each case.
    default: QvAssignAromaticFlags(mol, defaultModel, overwrite, maxRingSize, iterate); break;
  }
}

}  // namespace QvChem
