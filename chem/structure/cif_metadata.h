// The descriptive CIF categories of a molecule (entry, entity, cell, symmetry, experiment and
// the like, never its atoms) kept as CIF text in its tag data under "CIFBlockTagData", and
// their parsed form: categories in byte order of their names plus a block name.

#ifndef QV_CHEM_STRUCTURE_CIF_METADATA_H
#define QV_CHEM_STRUCTURE_CIF_METADATA_H

#include <map>
#include <string>
#include <vector>

#include "chem/model/mol_base.h"
#include "chem/model/tag_data.h"
#include "chem/structure/cif_category.h"
#include "chem/structure/cif_options.h"
#include "foundation/base.h"
#include "foundation/iterator.h"

namespace QvChem {

// The tag of "CIFBlockTagData": data id of the store and tag of its one pair.
unsigned QvGetCIFBlockTagDataId();
const std::string& QvGetCIFBlockData(const QvSystem::QvBase& object);
bool QvSetCIFBlockData(QvSystem::QvBase& object, const std::string& text);
// Stores the current text followed directly by text.
bool QvAppendCIFBlockData(QvSystem::QvBase& object, const std::string& text);
// The same, taking the text's buffer when the object has no block text yet.
bool QvAppendCIFBlockData(QvSystem::QvBase& object, std::string&& text);
void QvClearCIFBlockData(QvSystem::QvBase& object);
// False, changing nothing, when dst and src are the same object.
bool QvCopyCIFBlockData(QvSystem::QvBase& dst, const QvSystem::QvBase& src);
bool QvHasCIFBlockData(const QvSystem::QvBase& object);
// The store's pair entries, owned by the caller.
QvSystem::QvIterBase<QvSystem::QvBaseData>* QvGetCIFBlockPairs(const QvSystem::QvBase& object);

// The molecule's title as a CIF block name: " > " becomes "__DU__", blanks go, "(" becomes
// "_" and ")" goes.
std::string QvCIFBlockNameFromTitle(const QvMolBase& mol);

// Brings the stored metadata in line with the molecule before PDB output: the categories the
// mmCIF writer makes now replace the stored ones, entry ids name the title, "_entity." rows
// are sorted by id, and the molecule's PDB data are cleared. False when no mmCIF text could
// be made (the molecule then keeps its PDB data) or the store failed.
bool QvRefreshCIFMetadata(QvMolBase& mol, const QvCIFOptions& options);

class QvCIFMetadata {
 public:
  QvCIFMetadata() = default;
  // Parses text and names the entry after its block.
  explicit QvCIFMetadata(const std::string& text);
  // Parses the molecule's stored text (a warning when it is invalid) and names the entry
  // after the molecule's title.
  explicit QvCIFMetadata(const QvMolBase& mol);

  // Takes in the first block's categories except the atom tables; false on a CIF syntax
  // error or a text without blocks, keeping what was taken in before.
  bool Parse(const std::string& text);
  // One CIF block: pairs for single-row categories, loops for the others, "#" between them.
  std::string ToText() const;

  bool AddCategory(const QvCIFCategory& category);
  bool RemoveCategory(const std::string& name);
  bool HasCategory(const std::string& name) const { return categories_.count(name) != 0; }
  std::vector<std::string> GetCategoryNames() const;
  // Null for an absent name.
  QvCIFCategory* GetCategory(const std::string& name);
  const QvCIFCategory* GetCategory(const std::string& name) const;
  void ClearCategories() { categories_.clear(); }
  // Moves every category of other in, replacing those of the same name.
  void TakeCategories(QvCIFMetadata&& other);

  const std::string& GetBlockName() const { return blockName_; }
  // Blanks become '_'; the block and "_entry.id" take the name.
  void SetEntryName(const std::string& name);
  // Every "entry_id" cell names the molecule's title.
  void ApplyEntryId(const QvMolBase& mol);
  // With "-perceive_chem_comp": drops the component columns the writers regenerate.
  bool PruneChemCompColumns(const QvCIFOptions& options);

 private:
  void AddPair(const std::string& tag, const std::string& value);
  void AddLoop(const std::vector<std::string>& tags, const std::vector<std::string>& values);

  std::map<std::string, QvCIFCategory> categories_;
  std::string blockName_;
};

}  // namespace QvChem

#endif
