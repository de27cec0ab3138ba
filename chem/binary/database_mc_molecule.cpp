#include "chem/binary/database_mc_molecule.h"

#include "chem/binary/mol_io_handler.h"
#include "chem/model/mol_factory.h"
#include "foundation/byte_stream.h"
#include "records/generic_record_fxns.h"
#include "records/record_reader.h"

namespace QvChem {

namespace {

// One handler per direction, set up once with gzip multi-conformer bodies; only read
// afterwards.
QvSystem::QvBinaryIOHandler& Handler(bool packing) {
  static QvSystem::QvBinaryIOHandler* handlers[2] = {
      [] {
        auto* made = new QvSystem::QvBinaryIOHandler;
        QvSetupMolIOHandler(*made, true, false);
        return made;
      }(),
      [] {
        auto* made = new QvSystem::QvBinaryIOHandler;
        QvSetupMolIOHandler(*made, true, false);
        return made;
      }(),
  };
  return *handlers[packing ? 0 : 1];
}

QvMCMolBase* MakeDatabaseMCMol(const QvMolBase* source) {
  return source != nullptr ? new QvDBMCMol(*source) : new QvDBMCMol;
}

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

template <class T, unsigned Dim, class G, class C, class Conf>
void QvDBMCMolTmplt<T, Dim, G, C, Conf>::Drop() {
  Base::DeleteConfs();
  Base::ClearMCMol();
  QvSystem::QvBase::Clear();
}

template <class T, unsigned Dim, class G, class C, class Conf>
bool QvDBMCMolTmplt<T, Dim, G, C, Conf>::Compress() {
  if (packed_) return true;
  if (modified_ || (record_.empty() && this->NumAtoms() != 0)) {
    QvSystem::QvBBodyStreamLease lease;
    QvSystem::QvBBodyStream& out = lease.Get();
    if (!QvSystem::QvBWriteTypedRecord<QvMCMolBase>(out, *this, Handler(true))) return false;
    // Nothing written would leave nothing to unfold: the molecule stays as it is.
    if (out.Size() == 0 || out.Failed()) return false;
    QvSystem::QvBKeepRecord(record_, out.Data(), out.Size());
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
  this->SetActive(this->NewConf());
  if (record_.empty()) return true;
  QvPlatform::qvisstream in;
  in.openstring(record_.data(), record_.size(), false);
  if (QvSystem::QvBReadTypedRecord<QvMCMolBase>(in, *this, Handler(false)) !=
      QvSystem::QvBReturn::Success)
    return false;
  modified_ = false;
  return true;
}

template class QvDBMCMolTmplt<float, 3, QvHeldGraphMolState, QvMCMolImpl<float, 3>,
                              QvCartConf<float>>;

}  // namespace QvChem
