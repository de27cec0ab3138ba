/*
 * Lets a multi-conformer molecule be folded into a packed record and rebuilt on demand. Compress
 * packs the molecule into record_ and drops the live contents; UnCompress unpacks them again.
 * packed_ tells which form holds the data, and modified_ whether record_ may be out of date, so an
 * unchanged molecule folds again without repacking.
 */
#include "chem/binary/database_mc_molecule.h"

#include "chem/binary/record_packing.h"
#include "chem/model/mol_factory.h"

namespace QvChem {

namespace {

QvMCMolBase* MakeDatabaseMCMol(const QvMolBase* source) {
  return source != nullptr ? new QvDBMCMol(*source) : new QvDBMCMol;
}

// Installs the maker during static initialisation, without an explicit call.
const bool kInstalled = QvInstallDatabaseMCMolecules();

}  // namespace

bool QvInstallDatabaseMCMolecules() {
  (void)kInstalled;
  return QvInstallDatabaseMCMolMaker(&MakeDatabaseMCMol);
}

template <class T, unsigned Dim, class G, class C, class Conf>
QvDBMCMolTmplt<T, Dim, G, C, Conf>::QvDBMCMolTmplt(const QvDBMCMolTmplt& other)
    // A folded source has no conformer to copy; an empty molecule stands in for it.
    : Base(other.packed_ ? static_cast<const QvMCMolBase&>(Empty())
                         : static_cast<const QvMCMolBase&>(other)) {
  modified_ = true;  // the conformer copies
  record_ = other.record_;
  // The copied record carries the contents of a folded source, so what the base constructor made
  // from the empty molecule is dropped and the source's flags are taken over.
  if (other.packed_) {
    Drop();
    modified_ = other.modified_;
    packed_ = true;
  }
}

template <class T, unsigned Dim, class G, class C, class Conf>
const QvMCMolTmplt<T, Dim, G, C, Conf>& QvDBMCMolTmplt<T, Dim, G, C, Conf>::Empty() {
  static const Base empty;
  return empty;
}

template <class T, unsigned Dim, class G, class C, class Conf>
QvSystem::QvTypeId QvDBMCMolTmplt<T, Dim, G, C, Conf>::GetTypeId() const {
  // Not constexpr: clang builds hash type names at run time.
  static const QvSystem::QvTypeId kTypeId = QvSystem::QvGetTypeId<QvDBMCMolTmplt>();
  return kTypeId;
}

template <class T, unsigned Dim, class G, class C, class Conf>
bool QvDBMCMolTmplt<T, Dim, G, C, Conf>::IsTypeId(QvSystem::QvTypeId id) const {
  return id == GetTypeId() || QvMCMolBase::IsTypeId(id);
}

template <class T, unsigned Dim, class G, class C, class Conf>
void QvDBMCMolTmplt<T, Dim, G, C, Conf>::Clear() {
  modified_ = true;
  packed_ = false;
  record_.clear();
  Base::Clear();
}

// Unlike Clear, leaves record_ and both flags alone, so Compress can empty the molecule and keep
// its packed form.
template <class T, unsigned Dim, class G, class C, class Conf>
void QvDBMCMolTmplt<T, Dim, G, C, Conf>::Drop() {
  Base::DeleteConfs();
  Base::ClearMCMol();
  QvSystem::QvBase::Clear();
}

template <class T, unsigned Dim, class G, class C, class Conf>
bool QvDBMCMolTmplt<T, Dim, G, C, Conf>::Compress() {
  if (packed_) return true;
  // An empty record is acceptable only for an unmodified molecule without atoms. If packing fails,
  // nothing has been dropped and the molecule stays unfolded.
  if (modified_ || (record_.empty() && this->NumAtoms() != 0)) {
    if (!QvPackRecord<QvMCMolBase>(*this, record_)) return false;
  }
  Drop();
  modified_ = false;
  packed_ = true;
  return true;
}

template <class T, unsigned Dim, class G, class C, class Conf>
bool QvDBMCMolTmplt<T, Dim, G, C, Conf>::UnCompress() {
  if (!packed_) return true;
  packed_ = false;
  modified_ = false;
  // Drop deleted the conformers, so a new one is made active before unpacking.
  this->SetActive(this->NewConf());
  if (record_.empty()) return true;
  if (!QvUnpackRecord<QvMCMolBase>(record_, *this)) return false;
  // Cleared again after unpacking, because the molecule now matches record_ and the next Compress
  // can reuse it.
  modified_ = false;
  return true;
}

// The member templates are defined in this source file, so other template arguments would need
// their own instantiation here.
template class QvDBMCMolTmplt<float, 3, QvHeldGraphMolState, QvMCMolImpl<float, 3>,
                              QvCartConf<float>>;

}  // namespace QvChem
