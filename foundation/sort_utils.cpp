#include "foundation/sort_utils.h"

#include <cstring>  // element copies of the generic path
#include <memory>   // heap scratch
#include <new>      // std::bad_alloc

namespace QvSystem {

namespace {

constexpr size_t kStackScratchLimit = 4096;
constexpr size_t kScratchHeader = 16;

// Moves elements of a size known only at run time.
struct GenericElements {
  size_t size;
  QvCompareFunction compare;

  unsigned char* At(unsigned char* base, size_t index) const { return base + index * size; }
  void Copy(unsigned char* to, const unsigned char* from, size_t count) const {
    std::memmove(to, from, count * size);
  }
  bool SecondFirst(const unsigned char* first, const unsigned char* second) const {
    return compare(first, second) > 0;
  }
};

// Aligned 4-byte elements (indices, ids) move as words.
struct WordElements {
  QvCompareFunction compare;

  uint32_t* At(uint32_t* base, size_t index) const { return base + index; }
  void Copy(uint32_t* to, const uint32_t* from, size_t count) const {
    std::memmove(to, from, count * sizeof(uint32_t));
  }
  bool SecondFirst(const uint32_t* first, const uint32_t* second) const {
    return compare(second, first) < 0;
  }
};

// Merges the sorted runs first[0, firstCount) and second[0, secondCount) into out. out may
// be the storage of the second run shifted left by firstCount (writes never overtake its
// reads), so a second run that is left over is already in place.
template <class Elements, class T>
void MergeRuns(const Elements& elements, T* first, size_t firstCount, T* second,
               size_t secondCount, T* out) {
  size_t i = 0, j = 0, k = 0;
  while (i < firstCount && j < secondCount) {
    T* secondHead = elements.At(second, j);
    T* firstHead = elements.At(first, i);
    // Ties take the first run: that is what keeps the sort stable.
    if (elements.SecondFirst(firstHead, secondHead)) {
      elements.Copy(elements.At(out, k++), secondHead, 1);
      ++j;
    } else {
      elements.Copy(elements.At(out, k++), firstHead, 1);
      ++i;
    }
  }
  if (i < firstCount) elements.Copy(elements.At(out, k), elements.At(first, i), firstCount - i);
  T* rest = elements.At(second, j);
  T* restOut = elements.At(out, k);
  if (j < secondCount && rest != restOut) elements.Copy(restOut, rest, secondCount - j);
}

// Sorts n elements of a with the scratch b of the same length; true when the sorted run
// ends up in b rather than in a.
template <class Elements, class T>
bool SortRun(const Elements& elements, T* a, T* b, size_t n) {
  if (n <= 1) return false;
  if (n == 2) {
    if (!elements.SecondFirst(elements.At(a, 0), elements.At(a, 1))) return false;
    elements.Copy(elements.At(b, 0), elements.At(a, 1), 1);
    elements.Copy(elements.At(b, 1), elements.At(a, 0), 1);
    return true;
  }
  const size_t half = n / 2;
  const bool firstInB = SortRun(elements, a, b, half);
  const bool secondInB =
      SortRun(elements, elements.At(a, half), elements.At(b, half), n - half);
  T* first = firstInB ? b : a;
  T* second = elements.At(secondInB ? b : a, half);
  T* out = firstInB ? a : b;
  MergeRuns(elements, first, half, second, n - half, out);
  return !firstInB;
}

template <class Elements, class T>
void SortAll(const Elements& elements, T* base, T* scratch, size_t count) {
  if (SortRun(elements, base, scratch, count)) elements.Copy(base, scratch, count);
}

}  // namespace

void QvMergeSort(void* base, size_t count, size_t elementSize, QvCompareFunction compare) {
  size_t total = 0;
  if (__builtin_mul_overflow(count, elementSize, &total) ||
      total > SIZE_MAX - kScratchHeader)
    throw std::bad_alloc();
  if (count <= 1) return;

  alignas(16) unsigned char stackScratch[kStackScratchLimit - kScratchHeader];
  std::unique_ptr<unsigned char[]> heapScratch;
  unsigned char* scratch = stackScratch;
  if (total + kScratchHeader > kStackScratchLimit) {
    heapScratch.reset(new unsigned char[total]);
    scratch = heapScratch.get();
  }

  if (elementSize == sizeof(uint32_t) &&
      reinterpret_cast<uintptr_t>(base) % alignof(uint32_t) == 0) {
    SortAll(WordElements{compare}, static_cast<uint32_t*>(base),
            reinterpret_cast<uint32_t*>(scratch), count);
  } else {
    SortAll(GenericElements{elementSize, compare}, static_cast<unsigned char*>(base), scratch,
            count);
  }
}

uint32_t QvLog2Floor(uint64_t value) {
  if (value == 0) return 0xFFFFFFFFu;
  return 63u - static_cast<uint32_t>(__builtin_clzll(value));
}

}  // namespace QvSystem
