// The atom and bond type masks of path, circular and tree fingerprint types, and their text
// form in type strings: flag names joined by "|", or one of a few named presets.

#ifndef QV_CLASSICFP_FP_TYPE_NAMES_H
#define QV_CLASSICFP_FP_TYPE_NAMES_H

#include <string>

#include "foundation/flag_table.h"

namespace QvTanager {

// Atom properties that tell atoms apart.
namespace QvFPAtomType {
enum : unsigned {
  None = 0,
  AtmNum = 1,
  Arom = 2,
  Chiral = 4,
  FCharge = 8,
  HvyDeg = 16,
  Hyb = 32,
  InRing = 64,
  EqHalo = 128,
  EqArom = 256,
  EqHBAcc = 512,
  EqHBDon = 1024,
  HCount = 4096,
  DefaultPathAtom = 191,
  DefaultCircularAtom = 4239,
  DefaultTreeAtom = 63,
};
}

// Bond properties that tell bonds apart.
namespace QvFPBondType {
enum : unsigned {
  None = 0,
  Order = 1,
  Chiral = 2,
  InRing = 4,
  DefaultPathBond = 3,
  DefaultCircularBond = 1,
  DefaultTreeBond = 1,
};
}

// The name tables ("QvFPAtomType", "QvFPBondType"), built on first use and only read after.
const QvSystem::QvFlagNameTable& QvGetFPAtomTypeTable();
const QvSystem::QvFlagNameTable& QvGetFPBondTypeTable();

// The value of a preset named by the whole text ("DefaultPathAtom"), or -1.
int QvFPAtomTypePreset(const std::string& text);
int QvFPBondTypePreset(const std::string& text);

// A preset, or flag names joined by "|"; an unknown name is reported as a warning.
bool QvIsValidFPAtomType(const std::string& text);
bool QvIsValidFPBondType(const std::string& text);

// The mask of a text; 0, after the warning, when it is not valid.
unsigned QvFPAtomTypeFromString(const std::string& text);
unsigned QvFPBondTypeFromString(const std::string& text);

// "None" for 0, else the flag names in table order; bits without a name are dropped, and a
// mask with no named bit gives "invalid" after a warning. Presets are never written.
std::string QvFPAtomTypeToString(unsigned mask);
std::string QvFPBondTypeToString(unsigned mask);

}  // namespace QvTanager

#endif
