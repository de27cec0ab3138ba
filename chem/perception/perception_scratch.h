// Per-thread work memory of the graph searches (bond graph snapshots, ring and aromaticity
// marks), kept from call to call: on a large molecule, arrays freshly taken from the heap
// on every call cost more in page faults and heap trimming than the searches themselves.

#ifndef QV_CHEM_PERCEPTION_PERCEPTION_SCRATCH_H
#define QV_CHEM_PERCEPTION_PERCEPTION_SCRATCH_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <type_traits>  // scratch elements are never constructed, so they must be trivial
#include <vector>

namespace QvChem {

// A stack of memory per thread: arrays are taken at the top and given back, in reverse
// order, by the scope that took them; take only from the innermost live scope. Chunks stay with the thread; when every scope has
// ended, a stack spread over several chunks is joined into one of their total size.
class QvPerceptionScratch {
 public:
  // Everything taken on this thread while the scope lives is given back when it ends.
  class Scope {
   public:
    Scope();
    ~Scope();
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

    // count uninitialised elements, 16-byte aligned; throws std::bad_alloc when the size
    // does not fit.
    template <class T>
    T* Take(std::size_t count) {
      static_assert(std::is_trivial_v<T>, "scratch elements are not constructed");
      return static_cast<T*>(scratch_.TakeBytes(sizeof(T), count));
    }

   private:
    QvPerceptionScratch& scratch_;
    std::size_t chunk_;
    std::size_t used_;
  };

  // Bytes held by the calling thread's stack; for tests and diagnostics.
  static std::size_t HeldBytes();

 private:
  struct Chunk {
    std::unique_ptr<unsigned char[]> data;
    std::size_t size = 0;
    std::size_t used = 0;
  };

  static QvPerceptionScratch& ForThread();
  void* TakeBytes(std::size_t elementSize, std::size_t count);
  void Release(std::size_t chunk, std::size_t used);

  std::vector<Chunk> chunks_;
  std::size_t current_ = 0;  // the chunk the top is in
  unsigned depth_ = 0;       // live scopes
};

}  // namespace QvChem

// Declares `Type* name` pointing at count uninitialised elements of the per-thread scratch
// stack, given back when scope (a QvPerceptionScratch::Scope) ends.
#define QV_PERCEPTION_SCRATCH(scope, Type, name, count) Type* const name = (scope).Take<Type>(count)

#endif
