/*
 * Reads an optional block between bars where a SMILES title would start, and turns its fields into
 * atom groups on the molecule. A scan first classifies the text by its characters alone. Only a
 * readable block goes on to the reader, which walks it once, gathers the indices of the field in
 * hand and makes or extends a group when the next field or the closing bar arrives. The new atoms
 * must already be in the molecule, because indices are resolved against them.
 */
#include "chem/smiles/cxsmiles.h"

#include <cstring>
#include <map>

#include "chem/model/atom_bond_set.h"
#include "chem/model/group.h"
#include "chem/model/mol_base.h"
#include "foundation/tag_registry.h"

namespace QvChem {

namespace {

// The wide set decides what resembles a block, the narrow one what can be read. Each narrow
// character needs a branch in Read, or text classified as a block would fail there and fail the
// whole SMILES.
const char kWideSet[] = ",ao&:0123456789;.-+$()_Rr";
const char kNarrowSet[] = ",ao&:0123456789r";

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool EndsField(char c) { return c == '\0' || IsBlank(c); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// "MDLParity" belongs to the MDL format code; the block only sets and tests it.
unsigned MDLParityTag() {
  static const unsigned tag = QvSystem::QvGetTag("MDLParity");
  return tag;
}

bool HasMDLParity(const QvMolBase& mol) { return mol.HasData(MDLParityTag()); }
void SetMDLParity(QvMolBase& mol, bool flag) { mol.SetData<bool>(MDLParityTag(), flag); }

// The working state of one block.
class BlockReader {
 public:
  BlockReader(QvMolBase& mol, unsigned firstNewAtomIdx,
              const std::vector<QvStereoHydrogenRecord>& stereoHydrogens)
      : mol_(mol), firstNew_(firstNewAtomIdx), stereoHydrogens_(stereoHydrogens) {
    // The table is indexed by atom index minus firstNew_. An index that no atom holds stays null,
    // and Flush skips it.
    const unsigned maxIdx = mol.GetMaxAtomIdx();
    if (maxIdx > firstNew_) atoms_.assign(maxIdx - firstNew_, nullptr);
    QvSystem::QvIterBase<QvAtomBase>* walk = mol.GetAtoms();
    for (; walk->IsValid(); walk->Next()) {
      const unsigned idx = walk->Target()->GetIdx();
      if (idx >= firstNew_ && idx < maxIdx) atoms_[idx - firstNew_] = walk->Target();
    }
    delete walk;
  }

  // Stops just past the closing bar. A blank or the end of the text before that bar makes the
  // block malformed. Groups made from earlier fields stay in the molecule when a later field
  // fails.
  bool Read(const char* bar, const char** after) {
    const char* p = bar + 1;
    if (EndsField(*p)) return false;
    bool done = false;
    for (; !EndsField(*p) && !done; ++p) {
      const char c = *p;
      if (IsDigit(c)) {
        number_ = number_ < 0 ? c - '0' : AddDigit(number_, c);
      } else if (c == ',') {
        PushNumber();
      } else if (c == ':') {
        // separates the group name from its indices
      } else if (c == 'a') {
        // Flush must run before groupType_ changes, since it builds the previous field's group
        // from the old type, number and indices.
        if (!Flush()) return false;
        groupType_ = 1;
        if (p[1] != ':') return false;
      } else if (c == 'o' || c == '&') {
        if (!Flush()) return false;
        groupType_ = c == 'o' ? 2 : 3;
        if (!IsDigit(p[1])) return false;
        // The group number's digits are consumed here, so the outer loop does not take them for an
        // atom index: in "o12:3" the number is 12 and the index 3.
        unsigned value = 0;
        while (IsDigit(p[1])) value = static_cast<unsigned>(AddDigit(static_cast<long>(value), *++p));
        groupNumber_ = value;
      } else if (c == 'r') {
        if (!Flush()) return false;
        SetMDLParity(mol_, false);
      } else if (c == '|') {
        PushNumber();
        if (!Flush()) return false;
        done = true;
      } else {
        return false;
      }
    }
    if (!done) return false;
    *after = p;
    return true;
  }

 private:
  // Saturates instead of overflowing; such an index names no atom anyway.
  static long AddDigit(long value, char digit) {
    // The largest result is 100000000 * 10 + 9 = 1000000009, which fits a 32-bit long.
    return value > 100000000L ? value : value * 10 + (digit - '0');
  }

  void PushNumber() {
    if (number_ >= 0) indices_.push_back(number_);
    number_ = -1;
  }

  QvAtomBase* AtomOfIndex(long index) const {
    const unsigned maxIdx = mol_.GetMaxAtomIdx();
    const unsigned long j = firstNew_ + static_cast<unsigned long>(index);
    if (j >= maxIdx) return nullptr;
    // Both sides of the comparison are molecule indices, so the records must ascend by atomIdx.
    // With firstNew_ 0 and one hydrogen recorded after atom 1, index 1 stays atom 1, while index 2
    // gets shift 1 and becomes atom 3.
    unsigned long shift = 0;
    for (const QvStereoHydrogenRecord& record : stereoHydrogens_) {
      if (record.atomIdx >= j + shift) break;
      shift += record.count;
    }
    if (j + shift >= maxIdx) return nullptr;
    return atoms_[j + shift - firstNew_];
  }

  bool Flush() {
    // Type 0 means no field is open, as before the first field or after "r", so there is nothing
    // to build.
    if (groupType_ == 0) return true;
    QvAtomBondSet members;
    for (long index : indices_)
      if (QvAtomBase* atom = AtomOfIndex(index)) members.AddAtom(atom);
    // Indices that name no atom are dropped singly; the field fails only when none is left.
    if (members.NumAtoms() == 0) return false;
    const std::string label = QvStereoGroupLabel(groupType_, groupNumber_);
    // Fields with the same label share one group: "|o1:0,&1:2,o1:4|" gives o1 atoms 0 and 4, and
    // &1 atom 2. An empty label is never stored, so each field numbered 0 gets a group of its own.
    const auto known = label.empty() ? groups_.end() : groups_.find(label);
    if (known != groups_.end()) {
      for (QvAtomBase* atom : members.GetAtomVector()) known->second->AddAtom(atom);
    } else {
      QvGroupBase* group = mol_.NewGroup(groupType_, members);
      if (!group) return false;
      if (!label.empty()) groups_[label] = group;
    }
    groupType_ = 0;
    groupNumber_ = 0;
    indices_.clear();
    return true;
  }

  QvMolBase& mol_;
  unsigned firstNew_;
  const std::vector<QvStereoHydrogenRecord>& stereoHydrogens_;
  std::vector<QvAtomBase*> atoms_;
  unsigned groupType_ = 0;
  unsigned groupNumber_ = 0;
  std::vector<long> indices_;
  long number_ = -1;
  std::map<std::string, QvGroupBase*> groups_;
};

// The length of the leading run of characters from set.
std::size_t RunOf(const char* text, const char* set) { return std::strspn(text, set); }

}  // namespace

std::string QvStereoGroupLabel(unsigned groupType, unsigned groupNumber) {
  if (groupType == 1) return "a";
  if ((groupType != 2 && groupType != 3) || groupNumber == 0) return std::string();
  // Appended rather than concatenated: g++ 12 misreads "o" + text as an overlapping copy.
  std::string label(1, groupType == 2 ? 'o' : '&');
  label += std::to_string(groupNumber);
  return label;
}

int QvScanCxSmilesBlock(const char* text, const char** bar) {
  if (!text) return QvCxSmilesScan::Title;
  while (IsBlank(*text)) ++text;
  if (*text != '|') return QvCxSmilesScan::Title;
  *bar = text;
  const std::size_t length = std::strlen(text);
  if (length <= 2) return std::strcmp(text, "||") == 0 ? QvCxSmilesScan::Block
                                                       : QvCxSmilesScan::Title;
  const char* inside = text + 1;
  const std::size_t wide = RunOf(inside, kWideSet);
  if (wide == 0) return QvCxSmilesScan::Title;
  // "|a:1,2|" passes both runs and is a block. "|$R1$|" passes only the wide one and is ambiguous,
  // as is "|a:1|x", where text touches the closing bar.
  if (inside[wide] == '|' && EndsField(inside[wide + 1])) {
    const std::size_t narrow = RunOf(inside, kNarrowSet);
    if (inside[narrow] == '|' && EndsField(inside[narrow + 1])) return QvCxSmilesScan::Block;
  }
  return QvCxSmilesScan::Ambiguous;
}

bool QvParseCxSmilesBlock(QvMolBase& mol, const char* bar, unsigned firstNewAtomIdx,
                          const std::vector<QvStereoHydrogenRecord>& stereoHydrogens,
                          const char** after) {
  const char* ignored = nullptr;
  const char** out = after ? after : &ignored;
  *out = bar;
  if (!bar || *bar != '|') return false;
  if (bar[1] == '|') {
    const char* p = bar + 2;
    while (IsBlank(*p)) ++p;
    *out = p;
    return true;
  }
  BlockReader reader(mol, firstNewAtomIdx, stereoHydrogens);
  return reader.Read(bar, out);
}

bool QvReadCxSmilesExtensions(QvMolBase& mol, const char* text, unsigned firstNewAtomIdx,
                              const std::vector<QvStereoHydrogenRecord>& stereoHydrogens,
                              const char** title, bool& ambiguousTitle) {
  ambiguousTitle = false;
  if (!text) text = "";
  while (IsBlank(*text)) ++text;
  *title = text;
  const char* bar = nullptr;
  const int kind = QvScanCxSmilesBlock(text, &bar);
  // The molecule is left untouched and the whole text, bars included, remains the title.
  if (kind == QvCxSmilesScan::Ambiguous) {
    ambiguousTitle = true;
    return true;
  }
  if (kind != QvCxSmilesScan::Block) return true;
  const char* after = bar;
  if (!QvParseCxSmilesBlock(mol, bar, firstNewAtomIdx, stereoHydrogens, &after)) return false;
  // Tests whether the entry exists, not its value, so the false stored by an "r" field is kept.
  if (!HasMDLParity(mol)) SetMDLParity(mol, true);
  while (IsBlank(*after)) ++after;
  *title = after;
  return true;
}

}  // namespace QvChem
