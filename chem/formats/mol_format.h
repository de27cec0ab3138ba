// The molecule file formats: their numbers, descriptions and file-name extensions, which can
// be read and written, the flavour words that tune each format, and the generic flavour bits
// (ring and aromaticity perception) that every format shares.

#ifndef QV_CHEM_FORMATS_MOL_FORMAT_H
#define QV_CHEM_FORMATS_MOL_FORMAT_H

#include <string>

#include "chem/model/mol_base.h"

namespace QvChem {

namespace QvFormat {
enum : unsigned {
  UNDEFINED = 0,
  SMI = 1,
  MDL = 2,
  PDB = 3,
  MOL2 = 4,
  USM = 5,
  ISM = 6,
  MOL2H = 7,
  SDF = 8,
  CAN = 9,
  MF = 10,
  XYZ = 11,
  FASTA = 12,
  MOPAC = 13,
  QVB = 14,
  MMOD = 15,
  SLN = 16,
  RDF = 17,
  CDX = 18,
  SKC = 19,
  INCHI = 20,
  INCHIKEY = 21,
  CSV = 22,
  JSON = 23,
  CIF = 24,
  QVZ = 25,
  MMCIF = 26,
  CXSMILES = 27,
  MAXFORMAT = 28,
};
}

// Input flavour words: bits 0-13 belong to the format, bits 14-19 are generic.
namespace QvIFlavor {
namespace Generic {
enum : unsigned {
  Rings = 0x4000,
  MDLAromaticity = 0x8000,
  MMFFAromaticity = 0x10000,
  TriposAromaticity = 0x20000,
  TrelvanAromaticity = 0x40000,
  DaylightAromaticity = 0x80000,
  AromaticityMask = 0xF8000,
  FormatMask = 0x3FFF,
};
}
namespace SMI {
enum : unsigned { Strict = 0x1, NoKekulize = 0x2 };
}
namespace MDL {
enum : unsigned { KeepEmpty = 0x4 };
}
namespace MOL2 {
enum : unsigned { Hydrogens = 0x1, KeepNames = 0x2 };
}
}  // namespace QvIFlavor

namespace QvOFlavor {
namespace Generic {
using namespace QvIFlavor::Generic;
}
namespace XYZ {
enum : unsigned { SinglePrecision = 0x4, DoublePrecision = 0x8 };
}
namespace MOL2 {
enum : unsigned { Hydrogens = 0x10, Substructures = 0x20, FiveDecimals = 0x40, ForceField = 0x80 };
}
namespace MF {
enum : unsigned { Title = 0x1 };  // the title after the formula
}
namespace INCHI {
enum : unsigned { Title = 0x80 };  // the title after the identifier or key
}
namespace MDL {
enum : unsigned {
  ChargeLines = 0x1,     // "M  CHG" and "M  RAD" whenever there are entries
  IsotopeLines = 0x2,    // "M  ISO" whenever there are entries
  RGroupLines = 0x4,     // "M  RGP" whenever there are entries
  V3000 = 0x8,           // always V3000
  AtomParity = 0x10,     // dispatch: parities from stereo
  ClearParity = 0x20,    // dispatch: parities removed
  Depict2D = 0x100,      // dispatch: 2D coordinates where the drawing cannot show the stereo
  ClearBadStereo = 0x200,  // dispatch: stereo the 2D drawing misrepresents is cleared
  NoRemainingCollection = 0x400,  // V3000: no collection for stereo atoms outside groups
  NoTimeStamp = 0x800,   // the program line without date and time
};
}
}  // namespace QvOFlavor

// The table's description; a number above 27 is reported and gives "".
const char* QvGetFormatDescription(unsigned format);
// The extension of a file name, pointing into it ("dir/a.sdf.gz" gives "sdf.gz"); null when
// the name has none. A final ".gz" alone is not an extension.
const char* QvGetFileExtension(const char* name);
// The format an extension selects (its part before any further dot); 0 when unknown.
unsigned QvGetFileFormat(const char* extension);
// Why molecules cannot be read from a file of this name: its extension names no format, or
// one that is only written. Empty when the extension names a readable format, and for names
// without one (those are read in the stream's current format).
std::string QvUnreadableFileNameMessage(const char* name);
bool QvIsGzipFileName(const char* name);
// ".sdf", ".smi.gz" and the like: names that stand for standard input or output.
bool QvIsExtensionOnlyName(const char* name);
bool QvIsReadableFormat(unsigned format);
bool QvIsWritableFormat(unsigned format);
bool QvIsValidIFlavor(unsigned format, unsigned flavour);
bool QvIsValidOFlavor(unsigned format, unsigned flavour);
unsigned QvGetDefaultIFlavor(unsigned format);
// 0 for formats that cannot be written.
unsigned QvGetDefaultOFlavor(unsigned format);
// Ring perception for bit 0x4000, then aromaticity under the model the flavour names, or
// under defaultModel with QvAssignAromaticFlags' options when it names none.
void QvApplyGenericFlavor(QvMolBase& mol, unsigned flavour, unsigned defaultModel,
                          bool overwrite, unsigned maxRingSize, bool iterate);

}  // namespace QvChem

#endif
