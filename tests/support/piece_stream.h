// An input stream that hands its source out in fixed small pieces, so that lines, words and
// record fields straddle refills.

#ifndef QV_TESTS_SUPPORT_PIECE_STREAM_H
#define QV_TESTS_SUPPORT_PIECE_STREAM_H

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>

#include "foundation/byte_stream.h"

namespace QvTest {

class PieceStream : public QvPlatform::qvistream {
 public:
  PieceStream(std::string data, size_t piece) : data_(std::move(data)), piece_(piece) {
    atEnd = false;
  }
  bool open(const char*) override { return false; }
  bool close() override { return true; }
  bool fill() override {
    offset += cur - buffer;
    if (pos_ >= data_.size()) {
      atEnd = true;
      cur = end = buffer;
      return false;
    }
    const size_t n = std::min(piece_, data_.size() - pos_);
    std::memcpy(buffer, data_.data() + pos_, n);
    pos_ += n;
    cur = buffer;
    end = buffer + n;
    return true;
  }

 private:
  std::string data_;
  size_t piece_;
  size_t pos_ = 0;
};

}  // namespace QvTest

#endif
