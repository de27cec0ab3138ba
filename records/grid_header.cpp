/*
 * Turns a grid header into one framed record and back. The writer packs three single bytes, the
 * counts, the floats and a length-prefixed title in the host's own byte order, the first two bytes
 * telling that order; the reader compares them with its own host and swaps only where they differ.
 * Both functions must keep the same field order, since nothing in the body names the fields.
 */
#include "records/grid_header.h"

#include <cstring>
#include <vector>

namespace QvSystem {

namespace {

template <class T>
void Put(std::string& body, T value) {
  body.append(reinterpret_cast<const char*>(&value), sizeof value);
}

}  // namespace

bool QvBWriteGridHeader(QvPlatform::qvostream& out, const QvGridHeader& header) {
  std::string body;
  // Room for all but the title: 3 single bytes, 12 of counts, 16 of floats and at most 10 of title
  // length make 41, so 48 is enough.
  body.reserve(48 + header.title.size());
  body.push_back(static_cast<char>(QvBHostByteOrderFlag()));
  body.push_back(static_cast<char>(QvBHostFloatOrderMark()));
  body.push_back(static_cast<char>(header.flags));
  Put(body, header.xDim);
  Put(body, header.yDim);
  Put(body, header.zDim);
  Put(body, header.xMid);
  Put(body, header.yMid);
  Put(body, header.zMid);
  Put(body, header.spacing);
  unsigned char length[10];
  body.append(reinterpret_cast<const char*>(length),
              QvBEncodeDataLength(header.title.size(), length));
  body += header.title;

  QvBWriteTag(out, "QvGridBase");
  QvBWriteDataLength(out, static_cast<uint32_t>(body.size()));
  out.write(body);
  return true;
}

QvBReturn QvBReadGridHeader(QvPlatform::qvistream& in, uint64_t length, QvGridHeader& header) {
  const int flag = in.get();
  const int mark = in.get();
  const int flags = in.get();
  if (flag < 0 || mark < 0 || flags < 0 || QvBAtEnd(in)) return QvBReturn::EndOfFile;
  const bool swapIntegers = QvBByteOrderDiffers(static_cast<unsigned char>(flag));
  const bool swapFloats = QvBFloatOrderDiffers(static_cast<unsigned char>(mark));

  uint32_t dims[3];
  float values[4];
  if (!QvBReadSwapped32(in, dims, sizeof dims, swapIntegers) ||
      !QvBReadSwapped32(in, values, sizeof values, swapFloats)) {
    return QvBReturn::IncorrectSize;
  }
  std::string title;
  const uint64_t titleLength = QvBReadDataLength(in, kQvBMaxRecordLength);
  // A length of zero, or one not below that of the whole body, leaves the title empty and the read
  // still succeeds.
  if (titleLength != 0 && titleLength < length) {
    std::vector<unsigned char> bytes;
    if (!QvBReadBytes(in, titleLength, bytes)) return QvBReturn::IncorrectSize;
    title.assign(reinterpret_cast<const char*>(bytes.data()),
                 strnlen(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  }
  // The caller's header is filled only from here on, so every earlier return leaves it as it was.
  header.xDim = dims[0];
  header.yDim = dims[1];
  header.zDim = dims[2];
  header.xMid = values[0];
  header.yMid = values[1];
  header.zMid = values[2];
  header.spacing = values[3];
  header.flags = static_cast<unsigned char>(flags);
  header.title = std::move(title);
  return QvBReturn::Success;
}

}  // namespace QvSystem
