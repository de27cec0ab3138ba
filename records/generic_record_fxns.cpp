#include "records/generic_record_fxns.h"

#include <exception>

namespace QvSystem {

QvBReturn QvBReadBody(QvPlatform::qvistream& in, uint64_t length, std::vector<unsigned char>& body) {
  try {
    return QvBReadBytes(in, length, body) ? QvBReturn::Success : QvBReturn::IncorrectSize;
  } catch (const std::exception&) {
    return QvBReturn::CheckFailed;  // no buffer could be had
  }
}

bool QvBWriteRecord(QvPlatform::qvostream& out, const char* tag, const std::string& body,
                    bool compress, const char* method) {
  std::string compressed;
  const std::string* bytes = &body;
  if (compress) {
    if (!QvPlatform::QvCompressBuffer(compressed, body.data(), body.size(), method)) return false;
    bytes = &compressed;
  }
  // Lengths are framed in the 32-bit form.
  if (bytes->size() > UINT32_MAX || !QvBWriteTag(out, tag)) return false;
  QvBWriteDataLength(out, static_cast<uint32_t>(bytes->size()));
  out.write(bytes->data(), bytes->size());
  return true;
}

}  // namespace QvSystem
