// libFuzzer target for grid files. The first byte picks the format (GRD, CCP4, XPLOR, GRASP,
// Ascii: the byte modulo 5) and the stream (the byte divided by 5: even, a string stream that
// knows its size; odd, a stream that cannot tell its size and hands out pieces of 1, 7, 64 or
// 65536 bytes), the rest is the file. A GRD file the reader accepted must write out, read back,
// and write out again to the same bytes; any accepted grid must write as GRD and Ascii, and
// read as a scalar grid, without failing the process. Built by bench/fuzz/fuzz.sh.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "foundation/byte_stream.h"
#include "foundation/error_handler.h"
#include "grids/grd_file.h"
#include "grids/grid_files.h"

namespace {

using namespace QvSystem;

// A stream over bytes that reports no size, as a pipe or a decompressor does.
class UnsizedStream : public QvPlatform::qvistream {
 public:
  UnsizedStream(const uint8_t* data, std::size_t size, std::size_t piece)
      : data_(data), size_(size), piece_(piece) {
    atEnd = false;
  }
  bool open(const char*) override { return false; }
  bool close() override { return true; }
  bool fill() override {
    offset += cur - buffer;
    const std::size_t n = std::min(piece_, size_ - pos_);
    if (n == 0) {
      atEnd = true;
      cur = end = buffer;
      return false;
    }
    std::memcpy(buffer, data_ + pos_, n);
    pos_ += n;
    cur = buffer;
    end = buffer + n;
    return true;
  }

 private:
  const uint8_t* data_;
  std::size_t size_;
  std::size_t piece_;
  std::size_t pos_ = 0;
};

std::string Written(const QvVornGrid& grid) {
  QvPlatform::qvosstream out;
  QvWriteGRD(out, grid);
  return out.GetString();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  static const bool quiet = [] {
    QvErrorHandler::SetErrorsFatal(false);
    QvErrorHandler::SetLevel(QvErrorLevel::Fatal);
    return true;
  }();
  (void)quiet;
  if (size < 1) return 0;
  static const int formats[] = {QvGridFileType::GRD, QvGridFileType::CCP4, QvGridFileType::XPLOR,
                                QvGridFileType::GRASP, QvGridFileType::Ascii};
  const int format = formats[data[0] % 5];
  const bool unsized = (data[0] / 5) % 2 == 1;
  static const std::size_t pieces[] = {1, 7, 64, 65536};
  QvPlatform::qvisstream sized;
  UnsizedStream piecewise(data + 1, size - 1, pieces[(data[0] / 10) % 4]);
  if (!unsized && !sized.openstring(data + 1, size - 1, false)) return 0;
  QvPlatform::qvistream& in = unsized ? static_cast<QvPlatform::qvistream&>(piecewise) : sized;
  QvVornGrid grid;
  if (!QvReadGridFile(in, grid, format)) return 0;
  if (format != QvGridFileType::GRD) {
    for (int out : {QvGridFileType::GRD, QvGridFileType::Ascii}) {
      QvPlatform::qvosstream sink;
      QvWriteGridFile(sink, grid, out);
    }
    // The scalar entry point resamples the cells of crystallographic maps.
    QvPlatform::qvisstream again;
    again.openstring(data + 1, size - 1, false);
    QvScalarGrid scalar;
    QvReadGrid(again, scalar, format);
    return 0;
  }
  const std::string first = Written(grid);
  QvPlatform::qvisstream again;
  again.openstring(first);
  QvVornGrid back;
  if (!QvReadGRD(again, back)) std::abort();
  if (Written(back) != first) std::abort();
  // The scalar entry point resamples skewed grids; it must not fail on what the reader took.
  QvPlatform::qvisstream scalarIn;
  scalarIn.openstring(first);
  QvScalarGrid scalar;
  QvReadGrid(scalarIn, scalar, QvGridFileType::GRD);
  return 0;
}
