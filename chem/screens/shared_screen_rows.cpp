// The rows the molecule and MDL tables share, in registration order (see screen_table.h): the
// fused-ring and ring-framework rows, list targets relative to the fused-ring list; the
// tertiary and quaternary rows, list targets relative to the tertiary pattern list, slot
// targets relative to the "tertiary uncommon" slot. Never reorder or edit them: they fix
// stored bits of both screen types.

#include "chem/screens/screen_table.h"

namespace QvChem {

namespace {

using K = QvScreenRowKind;
using B = QvBranchingScreenList;
using R = QvRingSystemScreenList;

}  // namespace

// In these SMARTS texts * is any atom and ~ any bond, so the rows test ring shape alone, whatever
// the elements and bond orders. The fused rows are two rings sharing one bond. In
// "*1~*~*~*2~*~1~*~*~*~2" closure 1 joins atoms 1 and 5 and closure 2 joins atoms 4 and 8: two
// 5-rings over 8 atoms. The other four are 5-7, 6-7, 5-6 and 6-6. The framework rows join two
// separate rings directly or by a chain: 5-5 with 0 to 3 atoms between them, then 5-6 and 6-6 with
// 0 to 4 each.
const QvScreenTableRow kRingSystemScreenRows[] = {
    {K::Pattern, static_cast<std::uint16_t>(R::FusedRing), 0, {}, {}, "fused ring ", "*1~*~*~*2~*~1~*~*~*~2"},
    {K::Pattern, static_cast<std::uint16_t>(R::FusedRing), 0, {}, {}, "fused ring ", "*1~*~*~*2~*~1~*~*~*~*~*~2"},
    {K::Pattern, static_cast<std::uint16_t>(R::FusedRing), 0, {}, {}, "fused ring ", "*1~*~*~*~*2~*~1~*~*~*~*~*~2"},
    {K::MultiPattern, static_cast<std::uint16_t>(R::FusedRing), 3, {}, {}, "fused ring ", "*1~*~*~*2~*~1~*~*~*~*~2"},
    {K::MultiPattern, static_cast<std::uint16_t>(R::FusedRing), 3, {}, {}, "fused ring ", "*1~*~*~*~*2~*~1~*~*~*~*~2"},
    {K::Pattern, static_cast<std::uint16_t>(R::RingFramework), 0, {}, {}, "ring framework ", "*1~*~*~*~*~1~*2~*~*~*~*~2"},
    {K::Pattern, static_cast<std::uint16_t>(R::RingFramework), 0, {}, {}, "ring framework ", "*1~*~*~*~*~1~*~*2~*~*~*~*~2"},
    {K::Pattern, static_cast<std::uint16_t>(R::RingFramework), 0, {}, {}, "ring framework ", "*1~*~*~*~*~1~*~*~*2~*~*~*~*~2"},
    {K::Pattern, static_cast<std::uint16_t>(R::RingFramework), 0, {}, {}, "ring framework ", "*1~*~*~*~*~1~*~*~*~*2~*~*~*~*~2"},
    {K::Pattern, static_cast<std::uint16_t>(R::RingFramework), 0, {}, {}, "ring framework ", "*1~*~*~*~*~1~*2~*~*~*~*~*~2"},
    {K::Pattern, static_cast<std::uint16_t>(R::RingFramework), 0, {}, {}, "ring framework ", "*1~*~*~*~*~1~*~*2~*~*~*~*~*~2"},
    {K::Pattern, static_cast<std::uint16_t>(R::RingFramework), 0, {}, {}, "ring framework ", "*1~*~*~*~*~1~*~*~*2~*~*~*~*~*~2"},
    {K::Pattern, static_cast<std::uint16_t>(R::RingFramework), 0, {}, {}, "ring framework ", "*1~*~*~*~*~1~*~*~*~*2~*~*~*~*~*~2"},
    {K::Pattern, static_cast<std::uint16_t>(R::RingFramework), 0, {}, {}, "ring framework ", "*1~*~*~*~*~1~*~*~*~*~*2~*~*~*~*~*~2"},
    {K::Pattern, static_cast<std::uint16_t>(R::RingFramework), 0, {}, {}, "ring framework ", "*1~*~*~*~*~*~1~*2~*~*~*~*~*~2"},
    {K::Pattern, static_cast<std::uint16_t>(R::RingFramework), 0, {}, {}, "ring framework ", "*1~*~*~*~*~*~1~*~*2~*~*~*~*~*~2"},
    {K::Pattern, static_cast<std::uint16_t>(R::RingFramework), 0, {}, {}, "ring framework ", "*1~*~*~*~*~*~1~*~*~*2~*~*~*~*~*~2"},
    {K::Pattern, static_cast<std::uint16_t>(R::RingFramework), 0, {}, {}, "ring framework ", "*1~*~*~*~*~*~1~*~*~*~*2~*~*~*~*~*~2"},
    {K::Pattern, static_cast<std::uint16_t>(R::RingFramework), 0, {}, {}, "ring framework ", "*1~*~*~*~*~*~1~*~*~*~*~*2~*~*~*~*~*~2"},
};
// Taken from the array, the count follows the table: 5 fused-ring and 14 framework rows give 19.
// It has to stand after the full definition, since sizeof needs the bound that the initializer
// fixes; a source that sees only an extern declaration without a bound cannot work it out and must
// read this constant. A const at namespace scope has internal linkage unless it is declared
// extern, so the table and its count reach other sources only through such a declaration.
const std::size_t kRingSystemScreenRowCount =
    sizeof(kRingSystemScreenRows) / sizeof(kRingSystemScreenRows[0]);

// The tertiary half comes first, the quaternary half after it, each with patterns, two slots,
// common and then uncommon count patterns. The 12 tertiary patterns ask for a carbon or nitrogen
// with three neighbours and a nitrogen or oxygen 2, 3 or 4 bonds away; the 6 quaternary ones take
// any atom with four neighbours. The branching atom of a count pattern may be written first, as in
// "[#6](~[#7])(~[#7])~[#8]", or second, as in "[#6]~[#6](~[#7])~[#8]". Slot rows hold a name where
// the others hold SMARTS, so their text must not be parsed as a pattern.
const QvScreenTableRow kBranchingScreenRows[] = {
    {K::Pattern, static_cast<std::uint16_t>(B::Tertiary), 0, {}, {}, "tertiary pattern: ", "[#6](~*)(~*)~*~[#7]"},
    {K::Pattern, static_cast<std::uint16_t>(B::Tertiary), 0, {}, {}, "tertiary pattern: ", "[#6](~*)(~*)~*~*~[#7]"},
    {K::Pattern, static_cast<std::uint16_t>(B::Tertiary), 0, {}, {}, "tertiary pattern: ", "[#6](~*)(~*)~*~*~*~[#7]"},
    {K::Pattern, static_cast<std::uint16_t>(B::Tertiary), 0, {}, {}, "tertiary pattern: ", "[#6](~*)(~*)~*~[#8]"},
    {K::Pattern, static_cast<std::uint16_t>(B::Tertiary), 0, {}, {}, "tertiary pattern: ", "[#6](~*)(~*)~*~*~[#8]"},
    {K::Pattern, static_cast<std::uint16_t>(B::Tertiary), 0, {}, {}, "tertiary pattern: ", "[#6](~*)(~*)~*~*~*~[#8]"},
    {K::Pattern, static_cast<std::uint16_t>(B::Tertiary), 0, {}, {}, "tertiary pattern: ", "[#7](~*)(~*)~*~[#7]"},
    {K::Pattern, static_cast<std::uint16_t>(B::Tertiary), 0, {}, {}, "tertiary pattern: ", "[#7](~*)(~*)~*~*~[#7]"},
    {K::Pattern, static_cast<std::uint16_t>(B::Tertiary), 0, {}, {}, "tertiary pattern: ", "[#7](~*)(~*)~*~*~*~[#7]"},
    {K::Pattern, static_cast<std::uint16_t>(B::Tertiary), 0, {}, {}, "tertiary pattern: ", "[#7](~*)(~*)~*~[#8]"},
    {K::Pattern, static_cast<std::uint16_t>(B::Tertiary), 0, {}, {}, "tertiary pattern: ", "[#7](~*)(~*)~*~*~[#8]"},
    {K::Pattern, static_cast<std::uint16_t>(B::Tertiary), 0, {}, {}, "tertiary pattern: ", "[#7](~*)(~*)~*~*~*~[#8]"},
    {K::Slot, 0, 0, {}, {}, "", "tertiary uncommon"},
    {K::Slot, 1, 0, {}, {}, "", "tertiary rare"},
    {K::CountPattern, static_cast<std::uint16_t>(B::TertiaryCommon), 0, {}, {}, "", "[#6]~[#6](~[#6])~[#6]"},
    {K::CountPattern, static_cast<std::uint16_t>(B::TertiaryCommon), 0, {}, {}, "", "[#6]~[#6](~[#6])~[#8]"},
    {K::CountPattern, static_cast<std::uint16_t>(B::TertiaryCommon), 0, {}, {}, "", "[#6]~[#6](~[#6])~[#7]"},
    {K::CountPattern, static_cast<std::uint16_t>(B::TertiaryCommon), 0, {}, {}, "", "[#6]~[#7](~[#6])~[#6]"},
    {K::CountPattern, static_cast<std::uint16_t>(B::TertiaryCommon), 0, {}, {}, "", "[#6]~[#6](~[#8])~[#8]"},
    {K::CountPattern, static_cast<std::uint16_t>(B::TertiaryCommon), 0, {}, {}, "", "[#6]~[#6](~[#7])~[#8]"},
    {K::CountPattern, static_cast<std::uint16_t>(B::TertiaryCommon), 0, {}, {}, "", "[#16]~[#6](~[#6])~[#6]"},
    {K::CountPattern, static_cast<std::uint16_t>(B::TertiaryCommon), 0, {}, {}, "", "[#17]~[#6](~[#6])~[#6]"},
    {K::CountPattern, static_cast<std::uint16_t>(B::TertiaryCommon), 0, {}, {}, "", "[#6]~[#6](~[#7])~[#7]"},
    {K::CountPattern, static_cast<std::uint16_t>(B::TertiaryCommon), 0, {}, {}, "", "[#6](~[#7])(~[#7])~[#8]"},
    {K::CountPattern, static_cast<std::uint16_t>(B::TertiaryCommon), 0, {}, {}, "", "[#16](~[#6])(~[#8])~[#8]"},
    {K::CountPattern, static_cast<std::uint16_t>(B::TertiaryCommon), 0, {}, {}, "", "[#6]~[#6](~[#6])~[#9]"},
    {K::CountPattern, static_cast<std::uint16_t>(B::TertiaryCommon), 0, {}, {}, "", "[#6](~[#7])(~[#7])~[#7]"},
    {K::CountPattern, static_cast<std::uint16_t>(B::TertiaryCommon), 0, {}, {}, "", "[#16](~[#7])(~[#8])~[#8]"},
    {K::CountPattern, static_cast<std::uint16_t>(B::TertiaryCommon), 0, {}, {}, "", "[#16](~[#6])(~[#7])~[#8]"},
    {K::CountPattern, static_cast<std::uint16_t>(B::TertiaryCommon), 0, {}, {}, "", "[#16]~[#6](~[#6])~[#7]"},
    {K::CountPattern, static_cast<std::uint16_t>(B::TertiaryCommon), 0, {}, {}, "", "[#6]~[#7](~[#6])~[#7]"},
    {K::CountPattern, static_cast<std::uint16_t>(B::TertiaryCommon), 0, {}, {}, "", "[#6](~[#7])(~[#8])~[#8]"},
    {K::CountPattern, static_cast<std::uint16_t>(B::TertiaryCommon), 0, {}, {}, "", "[#16]~[#6](~[#7])~[#7]"},
    {K::CountPattern, static_cast<std::uint16_t>(B::TertiaryCommon), 0, {}, {}, "", "[#16]~[#7](~[#6])~[#6]"},
    {K::CountPattern, static_cast<std::uint16_t>(B::TertiaryCommon), 0, {}, {}, "", "[#35]~[#6](~[#6])~[#6]"},
    {K::CountPattern, static_cast<std::uint16_t>(B::TertiaryCommon), 0, {}, {}, "", "[#6]~[#7](~[#8])~[#8]"},
    {K::CountPattern, static_cast<std::uint16_t>(B::TertiaryUncommon), 0, {}, {}, "", "[#6]~[#6](~[#9])~[#9]"},
    {K::CountPattern, static_cast<std::uint16_t>(B::TertiaryUncommon), 0, {}, {}, "", "[#6](~[#9])(~[#9])~[#9]"},
    {K::CountPattern, static_cast<std::uint16_t>(B::TertiaryUncommon), 0, {}, {}, "", "[#16](~[#8])(~[#8])~[#8]"},
    {K::CountPattern, static_cast<std::uint16_t>(B::TertiaryUncommon), 0, {}, {}, "", "[#15](~[#8])(~[#8])~[#8]"},
    {K::CountPattern, static_cast<std::uint16_t>(B::TertiaryUncommon), 0, {}, {}, "", "[#16](~[#6])(~[#6])~[#8]"},
    {K::CountPattern, static_cast<std::uint16_t>(B::TertiaryUncommon), 0, {}, {}, "", "[#53]~[#6](~[#6])~[#6]"},
    {K::CountPattern, static_cast<std::uint16_t>(B::TertiaryUncommon), 0, {}, {}, "", "[#15](~[#6])(~[#8])~[#8]"},
    {K::CountPattern, static_cast<std::uint16_t>(B::TertiaryUncommon), 0, {}, {}, "", "[#6]~[#7](~[#6])~[#8]"},
    {K::CountPattern, static_cast<std::uint16_t>(B::TertiaryUncommon), 0, {}, {}, "", "[#16]~[#6](~[#16])~[#7]"},
    {K::Pattern, static_cast<std::uint16_t>(B::Quaternary), 0, {}, {}, "quertenary_patterns: ", "*(~*)(~*)(~*)~*~[#7]"},
    {K::Pattern, static_cast<std::uint16_t>(B::Quaternary), 0, {}, {}, "quertenary_patterns: ", "*(~*)(~*)(~*)~*~*~[#7]"},
    {K::Pattern, static_cast<std::uint16_t>(B::Quaternary), 0, {}, {}, "quertenary_patterns: ", "*(~*)(~*)(~*)~*~*~*~[#7]"},
    {K::Pattern, static_cast<std::uint16_t>(B::Quaternary), 0, {}, {}, "quertenary_patterns: ", "*(~*)(~*)(~*)~*~[#8]"},
    {K::Pattern, static_cast<std::uint16_t>(B::Quaternary), 0, {}, {}, "quertenary_patterns: ", "*(~*)(~*)(~*)~*~*~[#8]"},
    {K::Pattern, static_cast<std::uint16_t>(B::Quaternary), 0, {}, {}, "quertenary_patterns: ", "*(~*)(~*)(~*)~*~*~*~[#8]"},
    {K::Slot, 2, 0, {}, {}, "", "quaternary uncommon"},
    {K::Slot, 3, 0, {}, {}, "", "quaternary rare"},
    {K::CountPattern, static_cast<std::uint16_t>(B::QuaternaryCommon), 0, {}, {}, "", "[#6]~[#6](~[#6])(~[#6])~[#6]"},
    {K::CountPattern, static_cast<std::uint16_t>(B::QuaternaryCommon), 0, {}, {}, "", "[#6]~[#6](~[#6])(~[#6])~[#8]"},
    {K::CountPattern, static_cast<std::uint16_t>(B::QuaternaryCommon), 0, {}, {}, "", "[#16](~[#6])(~[#7])(~[#8])~[#8]"},
    {K::CountPattern, static_cast<std::uint16_t>(B::QuaternaryCommon), 0, {}, {}, "", "[#6]~[#6](~[#9])(~[#9])~[#9]"},
    {K::CountPattern, static_cast<std::uint16_t>(B::QuaternaryUncommon), 0, {}, {}, "", "[#6]~[#6](~[#6])(~[#6])~[#7]"},
    {K::CountPattern, static_cast<std::uint16_t>(B::QuaternaryUncommon), 0, {}, {}, "", "[#6]~[#7](~[#6])(~[#6])~[#6]"},
    {K::CountPattern, static_cast<std::uint16_t>(B::QuaternaryUncommon), 0, {}, {}, "", "[#6]~[#6](~[#6])(~[#8])~[#8]"},
    {K::CountPattern, static_cast<std::uint16_t>(B::QuaternaryUncommon), 0, {}, {}, "", "[#16](~[#6])(~[#8])(~[#8])~[#8]"},
    {K::CountPattern, static_cast<std::uint16_t>(B::QuaternaryUncommon), 0, {}, {}, "", "[#15](~[#8])(~[#8])(~[#8])~[#8]"},
    {K::CountPattern, static_cast<std::uint16_t>(B::QuaternaryUncommon), 0, {}, {}, "", "[#16]~[#6](~[#6])(~[#6])~[#6]"},
    {K::CountPattern, static_cast<std::uint16_t>(B::QuaternaryUncommon), 0, {}, {}, "", "[#6]~[#6](~[#6])(~[#6])~[#9]"},
    {K::CountPattern, static_cast<std::uint16_t>(B::QuaternaryUncommon), 0, {}, {}, "", "[#16](~[#6])(~[#6])(~[#8])~[#8]"},
    {K::CountPattern, static_cast<std::uint16_t>(B::QuaternaryUncommon), 0, {}, {}, "", "[#15](~[#6])(~[#8])(~[#8])~[#8]"},
};
// The tertiary half has 12 patterns, 2 slots, 22 common and 9 uncommon count patterns; the
// quaternary half has 6, 2, 4 and 9, which makes 66 rows. The table has no end marker, so a loop
// over it must stop at this count. It counts rows of every kind, the four Slot rows included, and
// so is larger than the number of SMARTS texts, which is 62.
const std::size_t kBranchingScreenRowCount =
    sizeof(kBranchingScreenRows) / sizeof(kBranchingScreenRows[0]);

}  // namespace QvChem
