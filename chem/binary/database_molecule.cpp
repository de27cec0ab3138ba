#include "chem/binary/database_molecule.h"

#include "chem/binary/record_packing.h"
#include "chem/model/group.h"
#include "chem/model/mol_factory.h"
#include "chem/model/tag_data.h"

namespace QvChem {

namespace {

// Generic data set aside while a record is read over the molecule.
class DataHolder : public QvSystem::QvBase {
 public:
  QvSystem::QvTypeId GetTypeId() const override { return QvSystem::QvGetTypeId<QvBase>(); }
  bool IsTypeId(QvSystem::QvTypeId id) const override { return QvBase::IsTypeId(id); }
  DataHolder* CreateCopy() const override { return new DataHolder(*this); }
};

QvMolBase* MakeDatabaseMol(const QvMolBase* source) {
  return source != nullptr ? new QvDBMolecule(*source) : new QvDBMolecule;
}

const bool kInstalled = QvInstallDatabaseMolecules();

}  // namespace

bool QvInstallDatabaseMolecules() {
  (void)kInstalled;
  return QvInstallDatabaseMolMaker(&MakeDatabaseMol);
}

QvMolBaseDBImpl::QvMolBaseDBImpl(QvMolBase* owner)
    : owner_(owner), graph_(std::make_unique<QvGraphMolState>(owner)) {}

QvMolBaseDBImpl::~QvMolBaseDBImpl() = default;

QvGraphMolState& QvMolBaseDBImpl::Live() {
  if (graph_ == nullptr) UnCompress();
  return *graph_;
}

void QvMolBaseDBImpl::ResetGraph() { graph_ = std::make_unique<QvGraphMolState>(owner_); }

bool QvMolBaseDBImpl::Compress() {
  if (graph_ == nullptr) return true;
  if (record_.empty() || modified_) {
    if (!QvPackRecord<QvMolBase>(*owner_, record_)) return false;
    modified_ = false;
  }
  // The groups point into the graph; the record's "QvGroup" records hold them from now on.
  if (owner_->NumGroups() != 0) QvClearGroups(*owner_);
  graph_.reset();
  return true;
}

bool QvMolBaseDBImpl::UnCompress() {
  if (graph_ != nullptr) return true;
  graph_ = std::make_unique<QvGraphMolState>(owner_);
  if (record_.empty()) return true;
  // The generic data stayed with the molecule while it was packed and may be newer than the
  // record's copy; reading the record over it would also repeat every appended pair. It is
  // kept aside and put back, and only the groups, which left with the graph, come from the
  // record. A molecule without generic data takes the record's.
  const QvSystem::QvBaseImpl* data = owner_->GetImpl();
  const bool keep = data != nullptr && !data->GetEntries().empty();
  DataHolder kept;
  if (keep) {
    kept.AddDataFrom(*owner_);
    owner_->QvSystem::QvBase::Clear();
  }
  const bool read = QvUnpackRecord<QvMolBase>(record_, *owner_);
  if (keep) {
    QvGroupList groups;
    if (const QvGroupList* list = QvGetGroupList(*owner_)) groups = *list;
    owner_->QvSystem::QvBase::Clear();
    owner_->AddDataFrom(kept);
    QvClearGroups(*owner_);
    if (!groups.empty()) QvSetTagDataValue(*owner_, QvGetGroupDataId(), groups, QvGetGroupDataId());
  }
  // The reader builds through the molecule's own operations; the record is what it read,
  // also after a failure, so a later pack keeps the record rather than a partial graph.
  modified_ = false;
  return read;
}

QvMolTmplt<QvMolBaseDBImpl>::QvMolTmplt(const QvMolTmplt& other) : QvMolBase(other), state_(this) {
  state_.SetModified(other.state_.IsModified());
  state_.SetRecord(other.state_.GetRecord());
  if (other.state_.IsPacked()) {
    state_.Compress();  // an empty graph with the record: nothing is written
  } else {
    state_.Live().Assign(other, true, true);
    state_.SetModified(other.state_.IsModified() || other.NumAtoms() != 0);
  }
}

void QvMolTmplt<QvMolBaseDBImpl>::Clear() {
  state_.SetModified(true);
  state_.SetRecord(std::string());
  state_.ResetGraph();
  QvSystem::QvBase::Clear();
}

}  // namespace QvChem
