/*
 * Keeps a molecule's descriptive CIF categories in two forms: one text in the object's tag data,
 * and a map of parsed categories that can be edited. A QvCIFMetadata built from a molecule parses
 * that text and takes its entry name from the title; edits reach the molecule when ToText() is
 * stored again. QvRefreshCIFMetadata runs the whole circle: parse, store, have mmCIF text written,
 * take over its categories, set entry ids and store once more.
 */
#include "chem/structure/cif_metadata.h"

#include <utility>

#include "chem/structure/mmcif_writer.h"
#include "foundation/error_handler.h"
#include "foundation/tag_registry.h"

namespace QvChem {

namespace {

// Names are compared whole, final dot included, so "_atom_site_anisotrop." is not skipped.
bool IsSkippedCategory(const std::string& name) {
  return name == "_atom_site." || name == "_atom_type.";
}

}  // namespace

unsigned QvGetCIFBlockTagDataId() {
  static const unsigned id = QvSystem::QvGetTag("CIFBlockTagData");
  return id;
}

const std::string& QvGetCIFBlockData(const QvSystem::QvBase& object) {
  const unsigned id = QvGetCIFBlockTagDataId();
  return QvGetTagDataValue(object, id, id);
}

bool QvSetCIFBlockData(QvSystem::QvBase& object, const std::string& text) {
  const unsigned id = QvGetCIFBlockTagDataId();
  return QvSetTagDataValue(object, id, text, id);
}

namespace {

// A new store holding an empty text, whose string the caller then fills: setting a value copies
// it (twice when the store is new), which for a large block is the read's largest allocation.
// Null when the store cannot be made.
std::string* NewEmptyBlockStore(QvSystem::QvBase& object) {
  // Setting an empty text makes the store by the normal path; the lookup below then finds the
  // entry so that the caller can write to its string in place.
  if (!QvSetCIFBlockData(object, std::string())) return nullptr;
  const unsigned id = QvGetCIFBlockTagDataId();
  QvTagData* store = QvGetLastTagData(object, id);
  QvSystem::QvBaseData* entry =
      store != nullptr && store->GetImpl() != nullptr ? store->GetImpl()->FindData(id) : nullptr;
  return entry != nullptr ? QvSystem::QvGenericData::Payload<std::string>(*entry) : nullptr;
}

}  // namespace

bool QvAppendCIFBlockData(QvSystem::QvBase& object, const std::string& text) {
  // The sum is a separate string, so the old text has been read in full before the store is
  // changed.
  if (QvHasCIFBlockData(object)) return QvSetCIFBlockData(object, QvGetCIFBlockData(object) + text);
  // The usual case stores the text once, without a joined copy the size of a large block.
  std::string* value = NewEmptyBlockStore(object);
  if (value == nullptr) return QvSetCIFBlockData(object, text);
  *value = text;
  return true;
}

bool QvAppendCIFBlockData(QvSystem::QvBase& object, std::string&& text) {
  // as_const names the copying overload; std::move here would call this same overload again
  // without end, since the block text is still there.
  if (QvHasCIFBlockData(object)) return QvAppendCIFBlockData(object, std::as_const(text));
  std::string* value = NewEmptyBlockStore(object);
  if (value == nullptr) return QvSetCIFBlockData(object, text);
  *value = std::move(text);
  return true;
}

void QvClearCIFBlockData(QvSystem::QvBase& object) {
  QvDeleteTagData(object, QvGetCIFBlockTagDataId());
}

bool QvCopyCIFBlockData(QvSystem::QvBase& dst, const QvSystem::QvBase& src) {
  if (&dst == &src) return false;
  return QvCopyTagData(dst, src, QvGetCIFBlockTagDataId());
}

bool QvHasCIFBlockData(const QvSystem::QvBase& object) {
  return QvHasTagDataPairs(object, QvGetCIFBlockTagDataId());
}

QvSystem::QvIterBase<QvSystem::QvBaseData>* QvGetCIFBlockPairs(const QvSystem::QvBase& object) {
  return QvGetTagDataPairs(object, QvGetCIFBlockTagDataId());
}

// One pass over the title, a null one giving an empty name: "Lig (A) > B" becomes "Lig_A__DU__B".
std::string QvCIFBlockNameFromTitle(const QvMolBase& mol) {
  const char* title = mol.GetTitle();
  std::string text = title != nullptr ? title : "";
  std::string name;
  name.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text.compare(i, 3, " > ") == 0) {
      name += "__DU__";
      i += 2;
    } else if (text[i] == '(') {
      name += '_';
    } else if (text[i] != ' ' && text[i] != ')') {
      name += text[i];
    }
  }
  return name;
}

QvCIFMetadata::QvCIFMetadata(const std::string& text) {
  Parse(text);
  SetEntryName(blockName_);
}

QvCIFMetadata::QvCIFMetadata(const QvMolBase& mol) {
  const std::string& text = QvGetCIFBlockData(mol);
  // Empty text is not parsed, so a molecule without metadata gives no warning.
  if (!text.empty() && !Parse(text)) {
    const char* title = mol.GetTitle();
    QvSystem::QvErrorHandler::Warning("Unable to read CIF metadata for: %s, invalid content",
                                      title != nullptr ? title : "");
  }
  const char* title = mol.GetTitle();
  // Runs after Parse so that the title wins over whatever entry name the text brought.
  SetEntryName(title != nullptr ? title : "");
}

void QvCIFMetadata::AddPair(const std::string& tag, const std::string& value) {
  std::string category;
  std::string attribute;
  QvSplitCIFTag(tag, category, attribute);
  // A tag without a category, or one the rule refuses, cannot be stored.
  if (category.empty() || IsSkippedCategory(category)) return;
  const auto it = categories_.find(category);
  if (it != categories_.end()) {
    it->second.AddItem(attribute, value);
    return;
  }
  QvCIFCategory created(category, tag, value);
  // An empty name after construction means the tag was not accepted, and nothing is stored.
  if (!created.GetName().empty()) categories_.emplace(category, std::move(created));
}

void QvCIFMetadata::AddLoop(const std::vector<std::string>& tags,
                            const std::vector<std::string>& values) {
  if (tags.empty()) return;
  std::string category;
  QvGetCIFLoopCategory(tags.front(), category);
  if (category.empty() || IsSkippedCategory(category)) return;
  // The first one wins, and a category already begun by pairs counts too.
  if (categories_.count(category) != 0) {
    QvSystem::QvErrorHandler::Debug("Multiple copies of Loop type %s, skipping.\n",
                                    category.c_str());
    return;
  }
  std::vector<std::string> attributes;
  attributes.reserve(tags.size());
  bool valid = true;
  for (const std::string& tag : tags) {
    // "_cell.length_a" in category "_cell." gives "length_a"; a tag that lacks the prefix keeps
    // its full text for the name test.
    std::string attribute = tag;
    if (tag.size() > category.size() && tag.compare(0, category.size(), category) == 0)
      attribute = tag.substr(category.size());
    // After one bad name the rest go untested, but each is still added so that the attributes
    // match the columns.
    valid = valid && QvIsCIFAttributeName(attribute);
    attributes.push_back(std::move(attribute));
  }
  std::vector<std::string> cells(values);
  for (std::string& cell : cells) QvFormatCIFValue(cell);
  QvCIFCategory loop = QvCIFCategory::FromColumns(category, std::move(attributes), std::move(cells));
  if (!valid || !loop.IsConsistent()) {
    QvSystem::QvErrorHandler::Warning("Invalid content for CIF metadata for %s, skipping",
                                      category.c_str());
    return;
  }
  categories_.emplace(category, std::move(loop));
}

bool QvCIFMetadata::AddCategory(const QvCIFCategory& category) {
  if (!QvIsCIFCategoryName(category.GetName()) || HasCategory(category.GetName())) return false;
  categories_.emplace(category.GetName(), category);
  return true;
}

bool QvCIFMetadata::RemoveCategory(const std::string& name) {
  if (!QvIsCIFCategoryName(name)) return false;
  return categories_.erase(name) != 0;
}

std::vector<std::string> QvCIFMetadata::GetCategoryNames() const {
  std::vector<std::string> names;
  names.reserve(categories_.size());
  for (const auto& entry : categories_) names.push_back(entry.first);
  return names;
}

// The pointer stays good while other categories are added, as map nodes do not move, but not after
// this one is removed or the map is cleared.
QvCIFCategory* QvCIFMetadata::GetCategory(const std::string& name) {
  const auto it = categories_.find(name);
  return it == categories_.end() ? nullptr : &it->second;
}

const QvCIFCategory* QvCIFMetadata::GetCategory(const std::string& name) const {
  const auto it = categories_.find(name);
  return it == categories_.end() ? nullptr : &it->second;
}

void QvCIFMetadata::TakeCategories(QvCIFMetadata&& other) {
  // Assigning through operator[] overwrites a category already here, where emplace would keep the
  // old one; blockName_ is not taken over.
  for (auto& entry : other.categories_) categories_[entry.first] = std::move(entry.second);
  other.categories_.clear();
}

void QvCIFMetadata::SetEntryName(const std::string& name) {
  // The copy matters: the text constructor passes blockName_ itself, which is assigned below.
  std::string entry = name;
  for (char& c : entry)
    if (c == ' ') c = '_';
  blockName_ = entry;
  if (QvCIFCategory* category = GetCategory("_entry.")) {
    category->SetItem("id", entry);
  } else {
    AddCategory(QvCIFCategory("_entry.", "_entry.id", entry));
  }
}

void QvCIFMetadata::ApplyEntryId(const QvMolBase& mol) {
  const char* title = mol.GetTitle();
  // Comes first because it may insert "_entry." and because it turns blanks into '_': a title "1
  // ABC" gives cells "1_ABC".
  SetEntryName(title != nullptr ? title : "");
  const std::string& entry = blockName_;
  for (auto& [name, category] : categories_) {
    if (!category.HasAttribute("entry_id")) continue;
    const std::vector<std::string> cells = category.GetColumn("entry_id");
    for (std::size_t row = 0; row < cells.size(); ++row)
      if (cells[row] != entry) category.SetLoopCell("entry_id", row, entry, "?");
  }
}

bool QvCIFMetadata::PruneChemCompColumns(const QvCIFOptions& options) {
  if (!options.Get(QvCIFOptions::PerceiveChemComp)) return true;
  static const struct {
    const char* category;
    const char* attribute;
  } kPruned[] = {
      {"_chem_comp_atom.", "type_energy"},
      {"_chem_comp_bond.", "value_dist_esd"},
      {"_chem_comp_bond.", "value_dist_nucleus"},
      {"_chem_comp_bond.", "value_dist_nucleus_esd"},
  };
  for (const auto& pruned : kPruned)
    if (QvCIFCategory* category = GetCategory(pruned.category))
      if (category->HasAttribute(pruned.attribute)) category->RemoveAttribute(pruned.attribute);
  return true;
}

bool QvRefreshCIFMetadata(QvMolBase& mol, const QvCIFOptions& options) {
  QvCIFMetadata meta(mol);
  // The molecule carries the parsed categories with the title as entry name before the writer is
  // called; if the writer fails, this text stays stored.
  QvSetCIFBlockData(mol, meta.ToText());
  std::string text;
  if (!QvMMCIFText(mol, text, options)) return false;
  // Emptied first, so a stored category that the writer did not produce is gone rather than mixed
  // with the new ones.
  meta.ClearCategories();
  QvClearCIFBlockData(mol);
  QvClearPDBData(mol);
  meta.TakeCategories(QvCIFMetadata(text));
  // Follows the take-over, since the new categories come with the entry name of their own block.
  meta.ApplyEntryId(mol);
  if (QvCIFCategory* entity = meta.GetCategory("_entity.")) entity->SortRowsByNumber("id");
  meta.PruneChemCompColumns(options);
  return QvSetCIFBlockData(mol, meta.ToText());
}

}  // namespace QvChem
