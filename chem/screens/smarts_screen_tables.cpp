// The registration sequence of the SMARTS screen creator: the constructor and the constant
// tables it reads. FROZEN: the n-th new description takes entry n of the bit-order table, so
// moving, adding, dropping or retyping an entry (blanks and odd spellings such as "orto" and
// "rate" included) changes the meaning of every later stored bit.

#include <initializer_list>
#include <string>
#include <vector>

#include "chem/screens/bit_order_tables.h"
#include "chem/screens/bond_setters.h"
#include "chem/screens/element_sets.h"
#include "chem/screens/element_setters.h"
#include "chem/screens/exocyclic_atoms.h"
#include "chem/screens/molecule_screen_creator.h"
#include "chem/screens/smarts_screen_creator.h"
#include "chem/screens/smarts_screen_tables.h"
#include "chem/screens/valence_setters.h"

namespace QvChem {

// Supplies the constant tables and the construction steps that give each screen feature its bit.
// The constructor hands the bit-order table to the base class and sizes namedBits; AddRingEntries
// then takes registration positions 0 to 314 and AddBondAndAtomEntries takes 315 to 875.
// Descriptions arrive by three routes: Name stores a bit under a slot number, the pattern helpers
// compile SMARTS and register texts for them, and MakeCountThresholds registers a setter's text
// once per count. Slots and positions are separate series: slot 143 is position 523. Count-only
// SMARTS are compiled in sequence but take no position.
const QvSMARTSScreenShape kSMARTSScreenNitrogenShapes[13] = {
    {"N-C-C", false, false, {7, 1, 6, 1, 6}},
    {"N-C=C", false, false, {7, 1, 6, 2, 6}},
    {"N-C-N", false, false, {7, 1, 6, 1, 7}},
    {"N-C=N", false, false, {7, 1, 6, 2, 7}},
    {"C-N-N", false, false, {6, 1, 7, 1, 7}},
    {"C-N=N", false, false, {6, 1, 7, 2, 7}},
    {"C(-C)(-C)-N", true, false, {6, 1, 6, 1, 6, 1, 7}},
    {"C(=C)(-C)-N", true, false, {6, 2, 6, 1, 6, 1, 7}},
    {"C(~C)(~C)=N", true, false, {6, 0, 6, 0, 6, 2, 7}},
    {"N(-C)(-C)-C", true, false, {7, 1, 6, 1, 6, 1, 6}},
    {"C(~C)(~C)~N (in ring)", true, true, {6, 0, 6, 0, 6, 0, 7}},
    {"C(~C)(~N)~N (in ring)", true, true, {6, 0, 6, 0, 7, 0, 7}},
    {"N(~C)(~C)~C (in ring)", true, true, {7, 0, 6, 0, 6, 0, 6}},
};

// A shape's number list alternates atomic numbers and bond orders, with 0 for a bond of any order:
// O=C~C~C~C=O is {8, 2, 6, 0, 6, 0, 6, 0, 6, 2, 8}. When the first flag is false the numbers run
// along a chain. When it is true the first number is the centre and each later pair is a bond from
// it and the neighbour at its end, so C(-C)(=O)-O is centre 6 with the pairs 1-6, 2-8 and 1-8. The
// second flag is set on the "(in ring)" rows.
const QvSMARTSScreenShape kSMARTSScreenOxygenShapes[13] = {
    {"O-C-C", false, false, {8, 1, 6, 1, 6}},
    {"O-C=C", false, false, {8, 1, 6, 2, 6}},
    {"O-C-O", false, false, {8, 1, 6, 1, 8}},
    {"O-C=O", false, false, {8, 1, 6, 2, 8}},
    {"O=C-C=C", false, false, {8, 2, 6, 1, 6, 2, 6}},
    {"O-C-C-O", false, false, {8, 1, 6, 1, 6, 1, 8}},
    {"O=C-C=O", false, false, {8, 2, 6, 1, 6, 2, 8}},
    {"O=C~C~C~C=O", false, false, {8, 2, 6, 0, 6, 0, 6, 0, 6, 2, 8}},
    {"C(-C)(-C)-O", true, false, {6, 1, 6, 1, 6, 1, 8}},
    {"C(-C)(-C)=O", true, false, {6, 1, 6, 1, 6, 2, 8}},
    {"C(=C)(-C)-O", true, false, {6, 2, 6, 1, 6, 1, 8}},
    {"C(-C)(=O)-O", true, false, {6, 1, 6, 2, 8, 1, 8}},
    {"C(~C)(~C)~O (in ring)", true, true, {6, 0, 6, 0, 6, 0, 8}},
};

// These two carry the pattern list's prefix.
const QvSMARTSScreenShape kSMARTSScreenSulfurShapes[2] = {
    {"S pattern S~C~S", false, false, {16, 0, 6, 0, 16}},
    {"S pattern  C(-C)(-C)-S", true, false, {6, 1, 6, 1, 6, 1, 16}},
};

// No row uses bond order 0, so N-C=O {7, 1, 6, 2, 8} and N=C=O {7, 2, 6, 2, 8} stay separate
// features. The ten rows fill slots 171 to 180; an eleventh would land in slot 181, which
// 'propane' uncommon writes later.
const QvSMARTSScreenShape kSMARTSScreenNitrogenOxygenShapes[10] = {
    {"N-C-O", false, false, {7, 1, 6, 1, 8}},
    {"N-C=O", false, false, {7, 1, 6, 2, 8}},
    {"N=C=O", false, false, {7, 2, 6, 2, 8}},
    {"O=N-O", false, false, {8, 2, 7, 1, 8}},
    {"O-N-C", false, false, {8, 1, 7, 1, 6}},
    {"O=N-C", false, false, {8, 2, 7, 1, 6}},
    {"C(-N)(=O)-O", true, false, {6, 1, 7, 2, 8, 1, 8}},
    {"C(-C)(=O)-N", true, false, {6, 1, 6, 2, 8, 1, 7}},
    {"N(-C)(=O)-O", true, false, {7, 1, 6, 2, 8, 1, 8}},
    {"C(-N)(-N)=O", true, false, {6, 1, 7, 1, 7, 2, 8}},
};

namespace {

// A digit after an atom opens a ring bond and its second use closes it. In the first entry atoms 1
// to 5 close ring 1 and atoms 4 to 8 close ring 2: two five-membered rings sharing the bond
// between atoms 4 and 5. The other two fuse 5 with 7 and 6 with 7 members. Since * and ~ accept
// any atom and any bond, aromatic and saturated systems hit alike.
const char* const kFusedRings[] = {
    "*1~*~*~*2~*~1~*~*~*~2", "*1~*~*~*2~*~1~*~*~*~*~*~2", "*1~*~*~*~*2~*~1~*~*~*~*~*~2",
};

// Five fused to six, then six fused to six members. They are kept apart from the list above
// because each registers the counts 1 and 2: that list takes positions 47 to 49, these take 50 to
// 53.
const char* const kFusedRingMultis[] = {
    "*1~*~*~*2~*~1~*~*~*~*~2", "*1~*~*~*~*2~*~1~*~*~*~*~2",
};

// Two rings joined by a wildcard chain, ordered by ring size and then by linker length: 5 with 5
// over 0 to 3 atoms, 5 with 6 over 0 to 4, and 6 with 6 over 0 to 4. A closing ~1 is a bond and
// not an atom, so *1~*~*~*~*~1 has five members. In *1~*~*~*~*~1~*~*2~*~*~*~*~2 the next * is the
// single linker atom and *2 starts the second ring.
const char* const kRingFrameworks[] = {
    "*1~*~*~*~*~1~*2~*~*~*~*~2", "*1~*~*~*~*~1~*~*2~*~*~*~*~2", "*1~*~*~*~*~1~*~*~*2~*~*~*~*~2",
    "*1~*~*~*~*~1~*~*~*~*2~*~*~*~*~2", "*1~*~*~*~*~1~*2~*~*~*~*~*~2",
    "*1~*~*~*~*~1~*~*2~*~*~*~*~*~2", "*1~*~*~*~*~1~*~*~*2~*~*~*~*~*~2",
    "*1~*~*~*~*~1~*~*~*~*2~*~*~*~*~*~2", "*1~*~*~*~*~1~*~*~*~*~*2~*~*~*~*~*~2",
    "*1~*~*~*~*~*~1~*2~*~*~*~*~*~2", "*1~*~*~*~*~*~1~*~*2~*~*~*~*~*~2",
    "*1~*~*~*~*~*~1~*~*~*2~*~*~*~*~*~2", "*1~*~*~*~*~*~1~*~*~*~*2~*~*~*~*~*~2",
    "*1~*~*~*~*~*~1~*~*~*~*~*2~*~*~*~*~*~2",
};

// An entry's place is its offset from slot 47, so "3-membered O~C~C" at index 3 lands in slot 50.
const char* const kRing3Names[] = {
    "3-membered ring", "3-membered ring min 1 hetero", "3-membered C~C~C", "3-membered O~C~C",
    "3-membered N~C~C", "3-membered uncommon",
};

// Compiled into ring3CountPatterns without a description, so this list moves no bit position. Its
// order still decides each pattern's index in that member.
const char* const kRing3Counts[] = {
    "[#6]1~[#6]~[#6]~1", "[#7]1~[#6]~[#6]~1", "[#8]1~[#6]~[#6]~1",
};

const char* const kRing4Names[] = {
    "4-membered ring", "4-membered ring min 1 hetero", "4-membered C~C~C~C", "4-membered O~C~C~C",
    "4-membered N~C~C~C", "4-membered uncommon",
};

const char* const kRing4Counts[] = {
    "[#6]1~[#6]~[#6]~[#6]~1", "[#7]1~[#6]~[#6]~[#6]~1", "[#8]1~[#6]~[#6]~[#6]~1",
};

// Twenty-nine texts for slots 59 to 87. The length has to stay 29: the six-membered names start at
// slot 88 and would overwrite the slot of any extra entry.
const char* const kRing5Names[] = {
    "5-membered ring (1X)", "5-membered ring (2X)", "5-membered ring min 1 hetero (1X)",
    "5-membered ring min 1 hetero (2X)", "5-membered ring min 2 hetero",
    "5-membered ring min 3 hetero", "5-membered ring min 4 carbons", "5-membered ring min 1 N",
    "5-membered ring min 2 N", "5-membered ring min 1 O", "5-membered ring min 1 S",
    "5-membered aromatic ring", "5-membered aromatic ring exactly 1 N",
    "5-membered aromatic ring min 1 N", "5-membered aromatic ring min 1 O",
    "5-membered aromatic ring min 1 S", "5-membered saturated ring",
    "5-membered saturated ring min 1 N", "5-membered saturated ring min 1 O",
    "5-membered carbon ring", "5-membered C~C~C~C~C", "5-membered N~C~C~C~C",
    "5-membered N~N~C~C~C", "5-membered N~C~N~C~C", "5-membered O~C~C~C~C",
    "5-membered O~C~O~C~C", "5-membered S~C~C~C~C", "5-membered S~C~N~C~C", "5-membered uncommon",
};

// Each entry reads once around a five-membered ring from its first atom. The third has nitrogens
// side by side at places 1 and 2, the fourth at places 1 and 3 with a carbon between them. Because
// the bonds are all ~ and the atoms are given by number, aromatic and saturated rings match the
// same entry.
const char* const kRing5Counts[] = {
    "[#6]1~[#6]~[#6]~[#6]~[#6]~1", "[#7]1~[#6]~[#6]~[#6]~[#6]~1", "[#7]1~[#7]~[#6]~[#6]~[#6]~1",
    "[#7]1~[#6]~[#7]~[#6]~[#6]~1", "[#8]1~[#6]~[#6]~[#6]~[#6]~1", "[#8]1~[#6]~[#8]~[#6]~[#6]~1",
    "[#16]1~[#6]~[#8]~[#6]~[#6]~1", "[#16]1~[#6]~[#7]~[#6]~[#6]~1",
};

// Slots 88 to 116. Variants such as (1X), (2X) and (3X) are separate texts with separate bits, not
// one entry with a count list as in the setter tables.
const char* const kRing6Names[] = {
    "6-membered ring (1X)", "6-membered ring (2X)", "6-membered ring (3X)",
    "6-membered ring min 1 hetero (1X)", "6-membered ring min 1 hetero (2X)",
    "6-membered ring min 2 hetero (1X)", "6-membered ring min 3 hetero (1X)",
    "6-membered ring min 5 carbons", "6-membered ring min 1 N", "6-membered ring min 2 N",
    "6-membered ring min 1 O", "6-membered ring min 1 S", "6-membered aromatic ring (1X)",
    "6-membered aromatic ring (2X)", "6-membered aromatic ring min 1 N",
    "6-membered aromatic ring min 1 O", "6-membered aromatic ring min 1 S",
    "6-membered saturated ring", "6-membered saturated ring min 1 N",
    "6-membered saturated ring min 1 O", "6-membered carbon ring (1X)",
    "6-membered carbon ring (2X)", "6-membered C~C~C~C~C~C", "6-membered N~C~C~C~C~C",
    "6-membered N~N~C~C~C~C", "6-membered N~C~N~C~C~C", "6-membered N~C~C~N~C~C",
    "6-membered O~C~C~C~C~C", "6-membered uncommon",
};

// The three two-nitrogen rings differ in the distance between the nitrogens: places 1 and 2,
// places 1 and 3, and places 1 and 4, the last being opposite corners of the ring.
const char* const kRing6Counts[] = {
    "[#6]1~[#6]~[#6]~[#6]~[#6]~[#6]~1", "[#7]1~[#6]~[#6]~[#6]~[#6]~[#6]~1",
    "[#7]1~[#7]~[#6]~[#6]~[#6]~[#6]~1", "[#7]1~[#6]~[#7]~[#6]~[#6]~[#6]~1",
    "[#7]1~[#6]~[#6]~[#7]~[#6]~[#6]~1", "[#8]1~[#6]~[#6]~[#6]~[#6]~[#6]~1",
};

// Slots 117 to 132. Up to nine members each size has its own texts; from ten on, one text spans
// several sizes, and the spans join without gaps from 10 to 30, so a 14-membered ring belongs to
// "13-15-membered ring".
const char* const kLargerRingNames[] = {
    "7-membered ring", "7-membered ring min 1 hetero", "7-membered ring min 2 hetero",
    "7-membered aromatic ring", "7-membered saturated ring", "8-membered ring",
    "8-membered ring min 1 hetero", "8-membered ring min 2 hetero", "9-membered ring",
    "9-membered ring min 1 hetero", "9-membered ring min 2 hetero", "10-12-membered ring",
    "13-15-membered ring", "16-19-membered ring", "20-24-membered ring", "25-30-membered ring",
};

// The parenthesised atoms hang on ring atoms 3 and 4, which are neighbours in the five-membered
// ring, hence ortho. Neither substituent carries a ring test, so an atom of a fused ring can serve
// as one.
const char* const kOrtho5Pairs[] = {
    "*1~*~*(~[#6])~*(~[#6])~*~1", "*1~*~*(~[#8])~*(~[#6])~*~1", "*1~*~*(~[#7])~*(~[#6])~*~1",
};

// AddFamily compiles these right after the pairs but gives them no description and so no bit.
// Moving one into the pair list would add a registration and shift each later position by one.
const char* const kOrtho5CountOnly[] = {
    "*1~*~*(~[#8])~*(~[#8])~*~1", "*1~*~*(~[#8])~*(~[#7])~*~1", "*1~*~*(~[#6])~*(~[#16])~*~1",
};

// Here one partner is a ring atom itself: ring atom 4 is the named element and ring atom 5, next
// to it, carries the atom written after the closure. In *~1*~*~[#7]~*~1~[#6] that is a ring
// nitrogen beside a carbon-bearing atom. The first two atoms have no bond symbol between them,
// which SMARTS reads as single or aromatic, unlike the ~ elsewhere.
const char* const kOrtho5Atoms[] = {
    "*~1*~*~[#7]~*~1~[#6]", "*~1*~*~[#8]~*~1~[#6]", "*~1*~*~[#7]~*~1~[#7]",
    "*~1*~*~[#7]~*~1~[#8]", "*~1*~*~[#16]~*~1~[#6]", "*~1*~*~[#16]~*~1~[#7]",
    "*~1*~*~[#7]~*~1~[#16]",
};

// The substituted ring atoms are 2 and 4, with atom 3 between them on the short side and atoms 5
// and 1 on the long one.
const char* const kMeta5Pairs[] = {
    "*1~*(~[#6])~*~*(~[#6])~*~1", "*1~*(~[#8])~*~*(~[#6])~*~1", "*1~*(~[#7])~*~*(~[#6])~*~1",
};

const char* const kMeta5CountOnly[] = {
    "*1~*(~[#8])~*~*(~[#8])~*~1", "*1~*(~[#8])~*~*(~[#7])~*~1", "*1~*(~[#6])~*~*(~[#16])~*~1",
};

// Ring atom 3 is the named element and ring atom 5 bears the substituent, with atom 4 between
// them. The substituent stands in parentheses because the ring closure ~1 still follows on the
// same atom.
const char* const kMeta5Atoms[] = {
    "*~1*~[#7]~*~*(~[#6])~1", "*~1*~[#8]~*~*(~[#6])~1", "*~1*~[#16]~*~*(~[#6])~1",
    "*~1*~[#7]~*~*(~[#7])~1",
};

// Ring atoms 3 and 4 of six carry the substituents. Seven pairs register here, after the family's
// four multi-pattern counts, so they take positions 185 to 191.
const char* const kOrtho6Pairs[] = {
    "*1~*~*(~[#6])~*(~[#6])~*~*~1", "*1~*~*(~[#8])~*(~[#6])~*~*~1",
    "*1~*~*(~[#7])~*(~[#6])~*~*~1", "*1~*~*(~[#8])~*(~[#8])~*~*~1",
    "*1~*~*(~[#8])~*(~[#7])~*~*~1", "*1~*~*(~[#7])~*(~[#7])~*~*~1",
    "*1~*~*(~[#6])~*(~[#16])~*~*~1",
};

const char* const kOrtho6CountOnly[] = {
    "*1~*~*(~[#6])~*(~[#17])~*~*~1", "*1~*~*(~[#9])~*(~[#6])~*~*~1",
    "*1~*~*(~[#7])~*(~[#16])~*~*~1",
};

// Ring atom 5 is the named element and the neighbouring atom 6, which closes the ring, bears the
// substituent.
const char* const kOrtho6Atoms[] = {
    "*~1*~*~*~[#7]~*~1~[#6]", "*~1*~*~*~[#8]~*~1~[#6]", "*~1*~*~*~[#7]~*~1~[#7]",
    "*~1*~*~*~[#8]~*~1~[#8]", "*~1*~*~*~[#7]~*~1~[#8]",
};

// The substituents sit on ring atoms 3 and 5 with atom 4 between them. The element pairs come in
// the same order as in the ortho list.
const char* const kMeta6Pairs[] = {
    "*1~*~*(~[#6])~*~*(~[#6])~*~1", "*1~*~*(~[#8])~*~*(~[#6])~*~1",
    "*1~*~*(~[#7])~*~*(~[#6])~*~1", "*1~*~*(~[#8])~*~*(~[#8])~*~1",
    "*1~*~*(~[#8])~*~*(~[#7])~*~1", "*1~*~*(~[#7])~*~*(~[#7])~*~1",
    "*1~*~*(~[#6])~*~*(~[#16])~*~1",
};

const char* const kMeta6CountOnly[] = {
    "*1~*~*(~[#6])~*~*(~[#17])~*~1", "*1~*~*(~[#9])~*~*(~[#6])~*~1",
    "*1~*~*(~[#8])~*~*(~[#16])~*~1", "*1~*~*(~[#7])~*~*(~[#17])~*~1",
    "*1~*~*(~[#7])~*~*(~[#16])~*~1", "*1~*~*(~[#6])~*~*(~[#35])~*~1",
    "*1~*~*(~[#9])~*~*(~[#7])~*~1",
};

// Ring atom 4 is the named element and atom 6 bears the substituent, so atom 5 separates them.
const char* const kMeta6Atoms[] = {
    "*~1*~*~[#7]~*~*~1~[#6]", "*~1*~*~[#7]~*~*~1~[#7]", "*~1*~*~[#8]~*~*~1~[#6]",
    "*~1*~*~[#7]~*~*~1~[#8]", "*~1*~*~[#8]~*~*~1~[#8]",
};

// Ring atoms 2 and 5 are opposite, with two ring atoms on either side. There are six pairs against
// seven for ortho and meta, since nitrogen with nitrogen is in the count-only list of this family.
const char* const kPara6Pairs[] = {
    "*1~*(~[#6])~*~*~*(~[#6])~*~1", "*1~*(~[#8])~*~*~*(~[#6])~*~1",
    "*1~*(~[#7])~*~*~*(~[#6])~*~1", "*1~*(~[#8])~*~*~*(~[#8])~*~1",
    "*1~*(~[#8])~*~*~*(~[#7])~*~1", "*1~*(~[#6])~*~*~*(~[#16])~*~1",
};

const char* const kPara6CountOnly[] = {
    "*1~*(~[#6])~*~*~*(~[#17])~*~1", "*1~*(~[#9])~*~*~*(~[#6])~*~1",
    "*1~*(~[#7])~*~*~*(~[#7])~*~1", "*1~*(~[#9])~*~*~*(~[#7])~*~1",
    "*1~*(~[#7])~*~*~*(~[#16])~*~1",
};

// Ring atom 3 is the named element and atom 6 bears the substituent, three bonds away in both
// directions round the ring.
const char* const kPara6Atoms[] = {
    "*~1*~[#7]~*~*~*~1~[#6]", "*~1*~[#7]~*~*~*~1~[#8]", "*~1*~[#7]~*~*~*~1~[#7]",
    "*~1*~[#8]~*~*~*~1~[#6]", "*~1*~[#8]~*~*~*~1~[#8]",
};

// A SMARTS with the match counts that AddMultiPattern is to register for it; the ring exo tables
// are built from these.
struct CountedSmarts {
  const char* smarts;
  // The list does not own its numbers; they live as long as the table that was initialised with
  // them, here for the whole run. Assigning a new braced list to such a field later would leave it
  // pointing at numbers that are gone.
  std::initializer_list<int> counts;
};

// The ring is fixed in three ways: spelled out for 5 and 6 members, by [r3,r4,r7,r8] with two ring
// neighbours for those sizes, and by [!r0], any ring atom, for the rest. The last atom hangs on
// the ring atom before it. Entries overlap on purpose of their bond symbols: a carbon
// double-bonded to a five-membered ring matches both the =[#6] and the ~[#6] form. The counts add
// up to 37 positions, 234 to 270.
const CountedSmarts kRingExoFirst[] = {
    {"*1~*~*~*~*~1-[#6]", {1}},
    {"*1~*~*~*~*~1=[#6]", {1}},
    {"*1~*~*~*~*~1~[#6]", {1, 2, 3}},
    {"*1~*~*~*~*~*~1-[#6]", {1}},
    {"*1~*~*~*~*~*~1=[#6]", {1}},
    {"*1~*~*~*~*~*~1~[#6]", {1, 2, 3}},
    {"[r3,r4,r7,r8](~[!r0])(~[!r0])-[#6]", {1}},
    {"[r3,r4,r7,r8](~[!r0])(~[!r0])=[#6]", {1}},
    {"[r3,r4,r7,r8](~[!r0])(~[!r0])~[#6]", {1}},
    {"*1~*~*~*~*~1-[#7]", {1}},
    {"*1~*~*~*~*~1=[#7]", {1}},
    {"*1~*~*~*~*~1~[#7]", {1}},
    {"*1~*~*~*~*~*~1-[#7]", {1}},
    {"*1~*~*~*~*~*~1=[#7]", {1}},
    {"*1~*~*~*~*~*~1~[#7]", {1, 2}},
    {"[r3,r4,r7,r8](~[!r0])(~[!r0])~[#7]", {1}},
    {"*1~*~*~*~*~1-[#8]", {1}},
    {"*1~*~*~*~*~1=[#8]", {1}},
    {"*1~*~*~*~*~1~[#8]", {1, 2}},
    {"*1~*~*~*~*~*~1-[#8]", {1}},
    {"*1~*~*~*~*~*~1=[#8]", {1}},
    {"*1~*~*~*~*~*~1~[#8]", {1, 2}},
    {"[r3,r4,r7,r8](~[!r0])(~[!r0])~[#8]", {1}},
    {"*1~*~*~*~*~1~[#16]", {1}},
    {"*1~*~*~*~*~*~1~[#16]", {1}},
    {"[!r0](~[!r0])(~[!r0])~[#16]", {1}},
    {"[r3,r4,r7,r8](~[!r0])(~[!r0])~[#16]", {1}},
    {"[!r0](~[!r0])(~[!r0])~[#9,#17,#35,#53]", {1, 2, 3}},
};

// A five-membered ring, then a six-membered one, each with one to four wildcard atoms between the
// ring and the element that replaces [?]. Each entry needs its placeholder, because the expansion
// looks it up without testing that it was found.
const char* const kRingExoTemplates1[] = {
    "*1~*~*~*~*~1~*~[?]", "*1~*~*~*~*~1~*~*~[?]", "*1~*~*~*~*~1~*~*~*~[?]",
    "*1~*~*~*~*~1~*~*~*~*~[?]", "*1~*~*~*~*~*~1~*~[?]", "*1~*~*~*~*~*~1~*~*~[?]",
    "*1~*~*~*~*~*~1~*~*~*~[?]", "*1~*~*~*~*~*~1~*~*~*~*~[?]",
};

// The same one to four linker atoms, starting from an atom in a 3-, 4-, 7- or 8-membered ring. It
// is a separate table because it is expanded after the first one has gone through all three
// elements.
const char* const kRingExoTemplates2[] = {
    "[r3,r4,r7,r8](~[!r0])(~[!r0])~*~[?]", "[r3,r4,r7,r8](~[!r0])(~[!r0])~*~*~[?]",
    "[r3,r4,r7,r8](~[!r0])(~[!r0])~*~*~*~[?]", "[r3,r4,r7,r8](~[!r0])(~[!r0])~*~*~*~*~[?]",
};

// Fluorine, chlorine, bromine and iodine share one entry per distance, so two different halogens
// both count towards the 2. These eight registrations, positions 307 to 314, close the ring part.
const CountedSmarts kRingExoLast[] = {
    {"[!r0](~[!r0])(~[!r0])~*~[#9,#17,#35,#53]", {1, 2}},
    {"[!r0](~[!r0])(~[!r0])~*~*~[#9,#17,#35,#53]", {1, 2}},
    {"[!r0](~[!r0])(~[!r0])~*~*~*~[#9,#17,#35,#53]", {1, 2}},
    {"[!r0](~[!r0])(~[!r0])~*~*~*~*~[#9,#17,#35,#53]", {1, 2}},
};

// The atom before the parentheses is the hub: [#6]~[#6](~[#7])~[#7] is a carbon with one carbon
// and two nitrogen neighbours. Larger entries can contain smaller ones, so a molecule matching
// [#6]~[#6](~[#6])(~[#6])~[#7] also matches [#6]~[#6](~[#6])~[#7]. The 58 entries take positions
// 536 to 593.
const char* const kNitrogenPatterns[] = {
    "[#6]~[#7](~[#6])~[#6]", "[#6]~[#6](~[#7])~[#7]", "[#6]~[#6](~[#6])~[#7]",
    "[#6]~[#7](~[#6])~[#7]", "[#6](~[#7])(~[#7])~[#7]", "[#6]~[#7](~[#6])~[#6]~[#7]",
    "[#6]~[#6](~[#7])~[#7]~[#7]", "[#6]~[#7]~[#7]~[#6]~[#7]", "[#6]~[#7]~[#6]~[#7]~[#7]",
    "[#6](~[#6]~[#7]~[#7])~[#7]", "[#6](~[#7])~[#7]~[#6]~[#7]", "[#6]~[#6](~[#6])~[#7]~[#7]",
    "[#6]~[#6]~[#7]~[#7]~[#6]", "[#6]~[#6]~[#6](~[#7])~[#7]", "[#6]~[#6]~[#6]~[#7]~[#7]",
    "[#6]~[#7]~[#6]~[#7]~[#6]", "[#6]~[#6](~[#7])~[#7]~[#6]", "[#6](~[#6]~[#6]~[#7]~[#6])",
    "[#6]~[#6](~[#6]~[#7])~[#7]", "[#6](~[#6]~[#7])~[#6]~[#7]", "[#6]~[#6](~[#6])~[#6]~[#7]",
    "[#6]~[#6](~[#6])~[#7]~[#6]", "[#6]~[#6]~[#7]~[#6]~[#6]", "[#6]~[#6]~[#6](~[#6])~[#7]",
    "[#6]~[#7](~[#6]~[#7])~[#7]", "[#6]~[#7](~[#6])(~[#6])~[#6]", "[#6]~[#6](~[#6])(~[#6])~[#7]",
    "[#6]~[#7]~[#7](~[#6])~[#6]", "[#6]~[#6]~[#7](~[#6])~[#7]", "[#6](~[#6](~[#7])~[#7])~[#7]",
    "[#6]~[#6]~[#7]~[#7]~[#7]", "[#6]~[#6](~[#6])~[#6](~[#6])~[#7]",
    "[#6]~[#6]~[#7]~[#6](~[#6])~[#6]", "[#6]~[#6](~[#6])~[#6]~[#7]~[#6]",
    "[#6]~[#6]~[#6](~[#6])~[#7]~[#6]", "[#6]~[#6]~[#6](~[#6]~[#6])~[#7]",
    "[#6]~[#6]~[#6]~[#6](~[#6])~[#7]", "[#6]~[#6](~[#6]~[#6]~[#7])~[#7]",
    "[#6](~[#6]~[#6]~[#7])~[#6]~[#7]", "[#6]~[#6]~[#6](~[#6]~[#7])~[#7]",
    "[#6]~[#6](~[#6]~[#7])~[#7]~[#6]", "[#6]~[#6](~[#6]~[#7]~[#6])~[#7]",
    "[#6]~[#7](~[#6])~[#6]~[#6]~[#7]", "[#6]~[#6]~[#6]~[#7]~[#6]~[#7]",
    "[#6]~[#7]~[#6]~[#6]~[#7]~[#6]", "[#6]~[#6]~[#7]~[#6]~[#6]~[#7]",
    "[#6]~[#6](~[#6])~[#7](~[#6])~[#6]", "[#6]~[#6](~[#6])~[#6]~[#6]~[#7]",
    "[#6]~[#6]~[#7](~[#6])~[#6]~[#6]", "[#6]~[#6]~[#6]~[#7](~[#6])~[#6]",
    "[#6]~[#7]~[#6]~[#7](~[#6])~[#6]", "[#6](~[#6]~[#7]~[#6]~[#7])~[#7]",
    "[#6]~[#6](~[#7]~[#6])~[#7]~[#6]", "[#6]~[#6]~[#6]~[#6](~[#7])~[#7]",
    "[#6]~[#6](~[#6]~[#7])~[#6]~[#7]", "[#6]~[#6]~[#6](~[#7])~[#7]~[#6]",
    "[#6]~[#6]~[#7]~[#6](~[#6])~[#7]", "[#6]~[#6](~[#6])~[#7]~[#6]~[#7]",
};

// Entries with the same atoms differ by branching: [#6]~[#6]~[#6]~[#6]~[#8] is a straight chain,
// while [#6]~[#6](~[#6])~[#6]~[#8] has a branched second carbon. Bond orders are left open
// throughout; exact ones belong to the shape rows registered just before.
const char* const kOxygenPatterns[] = {
    "[#6]~[#6](~[#8])~[#8]", "[#6]~[#6](~[#6])~[#8]", "[#6]~[#6](~[#6]~[#8])~[#8]",
    "[#6]~[#6]~[#8]~[#6]~[#8]", "[#6]~[#6](~[#8])~[#8]~[#6]", "[#6]~[#6]~[#8]~[#6]~[#6]",
    "[#6](~[#6]~[#8])~[#6]~[#8]", "[#6]~[#6](~[#6])~[#8]~[#6]", "[#6]~[#6]~[#6]~[#8]~[#6]",
    "[#6]~[#6]~[#6](~[#8])~[#8]", "[#6]~[#6]~[#6](~[#6])~[#8]", "[#6]~[#6](~[#6])~[#6]~[#8]",
    "[#6]~[#6]~[#6]~[#6]~[#8]", "[#6]~[#8]~[#6]~[#8]~[#6]", "[#6]~[#8]~[#6]~[#6]~[#8]",
    "[#8]~[#6]~[#6]~[#8]~[#6]~[#8]", "[#6](~[#6](~[#8])~[#8])~[#8]",
    "[#6]~[#6](~[#6])(~[#6])~[#8]", "[#6]~[#6](~[#6])(~[#8])~[#8]",
    "[#6]~[#6]~[#6]~[#6](~[#8])~[#8]", "[#6]~[#6]~[#6](~[#6]~[#6])~[#8]",
    "[#6]~[#6]~[#6]~[#6]~[#6]~[#8]", "[#6]~[#6]~[#6](~[#6])(~[#6])~[#8]",
    "[#6](~[#6](~[#6]~[#8])~[#8])~[#8]", "[#6]~[#6](~[#6])(~[#6])~[#6]~[#8]",
    "[#6]~[#6](~[#6]~[#8])~[#6]~[#8]", "[#6]~[#6](~[#6])~[#8]~[#6]~[#8]",
    "[#6]~[#6](~[#6])~[#6](~[#8])~[#8]", "[#6]~[#6](~[#6]~[#8])~[#8]~[#6]",
    "[#6]~[#8]~[#6]~[#6]~[#6]~[#8]", "[#6]~[#6](~[#6]~[#8]~[#6])~[#8]",
    "[#6]~[#6](~[#6](~[#6])~[#8])~[#8]", "[#6]~[#6]~[#8]~[#6]~[#6]~[#8]",
    "[#6]~[#6]~[#6](~[#8])~[#8]~[#6]", "[#6]~[#6]~[#6]~[#8]~[#6]~[#8]",
    "[#6]~[#6]~[#8]~[#6](~[#6])~[#8]", "[#6](~[#6]~[#6]~[#8])~[#6]~[#8]",
    "[#6]~[#6]~[#6](~[#6]~[#8])~[#8]", "[#6]~[#6](~[#6]~[#6]~[#8])~[#8]",
    "[#6]~[#6](~[#6])~[#6]~[#8]~[#6]", "[#6]~[#6]~[#8]~[#6](~[#6])~[#6]",
    "[#6]~[#6]~[#6]~[#8]~[#6]~[#6]", "[#6]~[#6](~[#6])~[#6](~[#6])~[#8]",
    "[#6]~[#6]~[#6]~[#6]~[#8]~[#6]", "[#6]~[#6](~[#6])~[#6]~[#6]~[#8]",
};

// Sulfur is written first even where it is not at the end of the chain:
// [#16](~[#6])~[#6]~[#6]~[#6] describes C~S~C~C~C.
const char* const kSulfurPatterns[] = {
    "[#16]~[#6](~[#6])~[#6]", "[#16](~[#6])~[#6](~[#6])~[#6]", "[#16](~[#6])~[#6]~[#6]~[#6]",
    "[#16]~[#6]~[#6]~[#6]~[#6]", "[#16]~[#6]~[#6](~[#6])~[#6]", "[#16](~[#6]~[#6])~[#6]~[#6]",
    "[#16]~[#6]~[#6]~[#6]~[#6]~[#6]", "[#16](~[#6])~[#6](~[#6])~[#6]~[#6]",
    "[#16](~[#6]~[#6])~[#6]~[#6]~[#6]", "[#16]~[#6](~[#6]~[#6])~[#6]~[#6]",
    "[#16]~[#6](~[#6])~[#6]~[#6]~[#6]", "[#16](~[#6])~[#6]~[#6]~[#6]~[#6]",
};

// The 61 entries make this the longest pattern list, positions 676 to 736. Where the two hetero
// atoms swap roles both forms are listed: [#6]~[#6](~[#6]~[#7])~[#8] has the oxygen on the hub,
// [#6]~[#6](~[#6]~[#8])~[#7] the nitrogen.
const char* const kNitrogenOxygenPatterns[] = {
    "[#6]~[#7](~[#8])~[#8]", "[#6](~[#7])(~[#8])~[#8]", "[#6]~[#6](~[#7])~[#8]",
    "[#6](~[#7])(~[#7])~[#8]", "[#7]~[#6]~[#6]~[#8]~[#6]~[#8]", "[#8]~[#6]~[#6]~[#7]~[#6]~[#7]",
    "[#6]~[#6]~[#8]~[#6]~[#7]", "[#6]~[#6](~[#7]~[#7])~[#8]", "[#6]~[#7]~[#6]~[#8]~[#6]",
    "[#6]~[#7](~[#6])~[#6]~[#8]", "[#6]~[#7]~[#6](~[#8])~[#8]", "[#6]~[#7]~[#7]~[#6]~[#8]",
    "[#6]~[#6]~[#6]~[#7]~[#8]", "[#6]~[#6](~[#6])~[#7]~[#8]", "[#6]~[#6](~[#6]~[#7])~[#8]",
    "[#6]~[#6](~[#6]~[#8])~[#7]", "[#6]~[#6](~[#7]~[#6])~[#8]", "[#6]~[#7]~[#6]~[#6]~[#8]",
    "[#6]~[#6]~[#7]~[#6]~[#8]", "[#6]~[#6]~[#6](~[#7])~[#8]", "[#6](~[#6]~[#7])~[#6]~[#8]",
    "[#6](~[#6](~[#7])~[#8])~[#8]", "[#6]~[#6](~[#7])~[#8]~[#6]", "[#6](~[#7]~[#6]~[#8])~[#8]",
    "[#6](~[#7])~[#7]~[#6]~[#8]", "[#6](~[#6](~[#7])~[#8])~[#7]", "[#6]~[#8]~[#6]~[#6]~[#7]",
    "[#6](~[#6]~[#8])~[#7]~[#8]", "[#6](~[#6]~[#8])~[#7]~[#7]", "[#6](~[#6]~[#7]~[#8])~[#7]",
    "[#6]~[#7]~[#6]~[#6]~[#6]~[#8]", "[#6](~[#6]~[#6]~[#8])~[#6]~[#7]",
    "[#6]~[#6](~[#6](~[#6])~[#8])~[#7]", "[#6]~[#7]~[#6]~[#6](~[#7])~[#8]",
    "[#6]~[#7]~[#6](~[#6]~[#7])~[#8]", "[#6](~[#6]~[#7]~[#6]~[#8])~[#7]",
    "[#6]~[#6]~[#8]~[#6]~[#6]~[#7]", "[#6](~[#6]~[#8])~[#7]~[#6]~[#8]",
    "[#6]~[#6](~[#7](~[#6])~[#6])~[#8]", "[#6]~[#6](~[#6])~[#6](~[#7])~[#8]",
    "[#6]~[#7]~[#6]~[#6]~[#8]~[#6]", "[#6]~[#8]~[#6]~[#6]~[#6]~[#7]",
    "[#6]~[#6]~[#6](~[#6]~[#7])~[#8]", "[#6]~[#6](~[#6]~[#7])~[#6]~[#8]",
    "[#6]~[#6](~[#6]~[#6]~[#8])~[#7]", "[#6]~[#6](~[#6]~[#6]~[#7])~[#8]",
    "[#6]~[#6](~[#6]~[#7]~[#6])~[#8]", "[#6]~[#6]~[#6](~[#6]~[#8])~[#7]",
    "[#6]~[#6](~[#6]~[#8])~[#7]~[#6]", "[#6]~[#7](~[#6])~[#6]~[#6]~[#8]",
    "[#6]~[#6](~[#6])~[#7]~[#6]~[#8]", "[#6]~[#6]~[#6]~[#6](~[#7])~[#8]",
    "[#6]~[#6]~[#6](~[#7]~[#6])~[#8]", "[#6]~[#6]~[#7]~[#6](~[#6])~[#8]",
    "[#6]~[#6]~[#6]~[#7]~[#6]~[#8]", "[#6]~[#6]~[#7]~[#6]~[#6]~[#8]",
    "[#6]~[#6](~[#6]~[#8]~[#6])~[#7]", "[#6]~[#6](~[#6](~[#8])~[#8])~[#7]",
    "[#6](~[#6]~[#7])~[#6](~[#7])~[#8]", "[#6]~[#7]~[#6]~[#6](~[#8])~[#8]",
    "[#6]~[#6](~[#6](~[#7])~[#8])~[#7]",
};

// Positions 737 to 756. Unlike the nitrogen, oxygen, sulfur and nitrogen-oxygen lists, no shape
// rows come directly before this one.
const char* const kNitrogenSulfurPatterns[] = {
    "[#16]~[#6](~[#7])~[#7]", "[#16](~[#6])~[#6]~[#7]", "[#16]~[#6](~[#6])~[#7]",
    "[#16]~[#7](~[#6])~[#6]", "[#16](~[#6])~[#6](~[#7])~[#7]", "[#16]~[#6]~[#6](~[#6])~[#7]",
    "[#16](~[#6]~[#6]~[#7]~[#6])", "[#16]~[#6]~[#7]~[#6]~[#6]", "[#16](~[#6]~[#6])~[#7]~[#6]",
    "[#16](~[#6])~[#6](~[#6])~[#7]", "[#16]~[#6]~[#7](~[#6])~[#6]", "[#16]~[#6](~[#6])~[#7]~[#6]",
    "[#16](~[#6](~[#6])~[#6])~[#7]", "[#16](~[#6])~[#6]~[#7]~[#6]", "[#16]~[#6](~[#6])~[#6]~[#7]",
    "[#16]~[#6]~[#6]~[#6]~[#7]", "[#16](~[#6])~[#6]~[#6]~[#7]", "[#16]~[#7]~[#6](~[#6])~[#6]",
    "[#16]~[#6](~[#6]~[#6])~[#7]", "[#16]~[#7]~[#6]~[#6]~[#6]",
};

const char* const kOxygenSulfurPatterns[] = {
    "[#16](~[#8])(~[#8])~[#8]", "[#16](~[#6])(~[#8])~[#8]", "[#16](~[#6])~[#6]~[#6]~[#8]",
    "[#16](~[#6](~[#6])~[#6])~[#8]", "[#16]~[#6]~[#6]~[#6]~[#8]", "[#16]~[#6]~[#6](~[#6])~[#8]",
    "[#16](~[#6])(~[#6])~[#8]", "[#16]~[#6](~[#6])~[#6]~[#8]", "[#16]~[#6](~[#6]~[#7])~[#7]",
};

// A single entry at position 766, kept as an array so that Texts and AddPatterns take it like the
// longer lists.
const char* const kPhosphorusOxygenPatterns[] = {
    "[#15](~[#8])(~[#8])~[#8]",
};

const char* const kNitrogenOxygenSulfurPatterns[] = {
    "[#16](~[#7])(~[#8])~[#8]", "[#16](~[#6])(~[#7])~[#8]", "[#7](~[#8])(~[#8])~[#16]",
    "[#16]~[#6]~[#7]~[#6]~[#8]", "[#16](~[#7]~[#6]~[#6])~[#8]", "[#16](~[#6]~[#6])(~[#7])~[#8]",
    "[#16]~[#7]~[#6]~[#6]~[#8]", "[#16]~[#6]~[#6](~[#7])~[#8]", "[#16](~[#7](~[#6])~[#6])~[#8]",
    "[#16]~[#6]~[#6]~[#7]~[#6]~[#8]", "[#16]~[#6]~[#6]~[#7]~[#6]~[#7]",
    "[#16]~[#6]~[#7]~[#6]~[#6]~[#8]", "[#7]~[#6]~[#16]~[#6]~[#6]~[#7]",
};

// Halogens are kept apart here, while the ring exo entries pool them: nine fluorine patterns, then
// eight with chlorine, then five with bromine.
const char* const kHalidePatterns[] = {
    "[#6]~[#6](~[#6])~[#9]", "[#6]~[#6](~[#9])~[#9]", "[#6](~[#9])(~[#9])~[#9]",
    "[#6]~[#6]~[#6]~[#6]~[#9]", "[#6]~[#6](~[#6])~[#6]~[#9]", "[#6]~[#6]~[#6](~[#6])~[#9]",
    "[#6]~[#6](~[#9])(~[#9])~[#9]", "[#6]~[#6]~[#6](~[#9])~[#9]", "[#6]~[#7]~[#6]~[#6]~[#9]",
    "[#17]~[#6](~[#6])~[#6]", "[#17]~[#6](~[#6])(~[#7])", "[#17]~[#6]~[#7]~[#6]~[#6]",
    "[#17]~[#6]~[#6]~[#6]~[#6]", "[#17]~[#6]~[#6]~[#6]~[#7]", "[#17]~[#6]~[#6](~[#6])~[#6]",
    "[#17]~[#6]~[#6]~[#7]~[#6]", "[#17]~[#6](~[#6]~[#6])~[#6]~[#6]", "[#35]~[#6](~[#6])~[#6]",
    "[#35]~[#6]~[#6]~[#6]~[#6]", "[#35]~[#6](~[#6])~[#6]~[#6]", "[#35]~[#6](~[#6])~[#6]~[#7]",
    "[#35]~[#6]~[#6](~[#6])~[#7]",
};

// Each entry is a path of three atoms and two bonds. With parentheses the middle atom comes first,
// so [#6](~[#8])~[#8] is O~C~O, whereas [#6]~[#8]~[#6] has the oxygen in the middle.
const char* const kPropanePatterns[] = {
    "[#6]~[#6]~[#6]", "[#6]~[#6]~[#8]", "[#6]~[#6]~[#7]", "[#6]~[#7]~[#6]", "[#6]~[#8]~[#6]",
    "[#6](~[#8])~[#8]", "[#6](~[#7])~[#8]", "[#6](~[#7])~[#7]", "[#16]~[#6]~[#6]",
    "[#17]~[#6]~[#6]", "[#16](~[#6])~[#6]", "[#6]~[#6]~[#9]", "[#6]~[#7]~[#7]",
    "[#16](~[#8])~[#8]", "[#16](~[#6])~[#8]", "[#16]~[#6]~[#7]", "[#6]~[#7]~[#8]",
    "[#16](~[#7])~[#8]", "[#16](~[#6])~[#7]", "[#16]~[#7]~[#6]", "[#7](~[#8])~[#8]",
    "[#6](~[#9])~[#9]", "[#15](~[#8])~[#8]", "[#6]~[#8]~[#7]", "[#7]~[#7]~[#7]",
    "[#35]~[#6]~[#6]",
};

// Thirty-six further three-atom paths, compiled without a description. The three-atom features
// that do get bits are the 26 entries above and the two names registered after this list,
// 'propane' uncommon and 'propane' rare.
const char* const kPropaneCountPatterns[] = {
    "[#15](~[#6])~[#8]", "[#16]~[#6]~[#8]", "[#15]~[#8]~[#6]", "[#16]~[#6]~[#16]",
    "[#15]~[#6]~[#6]", "[#17]~[#6]~[#7]", "[#16]~[#8]~[#6]", "[#16](~[#7])~[#7]",
    "[#53]~[#6]~[#6]", "[#16]~[#16]~[#6]", "[#6](~[#8])~[#9]", "[#15]~[#6]~[#7]",
    "[#15]~[#6]~[#15]", "[#15]~[#6]~[#8]", "[#15](~[#6])~[#6]", "[#6]~[#8]~[#78]",
    "[#78](~[#8])~[#8]", "[#15]~[#7]~[#6]", "[#14](~[#6])~[#6]", "[#15](~[#7])~[#8]",
    "[#16]~[#6]~[#9]", "[#14]~[#6]~[#6]", "[#7]~[#7]~[#8]", "[#16]~[#6]~[#17]", "[#16]~[#7]~[#7]",
    "[#17]~[#6]~[#17]", "[#15](~[#7])~[#7]", "[#15](~[#16])~[#8]", "[#6]~[#6]~[#80]",
    "[#20]~[#8]~[#6]", "[#20](~[#8])~[#8]", "[#33]~[#6]~[#6]", "[#13](~[#8])~[#8]",
    "[#6]~[#80]~[#8]", "[#15]~[#8]~[#15]", "[#26](~[#8])~[#8]",
};

// Where several four-atom paths share one bit they are joined in a single atom expression:
// [$(A),$(B)] matches an atom from which path A or path B starts. The first entry therefore hits
// for C~C~N~C as well as for C~C~C~N. Splitting such an entry would create an additional
// registration. The list takes the last positions, 830 to 875.
const char* const kButanePatterns[] = {
    "[$([#6]~[#6]~[#7]~[#6]),$([#6]~[#6]~[#6]~[#7])]",
    "[$([#6]~[#6]~[#8]~[#6]),$([#6]~[#6]~[#6]~[#8])]", "[#7]~[#6]~[#6]~[#8]",
    "[$([#6]~[#7]~[#6]~[#8]),$([#6]~[#8]~[#6]~[#7])]", "[#7]~[#6]~[#6]~[#7]",
    "[#8]~[#6]~[#6]~[#8]", "[#8]~[#6]~[#8]~[#6]", "[#7]~[#6]~[#7]~[#6]", "[#6]~[#6]~[#6]~[#17]",
    "[$([#6]~[#6]~[#16]~[#6]),$([#6]~[#6]~[#6]~[#16])]", "[#16]~[#6]~[#6]~[#7]",
    "[#6]~[#6]~[#6]~[#9]", "[$([#6]~[#7]~[#7]~[#6]),$([#6]~[#6]~[#7]~[#7])]",
    "[$([#6]~[#8]~[#16]~[#8]),$([#6]~[#6]~[#16]~[#8]),$([#16]~[#6]~[#16]~[#8])]",
    "[$([#6]~[#16]~[#6]~[#7]),$([#6]~[#7]~[#6]~[#16])]",
    "[$([#6]~[#8]~[#7]~[#6]),$([#6]~[#6]~[#7]~[#8]),$([#6]~[#6]~[#8]~[#7])]",
    "[#7]~[#7]~[#6]~[#7]",
    "[$([#6]~[#6]~[#7]~[#16]),$([#6]~[#7]~[#16]~[#6]),$([#6]~[#6]~[#16]~[#7])]",
    "[#6]~[#7]~[#16]~[#8]", "[#7]~[#7]~[#6]~[#8]", "[#16]~[#6]~[#6]~[#8]",
    "[$([#17]~[#6]~[#6]~[#7]),$([#6]~[#7]~[#6]~[#17])]",
    "[$([#17]~[#6]~[#6]~[#8]),$([#6]~[#8]~[#6]~[#17])]",
    "[$([#6]~[#8]~[#15]~[#8]),$([#6]~[#6]~[#8]~[#15]),$([#6]~[#6]~[#15]~[#8]),$([#8]~[#6]~[#15]~[#8]),$([#15]~[#6]~[#15]~[#8]),$([#6]~[#8]~[#15]~[#6])]",
    "[#7]~[#6]~[#7]~[#16]",
    "[$([#6]~[#6]~[#6]~[#35]),$([#35]~[#6]~[#6]~[#8]),$([#35]~[#6]~[#6]~[#7])]",
    "[$([#6]~[#6]~[#6]~[#53]),$([#53]~[#6]~[#6]~[#8]),$([#53]~[#7]~[#6]~[#8])]",
    "[$([#9]~[#6]~[#6]~[#7]),$([#9]~[#6]~[#7]~[#6])]",
    "[$([#9]~[#6]~[#6]~[#8]),$([#9]~[#6]~[#8]~[#6])]", "[#8]~[#7]~[#6]~[#8]",
    "[#17]~[#6]~[#6]~[#17]",
    "[$([#6]~[#16]~[#6]~[#8]),$([#6]~[#8]~[#6]~[#16]),$([#6]~[#6]~[#8]~[#16])]",
    "[#16]~[#7]~[#6]~[#8]", "[$([#7]~[#7]~[#7]~[#6]),$([#7]~[#7]~[#7]~[#7])]",
    "[#7]~[#6]~[#7]~[#8]", "[$([#7]~[#7]~[#8]~[#16]),$([#6]~[#7]~[#16]~[#7])]",
    "[$([#6]~[#6]~[#16]~[#16]),$([#6]~[#16]~[#16]~[#6])]", "[#7]~[#6]~[#16]~[#8]",
    "[#17]~[#6]~[#6]~[#16]", "[$([#6]~[#16]~[#6]~[#16]),$([#16]~[#6]~[#6]~[#16])]",
    "[$([#9]~[#6]~[#6]~[#9]),$([#17]~[#6]~[#6]~[#9])]",
    "[$([#6]~[#7]~[#15]~[#8]),$([#7]~[#6]~[#15]~[#8])]",
    "[$([#6]~[#7]~[#15]~[#7]),$([#6]~[#7]~[#6]~[#15]),$([#6]~[#6]~[#7]~[#15])]",
    "[$([#6]~[#7]~[#7]~[#8]),$([#7]~[#6]~[#8]~[#7]),$([#8]~[#6]~[#8]~[#7])]",
    "[$([#7]~[#6]~[#16]~[#7]),$([#16]~[#6]~[#16]~[#7])]",
    "[$([#6]~[#6]~[#15]~[#6]),$([#6]~[#6]~[#6]~[#15]),$([#6]~[#8]~[#15]~[#16])]",
};

// Selects the setter class that MakeSetter builds and with it the way a row's a, b and c are read.
// A new value needs its own case there, since a kind without one ends in a null pointer.
enum class K {
  Triple, AliphaticBond, ChainBond, BondOrder, AnyCharge, Charge, HCount, Connections, Degree,
  Element, Aromatic, Aliphatic, Ring, MinHvyValence, Halide, ElementSet, MinHvyValenceSet,
  Adjacent, BondOrderSet, ExoSet,
};
// Stands for an element set in the constant rows; MakeSet turns it into the bit vector when the
// setter is built. None is for kinds that name their element by number or need none.
enum class E { None, NO, OS, NOS, Uncommon, ExceptHCNOS, ExceptHCNO, NaMgFeZn, OtherMetal };

// One counted setter: its description and count list, then its constructor arguments ahead of
// the thresholds (a, b, c in the order of the setter's constructor).
struct SetterRow {
  const char* description;
  // Each number takes one registration position: {1, 2, 3} under one description uses three
  // consecutive ones.
  std::initializer_list<int> counts;
  K kind;
  // Read for the five set-based kinds: ElementSet, MinHvyValenceSet, Adjacent, BondOrderSet and
  // ExoSet.
  E set;
  // What 0 means depends on the kind: an open element or bond order for the bond kinds, a real
  // count of zero hydrogens for HCount, and a mere filler where the setter takes fewer arguments.
  int a, b, c;
};

// For AliphaticBond and ChainBond the numbers are the bond order and the two end elements, with 0
// leaving either open: "aliphatic O=*" is 2, 8, 0. For BondOrder they are the element, the order
// and how many such bonds the atom has: "bond C=" is 6, 2, 1 and "bond =C=" is 6, 2, 2, a carbon
// with two double bonds. The counts add up to 55 positions, 315 to 369.
const SetterRow kBondSetterRows[] = {
    {"triple", {1, 2}, K::Triple, E::None, 0, 0, 0},
    {"aliphatic double", {1, 2, 3}, K::AliphaticBond, E::None, 2, 0, 0},
    {"aliphatic N~*", {1}, K::AliphaticBond, E::None, 0, 7, 0},
    {"aliphatic O~*", {1}, K::AliphaticBond, E::None, 0, 8, 0},
    {"aliphatic S~*", {1}, K::AliphaticBond, E::None, 0, 16, 0},
    {"aliphatic P~*", {1}, K::AliphaticBond, E::None, 0, 15, 0},
    {"aliphatic N-*", {1}, K::AliphaticBond, E::None, 1, 7, 0},
    {"aliphatic O-*", {1}, K::AliphaticBond, E::None, 1, 8, 0},
    {"aliphatic S-*", {1}, K::AliphaticBond, E::None, 1, 16, 0},
    {"aliphatic C=*", {1}, K::AliphaticBond, E::None, 2, 6, 0},
    {"aliphatic N=*", {1}, K::AliphaticBond, E::None, 2, 7, 0},
    {"aliphatic O=*", {1}, K::AliphaticBond, E::None, 2, 8, 0},
    {"aliphatic S=*", {1}, K::AliphaticBond, E::None, 2, 16, 0},
    {"chain single", {1}, K::ChainBond, E::None, 1, 0, 0},
    {"chain double", {1}, K::ChainBond, E::None, 2, 0, 0},
    {"chain N~!@*", {1}, K::ChainBond, E::None, 0, 7, 0},
    {"chain O~!@*", {1}, K::ChainBond, E::None, 0, 8, 0},
    {"chain S~!@*", {1}, K::ChainBond, E::None, 0, 16, 0},
    {"chain P~!@*", {1}, K::ChainBond, E::None, 0, 15, 0},
    {"chain N-!@*", {1}, K::ChainBond, E::None, 1, 7, 0},
    {"chain O-!@*", {1}, K::ChainBond, E::None, 1, 8, 0},
    {"chain S-!@*", {1}, K::ChainBond, E::None, 1, 16, 0},
    {"chain N=!@*", {1}, K::ChainBond, E::None, 2, 7, 0},
    {"chain O=!@*", {1}, K::ChainBond, E::None, 2, 8, 0},
    {"chain S=!@*", {1}, K::ChainBond, E::None, 2, 16, 0},
    {"bond C=", {1, 2, 3}, K::BondOrder, E::None, 6, 2, 1},
    {"bond =C=", {1}, K::BondOrder, E::None, 6, 2, 2},
    {"bond C#", {1, 2}, K::BondOrder, E::None, 6, 3, 1},
    {"bond N- ", {1, 2}, K::BondOrder, E::None, 7, 1, 1},
    {"bond -N- ", {1, 2}, K::BondOrder, E::None, 7, 1, 2},
    {"bond N= ", {1, 2}, K::BondOrder, E::None, 7, 2, 1},
    {"bond =N= ", {1}, K::BondOrder, E::None, 7, 2, 2},
    {"bond N# ", {1}, K::BondOrder, E::None, 7, 3, 1},
    {"bond O- ", {1, 2}, K::BondOrder, E::None, 8, 1, 1},
    {"bond -O- ", {1, 2}, K::BondOrder, E::None, 8, 1, 2},
    {"bond O= ", {1, 2, 3}, K::BondOrder, E::None, 8, 2, 1},
    {"bond S- ", {1, 2}, K::BondOrder, E::None, 16, 1, 1},
    {"bond -S- ", {1, 2}, K::BondOrder, E::None, 16, 1, 2},
    {"bond S= ", {1, 2}, K::BondOrder, E::None, 16, 2, 1},
};

// Here a is the signed charge and b the element, 0 leaving the element open. [N+] is 1, 7 and
// "charge (+)" is 1, 0, so the rows overlap and a nitrogen cation falls under both as well as
// under "any charge".
const SetterRow kChargeSetterRows[] = {
    {"any charge", {1, 2}, K::AnyCharge, E::None, 0, 0, 0},
    {"charge (+)", {1}, K::Charge, E::None, 1, 0, 0},
    {"charge (-)", {1}, K::Charge, E::None, -1, 0, 0},
    {"[N+]", {1}, K::Charge, E::None, 1, 7, 0},
    {"[O-]", {1}, K::Charge, E::None, -1, 8, 0},
};

// The second number is a hydrogen, connection or neighbour count. In SMARTS, X counts implicit
// hydrogens among the connections and D does not, so the carbon of a methyl group is CH3, CX4 and
// CD1 at once.
const SetterRow kCarbonSetterRows[] = {
    {"carbon [CH0]", {1}, K::HCount, E::None, 6, 0, 0},
    {"carbon [CH1]", {1}, K::HCount, E::None, 6, 1, 0},
    {"carbon [CH2]", {1}, K::HCount, E::None, 6, 2, 0},
    {"carbon [CH3]", {1}, K::HCount, E::None, 6, 3, 0},
    {"carbon [CX1]", {1}, K::Connections, E::None, 6, 1, 0},
    {"carbon [CX2]", {1}, K::Connections, E::None, 6, 2, 0},
    {"carbon [CX3]", {1}, K::Connections, E::None, 6, 3, 0},
    {"carbon [CX4]", {1}, K::Connections, E::None, 6, 4, 0},
    {"carbon [CD1]", {1}, K::Degree, E::None, 6, 1, 0},
    {"carbon [CD2]", {1}, K::Degree, E::None, 6, 2, 0},
    {"carbon [CD3]", {1}, K::Degree, E::None, 6, 3, 0},
};

// The plain element row must stay first, because group stores the setter of the first row in
// nitrogenCountSetter and the others in nitrogenSetters. The same holds for the other tables
// passed to group.
const SetterRow kNitrogenRows[] = {
    {"nitrogen ", {1, 2, 3, 4}, K::Element, E::None, 7, 0, 0},
    {"nitrogen aromatic", {1, 2, 3, 4}, K::Aromatic, E::None, 7, 0, 0},
    {"nitrogen aliphatic", {1, 2, 3}, K::Aliphatic, E::None, 7, 0, 0},
    {"nitrogen ring", {1, 2, 3, 4}, K::Ring, E::None, 7, 0, 0},
    {"nitrogen min val 2", {1, 2, 3}, K::MinHvyValence, E::None, 7, 2, 0},
    {"nitrogen min val 3", {1, 2, 3}, K::MinHvyValence, E::None, 7, 3, 0},
    {"nitrogen min val 4", {1}, K::MinHvyValence, E::None, 7, 4, 0},
    {"nitrogen [NX1]", {1}, K::Connections, E::None, 7, 1, 0},
    {"nitrogen [NX2]", {1}, K::Connections, E::None, 7, 2, 0},
    {"nitrogen [NX3]", {1, 2}, K::Connections, E::None, 7, 3, 0},
    {"nitrogen [NX4]", {1}, K::Connections, E::None, 7, 4, 0},
    {"nitrogen [NH0]", {1}, K::HCount, E::None, 7, 0, 0},
    {"nitrogen [NH1]", {1}, K::HCount, E::None, 7, 1, 0},
    {"nitrogen [NH2]", {1}, K::HCount, E::None, 7, 2, 0},
    {"nitrogen [ND1]", {1}, K::Degree, E::None, 7, 1, 0},
    {"nitrogen [ND2]", {1}, K::Degree, E::None, 7, 2, 0},
    {"nitrogen [ND3]", {1}, K::Degree, E::None, 7, 3, 0},
};

// The H, X and D rows together tell oxygens apart: in SMARTS terms an ether oxygen is OX2, OH0 and
// OD2, a hydroxyl oxygen is OX2, OH1 and OD1.
const SetterRow kOxygenRows[] = {
    {"oxygen", {1, 2, 3, 4}, K::Element, E::None, 8, 0, 0},
    {"oxygen aromatic", {1}, K::Aromatic, E::None, 8, 0, 0},
    {"oxygen aliphatic", {1, 2}, K::Aliphatic, E::None, 8, 0, 0},
    {"oxygen ring", {1, 2}, K::Ring, E::None, 8, 0, 0},
    {"oxygen [OX1]", {1, 2}, K::Connections, E::None, 8, 1, 0},
    {"oxygen [OX2]", {1, 2}, K::Connections, E::None, 8, 2, 0},
    {"oxygen [OH0]", {1, 2}, K::HCount, E::None, 8, 0, 0},
    {"oxygen [OH1]", {1, 2}, K::HCount, E::None, 8, 1, 0},
    {"oxygen [OD1]", {1}, K::Degree, E::None, 8, 1, 0},
    {"oxygen [OD2]", {1}, K::Degree, E::None, 8, 2, 0},
};

// "Sulphate" is just the registered text. The rows test atomic number 16, so a thiol or thioether
// sulfur counts as much as one in a sulfate.
const SetterRow kSulfurRows[] = {
    {"sulphate ", {1, 2, 3}, K::Element, E::None, 16, 0, 0},
    {"sulphate  aromatic", {1}, K::Aromatic, E::None, 16, 0, 0},
    {"sulphate  aliphatic", {1, 2}, K::Aliphatic, E::None, 16, 0, 0},
    {"sulphate  ring", {1}, K::Ring, E::None, 16, 0, 0},
    {"sulphate  min val 2", {1, 2}, K::MinHvyValence, E::None, 16, 2, 0},
    {"sulphate  min val 3", {1}, K::MinHvyValence, E::None, 16, 3, 0},
    {"sulphate  min val 4", {1}, K::MinHvyValence, E::None, 16, 4, 0},
    {"sulphate  min val 6", {1}, K::MinHvyValence, E::None, 16, 6, 0},
    {"sulphate  [SX1]", {1}, K::Connections, E::None, 16, 1, 0},
    {"sulphate  [SX2]", {1}, K::Connections, E::None, 16, 2, 0},
    {"sulphate  [SX4]", {1}, K::Connections, E::None, 16, 4, 0},
    {"sulphate  [SH1]", {1}, K::HCount, E::None, 16, 1, 0},
};

// As in the sulfur table, the text is narrower than the test: "phosphate" stands for element 15 in
// whatever surroundings.
const SetterRow kPhosphorusRows[] = {
    {"phosphate", {1, 2}, K::Element, E::None, 15, 0, 0},
    {"phosphate aromatic", {1}, K::Aromatic, E::None, 15, 0, 0},
    {"phosphate aliphatic", {1}, K::Aliphatic, E::None, 15, 0, 0},
    {"phosphate ring", {1}, K::Ring, E::None, 15, 0, 0},
    {"phosphate min val 2", {1}, K::MinHvyValence, E::None, 15, 2, 0},
    {"phosphate min val 3", {1}, K::MinHvyValence, E::None, 15, 3, 0},
    {"phosphate min val 4", {1}, K::MinHvyValence, E::None, 15, 4, 0},
    {"phosphate [PX3]", {1}, K::Connections, E::None, 15, 3, 0},
    {"phosphate [PX4]", {1}, K::Connections, E::None, 15, 4, 0},
};

// The gating first row is a Halide setter, which takes no element number; the four rows after it
// each name one halogen by its atomic number.
const SetterRow kHalogenRows[] = {
    {"halide", {1, 2, 3}, K::Halide, E::None, 0, 0, 0},
    {"Cl", {1, 2}, K::Element, E::None, 17, 0, 0},
    {"Br", {1, 2}, K::Element, E::None, 35, 0, 0},
    {"F ", {1, 2}, K::Element, E::None, 9, 0, 0},
    {"I ", {1}, K::Element, E::None, 53, 0, 0},
};

// Passed to add and not to group, so these rows share no gating count. The sets behind the negated
// texts overlap, which lets one unusual atom count in several rows.
const SetterRow kOtherElementRows[] = {
    {"B ", {1}, K::Element, E::None, 5, 0, 0},
    {"Si", {1}, K::Element, E::None, 14, 0, 0},
    {"![H,B,C,N,O,F,P,S,Cl,Br,I]", {1, 2}, K::ElementSet, E::Uncommon, 0, 0, 0},
    {"![H,C,N,O,S]", {1, 2}, K::ElementSet, E::ExceptHCNOS, 0, 0, 0},
    {"![H,C,N,O]", {1, 2}, K::ElementSet, E::ExceptHCNO, 0, 0, 0},
    {"[Na,Mg,Zn,Fe]", {1}, K::ElementSet, E::NaMgFeZn, 0, 0, 0},
    {"metal and ![Na,Mg,Zn,Fe]", {1}, K::ElementSet, E::OtherMetal, 0, 0, 0},
};

// The first number changes meaning with the kind: a valence of 2 for MinHvyValenceSet, a bond
// order for BondOrderSet and ExoSet. In the double row the 1 that follows is the number of such
// bonds on the atom.
const SetterRow kNitrogenOxygenRows[] = {
    {"[N,O] ", {1, 2}, K::ElementSet, E::NO, 0, 0, 0},
    {"[N,O] min val 2", {1, 2}, K::MinHvyValenceSet, E::NO, 2, 0, 0},
    {"[N,O] ~ [N,O] ", {1, 2}, K::Adjacent, E::NO, 0, 0, 0},
    {"[N,O] double", {1, 2}, K::BondOrderSet, E::NO, 2, 1, 0},
    {"[N,O] - exo", {1, 2}, K::ExoSet, E::NO, 1, 0, 0},
    {"[N,O] = exo", {1, 2}, K::ExoSet, E::NO, 2, 0, 0},
};

const SetterRow kOxygenSulfurRows[] = {
    {"[O,S] ", {1, 2, 3}, K::ElementSet, E::OS, 0, 0, 0},
    {"[O,S] min val 2", {1, 2}, K::MinHvyValenceSet, E::OS, 2, 0, 0},
    {"[O,S] ~ [O,S] ", {1, 2}, K::Adjacent, E::OS, 0, 0, 0},
    {"[O,S] double", {1, 2}, K::BondOrderSet, E::OS, 2, 1, 0},
    {"[O,S] - exo", {1}, K::ExoSet, E::OS, 1, 0, 0},
    {"[O,S] = exo", {1, 2}, K::ExoSet, E::OS, 2, 0, 0},
};

// The element row goes up to a count of 4, which makes this table 14 positions long, 509 to 522.
// The nitrogen shapes follow directly.
const SetterRow kNitrogenOxygenSulfurRows[] = {
    {"[N,O,S] ", {1, 2, 3, 4}, K::ElementSet, E::NOS, 0, 0, 0},
    {"[N,O,S] min val 2", {1, 2}, K::MinHvyValenceSet, E::NOS, 2, 0, 0},
    {"[N,O,S] ~ [N,O,S] ", {1, 2}, K::Adjacent, E::NOS, 0, 0, 0},
    {"[N,O,S] double", {1, 2}, K::BondOrderSet, E::NOS, 2, 1, 0},
    {"[N,O,S] - exo", {1, 2}, K::ExoSet, E::NOS, 1, 0, 0},
    {"[N,O,S] = exo", {1, 2}, K::ExoSet, E::NOS, 2, 0, 0},
};
// Builds a new vector on each call, so every setter gets its own set. There is no default branch,
// so the compiler can warn when a value of E has no case.
QvSystem::QvBitVector MakeSet(E set) {
  switch (set) {
    case E::NO: return QvMakeElementSetNO();
    case E::OS: return QvMakeElementSetOS();
    case E::NOS: return QvMakeElementSetNOS();
    case E::Uncommon: return QvMakeUncommonElementSet();
    case E::ExceptHCNOS: return QvMakeElementSetExceptHCNOS();
    case E::ExceptHCNO: return QvMakeElementSetExceptHCNO();
    case E::NaMgFeZn: return QvMakeElementSetNaMgFeZn();
    case E::OtherMetal: return QvMakeOtherMetalElementSet();
    case E::None: break;
  }
  // Reached for None. The rows whose kind reads a set all name a real one, so the present tables
  // do not get here.
  return QvSystem::QvBitVector(0);
}

// Builds the setter for one row. The thresholds already hold the registered bits:
// MakeCountThresholds runs while the caller prepares this argument, so positions follow the order
// of the rows whatever class is chosen here.
std::unique_ptr<QvScreenSetterBase> MakeSetter(const SetterRow& row,
                                               QvScreenBitThresholds thresholds) {
  QvScreenBitThresholds t = std::move(thresholds);
  // The setters take valences and bond counts as unsigned, whereas a row stores plain ints because
  // a charge can be -1. Converting a negative number would wrap to a huge one, so this is used
  // just for fields that hold such counts.
  const auto u = [](int value) { return static_cast<unsigned>(value); };
  switch (row.kind) {
    case K::Triple: return std::make_unique<QvScreenTripleBondSetter>(std::move(t));
    case K::AliphaticBond:
      return std::make_unique<QvScreenAliphaticBondSetter>(row.a, row.b, row.c, std::move(t));
    case K::ChainBond:
      return std::make_unique<QvScreenChainBondSetter>(row.a, row.b, row.c, std::move(t));
    case K::BondOrder:
      return std::make_unique<QvScreenBondOrderElementSetter>(row.a, row.b, u(row.c),
                                                              std::move(t));
    case K::AnyCharge: return std::make_unique<QvScreenAnyChargeSetter>(std::move(t));
    case K::Charge: return std::make_unique<QvScreenChargeSetter>(row.a, row.b, std::move(t));
    case K::HCount: return std::make_unique<QvScreenHCountElementSetter>(row.a, row.b, std::move(t));
    case K::Connections:
      return std::make_unique<QvScreenConnectionElementSetter>(row.a, row.b, std::move(t));
    case K::Degree: return std::make_unique<QvScreenDegreeElementSetter>(row.a, row.b, std::move(t));
    case K::Element: return std::make_unique<QvScreenElementSetter>(row.a, std::move(t));
    case K::Aromatic: return std::make_unique<QvScreenAromaticElementSetter>(row.a, std::move(t));
    case K::Aliphatic:
      return std::make_unique<QvScreenAliphaticElementSetter>(row.a, std::move(t));
    case K::Ring: return std::make_unique<QvScreenRingElementSetter>(row.a, std::move(t));
    case K::MinHvyValence:
      return std::make_unique<QvScreenMinHvyValenceElementSetter>(row.a, u(row.b), std::move(t));
    case K::Halide: return std::make_unique<QvScreenHalideSetter>(std::move(t));
    case K::ElementSet:
      return std::make_unique<QvScreenElementSetSetter>(MakeSet(row.set), std::move(t));
    case K::MinHvyValenceSet:
      return std::make_unique<QvScreenMinHvyValenceElementSetSetter>(MakeSet(row.set), u(row.a),
                                                                     std::move(t));
    case K::Adjacent:
      // The same set is given for both ends, so "[N,O] ~ [N,O]" covers N~N, N~O and O~O bonds.
      return std::make_unique<QvScreenAdjacentElementSetter>(MakeSet(row.set), MakeSet(row.set),
                                                             std::move(t));
    case K::BondOrderSet:
      return std::make_unique<QvScreenBondOrderElementSetSetter>(MakeSet(row.set), row.a,
                                                                 u(row.b), std::move(t));
    case K::ExoSet:
      return std::make_unique<QvScreenExoElementSetSetter>(MakeSet(row.set), row.a, std::move(t));
  }
  // Every value of K returns above. A value added without a case would come out here as a null
  // setter, and add and group would store it untested.
  return nullptr;
}

// Takes the array by reference so that its length N is deduced; the number of entries is never
// written by hand and cannot drift from the table.
template <std::size_t N>
std::vector<std::string> Texts(const char* const (&texts)[N]) {
  return std::vector<std::string>(texts, texts + N);
}

}  // namespace

// Registers a description that has neither a pattern nor a setter behind it and remembers its bit
// by slot. A new description takes the next position, so the moment of the call matters as much as
// the slot number. The slot is not range-checked and must be below 896.
void QvSMARTSSubSearchScreenCreator::Name(unsigned slot, const std::string& description) {
  namedBits[slot] = GetBitRegistry().GetBit(description);
}

// Registers one ortho, meta or para family in the order the positions depend on: multi-pattern
// counts, pairs, two names, ring-atom patterns. For the five-membered ortho family that is 154 to
// 156, 157 to 159, 160 and 161, then 162 to 168. The pair prefix is separate from the general one
// because the para family words it differently. The references in family point at members of this
// object and are used just during the call.
void QvSMARTSSubSearchScreenCreator::AddFamily(
    const Family& family, const std::string& prefix, const std::string& multiSmarts,
    const std::vector<int>& counts, const std::string& pairPrefix,
    const std::vector<std::string>& pairs, const std::vector<std::string>& countOnly,
    unsigned firstSlot, const std::string& secondWord, const std::vector<std::string>& atoms) {
  MakeMultiPattern(family.multi, multiSmarts, prefix, counts);
  AddPatterns(family.pairs, pairPrefix, pairs);
  // A free function that is given no text, so it compiles the patterns without touching the bit
  // registry.
  QvAddScreenPatterns(family.countOnly, countOnly);
  // These two names fall between the pairs and the ring-atom patterns; calling them earlier or
  // later would renumber the patterns around them.
  Name(firstSlot, prefix + "uncommon");
  Name(firstSlot + 1, prefix + secondWord);
  AddPatterns(family.atoms, prefix + "atom ", atoms);
}

// Registration positions 0 to 314.
void QvSMARTSSubSearchScreenCreator::AddRingEntries() {
  const auto number = [](int value) { return std::to_string(value); };
  // The slot number yields the fragment size: slots 0 to 4 give 8, 10, 12, 14 and 16. The
  // arithmetic is unsigned, and each loop below starts high enough for its subtraction to stay
  // above zero.
  for (unsigned k = 0; k <= 4; ++k) Name(k, "carbon fragment " + number(2 * k + 8));
  // Sizes 4 to 16 in steps of two; slot 5 gives 2 * 5 - 6 = 4.
  for (unsigned k = 5; k <= 11; ++k) Name(k, "saturated carbon fragment " + number(2 * k - 6));
  for (unsigned k = 12; k <= 16; ++k) Name(k, "carbon ring fragment " + number(2 * k - 16));
  // Sizes 6 to 18: slot 17 gives 34 - 28 = 6 and slot 23 gives 46 - 28 = 18.
  for (unsigned k = 17; k <= 23; ++k) Name(k, "saturated fragment " + number(2 * k - 28));
  for (unsigned k = 24; k <= 25; ++k) Name(k, QvMakeNeighborCountDescription(4, 1, k - 23));
  // The last argument starts at 5 here, for slots 26 and 27, while the other neighbour-count loops
  // start at 1.
  for (unsigned k = 26; k <= 27; ++k) Name(k, QvMakeNeighborCountDescription(6, 2, k - 21));
  for (unsigned k = 28; k <= 33; ++k) Name(k, QvMakeNeighborCountDescription(7, 2, k - 27));
  for (unsigned k = 34; k <= 37; ++k) Name(k, QvMakeNeighborCountDescription(8, 2, k - 33));
  for (unsigned k = 38; k <= 39; ++k) Name(k, QvMakeNeighborCountDescription(9, 2, k - 37));
  // Slots 40 to 42 give 10, 12 and 14 atoms, and slots 43 to 45 in the next loop give 1X, 3X and
  // 5X.
  for (unsigned k = 40; k <= 42; ++k) Name(k, "min " + number(2 * k - 70) + " atoms ring system");
  for (unsigned k = 43; k <= 45; ++k) Name(k, "fused ring atoms (" + number(2 * k - 85) + "X)");
  Name(46, "bridge head atom");

  AddPatterns(fusedRingPatterns, "fused ring ", Texts(kFusedRings));
  for (const char* smarts : kFusedRingMultis)
    AddMultiPattern(fusedRingPatterns, smarts, "fused ring ", {1, 2});
  AddPatterns(ringFrameworkPatterns, "ring framework ", Texts(kRingFrameworks));

  // Registers the names of one ring size under consecutive slots, then compiles its count-only
  // SMARTS. The first slots passed below follow from the table lengths: 47 + 6 = 53, 53 + 6 = 59,
  // 59 + 29 = 88, and the larger rings start at 88 + 29 = 117.
  const auto ring = [&](unsigned firstSlot, const std::vector<std::string>& names,
                        QvScreenPatternList& countList, const std::vector<std::string>& counts) {
    for (std::size_t k = 0; k < names.size(); ++k)
      Name(firstSlot + static_cast<unsigned>(k), names[k]);
    QvAddScreenPatterns(countList, counts);
  };
  ring(47, Texts(kRing3Names), ring3CountPatterns, Texts(kRing3Counts));
  ring(53, Texts(kRing4Names), ring4CountPatterns, Texts(kRing4Counts));
  ring(59, Texts(kRing5Names), ring5CountPatterns, Texts(kRing5Counts));
  ring(88, Texts(kRing6Names), ring6CountPatterns, Texts(kRing6Counts));
  const std::vector<std::string> larger = Texts(kLargerRingNames);
  for (std::size_t k = 0; k < larger.size(); ++k) Name(117 + static_cast<unsigned>(k), larger[k]);

  // The braces bind references to the four members in the order of Family's fields. The three list
  // members have the same type, so a swapped pair would compile and fill the wrong lists.
  AddFamily({ortho5Multi, ortho5Patterns, ortho5CountPatterns, ortho5AtomPatterns},
            "5-membered orto ", "*1~*~*(~*)~*(~*)~*~1", {1, 2, 3}, "5-membered orto ",
            Texts(kOrtho5Pairs), Texts(kOrtho5CountOnly), 133, "rate", Texts(kOrtho5Atoms));
  AddFamily({meta5Multi, meta5Patterns, meta5CountPatterns, meta5AtomPatterns},
            "5-membered meta ", "*1~*(~*)~*~*(~*)~*~1", {1, 2, 3}, "5-membered meta ",
            Texts(kMeta5Pairs), Texts(kMeta5CountOnly), 135, "rate", Texts(kMeta5Atoms));
  AddFamily({ortho6Multi, ortho6Patterns, ortho6CountPatterns, ortho6AtomPatterns},
            "6-membered orto ", "*1~*~*(~*)~*(~*)~*~*~1", {1, 2, 3, 4}, "6-membered orto ",
            Texts(kOrtho6Pairs), Texts(kOrtho6CountOnly), 137, "rate", Texts(kOrtho6Atoms));
  AddFamily({meta6Multi, meta6Patterns, meta6CountPatterns, meta6AtomPatterns},
            "6-membered meta ", "*1~*~*(~*)~*~*(~*)~*~1", {1, 2, 3, 4}, "6-membered meta ",
            Texts(kMeta6Pairs), Texts(kMeta6CountOnly), 139, "rare", Texts(kMeta6Atoms));
  // The para pair list alone reads "para: ".
  AddFamily({para6Multi, para6Patterns, para6CountPatterns, para6AtomPatterns},
            "6-membered para ", "*1~*(~*)~*~*~*(~*)~*~1", {1, 2, 3, 4}, "6-membered para: ",
            Texts(kPara6Pairs), Texts(kPara6CountOnly), 141, "rate", Texts(kPara6Atoms));

  for (const CountedSmarts& entry : kRingExoFirst)
    AddMultiPattern(ringExoPatterns, entry.smarts, "ring exo ", entry.counts);
  // Replacements outside, templates inside; only the first "[?]" is replaced.
  const auto expand = [&](const auto& templates) {
    // For each table the eight or four templates run through with nitrogen, then oxygen, then
    // sulfur. Swapping the two loops would produce the same 36 SMARTS at different positions.
    for (const char* replacement : {"[#7]", "[#8]", "[#16]"})
      for (const char* text : templates) {
        std::string smarts = text;
        // Turns *1~*~*~*~*~1~*~[?] into *1~*~*~*~*~1~*~[#7]. The 3 is the length of the
        // placeholder; if it were absent, find would return npos and replace would throw
        // std::out_of_range.
        smarts.replace(smarts.find("[?]"), 3, replacement);
        AddMultiPattern(ringExoPatterns, smarts, "ring exo ", {1});
      }
  };
  expand(kRingExoTemplates1);
  expand(kRingExoTemplates2);
  for (const CountedSmarts& entry : kRingExoLast)
    AddMultiPattern(ringExoPatterns, entry.smarts, "ring exo ", entry.counts);
}

// Registration positions 315 to 875.
void QvSMARTSSubSearchScreenCreator::AddBondAndAtomEntries() {
  // The rows parameter is a reference to the array, which keeps its length so that the range loop
  // works; passed by value it would decay to a pointer. One setter is appended per row, in table
  // order.
  const auto add = [&](QvScreenSetterList& list, const auto& rows) {
    for (const SetterRow& row : rows)
      list.push_back(MakeSetter(row, MakeCountThresholds(row.description, row.counts)));
  };
  // The first row is the group's element count setter, which gates the others.
  const auto group = [&](std::unique_ptr<QvScreenSetterBase>& count, QvScreenSetterList& list,
                         const auto& rows) {
    bool first = true;
    for (const SetterRow& row : rows) {
      // Both outcomes below share this call, so the first row takes its positions like the rest
      // although its setter is stored elsewhere.
      auto setter = MakeSetter(row, MakeCountThresholds(row.description, row.counts));
      if (first) count = std::move(setter);
      else list.push_back(std::move(setter));
      first = false;
    }
  };
  // Gives successive slots to the rows of a shape table. Just the description is used here; the
  // flags and number lists play no part in registration.
  const auto shapes = [&](unsigned firstSlot, const auto& table) {
    for (const QvSMARTSScreenShape& shape : table) Name(firstSlot++, shape.description);
  };

  add(bondSetters, kBondSetterRows);
  add(chargeSetters, kChargeSetterRows);
  add(carbonSetters, kCarbonSetterRows);
  group(nitrogenCountSetter, nitrogenSetters, kNitrogenRows);
  group(oxygenCountSetter, oxygenSetters, kOxygenRows);
  group(sulfurCountSetter, sulfurSetters, kSulfurRows);
  group(phosphorusCountSetter, phosphorusSetters, kPhosphorusRows);
  group(halideCountSetter, halogenSetters, kHalogenRows);
  add(otherElementSetters, kOtherElementRows);
  group(nitrogenOxygenCountSetter, nitrogenOxygenSetters, kNitrogenOxygenRows);
  group(oxygenSulfurCountSetter, oxygenSulfurSetters, kOxygenSulfurRows);
  group(nitrogenOxygenSulfurCountSetter, nitrogenOxygenSulfurSetters, kNitrogenOxygenSulfurRows);

  // Each shape table is registered right before the patterns of its element. The first slots
  // follow from the table lengths: 143 + 13 = 156, 156 + 13 = 169, 169 + 2 = 171.
  shapes(143, kSMARTSScreenNitrogenShapes);
  AddPatterns(nitrogenPatterns, "N pattern ", Texts(kNitrogenPatterns));
  shapes(156, kSMARTSScreenOxygenShapes);
  AddPatterns(oxygenPatterns, "O pattern ", Texts(kOxygenPatterns));
  shapes(169, kSMARTSScreenSulfurShapes);
  AddPatterns(sulfurPatterns, "S pattern ", Texts(kSulfurPatterns));
  shapes(171, kSMARTSScreenNitrogenOxygenShapes);
  AddPatterns(nitrogenOxygenPatterns, "NO pattern ", Texts(kNitrogenOxygenPatterns));
  AddPatterns(nitrogenSulfurPatterns, "NS pattern ", Texts(kNitrogenSulfurPatterns));
  AddPatterns(oxygenSulfurPatterns, "OS pattern ", Texts(kOxygenSulfurPatterns));
  AddPatterns(phosphorusOxygenPatterns, "PO pattern ", Texts(kPhosphorusOxygenPatterns));
  AddPatterns(nitrogenOxygenSulfurPatterns, "NOS pattern ", Texts(kNitrogenOxygenSulfurPatterns));
  AddPatterns(halidePatterns, "halide pattern ", Texts(kHalidePatterns));
  AddPatterns(propanePatterns, "'propane' ", Texts(kPropanePatterns));
  QvAddScreenPatterns(propaneCountPatterns, Texts(kPropaneCountPatterns));
  // The last two named slots are registered after the propane patterns and before the butane ones,
  // at positions 828 and 829.
  Name(181, "'propane' uncommon");
  Name(182, "'propane' rare");
  AddPatterns(butanePatterns, "'butane' ", Texts(kButanePatterns));
}

// The base class must receive the bit-order table before the body runs, because the registrations
// there draw their bits from it. namedBits is given its full 896 entries first, since Name writes
// by index; slots from 183 on keep the value 0.
QvSMARTSSubSearchScreenCreator::QvSMARTSSubSearchScreenCreator()
    : QvSubSearchScreenCreatorBase(kTypeId, kBitCount, 0, 0, kSMARTSScreenBitOrder,
                                   "SMARTS SubSearch Screen", "0.9.0"),
      namedBits(kBitCount, 0) {
  // Ring entries have to come first: the second call counts on finding 315 positions taken.
  // Together they use 876 of the 896 bits, which leaves 20 without a feature.
  AddRingEntries();
  AddBondAndAtomEntries();
}

QvSMARTSSubSearchScreenCreator::~QvSMARTSSubSearchScreenCreator() = default;

}  // namespace QvChem
