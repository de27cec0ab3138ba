/*
 * Converts atom and bond masks to and from the text used in fingerprint type strings. Reading
 * tries a short list of presets first and then a flag table that knows the single names; writing
 * uses the table alone, so a preset comes back as its separate flags. Shared templates and helpers
 * do the work, and the public functions just pair them with the atom or the bond data.
 */
#include "classicfp/fp_type_names.h"

#include <string_view>

namespace QvTanager {

namespace {

using QvSystem::QvFlagNameTable;

struct Preset {
  std::string_view name;
  int value;
};

constexpr Preset kAtomPresets[] = {
    {"None", QvFPAtomType::None},
    {"DefaultAtom", QvFPAtomType::DefaultPathAtom},
    {"DefaultPathAtom", QvFPAtomType::DefaultPathAtom},
    {"DefaultCircularAtom", QvFPAtomType::DefaultCircularAtom},
    {"DefaultTreeAtom", QvFPAtomType::DefaultTreeAtom},
};

constexpr Preset kBondPresets[] = {
    {"None", QvFPBondType::None},
    {"DefaultBond", QvFPBondType::DefaultPathBond},
    {"DefaultPathBond", QvFPBondType::DefaultPathBond},
    {"DefaultCircularBond", QvFPBondType::DefaultCircularBond},
    {"DefaultTreeBond", QvFPBondType::DefaultTreeBond},
};

// The match is exact and on the whole text. A result of 0 is a real hit ("None"), so callers must
// test for >= 0 and not for non-zero.
template <std::size_t N>
int FindPreset(const Preset (&presets)[N], const std::string& text) {
  for (const Preset& preset : presets)
    if (preset.name == text) return preset.value;
  return -1;
}

// The preset is tried first so that its name never reaches the table, which would report it as
// unknown.
template <std::size_t N>
bool IsValidMask(const Preset (&presets)[N], const QvFlagNameTable& table,
                 const std::string& text) {
  return FindPreset(presets, text) >= 0 || table.IsValid(text);
}

// "None" and an invalid text both give 0, so a caller that must tell them apart asks the matching
// validity function first, as the type string parser does.
template <std::size_t N>
unsigned MaskFromString(const Preset (&presets)[N], const QvFlagNameTable& table,
                        const std::string& text) {
  const int preset = FindPreset(presets, text);
  return static_cast<unsigned>(preset >= 0 ? preset : table.Parse(text, 0));
}

// Zero is handled apart because no table entry stands for it. Mask 3 of the bond table becomes
// "Order|Chiral".
std::string MaskToString(const QvFlagNameTable& table, unsigned mask) {
  if (mask == 0) return "None";
  return table.GetName(static_cast<int>(mask), "invalid");
}

}  // namespace

// Built once, on the first call. Names do not follow bit values: 4239 is written as
// "AtmNum|Arom|Chiral|FCharge|HCount|EqHalo", with HCount (4096) before EqHalo (128). Moving an
// entry changes the type strings written from then on.
const QvFlagNameTable& QvGetFPAtomTypeTable() {
  // The order of the entries is the order of names in written masks.
  static const QvFlagNameTable table(
      "QvFPAtomType", QvFlagNameTable::Flags,
      {
          {"AtmNum", QvFPAtomType::AtmNum, ""},
          {"Arom", QvFPAtomType::Arom, ""},
          {"Chiral", QvFPAtomType::Chiral, ""},
          {"FCharge", QvFPAtomType::FCharge, ""},
          {"HvyDeg", QvFPAtomType::HvyDeg, ""},
          {"Hyb", QvFPAtomType::Hyb, ""},
          {"InRing", QvFPAtomType::InRing, ""},
          {"HCount", QvFPAtomType::HCount, ""},
          {"EqArom", QvFPAtomType::EqArom, "aromatic atoms are equal"},
          {"EqHalo", QvFPAtomType::EqHalo, "halogen atoms are equal"},
          {"EqHBAcc", QvFPAtomType::EqHBAcc, "hydrogen bond acceptor atoms are equal"},
          {"EqHBDon", QvFPAtomType::EqHBDon, "hydrogen bond donor atoms are equal"},
      });
  return table;
}

const QvFlagNameTable& QvGetFPBondTypeTable() {
  static const QvFlagNameTable table("QvFPBondType", QvFlagNameTable::Flags,
                                     {
                                         {"Order", QvFPBondType::Order, ""},
                                         {"Chiral", QvFPBondType::Chiral, ""},
                                         {"InRing", QvFPBondType::InRing, ""},
                                     });
  return table;
}

int QvFPAtomTypePreset(const std::string& text) { return FindPreset(kAtomPresets, text); }
int QvFPBondTypePreset(const std::string& text) { return FindPreset(kBondPresets, text); }

bool QvIsValidFPAtomType(const std::string& text) {
  return IsValidMask(kAtomPresets, QvGetFPAtomTypeTable(), text);
}
bool QvIsValidFPBondType(const std::string& text) {
  return IsValidMask(kBondPresets, QvGetFPBondTypeTable(), text);
}

unsigned QvFPAtomTypeFromString(const std::string& text) {
  return MaskFromString(kAtomPresets, QvGetFPAtomTypeTable(), text);
}
unsigned QvFPBondTypeFromString(const std::string& text) {
  return MaskFromString(kBondPresets, QvGetFPBondTypeTable(), text);
}

std::string QvFPAtomTypeToString(unsigned mask) {
  return MaskToString(QvGetFPAtomTypeTable(), mask);
}
std::string QvFPBondTypeToString(unsigned mask) {
  return MaskToString(QvGetFPBondTypeTable(), mask);
}

}  // namespace QvTanager
