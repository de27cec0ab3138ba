// libFuzzer target for the binary record reader and the generic-data block, with the
// container, header and annotation records registered. Every input is read as a stream of
// records into a container and into an annotation, as a bare generic-data block, and as
// records of a kind without generic data. What a read accepted must write out again, read back and
// write out identically: reading and writing agree on every form they accept.
// Built by bench/fuzz_records.sh, outside the CMake build.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "foundation/container.h"
#include "foundation/error_handler.h"
#include "records/generic_data_block.h"
#include "records/record_reader.h"
#include "records/annotation.h"

namespace {

using namespace QvSystem;

struct Kind {};

QvBinaryIOHandler& Handler() {
  static QvBinaryIOHandler* handler = [] {
    auto* made = new QvBinaryIOHandler;
    QvRegisterContainerIO(*made);
    QvRegisterHeaderIO(*made);
    QvRegisterAnnotationIO(*made);
    return made;
  }();
  return *handler;
}

std::string Block(const QvBase& object, bool& written) {
  QvPlatform::qvosstream out;
  written = QvBWriteGenericData(out, object, "", Handler());
  return out.GetString();
}

// A block written from what was read must read back without error and write out the same.
// It is read back at the level it was written from, so the nesting cap treats both alike.
void CheckRoundTrip(const QvBase& object) {
  bool written = false;
  const std::string first = Block(object, written);
  if (!written || first.empty()) return;
  QvPlatform::qvisstream in;
  in.openstring(first.data(), first.size(), false);
  QvContainer again;
  if (QvBReadGenericData(in, again, first.size(), Handler()) != QvBReturn::Success) std::abort();
  const std::string second = Block(again, written);
  if (!written || second != first) std::abort();
}

}  // namespace

QV_STRUCT_TYPE_NAME(Kind)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool silenced = [] {
    QvErrorHandler::SetErrorsFatal(false);
    return true;
  }();
  (void)silenced;
  QvScopedErrorLevel level(QvErrorLevel::Silent);

  {
    QvPlatform::qvisstream in;
    in.openstring(data, size, false);
    QvContainer object;
    while (QvBReadObject(in, object, Handler()) == QvBReturn::Success) {
    }
    CheckRoundTrip(object);
  }
  {
    QvPlatform::qvisstream in;
    in.openstring(data, size, false);
    QvContainer object;
    QvBReadGenericData(in, object, size, Handler());
    CheckRoundTrip(object);
  }
  {
    QvPlatform::qvisstream in;
    in.openstring(data, size, false);
    QvAnnotation note;
    while (QvBReadObject(in, note, Handler()) == QvBReturn::Success) {
    }
    CheckRoundTrip(note);
  }
  {
    QvPlatform::qvisstream in;
    in.openstring(data, size, false);
    Kind plain;
    while (QvBReadObject(in, plain, Handler()) == QvBReturn::Success) {
    }
  }
  return 0;
}
