#include "chem/model/residue.h"

#include <cctype>  // isblank for alternate locations
#include <cstddef>
#include <memory>
#include <new>

#include "chem/model/atom_base.h"
#include "chem/model/mol_base.h"
#include "foundation/base.h"
#include "foundation/mem_pool.h"
#include "foundation/tag_registry.h"

namespace QvChem {

QvResidue::QvResidue()
    : name_("UNL"),
      occupancy_(1.0f),
      bFactor_(20.0f),
      residueNumber_(1),
      serialNumber_(0),
      modelNumber_(0),
      fragmentNumber_(0),
      secondaryStructure_(0),
      alternateLocation_(' '),
      insertCode_(' '),
      hetAtom_(false),
      sequenceNumber_(-1),
      subChainID_(" "),
      chainID_(" "),
      entityID_(" ") {}

const QvResidue& QvGetDefaultResidue() {
  static const QvResidue defaultResidue;
  return defaultResidue;
}

namespace {

// A protein carries one residue entry per atom: each was a heap block of its own, and making
// and freeing them by the hundred thousand cost more than the rest of reading a sequence.
// They are too large for the generic-data cells, so they have a pool size of their own.
constexpr std::size_t kResidueCellBytes = 192;
static_assert(sizeof(QvSystem::QvBaseDataT<QvResidue>) <= kResidueCellBytes,
              "a residue entry fits its pool cell");

class ResidueEntry final : public QvSystem::QvBaseDataT<QvResidue> {
 public:
  using QvBaseDataT::QvBaseDataT;

  static void* operator new(std::size_t) {
    return QvSystem::QvGetMemPool<kResidueCellBytes>()->Alloc();
  }
  static void operator delete(void* entry) { QvSystem::QvFreePoolCell<kResidueCellBytes>(entry); }

  ResidueEntry* CreateCopy() const override { return new ResidueEntry(*this); }
};

}  // namespace

const QvResidue& QvAtomGetResidue(const QvAtomBase& atom) {
  const QvSystem::QvBaseImpl* impl = atom.GetImpl();
  if (impl == nullptr) return QvGetDefaultResidue();
  const QvSystem::QvBaseData* entry = impl->FindData(QvSystem::QvFixedTag::Residue);
  if (entry == nullptr) return QvGetDefaultResidue();
  if (entry->GetTypeId() == QvSystem::QvGetTypeId<QvResidue>()) {
    // An entry that claims the residue id but is of another class is not trusted.
    if (const auto* typed = dynamic_cast<const QvSystem::QvBaseDataT<QvResidue>*>(entry))
      return typed->GetValue();
  }
  QvSystem::QvWarnDataTypeMismatch();
  return QvGetDefaultResidue();
}

bool QvAtomSetResidue(QvAtomBase& atom, const QvResidue& residue) {
  QvSystem::QvBaseImpl& impl = atom.GetOrCreateImpl();
  if (impl.FindData(QvSystem::QvFixedTag::Residue) != nullptr)
    return atom.SetData<QvResidue>(QvSystem::QvFixedTag::Residue, residue);
  impl.Append(new ResidueEntry(QvSystem::QvFixedTag::Residue, residue));
  return true;
}

bool QvHasResidue(const QvAtomBase& atom) {
  return atom.HasData(QvSystem::QvFixedTag::Residue);
}

bool QvHasResidues(const QvMolBase& mol) {
  std::unique_ptr<QvSystem::QvIterBase<QvAtomBase>> atom(mol.GetAtoms());
  for (; atom->IsValid(); atom->Next())
    if (QvHasResidue(*atom->Target())) return true;
  return false;
}

void QvClearResidues(QvMolBase& mol) {
  std::unique_ptr<QvSystem::QvIterBase<QvAtomBase>> atom(mol.GetAtoms());
  for (; atom->IsValid(); atom->Next()) atom->Target()->DeleteData(QvSystem::QvFixedTag::Residue);
}

namespace {

template <class T>
int CompareValues(const T& a, const T& b) {
  return a < b ? -1 : b < a ? 1 : 0;
}

// Chain and entity IDs: a blank ID after every other one, the rest byte-wise
// (std::string compares as unsigned bytes, a proper prefix first).
int CompareBlankLast(const std::string& a, const std::string& b) {
  if (a == b) return 0;
  if (a == " ") return 1;
  if (b == " ") return -1;
  return a.compare(b) < 0 ? -1 : 1;
}

// The residue order with one switch: skipUnsetFragments gives the published order, which
// skips the fragment test unless both fragments are positive; without it every fragment of
// 0 or less counts as 0, which keeps the order transitive.
int CompareResidues(const QvResidue& a, const QvResidue& b, bool skipUnsetFragments) {
  if (int c = CompareValues(a.GetModelNumber(), b.GetModelNumber())) return c;
  if (int c = CompareBlankLast(a.GetChainID(), b.GetChainID())) return c;
  const int fragmentA = a.GetFragmentNumber();
  const int fragmentB = b.GetFragmentNumber();
  if (!skipUnsetFragments || (fragmentA > 0 && fragmentB > 0)) {
    if (int c = CompareValues(fragmentA > 0 ? fragmentA : 0, fragmentB > 0 ? fragmentB : 0))
      return c;
  }
  if (int c = CompareBlankLast(a.GetEntityID(), b.GetEntityID())) return c;
  if (int c = CompareValues(a.GetResidueNumber(), b.GetResidueNumber())) return c;
  if (int c = CompareValues(static_cast<signed char>(a.GetInsertCode()),
                            static_cast<signed char>(b.GetInsertCode())))
    return c;
  const int byName = a.GetName().compare(b.GetName());
  return byName < 0 ? -1 : byName > 0 ? 1 : 0;
}

bool IsBlankChar(char c) { return std::isblank(static_cast<unsigned char>(c)) != 0; }

}  // namespace

bool QvResidueLess(const QvResidue& a, const QvResidue& b) {
  return CompareResidues(a, b, true) < 0;
}

bool QvSameResidue(const QvResidue& a, const QvResidue& b) {
  return !QvResidueLess(a, b) && !QvResidueLess(b, a);
}

bool QvAtomsInSameResidue(const QvAtomBase& a, const QvAtomBase& b) {
  return QvSameResidue(QvAtomGetResidue(a), QvAtomGetResidue(b));
}

bool QvSameChain(const QvResidue& a, const QvResidue& b) {
  return a.GetModelNumber() == b.GetModelNumber() && a.GetChainID() == b.GetChainID();
}

bool QvSameAltLoc(const QvAtomBase& a, const QvAtomBase& b, bool lenient) {
  const char altLocA = QvAtomGetResidue(a).GetAlternateLocation();
  const char altLocB = QvAtomGetResidue(b).GetAlternateLocation();
  if (altLocA == altLocB) return true;
  return lenient && IsBlankChar(altLocA) != IsBlankChar(altLocB);
}

int QvCompareResidues(const QvResidue& a, const QvResidue& b) {
  return CompareResidues(a, b, false);
}

std::string QvResidueToString(const QvResidue& residue, std::string separator) {
  std::string key = residue.GetName();
  key += separator;
  key += std::to_string(residue.GetResidueNumber());
  key += separator;
  key += residue.GetInsertCode();
  key += separator;
  key += residue.GetChainID();
  key += separator;
  key += std::to_string(residue.GetFragmentNumber());
  key += separator;
  key += residue.GetAlternateLocation();
  return key;
}

}  // namespace QvChem
