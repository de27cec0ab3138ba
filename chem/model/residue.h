// The residue record of an atom (residue name, number, chain, insert code, model, fragment,
// plus the atom's crystallographic data), its storage on atoms as generic data under the
// fixed residue tag, and the order and equality tests that decide which atoms form a residue.

#ifndef QV_CHEM_MODEL_RESIDUE_H
#define QV_CHEM_MODEL_RESIDUE_H

#include <atomic>  // chunks of the held-text table are published once
#include <cstdint>
#include <string>
#include <string_view>

#include <typeinfo>  // the record's own entries are told by their exact class

#include "chem/model/atom_base.h"  // the look-ups read the atom's store in place
#include "foundation/base.h"
#include "foundation/base_data.h"
#include "foundation/tag_registry.h"  // the fixed residue tag
#include "foundation/type_id.h"       // residue payloads have a type id of their own

namespace QvChem {

class QvMolBase;
class QvResidue;

inline bool QvSameResidue(const QvResidue& a, const QvResidue& b);
inline bool QvSameChain(const QvResidue& a, const QvResidue& b);

// The texts of residue records, held once per process and named by 32-bit ids: a table of
// chunks that never move, so that a getter is two loads and takes no lock.
namespace QvResidueTexts {
inline constexpr unsigned kChunkBits = 12;
inline constexpr unsigned kChunkCount = 4096;  // room for 2^24 distinct texts
extern std::atomic<const std::string* const*> gChunks[kChunkCount];
inline const std::string& Get(uint32_t id) {
  return *gChunks[id >> kChunkBits].load(std::memory_order_acquire)[id & ((1u << kChunkBits) - 1)];
}
}  // namespace QvResidueTexts

// A plain value: copied member-wise, no field validated. String fields default to one
// space, not to the empty string; a blank string always means exactly " ". The texts are
// held once per process and a record keeps their ids, so a record is 52 bytes: copying or
// comparing one never touches text, and a reference a getter returns stays valid for the
// process.
class QvResidue {
 public:
  QvResidue();

  const std::string& GetName() const { return QvResidueTexts::Get(name_); }
  float GetOccupancy() const { return occupancy_; }
  float GetBFactor() const { return bFactor_; }
  int GetResidueNumber() const { return residueNumber_; }
  int GetSerialNumber() const { return serialNumber_; }
  int GetModelNumber() const { return modelNumber_; }
  int GetFragmentNumber() const { return fragmentNumber_; }
  int GetSecondaryStructure() const { return secondaryStructure_; }
  char GetAlternateLocation() const { return alternateLocation_; }
  char GetInsertCode() const { return insertCode_; }
  bool IsHetAtom() const { return hetAtom_; }
  // mmCIF label_seq_id; -1 when there is none.
  int GetSequenceNumber() const { return sequenceNumber_; }
  // mmCIF label_asym_id.
  const std::string& GetSubChainID() const { return QvResidueTexts::Get(subChainID_); }
  // Author chain; one-column formats use its first character.
  const std::string& GetChainID() const { return QvResidueTexts::Get(chainID_); }
  // mmCIF entity_id.
  const std::string& GetEntityID() const { return QvResidueTexts::Get(entityID_); }

  void SetName(std::string_view name) { name_ = Text(name); }
  void SetOccupancy(float occupancy) { occupancy_ = occupancy; }
  void SetBFactor(float bFactor) { bFactor_ = bFactor; }
  void SetResidueNumber(int number) { residueNumber_ = number; }
  void SetSerialNumber(int number) { serialNumber_ = number; }
  void SetModelNumber(int number) { modelNumber_ = number; }
  void SetFragmentNumber(int number) { fragmentNumber_ = number; }
  void SetSecondaryStructure(int code) { secondaryStructure_ = code; }
  void SetAlternateLocation(char altLoc) { alternateLocation_ = altLoc; }
  void SetInsertCode(char insertCode) { insertCode_ = insertCode; }
  void SetHetAtom(bool hetAtom) { hetAtom_ = hetAtom; }
  void SetSequenceNumber(int number) { sequenceNumber_ = number; }
  void SetSubChainID(std::string_view id) { subChainID_ = Text(id); }
  void SetChainID(std::string_view id) { chainID_ = Text(id); }
  void SetEntityID(std::string_view id) { entityID_ = Text(id); }

 private:
  // The one held copy of a text; equal texts are the same object. Texts are never released:
  // records take a pointer, and a process sees few distinct names, chains and entities.
  static uint32_t Text(std::string_view text);

  friend bool QvSameResidue(const QvResidue& a, const QvResidue& b);
  friend bool QvSameChain(const QvResidue& a, const QvResidue& b);

  uint32_t name_;
  float occupancy_;
  float bFactor_;
  int residueNumber_;
  int serialNumber_;
  int modelNumber_;
  int fragmentNumber_;
  int secondaryStructure_;
  char alternateLocation_;
  char insertCode_;
  bool hetAtom_;
  int sequenceNumber_;
  uint32_t subChainID_;
  uint32_t chainID_;
  uint32_t entityID_;
};

// The shared record of default values, standing for "no residue". Never modified.
const QvResidue& QvGetDefaultResidue();

// The atom's record, or the default one when it has none (or, after a type-mismatch
// warning, when its residue tag holds another type). Valid until the atom's residue entry
// is replaced or deleted.
inline const QvResidue& QvAtomGetResidue(const QvAtomBase& atom);
// Stores a copy; false, after a warning and with the entry kept, when the residue tag holds
// another type.
bool QvAtomSetResidue(QvAtomBase& atom, const QvResidue& residue);
// QvAtomSetResidue for an atom of a molecule whose store holds no residue entry yet: the
// entry is placed in cell, one of the molecule's residue cells (QvAtomLineCells) that the
// caller took for it, as QvAtomSetResidue would take it.
void QvAppendResidueInCell(QvSystem::QvBaseImpl& store, void* cell, const QvResidue& residue);
// The atom's record to change in place, valid as QvAtomGetResidue's; null when the atom has
// none, or one stored through the generic typed path (QvAtomSetResidue then replaces it).
inline QvResidue* QvAtomFindResidue(QvAtomBase& atom);
bool QvHasResidue(const QvAtomBase& atom);
// True when some atom of the molecule carries a record.
bool QvHasResidues(const QvMolBase& mol);
// Deletes the record of every atom.
void QvClearResidues(QvMolBase& mol);

// True when a's residue comes before b's: model, chain (blank last), fragment (only when
// both are positive), entity (blank last), residue number, insert code, residue name.
// Not a strict weak ordering: a fragment of 0 is equivalent to both 2 and 5, which are not
// equivalent to each other. Never give it to std::sort or an ordered container; sort with
// QvResidueSortLess instead.
bool QvResidueLess(const QvResidue& a, const QvResidue& b);
// Neither record comes before the other under QvResidueLess (defined below).
// QvSameResidue of the atoms' records; two atoms without records share the default one.
bool QvAtomsInSameResidue(const QvAtomBase& a, const QvAtomBase& b);
// QvSameChain (defined below): same model number and byte-for-byte the same chain ID (" " and
// "" differ).
// Same alternate location; when lenient also when exactly one of the two is blank.
bool QvSameAltLoc(const QvAtomBase& a, const QvAtomBase& b, bool lenient);

// A three-way residue comparison that is a total preorder, for sorting. It agrees with
// QvResidueLess except where exactly one fragment number is 0 or less: such a record comes
// before every positive fragment instead of skipping the fragment test.
int QvCompareResidues(const QvResidue& a, const QvResidue& b);
struct QvResidueSortLess {
  bool operator()(const QvResidue& a, const QvResidue& b) const {
    return QvCompareResidues(a, b) < 0;
  }
};

// The text key of a residue: name, number, insert code, chain, fragment and alternate
// location joined by the separator.
std::string QvResidueToString(const QvResidue& residue, std::string separator);

}  // namespace QvChem

QV_CLASS_TYPE_NAME(QvChem::QvResidue)

// Called per atom by every step of a structure read, so kept inline: the record's own entries
// are read in place, one compare of the exact class each; any other entry under the residue
// tag takes the typed read out of line.
namespace QvChem {

namespace QvResidueEntries {
// The classes of the entries QvAtomSetResidue makes: in a cell of the molecule, or its own.
extern const std::type_info* const kCellEntry;
extern const std::type_info* const kHeapEntry;

inline bool IsOwn(const QvSystem::QvBaseData& entry) {
  const std::type_info* type = &typeid(entry);
  return type == kCellEntry || type == kHeapEntry;
}
// An entry of another class: its record when it is a typed residue entry, else the default
// one after a type-mismatch warning.
const QvResidue& ReadOther(const QvSystem::QvBaseData& entry);
}  // namespace QvResidueEntries

inline const QvResidue& QvAtomGetResidue(const QvAtomBase& atom) {
  const QvSystem::QvBaseImpl* store = atom.GetImpl();
  const QvSystem::QvBaseData* entry =
      store != nullptr ? store->FindData(QvSystem::QvFixedTag::Residue) : nullptr;
  if (entry == nullptr) return QvGetDefaultResidue();
  if (QvResidueEntries::IsOwn(*entry))
    return static_cast<const QvSystem::QvBaseDataT<QvResidue>*>(entry)->GetValue();
  return QvResidueEntries::ReadOther(*entry);
}

inline QvResidue* QvAtomFindResidue(QvAtomBase& atom) {
  QvSystem::QvBaseImpl* store = atom.GetImpl();
  QvSystem::QvBaseData* entry =
      store != nullptr ? store->FindData(QvSystem::QvFixedTag::Residue) : nullptr;
  if (entry == nullptr || !QvResidueEntries::IsOwn(*entry)) return nullptr;
  return &static_cast<QvSystem::QvBaseDataT<QvResidue>*>(entry)->GetValue();
}

// Every field the order compares is equal (the fragments only when both are positive): held
// texts are equal when they are the same object.
inline bool QvSameResidue(const QvResidue& a, const QvResidue& b) {
  const int fragmentA = a.fragmentNumber_, fragmentB = b.fragmentNumber_;
  return a.modelNumber_ == b.modelNumber_ && a.chainID_ == b.chainID_ &&
         (fragmentA == fragmentB || fragmentA <= 0 || fragmentB <= 0) &&
         a.entityID_ == b.entityID_ && a.residueNumber_ == b.residueNumber_ &&
         a.insertCode_ == b.insertCode_ && a.name_ == b.name_;
}

inline bool QvSameChain(const QvResidue& a, const QvResidue& b) {
  return a.modelNumber_ == b.modelNumber_ && a.chainID_ == b.chainID_;
}

}  // namespace QvChem

#endif
