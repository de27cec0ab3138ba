/*
 * Keeps ordered (tag, value) pairs, comments and ANISOU values as generic data entries on
 * molecules and atoms. A pair store is reached through its data id: TagDataObjects gathers the
 * tag-data objects under that id, and the pair functions read, extend or merge what it finds. The
 * SD and PDB functions are the same operations with a fixed id. Comments skip that layer and are
 * plain string entries. ANISOU values have an entry class of their own, which must go back to the
 * storage it was taken from.
 */
#include "chem/model/tag_data.h"

#include <memory>
#include <new>  // ANISOU entries end in their own delete
#include <vector>

#include "chem/model/atom_data_cells.h"      // ANISOU entries of a molecule's atoms
#include "foundation/container_iterators.h"  // the pair snapshot iterator
#include "foundation/mem_pool.h"             // other ANISOU entries take pool cells
#include "foundation/tag_registry.h"

namespace QvChem {

namespace {

using QvSystem::QvBase;
using QvSystem::QvBaseData;
using QvSystem::QvBaseDataT;

using TagDataEntry = QvBaseDataT<QvTagData>;

// The payload of an entry when it is a tag-data object of the store's data id.
QvTagData* AsTagData(QvBaseData* entry, unsigned dataId) {
  // A null entry, another tag and another payload type under the same id all give null, so walks
  // over the entries pass over them.
  if (entry == nullptr || entry->GetTag() != dataId) return nullptr;
  if (entry->GetTypeId() != QvSystem::QvGetTypeId<QvTagData>()) return nullptr;
  auto* typed = dynamic_cast<TagDataEntry*>(entry);
  return typed ? &typed->GetValue() : nullptr;
}

// The tag-data objects of the store, in entry order.
std::vector<QvTagData*> TagDataObjects(const QvBase& x, unsigned dataId) {
  // The result is a snapshot of pointers into x's entries. It may be walked while pairs inside the
  // objects change, but the pointers dangle once the store itself is deleted, as a merge does.
  std::vector<QvTagData*> objects;
  const QvSystem::QvBaseImpl* impl = x.GetImpl();
  if (impl == nullptr) return objects;
  for (QvBaseData* entry : impl->GetEntries())
    if (QvTagData* object = AsTagData(entry, dataId)) objects.push_back(object);
  return objects;
}

// Makes a tag-data object holding one string pair and stores it as the store.
bool StoreNewPair(QvBase& x, unsigned tag, const std::string& value, unsigned dataId) {
  QvTagData fresh;
  fresh.AddPair(tag, value);
  return x.SetData<QvTagData>(dataId, fresh);
}

// Interns on each call; the function-local statics in the four id functions are what limit it to
// one call per name.
unsigned InternOnce(const char* name) { return QvSystem::QvGetTag(name); }

}  // namespace

QvTagData::~QvTagData() = default;

QvSystem::QvTypeId QvTagData::GetTypeId() const { return QvSystem::QvGetTypeId<QvTagData>(); }

bool QvTagData::IsTypeId(QvSystem::QvTypeId id) const {
  return id == QvSystem::QvGetTypeId<QvTagData>() || QvBase::IsTypeId(id);
}

QvTagData* QvTagData::CreateCopy() const { return new QvTagData(*this); }

// Uses Append and not SetData, which lets a tag repeat: adding A=1 and then A=2 leaves two
// entries, and QvGetTagDataValue reads 1.
bool QvTagData::AddPair(unsigned tag, const std::string& value) {
  GetOrCreateImpl().Append(new QvBaseDataT<std::string>(tag, value));
  return true;
}

unsigned QvGetSDTagDataId() {
  static const unsigned id = InternOnce("SDTagData");
  return id;
}

unsigned QvGetPDBTagDataId() {
  static const unsigned id = InternOnce("PDBTagData");
  return id;
}

unsigned QvGetAtomCommentId() {
  static const unsigned id = InternOnce("QvAtomComment");
  return id;
}

unsigned QvGetMolCommentId() {
  static const unsigned id = InternOnce("QvMolComment");
  return id;
}

namespace detail {

std::vector<QvTagData*> GetTagDataObjects(const QvBase& x, unsigned dataId) {
  return TagDataObjects(x, dataId);
}

}  // namespace detail

QvTagData* QvGetLastTagData(QvBase& x, unsigned dataId) {
  std::vector<QvTagData*> objects = TagDataObjects(x, dataId);
  return objects.empty() ? nullptr : objects.back();
}

const QvTagData* QvGetLastTagData(const QvBase& x, unsigned dataId) {
  std::vector<QvTagData*> objects = TagDataObjects(x, dataId);
  return objects.empty() ? nullptr : objects.back();
}

// Adding to the last object keeps the new pair at the end of the store's order: with objects [A,
// B] and [C], adding D gives [A, B] and [C, D], read as A, B, C, D.
bool QvAddTagDataPair(QvBase& x, unsigned tag, const std::string& value, unsigned dataId) {
  if (QvTagData* last = QvGetLastTagData(x, dataId)) return last->AddPair(tag, value);
  return StoreNewPair(x, tag, value, dataId);
}

// The first object holding the tag wins over later ones. The result is a reference into the store,
// so copy it before changing the store.
const std::string& QvGetTagDataValue(const QvBase& x, unsigned tag, unsigned dataId) {
  for (QvTagData* object : TagDataObjects(x, dataId))
    if (object->HasData(tag)) return object->GetData<std::string>(tag);
  return QvSystem::QvGetEmptyString();
}

// Strings come here because the template overload excludes types convertible to std::string. With
// objects [A], [B], [C], setting C passes two objects before its holder, so the store is then
// merged to [A, B, C]; setting B passes one and leaves three objects.
bool QvSetTagDataValue(QvBase& x, unsigned tag, const std::string& value, unsigned dataId) {
  return detail::SetTagDataValue<std::string>(x, tag, value, dataId);
}

bool QvHasTagDataValue(const QvBase& x, unsigned tag, unsigned dataId) {
  for (QvTagData* object : TagDataObjects(x, dataId))
    if (object->HasData(tag)) return true;
  return false;
}

// A store can exist and still give false here, for example after QvDeleteTagDataValue removed the
// only pair of its single object.
bool QvHasTagDataPairs(const QvBase& x, unsigned dataId) {
  for (QvTagData* object : TagDataObjects(x, dataId)) {
    const QvSystem::QvBaseImpl* impl = object->GetImpl();
    if (impl != nullptr && !impl->GetEntries().empty()) return true;
  }
  return false;
}

bool QvDeleteTagData(QvBase& x, unsigned dataId) { return x.DeleteData(dataId); }

bool QvDeleteTagDataValue(QvBase& x, unsigned tag, unsigned dataId) {
  std::vector<QvTagData*> objects = TagDataObjects(x, dataId);
  bool deleted = false;
  // The loop goes on after a hit, because later objects may hold the same tag.
  for (QvTagData* object : objects)
    if (object->DeleteData(tag)) deleted = true;
  // Merging depends on the number of objects, not on whether a pair went. It must come last: it
  // deletes the objects that the vector points to.
  if (objects.size() >= 2) QvMergeTagData(x, dataId);
  return deleted;
}

// The pairs are gathered into a separate object before the old store is deleted, since the
// deletion ends the objects being read. Pointers from QvGetLastTagData are invalid afterwards.
bool QvMergeTagData(QvBase& x, unsigned dataId) {
  QvTagData merged;
  for (QvTagData* object : TagDataObjects(x, dataId))
    merged.AddDataFrom(*object);
  if (!x.DeleteData(dataId)) return false;
  return x.SetData<QvTagData>(dataId, merged);
}

bool QvCopyTagData(QvBase& dst, const QvBase& src, unsigned dataId) {
  if (!src.HasData(dataId)) return true;
  // Copies are taken first: appending to dst must not disturb what is being read.
  std::vector<std::unique_ptr<QvBaseData>> pairs;
  for (QvTagData* object : TagDataObjects(src, dataId)) {
    if (const QvSystem::QvBaseImpl* impl = object->GetImpl())
      for (const QvBaseData* pair : impl->GetEntries())
        if (pair != nullptr) pairs.emplace_back(pair->CreateCopy());
  }
  // All copied pairs go into dst's last object, so they follow dst's own pairs and src's division
  // into objects is not kept.
  QvTagData* last = QvGetLastTagData(dst, dataId);
  if (last == nullptr) {
    if (!dst.SetData<QvTagData>(dataId, QvTagData())) return false;
    // SetData reports only success, so the stored object has to be looked up again.
    last = QvGetLastTagData(dst, dataId);
    if (last == nullptr) return false;
  }
  // A pair that cannot be added does not stop the rest; false means at least one is missing.
  bool allAdded = true;
  for (const std::unique_ptr<QvBaseData>& pair : pairs)
    if (!last->AddData(*pair)) allAdded = false;
  return allAdded;
}

QvSystem::QvIterBase<QvBaseData>* QvGetTagDataPairs(const QvBase& x, unsigned dataId) {
  QvSystem::QvIterBase<QvBaseData>* pairs = nullptr;
  for (QvTagData* object : TagDataObjects(x, dataId)) {
    QvSystem::QvIterBase<QvBaseData>* part = object->GetDataIter();
    // The walks of the objects are chained in entry order, so the caller sees one sequence however
    // many objects there are.
    pairs = pairs ? pairs->Append(part) : part;
  }
  if (pairs == nullptr) {
    // An object without data walks nothing, which is what an absent store must give.
    static const QvTagData noPairs;
    // The empty object is static so that it outlives the iterator handed out.
    return noPairs.GetDataIter();
  }
  // Rewinds the finished chain so that the caller starts at the first pair of the first object.
  pairs->ToFirst();
  return pairs;
}

QvSystem::QvIterBase<QvSDDataPair>* QvGetTagDataPairList(const QvBase& x, unsigned dataId) {
  std::vector<QvSDDataPair> snapshot;
  for (QvTagData* object : TagDataObjects(x, dataId)) {
    const QvSystem::QvBaseImpl* impl = object->GetImpl();
    if (impl == nullptr) continue;
    for (const QvBaseData* pair : impl->GetEntries()) {
      if (pair == nullptr) continue;
      // A payload that is not a string, such as a group list, still yields its tag, with an empty
      // value.
      auto* text = dynamic_cast<const QvBaseDataT<std::string>*>(pair);
      snapshot.push_back({QvSystem::QvGetTagName(pair->GetTag()),
                          text ? text->GetValue() : std::string()});
    }
  }
  return new QvSystem::QvVectorCacheIter<QvSDDataPair>(std::move(snapshot));
}

bool QvAddSDData(QvMolBase& mol, const std::string& tag, const std::string& value) {
  return QvAddTagDataPair(mol, QvSystem::QvGetTag(tag), value, QvGetSDTagDataId());
}

bool QvAddPDBData(QvMolBase& mol, const std::string& tag, const std::string& value) {
  return QvAddTagDataPair(mol, QvSystem::QvGetTag(tag), value, QvGetPDBTagDataId());
}

bool QvSetSDData(QvMolBase& mol, const std::string& tag, const std::string& value) {
  return QvSetTagDataValue(mol, QvSystem::QvGetTag(tag), value, QvGetSDTagDataId());
}

bool QvClearSDData(QvMolBase& mol) { return QvDeleteTagData(mol, QvGetSDTagDataId()); }

bool QvClearPDBData(QvMolBase& mol) { return QvDeleteTagData(mol, QvGetPDBTagDataId()); }

// Without the test a molecule's own pairs would be appended to it again: QvCopyTagData copies
// before it appends, so [A, B] would become [A, B, A, B].
bool QvCopySDData(QvMolBase& dst, const QvMolBase& src) {
  if (&dst == &src) return false;
  return QvCopyTagData(dst, src, QvGetSDTagDataId());
}

// Chosen when the source's static type is not a molecule; no identity test is made here.
bool QvCopySDData(QvMolBase& dst, const QvBase& src) {
  return QvCopyTagData(dst, src, QvGetSDTagDataId());
}

bool QvCopyPDBData(QvMolBase& dst, const QvMolBase& src) {
  if (&dst == &src) return false;
  return QvCopyTagData(dst, src, QvGetPDBTagDataId());
}

QvSystem::QvIterBase<QvBaseData>* QvGetSDDataPairs(const QvMolBase& mol) {
  return QvGetTagDataPairs(mol, QvGetSDTagDataId());
}

QvSystem::QvIterBase<QvBaseData>* QvGetPDBDataPairs(const QvMolBase& mol) {
  return QvGetTagDataPairs(mol, QvGetPDBTagDataId());
}

QvSystem::QvIterBase<QvSDDataPair>* QvGetSDDataPairList(const QvMolBase& mol) {
  return QvGetTagDataPairList(mol, QvGetSDTagDataId());
}

QvSystem::QvIterBase<QvSDDataPair>* QvGetPDBDataPairList(const QvMolBase& mol) {
  return QvGetTagDataPairList(mol, QvGetPDBTagDataId());
}

bool QvHasSDData(const QvMolBase& mol) { return QvHasTagDataPairs(mol, QvGetSDTagDataId()); }

bool QvHasPDBData(const QvMolBase& mol) { return QvHasTagDataPairs(mol, QvGetPDBTagDataId()); }

// The pointer leads into the stored string, so it must not be kept past a change of the comment or
// the end of the atom.
const char* QvGetAtomComment(const QvAtomBase* atom) {
  if (atom == nullptr) return "";
  return atom->GetData<std::string>(QvGetAtomCommentId()).c_str();
}

void QvSetAtomComment(QvAtomBase* atom, const std::string& text) {
  if (atom == nullptr) return;
  if (text.empty()) {
    atom->DeleteData(QvGetAtomCommentId());
  } else {
    atom->SetData<std::string>(QvGetAtomCommentId(), text);
  }
}

// Null text becomes an empty string and so deletes the comment.
void QvSetAtomComment(QvAtomBase* atom, const char* text) {
  QvSetAtomComment(atom, text ? std::string(text) : std::string());
}

const char* QvGetMolComment(const QvMolBase& mol) {
  return mol.GetData<std::string>(QvGetMolCommentId()).c_str();
}

void QvSetMolComment(QvMolBase& mol, const std::string& text) {
  if (text.empty()) {
    mol.DeleteData(QvGetMolCommentId());
  } else {
    mol.SetData<std::string>(QvGetMolCommentId(), text);
  }
}

// As with atoms, null text deletes the comment.
void QvSetMolComment(QvMolBase& mol, const char* text) {
  QvSetMolComment(mol, text ? std::string(text) : std::string());
}

namespace {

// The six values inside the entry: a structure read gives every atom of a crystal structure
// one, and an entry plus an array on the heap were two blocks per atom. An atom its molecule
// holds takes a cell of the molecule's atom-data blocks, exactly the entry's size and released
// without a pool call; any other atom, and every copy, a pool cell. Readers see the usual array
// of six ints.
constexpr std::size_t kAnisouPoolCellBytes = 64;

class AnisouEntry final : public QvSystem::QvBaseDataTPtr<int*> {
 public:
  // The base is constructed before values_ is filled, so it may only keep the array's address at
  // that point, not read it.
  AnisouEntry(unsigned tag, const int (&values)[6], bool inMoleculeCell)
      : QvBaseDataTPtr(tag, values_, 6, InPlace{}),
        inMoleculeCell_(inMoleculeCell),
        values_{values[0], values[1], values[2], values[3], values[4], values[5]} {}
  // Delegating makes the copy point at its own values_ and not at the source's. The flag is false
  // because CreateCopy places copies in pool cells, even when the source sits in a molecule cell.
  AnisouEntry(const AnisouEntry& other) : AnisouEntry(other.GetTag(), other.values_, false) {
    // A copy of an entry whose array was replaced keeps that array's values.
    if (other.GetArray() != other.values_) SetArray(other.GetArray(), other.GetCount());
  }

  // The requested size is ignored, so the entry must stay within kAnisouPoolCellBytes if fields
  // are added.
  static void* operator new(std::size_t) {
    return QvSystem::QvGetMemPool<kAnisouPoolCellBytes>()->Alloc();
  }
  static void* operator new(std::size_t, void* cell) { return cell; }
  // For a new-expression whose constructor throws (these do not).
  static void operator delete(void* entry) {
    QvSystem::QvFreePoolCell<kAnisouPoolCellBytes>(entry);
  }
  static void operator delete(void*, void*) {}
  // Where the cell goes back to is read before the entry ends.
  static void operator delete(AnisouEntry* entry, std::destroying_delete_t) {
    const bool inMoleculeCell = entry->inMoleculeCell_;
    // With a destroying delete the delete-expression does not run the destructor, so it is called
    // here, before the storage goes back.
    entry->~AnisouEntry();
    if (inMoleculeCell) {
      QvAtomDataCells::Give(entry);
    } else {
      QvSystem::QvFreePoolCell<kAnisouPoolCellBytes>(entry);
    }
  }

  AnisouEntry* CreateCopy() const override { return new AnisouEntry(*this); }

 private:
  // Records where the storage came from. It must match the form of new used, or operator delete
  // returns the cell to the wrong owner.
  bool inMoleculeCell_;
  int values_[6];
};
static_assert(sizeof(AnisouEntry) <= kQvAtomDataCellBytes,
              "an ANISOU entry fits an atom-data cell");

AnisouEntry* NewAnisouEntry(QvAtomBase& atom, const int (&values)[6]) {
  const unsigned tag = QvSystem::QvFixedTag::Anisou;
  QvMolBase* parent = atom.GetParent();
  // An atom without a parent, or whose parent gives no cell, falls through to the pool.
  if (void* cell = parent != nullptr ? parent->TakeAtomDataCell(atom, sizeof(AnisouEntry)) : nullptr)
    return new (cell) AnisouEntry(tag, values, true);
  return new AnisouEntry(tag, values, false);
}

}  // namespace

bool QvSetAnisou(QvAtomBase* atom, int u11, int u22, int u33, int u12, int u13, int u23) {
  if (atom == nullptr) return false;
  const int values[6] = {u11, u22, u33, u12, u13, u23};
  QvSystem::QvBaseImpl& impl = QvAtomStore(*atom);
  // An existing entry is overwritten through SetData, so Append runs only for the first set and
  // the atom does not collect several ANISOU entries.
  if (impl.FindData(QvSystem::QvFixedTag::Anisou) != nullptr)
    return atom->SetData<int*>(QvSystem::QvFixedTag::Anisou, values, 6);
  impl.Append(NewAnisouEntry(*atom, values));
  return true;
}

bool QvGetAnisou(QvAnisouRecord& out, const QvAtomBase* atom) {
  // Cleared first, so every failing path leaves zeros in out.
  out = QvAnisouRecord();
  if (atom == nullptr || atom->GetImpl() == nullptr) return false;
  QvBaseData* entry = atom->GetImpl()->FindData(QvSystem::QvFixedTag::Anisou);
  if (entry == nullptr) return false;
  // The type id is compared before the cast, so an entry with another payload ends in the mismatch
  // warning, while an absent entry returns false silently.
  auto* array = entry->GetTypeId() == QvSystem::QvGetTypeId<int*>()
                    ? dynamic_cast<QvSystem::QvBaseDataTPtr<int*>*>(entry)
                    : nullptr;
  if (array == nullptr) return QvSystem::QvWarnDataTypeMismatch();
  // A shorter array (from a damaged record) is not read past its end.
  if (array->GetCount() < 6 || array->GetArray() == nullptr) return false;
  const int* values = array->GetArray();
  out = {values[0], values[1], values[2], values[3], values[4], values[5]};
  return true;
}

bool QvGetAnisou(const QvAtomBase* atom, int& u11, int& u22, int& u33, int& u12, int& u13,
                 int& u23) {
  QvAnisouRecord record;
  const bool found = QvGetAnisou(record, atom);
  // The outputs are written on failure too, so the caller's earlier values are replaced by zeros.
  u11 = record.u11;
  u22 = record.u22;
  u33 = record.u33;
  u12 = record.u12;
  u13 = record.u13;
  u23 = record.u23;
  return found;
}

// Tests presence only: an atom whose array has 4 values is accepted here, yet QvGetAnisou returns
// false for it.
bool QvHasAnisou::operator()(const QvAtomBase& atom) const {
  return atom.HasData(QvSystem::QvFixedTag::Anisou);
}

}  // namespace QvChem
