/*
 * Sorts a molecule's atoms by residue and, inside a residue, by a name order chosen from the
 * residue's code. Each atom is first turned into a key that holds its record, its flags and a
 * 64-bit number for its name, and the comparisons, the bound searches and the full sort all work
 * on these keys. The full sort ranks the residues once and then compares integers; the chain
 * option sorts that result a second time by chain and by first appearance. Keys hold plain
 * pointers to atoms and records, so they are good only until the molecule changes.
 */
#include "chem/perception/residue_order.h"

#include <algorithm>  // stable_sort: equal atoms keep their input order
#include <memory>
#include <utility>

#include "chem/model/residue.h"
#include "chem/model/residue_tables.h"

namespace QvChem {
namespace {

// Fixed-width names padded with blanks; nothing past a terminator is read.
struct PaddedName {
  char c[4];
};

// A null name gives four blanks, the same as an empty one, and characters after the fourth are
// dropped. Columns count: "CA" becomes "CA  ", which is a different name from " CA ".
PaddedName Pad(const char* name) {
  PaddedName padded{{' ', ' ', ' ', ' '}};
  for (unsigned i = 0; name != nullptr && i < 4 && name[i] != '\0'; ++i) padded.c[i] = name[i];
  return padded;
}

bool operator==(const PaddedName& a, const PaddedName& b) {
  return a.c[0] == b.c[0] && a.c[1] == b.c[1] && a.c[2] == b.c[2] && a.c[3] == b.c[3];
}

// How atom names are ordered inside a residue of a given code.
enum class NameOrder { Generic, ByAtomCode, Input, ByList };

// The ranges skip code 21, which OrderFor sends to the input order instead. Codes not accepted
// here go on to the fixed lists and then to the generic order.
bool UsesAtomCodes(unsigned code) {
  if ((code >= 1 && code <= 20) || (code >= 22 && code <= 33)) return true;
  switch (code) {
    case 70: case 72: case 73: case 74: case 77: case 79: case 80: case 82: case 83: case 85:
    case 86: case 88: case 90:
      return true;
    default:
      return false;
  }
}

// The primed and the starred spelling of a sugar atom stand next to each other, so a residue that
// uses either one throughout gets the same sequence of atoms.
#define QV_NUCLEOTIDE_PREFIX                                                                 \
  " O3P", " OXT", " P  ", " O1P", " O2P", " O5'", " O5*", " C5'", " C5*", " C4'", " C4*",     \
      " O4'", " O4*", " C3'", " C3*", " O3'", " O3*", " C2'", " C2*", " O2'", " O2*"
#define QV_NUCLEOTIDE QV_NUCLEOTIDE_PREFIX, " C1'", " C1*"
#define QV_METHYL_NUCLEOTIDE QV_NUCLEOTIDE_PREFIX, " C2A", " C1'", " C1*"
#define QV_5MU_SUGAR                                                                         \
  " C1'", " C1*", " C2'", " C2*", " O2'", " O2*", " C3'", " C3*", " C4'", " C4*", " O3'",     \
      " O3*", " O4'", " O4*", " C5'", " C5*", " O5'", " O5*", " P  ", " OP1", " OP2", " OP3", \
      " OXT"
#define QV_ADP                                                                               \
  " PB ", " O1B", " O2B", " O3B", " PA ", " O1A", " O2A", " O3A", " O5*", " C5*", " C4*",     \
      " O4*", " C3*", " O3*", " C2*", " O2*", " C1*", " N9 ", " C8 ", " N7 ", " C5 ", " C6 ", \
      " N6 ", " N1 ", " C2 ", " N3 ", " C4 "
#define QV_FAD_ADENOSINE                                                                     \
  "AP  ", "AO1 ", "AO2 ", "AO5*", "AC5*", "AC4*", "AO4*", "AC3*", "AO3*", "AC2*", "AO2*",     \
      "AC1*", "AN9 ", "AC8 ", "AN7 ", "AC5 ", "AC6 ", "AN6 ", "AN1 ", "AC2 ", "AN3 ", "AC4 "

// One list can serve several residue codes. The place of a name in the list is its sort key, so
// moving an entry changes the atom order of every code listed with it.
struct NameList {
  std::vector<unsigned> codes;
  std::vector<const char*> names;
};

const std::vector<NameList>& NameLists() {
  // Built on the first call and kept until the program ends, so the pointers ListOf returns stay
  // valid in any cache that holds them.
  static const std::vector<NameList> lists = {
      {{35, 41},
       {QV_NUCLEOTIDE, " N9 ", " C8 ", " N7 ", " C5 ", " C6 ", " N6 ", " N1 ", " C2 ", " N3 ",
        " C4 "}},
      {{36, 42}, {QV_NUCLEOTIDE, " N1 ", " C2 ", " O2 ", " N3 ", " C4 ", " N4 ", " C5 ", " C6 "}},
      {{37, 43},
       {QV_NUCLEOTIDE, " N9 ", " C8 ", " N7 ", " C5 ", " C6 ", " O6 ", " N1 ", " C2 ", " N2 ",
        " N3 ", " C4 "}},
      {{39, 45},
       {QV_NUCLEOTIDE, " N1 ", " C2 ", " O2 ", " N3 ", " C4 ", " O4 ", " C5 ", " C5M", " C6 "}},
      {{40, 46}, {QV_NUCLEOTIDE, " N1 ", " C2 ", " O2 ", " N3 ", " C4 ", " O4 ", " C5 ", " C6 "}},
      {{50},
       {QV_NUCLEOTIDE, " N9 ", " C8 ", " N7 ", " C5 ", " C6 ", " N6 ", " N1 ", " CM1", " C1 ",
        " C2 ", " N3 ", " C4 "}},
      {{51},
       {QV_NUCLEOTIDE, " N9 ", " C8 ", " N7 ", " C5 ", " C6 ", " O6 ", " N1 ", " C2 ", " N2 ",
        " CM2", " C2A", " N3 ", " C4 "}},
      {{52},
       {QV_NUCLEOTIDE, " N1 ", " C2 ", " O2 ", " N3 ", " C4 ", " N4 ", " C5 ", " C5A", " C6 ",
        " CM5"}},
      {{53},
       {" N1 ", " C2 ", " N3 ", " C4 ", " C5 ", " C5M", " C6 ", " O2 ", " O4 ", QV_5MU_SUGAR}},
      {{54},
       {QV_NUCLEOTIDE, " N9 ", " C8 ", " N7 ", " C7 ", " C5 ", " C6 ", " O6 ", " N1 ", " C2 ",
        " N2 ", " N3 ", " C4 ", " CM7"}},
      {{56},
       {QV_NUCLEOTIDE, " N9 ", " C8 ", " N7 ", " C5 ", " C6 ", " O6 ", " N1 ", " C2 ", " N2 ",
        " C2A", " C2B", " N3 ", " C4 ", " CM1", " CM2"}},
      {{57},
       {QV_METHYL_NUCLEOTIDE, " N1 ", " C2 ", " O2 ", " N3 ", " C4 ", " N4 ", " C5 ", " C6 "}},
      {{58},
       {QV_METHYL_NUCLEOTIDE, " N9 ", " C8 ", " N7 ", " C5 ", " C6 ", " O6 ", " N1 ", " C2 ",
        " N2 ", " N3 ", " C4 "}},
      {{59}, {" N1 ", " C2 ", " N3 ", " C4 ", " C5 ", " C6 ", " O2 ", " O4 ", QV_5MU_SUGAR}},
      {{60},
       {QV_NUCLEOTIDE, " N9 ", " C8 ", " N7 ", " C5 ", " C6 ", " O6 ", " N1 ", " C2 ", " N2 ",
        " N3 ", " C3 ", " C4 ", " C10", " C11", " C12", " C13", " C14", " C15", " C16", " O17",
        " O18", " C19", " N20", " C21", " O22", " O23", " C24"}},
      {{84}, {" N  ", " CA ", " CB ", " CG ", " CD ", " NE ", " C  ", " O  "}},
      {{102}, {QV_ADP}},
      {{105}, {" PG ", " O1G", " O2G", " O3G", QV_ADP}},
      {{106}, {" C1 ", " C2 ", " O1 ", " S2 "}},
      {{107}, {" S  ", " O  ", " C1 ", " C2 "}},
      {{109}, {" C1 ", " C2 ", " O  "}},
      {{110},
       {QV_FAD_ADENOSINE, " N1 ", " C2 ", " O2 ", " N3 ", " C4 ", " O4 ", " C4A", " N5 ", " C5A",
        " C6 ", " C7 ", " C7M", " C8 ", " C8M", " C9 ", " C9A", " N10", " C10", " C1*", " C2*",
        " O2*", " C3*", " O3*", " C4*", " O4*", " C5*", " O5*", " P  ", " O1P", " O2P", " O3P"}},
      {{112},
       {"FE  ", " CHA", " CHB", " CHC", " CHD", " N A", " C1A", " C2A", " C3A", " C4A", " CMA",
        " CAA", " CBA", " CGA", " O1A", " O2A", " N B", " C1B", " C2B", " C3B", " C4B", " CMB",
        " CAB", " CBB", " N C", " C1C", " C2C", " C3C", " C4C", " CMC", " CAC", " CBC", " N D",
        " C1D", " C2D", " C3D", " C4D", " CMD", " CAD", " CBD", " CGD", " O1D", " O2D"}},
      {{116},
       {QV_FAD_ADENOSINE, " O3 ", "NP  ", "NO1 ", "NO2 ", "NO5*", "NC5*", "NC4*", "NO4*", "NC3*",
        "NO3*", "NC2*", "NO2*", "NC1*", "NN1 ", "NC2 ", "NC3 ", "NC7 ", "NO7 ", "NN7 ", "NC4 ",
        "NC5 ", "NC6 "}},
      {{117},
       {" C1 ", " C2 ", " C3 ", " C4 ", " C5 ", " C6 ", " C7 ", " C8 ", " N2 ", " O3 ", " O4 ",
        " O5 ", " O6 ", " O7 "}},
      {{124}, {" S  ", " O  "}},
  };
  return lists;
}

#undef QV_NUCLEOTIDE_PREFIX
#undef QV_NUCLEOTIDE
#undef QV_METHYL_NUCLEOTIDE
#undef QV_5MU_SUGAR
#undef QV_ADP
#undef QV_FAD_ADENOSINE

// The list of a residue code, or null.
const NameList* ListOf(unsigned code) {
  for (const NameList& list : NameLists())
    for (unsigned listed : list.codes)
      if (listed == code) return &list;
  return nullptr;
}

// Position of the name in the list; the list's length when it is not there.
uint32_t ListPosition(const NameList& list, const PaddedName& name) {
  // List entries are padded before the comparison, so both sides are compared over the same four
  // columns. The first match wins.
  for (uint32_t i = 0; i < list.names.size(); ++i)
    if (Pad(list.names[i]) == name) return i;
  return static_cast<uint32_t>(list.names.size());
}

NameOrder OrderFor(unsigned code, const NameList** list) {
  *list = nullptr;
  // The tests run from the most specific rule to the fallback. The list pointer is set only for
  // ByList and is null for the other three orders, so NameKey may follow it only in that case.
  if (UsesAtomCodes(code)) return NameOrder::ByAtomCode;
  if (code == 21 || code == 95 || code == 96 || code == 97) return NameOrder::Input;
  if ((*list = ListOf(code)) != nullptr) return NameOrder::ByList;
  return NameOrder::Generic;
}

// The generic order as one integer: a blank fourth column first, then the third, fourth,
// first and second characters as signed bytes.
uint64_t GenericKey(const PaddedName& name) {
  auto byte = [&](unsigned column) {
    // Adding 128 maps the signed range -128 to 127 onto 0 to 255, so comparing the packed unsigned
    // keys gives the same order as comparing signed bytes.
    return uint64_t(static_cast<signed char>(name.c[column]) + 128);
  };
  // Bit 32 is set when the fourth column is in use and outweighs all four characters. So " CB "
  // goes before " CA1", although B comes after A in the third column.
  return uint64_t{name.c[3] != ' '} << 32 | byte(2) << 24 | byte(3) << 16 | byte(0) << 8 |
         byte(1);
}

// Generic keys use 33 bits, so bit 40 is free. Setting it puts a name after all list positions and
// atom codes, while the lower bits still keep the unranked names in generic order among
// themselves.
constexpr uint64_t kAfterRanked = uint64_t{1} << 40;

// Names of one residue order as their keys do; equal keys are equivalent names.
uint64_t NameKey(NameOrder order, const NameList* list, const PaddedName& name) {
  switch (order) {
    case NameOrder::Input:
      // With equal keys for all names the stable sort leaves atoms in input order. The HETATM,
      // hydrogen and alternate location tests still apply.
      return 0;
    case NameOrder::ByAtomCode: {
      // PaddedName has no terminator, so the name is copied into a five-byte string before the
      // lookup.
      const char text[5] = {name.c[0], name.c[1], name.c[2], name.c[3], '\0'};
      const unsigned code = QvGetPDBAtomIndexByName(text);
      return code != 0 ? code : kAfterRanked | GenericKey(name);  // names without a code last
    }
    case NameOrder::ByList: {
      // In the list for code 124, " S  " gets 0 and " O  " gets 1. A name such as " C1 " gets the
      // position 2, which is the list's length, and so takes the generic key with bit 40 set.
      const uint32_t position = ListPosition(*list, name);
      return position < list->names.size() ? position : kAfterRanked | GenericKey(name);
    }
    case NameOrder::Generic:
      break;
  }
  return GenericKey(name);
}

// Everything the comparison needs about an atom, read once before sorting.
struct AtomKey {
  // Not owned. The pointer is not const because the sorted atoms are handed back to the molecule.
  QvAtomBase* atom;
  const QvResidue* record;  // null without a record
  bool hydrogen;
  bool hetero;
  unsigned char altLoc;
  uint64_t nameKey;  // the order of names inside the atom's residue
};

// The name order of a residue name, remembered for the next atom, which mostly has the
// same residue.
struct OrderCache {
  // The name is what tells whether the cached order still applies. The valid flag is needed
  // because an empty residue name would otherwise match a cache that was never filled.
  std::string residueName;
  NameOrder order = NameOrder::Generic;
  const NameList* list = nullptr;
  bool valid = false;
};

AtomKey KeyOf(QvAtomBase* atom, OrderCache& cache) {
  AtomKey key{atom, nullptr, atom->IsHydrogen(), false, ' ', 0};
  // An atom without a record keeps the defaults, a null record and a name key of 0; CompareKeys
  // then looks only at the hydrogen flag.
  if (!QvHasResidue(*atom)) return key;
  key.record = &QvAtomGetResidue(*atom);
  key.hetero = key.record->IsHetAtom();
  // As an unsigned char, a location byte above 127 sorts after the ASCII ones instead of before
  // them.
  key.altLoc = static_cast<unsigned char>(key.record->GetAlternateLocation());
  // The residue index and the list search run only when the residue name changes, so a run of
  // atoms from one residue pays for them once.
  if (!cache.valid || cache.residueName != key.record->GetName()) {
    cache.residueName = key.record->GetName();
    cache.order = OrderFor(QvGetResidueIndex(*key.record), &cache.list);
    cache.valid = true;
  }
  key.nameKey = NameKey(cache.order, cache.list, Pad(atom->GetName()));
  return key;
}

AtomKey KeyOf(QvAtomBase* atom) {
  // A fresh cache means a full residue lookup on each call. That is acceptable for a single
  // comparison or a binary search, but the full sort shares one cache instead.
  OrderCache cache;
  return KeyOf(atom, cache);
}

template <class T>
int Compare(const T& a, const T& b) {
  return a < b ? -1 : b < a ? 1 : 0;
}

// Inside one residue: ATOM before HETATM, heavy atoms before hydrogens, names, alternate
// locations.
int CompareInResidue(const AtomKey& a, const AtomKey& b) {
  if (a.hetero != b.hetero) return a.hetero ? 1 : -1;
  if (a.hydrogen != b.hydrogen) return a.hydrogen ? 1 : -1;
  if (int c = Compare(a.nameKey, b.nameKey)) return c;
  return Compare(a.altLoc, b.altLoc);
}

int CompareKeys(const AtomKey& a, const AtomKey& b) {
  if (a.record == nullptr || b.record == nullptr) {
    // At least one record is null here, so unequal pointers mean that exactly one atom has a
    // record, and that atom goes first. With neither, heavy atoms go before hydrogens and the rest
    // are ties.
    if (a.record != b.record) return a.record != nullptr ? -1 : 1;
    return a.hydrogen == b.hydrogen ? 0 : a.hydrogen ? 1 : -1;
  }
  if (int c = QvCompareResidues(*a.record, *b.record)) return c;
  return CompareInResidue(a, b);
}

// The atoms' keys with each record replaced by the rank of its residue, so that sorting
// compares integers only. Residues are ranked once each; atoms of one residue mostly
// follow each other, so most atoms reuse the rank of the atom before.
std::vector<std::pair<uint32_t, AtomKey>> RankedKeys(const std::vector<QvAtomBase*>& atoms) {
  std::vector<std::pair<uint32_t, AtomKey>> ranked;
  ranked.reserve(atoms.size());
  std::vector<const QvResidue*> residues;
  OrderCache cache;
  for (QvAtomBase* atom : atoms) {
    ranked.emplace_back(0, KeyOf(atom, cache));
    const QvResidue* record = ranked.back().second.record;
    // A record is added only when its residue differs from the last one added, which keeps the
    // list short. A residue that comes back later is added again, and the sort and unique below
    // merge the copies.
    if (record != nullptr && (residues.empty() || QvCompareResidues(*record, *residues.back()) != 0))
      residues.push_back(record);
  }
  auto less = [](const QvResidue* a, const QvResidue* b) { return QvCompareResidues(*a, *b) < 0; };
  std::stable_sort(residues.begin(), residues.end(), less);
  // unique only drops neighbours that are equal, so it depends on the sort just before it. What
  // remains is one record per residue, and its position is the rank.
  residues.erase(std::unique(residues.begin(), residues.end(),
                             [](const QvResidue* a, const QvResidue* b) {
                               return QvCompareResidues(*a, *b) == 0;
                             }),
                 residues.end());
  const QvResidue* previous = nullptr;
  uint32_t rank = 0;
  for (auto& [slot, key] : ranked) {
    if (key.record == nullptr) {
      // The number of residues is one above the highest rank, so atoms without a record share a
      // slot of their own at the end.
      slot = static_cast<uint32_t>(residues.size());  // after every residue
      continue;
    }
    // Atoms in residues 2, 1, 2 collect three records, which become the list 1, 2 after sorting
    // and merging. The atoms then get the ranks 1, 0, 1, each found by a binary search because the
    // residue changed each time.
    if (previous == nullptr || QvCompareResidues(*key.record, *previous) != 0)
      rank = static_cast<uint32_t>(
          std::lower_bound(residues.begin(), residues.end(), key.record, less) - residues.begin());
    slot = rank;
    previous = key.record;
  }
  return ranked;
}

// In a range sorted by the atom order: the first atom that does not go before key, or with
// upper the first that goes after it.
std::size_t PartitionPoint(const std::vector<QvAtomBase*>& sorted, const AtomKey& key, bool upper) {
  // The range must already be in the CompareKeys order. If its atoms compare with the key as -1,
  // 0, 0, 1, the lower point is 1 and the upper point is 3, so the two enclose the equivalent
  // atoms.
  const auto end = std::partition_point(sorted.begin(), sorted.end(), [&](QvAtomBase* atom) {
    const int c = CompareKeys(KeyOf(atom), key);
    return upper ? c <= 0 : c < 0;
  });
  return static_cast<std::size_t>(end - sorted.begin());
}

std::string ChainKey(const QvResidue& record) {
  std::string key = std::to_string(record.GetModelNumber());
  // The zero byte keeps the parts apart: model 1 with chain "2" and model 12 with an empty chain
  // ID would otherwise both read "12".
  key += '\0';
  key += record.GetChainID();
  return key;
}

// The residue name is not part of the key, so records that differ only in their name count as one
// residue. Number 10 with insert code A and number 10 with a blank one stay separate.
std::string ResidueKey(const QvResidue& record) {
  std::string key = ChainKey(record);
  key += '\0';
  key += std::to_string(record.GetResidueNumber());
  key += record.GetInsertCode();
  return key;
}

// Model first, then the chain ID byte by byte: distinct chains never share a place.
int CompareChains(const QvResidue& a, const QvResidue& b) {
  if (a.GetModelNumber() != b.GetModelNumber())
    return a.GetModelNumber() < b.GetModelNumber() ? -1 : 1;
  const int c = a.GetChainID().compare(b.GetChainID());
  return c < 0 ? -1 : c > 0 ? 1 : 0;
}

std::vector<QvAtomBase*> AtomsOf(const QvMolBase& mol) {
  std::vector<QvAtomBase*> atoms;
  atoms.reserve(mol.NumAtoms());
  // The iterator comes from the molecule as a raw pointer, and the unique_ptr frees it when the
  // list is done.
  std::unique_ptr<QvSystem::QvIterBase<QvAtomBase>> atom(mol.GetAtoms());
  for (; atom->IsValid(); atom->Next()) atoms.push_back(atom->Target());
  return atoms;
}

}  // namespace

bool QvAtomResidueLess(const QvAtomBase& a, const QvAtomBase& b) {
  // The cast is needed only because AtomKey holds a non-const pointer; the key is used for the
  // comparison and then dropped.
  return CompareKeys(KeyOf(const_cast<QvAtomBase*>(&a)), KeyOf(const_cast<QvAtomBase*>(&b))) < 0;
}

std::size_t QvAtomResidueLowerBound(const std::vector<QvAtomBase*>& sorted,
                                    const QvAtomBase& atom) {
  return PartitionPoint(sorted, KeyOf(const_cast<QvAtomBase*>(&atom)), false);
}

std::size_t QvAtomResidueUpperBound(const std::vector<QvAtomBase*>& sorted,
                                    const QvAtomBase& atom) {
  return PartitionPoint(sorted, KeyOf(const_cast<QvAtomBase*>(&atom)), true);
}

int QvCompareAtomNames(const char* residueName, const char* a, const char* b) {
  const PaddedName x = Pad(a), y = Pad(b);
  // Names equal after padding need no residue lookup. Different names can still give 0 further
  // down, for example in a residue with the input order, where all keys are 0.
  if (x == y) return 0;
  const NameList* list = nullptr;
  const NameOrder order = OrderFor(QvGetResidueIndexByName(residueName), &list);
  return Compare(NameKey(order, list, x), NameKey(order, list, y));
}

void QvResidueOrdinals::Build(const QvMolBase& mol) {
  // Clearing both maps lets one table be built again for another molecule.
  ordinals_.clear();
  nextInChain_.clear();
  for (QvAtomBase* atom : AtomsOf(mol)) {
    if (!QvHasResidue(*atom)) continue;
    const QvResidue& record = QvAtomGetResidue(*atom);
    // emplace leaves an existing entry alone, so the first atom of a residue fixes its ordinal.
    // Residues met as 5, 3, 5 in one chain get 0 for 5 and 1 for 3, and the later 5 takes no new
    // number.
    auto [slot, added] = ordinals_.emplace(ResidueKey(record), 0u);
    if (added) slot->second = nextInChain_[ChainKey(record)]++;
  }
}

uint32_t QvResidueOrdinals::Ordinal(const QvAtomBase& atom) const {
  // The atom needs a residue record; both callers here test for one first.
  const auto found = ordinals_.find(ResidueKey(QvAtomGetResidue(atom)));
  return found != ordinals_.end() ? found->second : 0;
}

bool QvChainOrderLess(const QvResidueOrdinals& table, const QvAtomBase& a, const QvAtomBase& b) {
  const bool recordA = QvHasResidue(a), recordB = QvHasResidue(b);
  // Two atoms without records give false both ways, so they count as equivalent, as a sort
  // predicate must have it.
  if (!recordA || !recordB) return recordA && !recordB;
  if (int c = CompareChains(QvAtomGetResidue(a), QvAtomGetResidue(b))) return c < 0;
  return table.Ordinal(a) < table.Ordinal(b);
}

bool QvOrderAtomsByResidue(QvMolBase& mol, bool chainOrder) {
  std::vector<QvAtomBase*> atoms = AtomsOf(mol);
  std::vector<std::pair<uint32_t, AtomKey>> keys = RankedKeys(atoms);
  std::stable_sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) {
    if (a.first != b.first) return a.first < b.first;
    // Equal slots mean that both atoms lack a record or both belong to the same residue. Testing
    // one record is therefore enough, and the residues need no further comparison.
    if (a.second.record == nullptr) return !a.second.hydrogen && b.second.hydrogen;
    return CompareInResidue(a.second, b.second) < 0;
  });

  if (chainOrder) {
    QvResidueOrdinals table;
    // The table has to be built before OrderAtoms changes the molecule, or the first appearances
    // would be those of the sorted order.
    table.Build(mol);  // the molecule's own order: residues keep the place of their first atom
    struct ChainKeyed {
      QvAtomBase* atom;
      const QvResidue* record;
      // Looked up once per atom, because Ordinal builds a string key and searches a map, which
      // would be costly inside the comparison.
      uint32_t ordinal;
    };
    std::vector<ChainKeyed> keyed;
    keyed.reserve(keys.size());
    for (const auto& [rank, key] : keys)
      keyed.push_back({key.atom, key.record, key.record ? table.Ordinal(*key.atom) : 0});
    // This sort must be stable: atoms of one residue have the same chain and ordinal, and they
    // keep the name order the first sort gave them.
    std::stable_sort(keyed.begin(), keyed.end(), [](const ChainKeyed& a, const ChainKeyed& b) {
      if (a.record == nullptr || b.record == nullptr) return a.record != nullptr && b.record == nullptr;
      if (int c = CompareChains(*a.record, *b.record)) return c < 0;
      return a.ordinal < b.ordinal;
    });
    for (std::size_t i = 0; i < keyed.size(); ++i) atoms[i] = keyed[i].atom;
  } else {
    for (std::size_t i = 0; i < keys.size(); ++i) atoms[i] = keys[i].second.atom;
  }
  // The list holds each atom of the molecule once, in its new order. The keys are not used after
  // this call.
  mol.OrderAtoms(atoms);
  if (chainOrder) mol.Sweep();
  return true;
}

}  // namespace QvChem
