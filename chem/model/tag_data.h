// Data that molecule files carry and the model has no field for: ordered (tag, value) stores
// kept in generic data (SD and PDB data, group lists), atom and molecule comments, and the
// ANISOU values of PDB atoms.

#ifndef QV_CHEM_MODEL_TAG_DATA_H
#define QV_CHEM_MODEL_TAG_DATA_H

#include <string>
#include <type_traits>  // the generic setter is kept apart from the string one
#include <vector>

#include "chem/model/atom_base.h"
#include "chem/model/mol_base.h"
#include "foundation/base.h"
#include "foundation/iterator.h"
#include "foundation/predicate.h"

namespace QvChem {

// One tag-data object: its pairs are its own generic-data entries, in insertion order; the
// same tag may occur more than once.
class QvTagData : public QvSystem::QvBase {
 public:
  QvTagData() = default;
  QvTagData(const QvTagData&) = default;
  QvTagData& operator=(const QvTagData&) = default;
  ~QvTagData() override;

  QvSystem::QvTypeId GetTypeId() const override;
  bool IsTypeId(QvSystem::QvTypeId id) const override;
  QvTagData* CreateCopy() const override;

  // Appends a string pair, also when the tag is already present.
  bool AddPair(unsigned tag, const std::string& value);
};

// One pair as handed out in snapshots: the tag's name and the value.
struct QvSDDataPair {
  std::string tag;
  std::string value;
};

// Six signed integers of a PDB ANISOU record, in units of 1e-4 square angstroms.
struct QvAnisouRecord {
  int u11 = 0;
  int u22 = 0;
  int u33 = 0;
  int u12 = 0;
  int u13 = 0;
  int u23 = 0;
};

// Data ids and tag names, interned once.
unsigned QvGetSDTagDataId();   // "SDTagData"
unsigned QvGetPDBTagDataId();  // "PDBTagData"
unsigned QvGetAtomCommentId(); // "QvAtomComment"
unsigned QvGetMolCommentId();  // "QvMolComment"

// The store of data id D on an object is the sequence of its tag-data entries of tag D,
// read as the concatenation of their pairs in entry order. Normally there is one.

// The last tag-data object of D on x, or null.
QvTagData* QvGetLastTagData(QvSystem::QvBase& x, unsigned dataId);
const QvTagData* QvGetLastTagData(const QvSystem::QvBase& x, unsigned dataId);
// Appends (tag, value) to the last tag-data object, making the store when there is none.
bool QvAddTagDataPair(QvSystem::QvBase& x, unsigned tag, const std::string& value,
                      unsigned dataId);
// The value of the first pair of the tag; the shared empty string when there is none.
const std::string& QvGetTagDataValue(const QvSystem::QvBase& x, unsigned tag, unsigned dataId);
// Replaces the first pair of the tag, or adds the pair to the last object. The template
// form stores other payloads, such as group lists.
bool QvSetTagDataValue(QvSystem::QvBase& x, unsigned tag, const std::string& value,
                       unsigned dataId);
template <class T>
  requires(!std::is_convertible_v<const T&, std::string>)
bool QvSetTagDataValue(QvSystem::QvBase& x, unsigned tag, const T& value, unsigned dataId);
bool QvHasTagDataValue(const QvSystem::QvBase& x, unsigned tag, unsigned dataId);
// True when some tag-data object of the store holds a pair.
bool QvHasTagDataPairs(const QvSystem::QvBase& x, unsigned dataId);
// Deletes the whole store; true when there was one.
bool QvDeleteTagData(QvSystem::QvBase& x, unsigned dataId);
// Deletes every pair of the tag; true when any went. A store of several objects is merged.
bool QvDeleteTagDataValue(QvSystem::QvBase& x, unsigned tag, unsigned dataId);
// Replaces the store by one object holding copies of all its pairs in order; false when
// there was no store.
bool QvMergeTagData(QvSystem::QvBase& x, unsigned dataId);
// Appends copies of src's pairs after dst's; true also when src has no store.
bool QvCopyTagData(QvSystem::QvBase& dst, const QvSystem::QvBase& src, unsigned dataId);
// The pair entries of the store in order, owned by the caller. They point into x's data
// and must not outlive a change of it.
QvSystem::QvIterBase<QvSystem::QvBaseData>* QvGetTagDataPairs(const QvSystem::QvBase& x,
                                                              unsigned dataId);
// A snapshot of the pairs with tag names, owned by the iterator.
QvSystem::QvIterBase<QvSDDataPair>* QvGetTagDataPairList(const QvSystem::QvBase& x,
                                                         unsigned dataId);

// SD and PDB data of a molecule; tag names are registered on first use.
bool QvAddSDData(QvMolBase& mol, const std::string& tag, const std::string& value);
bool QvAddPDBData(QvMolBase& mol, const std::string& tag, const std::string& value);
bool QvSetSDData(QvMolBase& mol, const std::string& tag, const std::string& value);
bool QvClearSDData(QvMolBase& mol);
bool QvClearPDBData(QvMolBase& mol);
// False when dst and src are the same molecule: copying a store onto itself would loop.
bool QvCopySDData(QvMolBase& dst, const QvMolBase& src);
bool QvCopySDData(QvMolBase& dst, const QvSystem::QvBase& src);
bool QvCopyPDBData(QvMolBase& dst, const QvMolBase& src);
QvSystem::QvIterBase<QvSystem::QvBaseData>* QvGetSDDataPairs(const QvMolBase& mol);
QvSystem::QvIterBase<QvSystem::QvBaseData>* QvGetPDBDataPairs(const QvMolBase& mol);
QvSystem::QvIterBase<QvSDDataPair>* QvGetSDDataPairList(const QvMolBase& mol);
QvSystem::QvIterBase<QvSDDataPair>* QvGetPDBDataPairList(const QvMolBase& mol);
bool QvHasSDData(const QvMolBase& mol);
bool QvHasPDBData(const QvMolBase& mol);

// Comments. A null atom reads as "" and is not written; an empty text deletes the entry.
const char* QvGetAtomComment(const QvAtomBase* atom);
void QvSetAtomComment(QvAtomBase* atom, const std::string& text);
void QvSetAtomComment(QvAtomBase* atom, const char* text);
const char* QvGetMolComment(const QvMolBase& mol);
void QvSetMolComment(QvMolBase& mol, const std::string& text);
void QvSetMolComment(QvMolBase& mol, const char* text);

// ANISOU values, an array of six ints under fixed tag 67. The getters give zeros and false
// when the atom holds none (or is null).
bool QvSetAnisou(QvAtomBase* atom, int u11, int u22, int u33, int u12, int u13, int u23);
bool QvGetAnisou(const QvAtomBase* atom, int& u11, int& u22, int& u33, int& u12, int& u13,
                 int& u23);
bool QvGetAnisou(QvAnisouRecord& out, const QvAtomBase* atom);

// Accepts atoms that hold any entry under the ANISOU tag.
class QvHasAnisou : public QvSystem::QvUnaryPredicate<QvAtomBase> {
 public:
  bool operator()(const QvAtomBase& atom) const override;
  QvHasAnisou* CreateCopy() const override { return new QvHasAnisou; }
};

namespace detail {
// The tag-data objects of the store, in entry order.
std::vector<QvTagData*> GetTagDataObjects(const QvSystem::QvBase& x, unsigned dataId);

// Replace-or-add: sets the value in the first object that holds the tag, else in the last
// object (appending it there), else in a new store. A store in which the search passed two
// or more objects is merged afterwards, so repeated sets do not keep long stores alive.
template <class T>
bool SetTagDataValue(QvSystem::QvBase& x, unsigned tag, const T& value, unsigned dataId) {
  unsigned passed = 0;
  QvTagData* holder = nullptr;
  QvTagData* last = nullptr;
  for (QvTagData* object : GetTagDataObjects(x, dataId)) {
    if (object->HasData(tag)) {
      holder = object;
      break;
    }
    last = object;
    ++passed;
  }
  bool result;
  if (holder != nullptr || last != nullptr) {
    result = (holder ? holder : last)->SetData<T>(tag, value);
  } else {
    QvTagData fresh;
    fresh.SetData<T>(tag, value);
    result = x.SetData<QvTagData>(dataId, fresh);
  }
  if (passed >= 2) QvMergeTagData(x, dataId);
  return result;
}
}  // namespace detail

template <class T>
  requires(!std::is_convertible_v<const T&, std::string>)
bool QvSetTagDataValue(QvSystem::QvBase& x, unsigned tag, const T& value, unsigned dataId) {
  return detail::SetTagDataValue<T>(x, tag, value, dataId);
}

}  // namespace QvChem

QV_CLASS_TYPE_NAME(QvChem::QvTagData)
QV_STRUCT_TYPE_NAME(QvChem::QvSDDataPair)

#endif
