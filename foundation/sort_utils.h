// A stable merge sort over arrays of fixed-size records with a qsort-style comparison,
// for orderings in which equal elements must keep their input order, and the integer
// base-2 logarithm.

#ifndef QV_FOUNDATION_SORT_UTILS_H
#define QV_FOUNDATION_SORT_UTILS_H

#include <cstddef>
#include <cstdint>

namespace QvSystem {

// Negative, zero or positive as for qsort; must be consistent in both argument orders.
using QvCompareFunction = int (*)(const void* first, const void* second);

// Sorts count elements of elementSize bytes in place. Arrays of up to 4080 bytes sort
// without allocating; larger ones take a heap scratch of the same size. Throws
// std::bad_alloc, before touching the array, when the scratch cannot be had.
void QvMergeSort(void* base, size_t count, size_t elementSize, QvCompareFunction compare);

// The index of the highest set bit; 0 gives 4294967295 (-1 as a signed value).
uint32_t QvLog2Floor(uint64_t value);

}  // namespace QvSystem

#endif
