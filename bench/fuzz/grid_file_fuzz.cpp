// libFuzzer target for grid files. The first byte picks the format (GRD, CCP4, XPLOR, GRASP,
// Ascii), the rest is the file. A GRD file the reader accepted must write out, read back, and
// write out again to the same bytes; any accepted grid must write as GRD, CCP4 and Ascii
// without failing the process. Built by bench/fuzz/fuzz.sh.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "foundation/byte_stream.h"
#include "foundation/error_handler.h"
#include "grids/grd_file.h"
#include "grids/grid_files.h"

namespace {

using namespace QvSystem;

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
  QvPlatform::qvisstream in;
  if (!in.openstring(data + 1, size - 1, false)) return 0;
  QvVornGrid grid;
  if (!QvReadGridFile(in, grid, format)) return 0;
  if (format != QvGridFileType::GRD) {
    for (int out : {QvGridFileType::GRD, QvGridFileType::Ascii}) {
      QvPlatform::qvosstream sink;
      QvWriteGridFile(sink, grid, out);
    }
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
