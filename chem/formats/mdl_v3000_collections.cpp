// Stereo collections of V3000 tables: STEABS, STERAC n and STEREL n become MDL stereo groups
// of type 1 (absolute), 3 (racemic, "and") and 2 (relative, "or").

#include <map>

#include "chem/formats/mdl_v3000_reader.h"
#include "chem/model/group.h"
#include "foundation/error_handler.h"

namespace QvChem {

using QvSystem::QvErrorHandler;

namespace {

// Digits accumulate, a "-" anywhere negates, other characters are skipped; empty is false.
bool LooseInt(const std::string& text, size_t from, int& value) {
  // So "12" gives 12, "-3" gives -3 and "a4b" gives 4; without a digit value becomes 0.
  long long number = 0;
  bool negative = false, digit = false;
  for (size_t i = from; i < text.size(); ++i) {
    const char c = text[i];
    if (c >= '0' && c <= '9') {
      digit = true;
      if (number < 1000000000) number = number * 10 + (c - '0');
    } else if (c == '-') {
      negative = true;
    }
  }
  value = static_cast<int>(negative ? -number : number);
  return digit;
}

// Matches six characters only, so a number straight after the name, as in STERAC1, does no harm; 0
// means an unknown kind.
unsigned CollectionType(const std::string& name) {
  if (name.compare(0, 6, "STEABS") == 0) return 1;
  if (name.compare(0, 6, "STEREL") == 0) return 2;
  if (name.compare(0, 6, "STERAC") == 0) return 3;
  return 0;
}

}  // namespace

// Returns true at the end line of the block. An unusable atom list is mostly skipped with a
// warning, while an unknown stereo kind, a basis other than ATOMS or a list without its terminator
// gives false, which ends the whole table in QvReadV3000ConnectionTable.
bool QvReadV3000Collection(qvmolistream& in, QvMolBase& mol, const QvV3000IdMap& atomIds,
                           const std::vector<QvMDLAtomInfo>& atoms) {
  QvPlatform::qvistream& stream = in.GetStream();
  // placed lasts for the whole block and keeps an atom out of a second collection; listed only
  // spots repeats within one list.
  std::vector<bool> placed(mol.GetMaxAtomIdx(), false);
  QvGroupBase* absolute = nullptr;
  // Groups made in this block by number; a repeated number extends its group.
  std::map<int, QvGroupBase*> numbered[4];
  std::string line;
  std::vector<QvAtomBase*> collected, seen;
  std::vector<bool> listed(mol.GetMaxAtomIdx(), false);
  for (;;) {
    if (!QvReadV3000Line(stream, line, false)) return false;
    if (line == "END COLLECTION") return true;
    const std::vector<std::string> tokens = QvSplitV3000Properties(line, 0);
    if (tokens.size() < 2) {
      QvErrorHandler::Warning("Invalid collection block format at line: M  V30%s", line.c_str());
      continue;
    }
    // The exact comparison above misses an end line with extra blanks or trailing words; the split
    // tokens catch it.
    if (tokens[0] == "END" && tokens[1] == "COLLECTION") return true;
    const std::string& kind = tokens[0];
    if (kind.compare(0, 7, "MDLV30/") != 0) {
      QvErrorHandler::Warning("Skipping unknown collection type, %s", kind.c_str());
      continue;
    }
    const std::string name = kind.substr(7);
    if (name.compare(0, 6, "HILITE") == 0) continue;
    const unsigned type = CollectionType(name);
    if (type == 0) {
      QvErrorHandler::Warning("Unknown stereo collection type");
      return false;
    }
    int number = 0;
    // The number starts after the 7 characters of "MDLV30/" and the 6 of the kind:
    // "MDLV30/STERAC12" gives 12. STEABS keeps 0, so its lists share one group.
    if (type != 1) LooseInt(kind, 13, number);
    if (tokens[1] != "ATOMS") {
      QvErrorHandler::Warning("Unknown stereo collection basis type: %s: %s", kind.c_str(),
                              tokens[1].c_str());
      return false;
    }
    // "ATOMS=(2 1 3)" has been split into ATOMS, =(, 2, 1, 3 and ), so the count is token 3 and
    // the ids start at token 4.
    if (tokens.size() < 4 || tokens[2] != "=(") {
      QvErrorHandler::Warning("Malformed stereo collection basis list %s", kind.c_str());
      return false;
    }
    int count = 0;
    if (!LooseInt(tokens[3], 0, count) || count <= 0) {
      QvErrorHandler::Warning("Cannot initialize an empty stereo collection");
      // A negative count gives up the table; a zero count or one without digits only drops this
      // collection.
      if (count < 0) return false;
      continue;
    }
    // The ids are the tokens before the closing ")".
    size_t ids = 0;
    while (4 + ids < tokens.size() && tokens[4 + ids] != ")") ++ids;
    if (ids < static_cast<size_t>(count)) {
      QvErrorHandler::Warning("Ignoring invalid stereo collection list");
      continue;
    }
    collected.clear();
    seen.clear();
    bool accepted = true;
    for (int k = 0; k < count; ++k) {
      int id = 0;
      LooseInt(tokens[4 + k], 0, id);
      QvAtomBase* atom = nullptr;
      if (id >= 1 && atomIds.Contains(static_cast<uint32_t>(id))) {
        const uint32_t position = atomIds.Lookup(static_cast<uint32_t>(id));
        if (position < atoms.size()) atom = atoms[position].atom;
      }
      if (atom == nullptr) {
        QvErrorHandler::Warning("Illegal atom index in stereo collection, %d", id);
        accepted = false;
        continue;
      }
      // An id repeated within the list counts once and is not an overlap.
      if (listed[atom->GetIdx()]) continue;
      listed[atom->GetIdx()] = true;
      seen.push_back(atom);
      if (placed[atom->GetIdx()]) {
        QvErrorHandler::Warning("Illegal overlapping stereo collection basis");
        accepted = false;
        continue;
      }
      placed[atom->GetIdx()] = true;
      collected.push_back(atom);
    }
    for (QvAtomBase* atom : seen) listed[atom->GetIdx()] = false;
    // With 2 declared ids the closing token belongs at 6. A list with more ids than declared only
    // draws a warning, and the surplus is ignored.
    const size_t terminator = 4 + static_cast<size_t>(count);
    if (terminator >= tokens.size()) {
      QvErrorHandler::Warning("Unable to find collection terminator: %s", kind.c_str());
      return false;
    }
    if (tokens[terminator] != ")")
      QvErrorHandler::Warning("Malformed stereo collection basis list: %s", kind.c_str());
    // One refused atom drops the collection as a whole rather than making a smaller group.
    if (!accepted || collected.empty()) {
      QvErrorHandler::Warning("Cannot initialize stereo collection");
      continue;
    }
    QvGroupBase* group = nullptr;
    if (type == 1 && number == 0) group = absolute;
    else if (type != 1 && number > 0) {
      const auto found = numbered[type].find(number);
      if (found != numbered[type].end()) group = found->second;
    }
    if (group != nullptr) {
      for (QvAtomBase* atom : collected) group->AddAtom(atom);
      continue;
    }
    group = mol.NewGroup(type, collected);
    if (group == nullptr) {
      QvErrorHandler::Warning("Cannot initialize stereo collection");
      continue;
    }
    // A relative or racemic collection without a number is not remembered, so the next such one
    // makes a group of its own.
    if (type == 1 && number == 0) absolute = group;
    else if (type != 1 && number > 0) numbered[type][number] = group;
  }
}

}  // namespace QvChem
