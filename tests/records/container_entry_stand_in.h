// Stand-ins for the object-entry writer and reader of containers that the record layer
// above builds: a container entry becomes the record "QvBaseQvContainer" whose body is the
// entry's tag field followed by the container's own generic-data block. A container that
// holds a "fail" entry makes the writer fail.

#ifndef QV_TESTS_RECORDS_CONTAINER_ENTRY_STAND_IN_H
#define QV_TESTS_RECORDS_CONTAINER_ENTRY_STAND_IN_H

#include <memory>
#include <string>

#include "foundation/container.h"
#include "records/generic_data_block.h"
#include "records/io_handler.h"

namespace QvRecordTest {

using namespace QvSystem;

class ContainerEntryWriter : public QvWriteOneFxn {
 public:
  const char* GetTag() const override { return "QvBaseQvContainer"; }
  QvTypeId GetTypeId() const override { return QvGetTypeId<QvContainer>(); }
  ContainerEntryWriter* CreateCopy() const override { return new ContainerEntryWriter(*this); }
  bool Write(QvPlatform::qvostream& out, const QvBaseData& entry,
             QvBinaryIOHandlerBase& handler) override {
    const auto& container = static_cast<const QvBaseDataT<QvContainer>&>(entry).GetValue();
    if (container.HasData("fail")) return false;
    // Streams hold 64 KiB each: on the heap, since entries nest.
    auto body = std::make_unique<QvPlatform::qvosstream>();
    QvBWriteTag(*body, QvGetTagName(entry.GetTag()));
    QvBWriteGenericData(*body, container, "", handler);
    QvBWriteTag(out, GetTag());
    const std::string bytes = body->GetString();
    QvBWriteDataLength(out, static_cast<uint32_t>(bytes.size()));
    out.write(bytes);
    return true;
  }
};

class ContainerEntryReader : public QvReadFxn<QvBase> {
 public:
  const char* GetTag() const override { return "QvBaseQvContainer"; }
  QvTypeId GetTypeId() const override { return QvGetTypeId<QvBase>(); }
  ContainerEntryReader* CreateCopy() const override { return new ContainerEntryReader(*this); }
  QvBReturn Read(QvPlatform::qvistream& in, QvBase& object, uint64_t length,
                 QvBinaryIOHandlerBase& handler) override {
    std::string body;
    if (in.read(body, length) != length) return QvBReturn::IncorrectSize;
    auto inner = std::make_unique<QvPlatform::qvisstream>();
    inner->openstring(body);
    char name[kQvBTagBufferSize];
    QvContainer container;
    if (QvBReadTag(*inner, name)) {
      const uint64_t rest = body.size() - static_cast<uint64_t>(inner->tell());
      const QvBReturn result = QvBReadGenericData(*inner, container, rest, handler);
      if (result != QvBReturn::Success) return result;
    } else if (!QvBAtEnd(*inner)) {
      return QvBReturn::Success;
    }
    object.AddData<QvContainer>(name, container);
    return QvBReturn::Success;
  }
};

}  // namespace QvRecordTest

#endif
