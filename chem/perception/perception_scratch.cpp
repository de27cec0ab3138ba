/*
 * Hands out raw work arrays from a per-thread stack of heap chunks. A Scope remembers where the
 * top was, TakeBytes moves it up, and Release puts it back when the Scope ends. When the last live
 * Scope goes, several chunks are merged, so a later run of equal size finds its room in one.
 */
#include "chem/perception/perception_scratch.h"

#include <new>  // std::bad_alloc

namespace QvChem {

namespace {

constexpr std::size_t kAlign = 16;
constexpr std::size_t kFirstChunkBytes = std::size_t{64} << 10;

}  // namespace

QvPerceptionScratch& QvPerceptionScratch::ForThread() {
  static thread_local QvPerceptionScratch scratch;
  return scratch;
}

std::size_t QvPerceptionScratch::HeldBytes() {
  std::size_t bytes = 0;
  for (const Chunk& chunk : ForThread().chunks_) bytes += chunk.size;
  return bytes;
}

QvPerceptionScratch::Scope::Scope()
    : scratch_(ForThread()),
      chunk_(scratch_.current_),
      used_(scratch_.chunks_.empty() ? 0 : scratch_.chunks_[scratch_.current_].used) {
  ++scratch_.depth_;
}

QvPerceptionScratch::Scope::~Scope() { scratch_.Release(chunk_, used_); }

void* QvPerceptionScratch::TakeBytes(std::size_t elementSize, std::size_t count) {
  constexpr std::size_t kMax = static_cast<std::size_t>(-1);
  if (elementSize != 0 && count > kMax / elementSize) throw std::bad_alloc();
  const std::size_t raw = elementSize * count;
  // Leaves room for the rounding below, which could otherwise wrap to a tiny size. 20 bytes become
  // 32, so used stays a multiple of 16.
  if (raw > kMax - kAlign) throw std::bad_alloc();
  const std::size_t bytes = (raw + kAlign - 1) & ~(kAlign - 1);
  // The chunks above the top are empty: the first one with room takes the array.
  for (std::size_t k = current_; k < chunks_.size(); ++k) {
    Chunk& chunk = chunks_[k];
    if (chunk.size - chunk.used < bytes) continue;
    current_ = k;
    void* array = chunk.data.get() + chunk.used;
    chunk.used += bytes;
    return array;
  }
  // Doubling keeps the chunks few; a request larger than that gets a chunk of its own size.
  std::size_t size = chunks_.empty() ? kFirstChunkBytes : 2 * chunks_.back().size;
  if (size < bytes) size = bytes;
  Chunk chunk;
  chunk.data.reset(new unsigned char[size]);
  chunk.size = size;
  chunk.used = bytes;
  chunks_.push_back(std::move(chunk));
  current_ = chunks_.size() - 1;
  return chunks_.back().data.get();
}

void QvPerceptionScratch::Release(std::size_t chunk, std::size_t used) {
  for (std::size_t k = chunk + 1; k < chunks_.size(); ++k) chunks_[k].used = 0;
  if (chunk < chunks_.size()) chunks_[chunk].used = used;
  current_ = chunk;
  if (--depth_ != 0 || chunks_.size() < 2) return;
  // One chunk of the peak's size serves the next call of the same size without a search
  // across chunks.
  std::size_t total = 0;
  for (const Chunk& c : chunks_) total += c.size;
  Chunk joined;
  // Runs inside a destructor, so a failed allocation must not throw; the separate chunks then stay
  // in use.
  joined.data.reset(new (std::nothrow) unsigned char[total]);
  if (!joined.data) return;
  joined.size = total;
  chunks_.clear();
  // clear() keeps the vector's capacity, so this does not allocate.
  chunks_.push_back(std::move(joined));
  current_ = 0;
}

}  // namespace QvChem
