/*
 * Fills flat arrays of doubles with metric results in three layouts: one query against a batch,
 * all rows of one batch against all rows of another, and the pairs i < j within one batch. An Into
 * function checks output and inputs, builds a shared read-only context and passes a callback to
 * one of three runners. The runner cuts each chunk from run_parallel_range into segments, and the
 * callback evaluates a segment with the code for its row type, writing only that segment's
 * positions. The returning and address forms differ only in where the output comes from and end in
 * the same Into functions.
 */
#include "fp/descriptors/fingerprint_kernels.h"

#include <algorithm>
#include <limits>
#include <stdexcept>
#include <string>

#include "fp/descriptors/metric_family.h"
#include "fp/descriptors/numeric_row_distance.h"
#include "fp/descriptors/popcount_kernels.h"

namespace QvFP {

namespace {

[[noreturn]] void Fail(const char* message) { throw std::invalid_argument(message); }

// The length must match exactly; a longer buffer is refused too. A null pointer is accepted when
// nothing will be written, which the returning forms rely on, since data() of an empty vector may
// be null.
void CheckOutput(std::size_t expected, const double* output, std::size_t output_length) {
  if (output_length != expected) Fail("Output length does not match requested comparison shape.");
  if (expected != 0 && output == nullptr)
    Fail("Output pointer cannot be null for non-empty comparison output.");
}

// The address must refer to writable, double-aligned storage that stays alive for the whole call.
// Zero becomes a null pointer, which CheckOutput then handles.
double* OutputAt(std::uint64_t address) {
  return reinterpret_cast<double*>(static_cast<std::uintptr_t>(address));
}

// What every pair of one call shares.
struct PairContext {
  // Borrowed from the caller. That works because each context is a local of one Into call and is
  // used within it.
  const Metric& metric;
  // Worked out once per call, so the dense code can branch on it without looking it up again for
  // each segment.
  MetricFamily family;
  // Read by the key/count code only; fingerprint comparisons leave this and the value type at
  // their defaults.
  DescriptorComparisonMode mode = DescriptorComparisonMode::CountOverlap;
  DescriptorValueType value_type = DescriptorValueType::String;
};

// The three index spaces. Each chunk is cut into segments of one first row against
// consecutive second rows, so the first row's arrays are looked up once per segment. A chunk
// that covers whole rows of the first input walks them in blocks of second rows, so a block
// is read from cache once per first row instead of from memory.
constexpr std::size_t kBlockRows = 128;  // 32 KB of 2048-bit rows: stays in L1

// With a single first row, each chunk is already one segment. The callback therefore gets 0 as its
// first row, which the Compare callbacks ignore, and an output pointer already moved to the
// chunk's start, so it writes from index 0.
template <class Segment>
void RunCompare(std::size_t rows, const BatchKernelOptions& options, double* output,
                const Segment& segment) {
  run_parallel_range(0, rows, options.chunk_size, options.num_threads,
                     [&](std::size_t begin, std::size_t end) {
                       segment(0, begin, end - begin, output + begin);
                     });
}

// Position k of the output holds the pair (k / rows_b, k % rows_b). With rows_b = 5, chunk [3, 17)
// becomes the end of row 0 (columns 3 to 4), whole rows 1 and 2, and the first two columns of row
// 3. rows_b must not be zero because of the divisions; callers return early for empty batches.
template <class Segment>
void RunCross(std::size_t rows_a, std::size_t rows_b, const BatchKernelOptions& options,
              double* output, const Segment& segment) {
  // The product cannot overflow here, because callers have already passed both sizes through
  // cross_output_size.
  run_parallel_range(0, rows_a * rows_b, options.chunk_size, options.num_threads,
                     [&](std::size_t begin, std::size_t end) {
                       std::size_t i = begin / rows_b, k = begin;
                       if (const std::size_t j = begin % rows_b; j != 0) {
                         // The second limit covers a chunk that ends inside the row it starts in:
                         // with rows_b = 1000, chunk [100, 300) gives min(900, 200) = 200, after
                         // which k equals end and the steps below have nothing left to do.
                         const std::size_t count = std::min(rows_b - j, end - k);
                         segment(i++, j, count, output + k);
                         k += count;
                       }
                       // From here k sits at the start of row i, or at the end of the chunk, so
                       // plain division counts the whole rows.
                       const std::size_t fullRows = (end - k) / rows_b;
                       // The outer loop goes over blocks of second rows and the inner one over
                       // first rows. With rows_b = 300 the blocks hold 128, 128 and 44 rows. Only
                       // the order of evaluation changes: each pair still lands at its row-major
                       // position, so blocking does not affect the layout.
                       for (std::size_t first = 0; fullRows > 0 && first < rows_b; first += kBlockRows) {
                         const std::size_t count = std::min(kBlockRows, rows_b - first);
                         for (std::size_t r = 0; r < fullRows; ++r)
                           segment(i + r, first, count, output + k + r * rows_b + first);
                       }
                       i += fullRows;
                       k += fullRows * rows_b;
                       // Fewer than rows_b positions remain, so they all belong to row i and start
                       // at its column 0.
                       if (k < end) segment(i, 0, end - k, output + k);
                     });
}

// The output lists (0,1), (0,2), ..., (1,2), ... without the diagonal. With 5 rows the row starts
// are 0, 4, 7 and 9. Chunk [2, 8) begins at pair (0,3): it finishes row 0 with two pairs, takes
// row 1 whole at positions 4 to 6, and ends with pair (2,3) at position 7.
template <class Segment>
void RunPairwise(std::size_t rows, std::size_t total, const BatchKernelOptions& options,
                 double* output, const Segment& segment) {
  // Condensed position of (i, i + 1).
  const auto rowStart = [rows](std::size_t i) { return i * rows - i * (i + 1) / 2; };
  run_parallel_range(0, total, options.chunk_size, options.num_threads,
                     [&](std::size_t begin, std::size_t end) {
                       // Both are copies local to this chunk; i is then advanced as rows are used
                       // up, while j matters only for the first, possibly partial, row.
                       auto [i, j] = condensed_index_to_pair(begin, rows);
                       std::size_t k = begin;
                       // Taken when the chunk starts in the middle of a row, or starts at its
                       // first pair but ends before its last. In the second case k reaches end
                       // here and the later steps do nothing.
                       if (j != i + 1 || end - k < rows - j) {
                         const std::size_t count = std::min(rows - j, end - k);
                         segment(i++, j, count, output + k);
                         k += count;
                       }
                       // The loop below steps over the rows that fit whole. Row i has rows - i - 1
                       // pairs, which is what rows - ++i adds: with 5 rows and i = 1, that is 3.
                       // The i + 1 < rows test is needed because the last row has no pairs, so 0
                       // >= 0 would hold and i would run past the batch.
                       const std::size_t firstFull = i;
                       while (i + 1 < rows && end - k >= rows - i - 1) k += rows - ++i;
                       // Rows [firstFull, i) are whole: block their second rows together.
                       for (std::size_t first = firstFull + 1; i > firstFull && first < rows;
                            first += kBlockRows) {
                         const std::size_t last = std::min(rows, first + kBlockRows);
                         // Row r pairs only with rows after it, so once r + 1 reaches the end of
                         // the block, neither it nor any later r has a partner there and the loop
                         // can stop.
                         for (std::size_t r = firstFull; r < i && r + 1 < last; ++r) {
                           // Keeps to pairs above the diagonal when the block starts at or before
                           // row r. With firstFull = 0 the first block covers second rows 1 to
                           // 128, so row 100 starts at 101 and takes 28 of them.
                           const std::size_t from = std::max(first, r + 1);
                           // Pair (r, from) lies from - r - 1 places after (r, r + 1): row 5
                           // against a block starting at 129 writes from offset 123 of its row.
                           segment(r, from, last - from, output + rowStart(r) + (from - r - 1));
                         }
                       }
                       // The rest is the start of row i, whose first partner is i + 1.
                       if (k < end) segment(i, i + 1, end - k, output + k);
                     });
}

// ---- dense rows --------------------------------------------------------------------------

struct DenseRow {
  // Points into the memory of the query or batch, which must outlive this view.
  const std::uint64_t* words;
  std::uint64_t set_bits;
};

// Rows lie back to back in one word array, so a row's address is its number times the row width.
// The stored popcount saves counting its bits again for each pair.
DenseRow DenseBatchRow(const QvFPBatch& batch, std::size_t row) {
  return {batch.WordData() + row * batch.WordsPerFingerprint(), batch.PopCountData()[row]};
}

// Row a against rows [first, first + count) of b. The set and numeric metrics need one
// popcount per pair, taken for a block of rows at once by the processor's fastest kernel.
void DenseSegment(const DenseRow& a, const QvFPBatch& b, std::size_t first, std::size_t count,
                  double* output, const PairContext& context) {
  const std::size_t words = b.WordsPerFingerprint();
  const std::uint64_t sizeBits = b.SizeBits();
  // Shifted by first so that popCounts[t] and the t-th output element describe the same row.
  const std::uint32_t* popCounts = b.PopCountData() + first;
  // The remaining families go through the general evaluator one pair at a time, which gets both
  // word arrays as well as the bit counts.
  if (context.family != MetricFamily::Set && context.family != MetricFamily::Numeric) {
    for (std::size_t t = 0; t < count; ++t)
      output[t] = evaluate_dense_pair(a.words, b.WordData() + (first + t) * words, words,
                                      a.set_bits, popCounts[t], sizeBits, context.metric);
    return;
  }
  const PopcountKernels& kernels = popcount_kernels();
  const std::uint64_t* rows = b.WordData() + first * words;
  // This metric has a kernel that writes finished doubles, so it needs neither the buffer of
  // counts nor the finishing loop below.
  if (context.metric.Name() == MetricName::Tanimoto) {
    kernels.tanimoto(a.words, a.set_bits, rows, popCounts, words, count, output);
    return;
  }
  // And counts shared bits, Xor counts differing bits. For 1100 and 1010 that gives 1 shared and 2
  // differing; with the two set-bit counts, the shared count also yields the union, 2 + 2 - 1 = 3.
  const PopcountOperation operation =
      context.family == MetricFamily::Set ? PopcountOperation::And : PopcountOperation::Xor;
  // A fixed buffer on the stack spares the workers a heap allocation per segment. Segments can be
  // longer than this, since RunCompare passes a whole chunk at once, so 600 rows go through as
  // 256, 256 and 88.
  constexpr std::size_t kBlock = 256;
  std::uint64_t counts[kBlock];
  for (std::size_t done = 0; done < count; done += kBlock) {
    const std::size_t block = std::min(kBlock, count - done);
    kernels.rows(operation, a.words, rows + done * words, words, block, counts);
    // Turns each raw count into the metric's value. counts restarts at 0 for each block while
    // output and popCounts run on, hence the added done.
    for (std::size_t t = 0; t < block; ++t)
      output[done + t] = finish_dense_counts(context.metric, counts[t], a.set_bits,
                                             popCounts[done + t], sizeBits);
  }
}

// ---- counted and sparse rows -------------------------------------------------------------

struct ListRow {
  // Points at the row's first entry inside the batch's or query's arrays, so the owner must stay
  // alive.
  const std::uint32_t* indices;
  const std::uint32_t* counts;  // null for sparse rows
  std::size_t size;
};

// A row's entries run from its own offset up to the next row's. With offsets {0, 3, 3, 7}, row 1
// is empty and row 2 has 4 entries starting at 3. Reading offset row + 1 is why there must be one
// more offset than rows.
template <class Batch>
ListRow ListBatchRow(const Batch& batch, std::size_t row, const std::uint32_t* counts) {
  const std::uint64_t begin = batch.RowOffsets()[row];
  const std::uint64_t end = batch.RowOffsets()[row + 1];
  // A null counts pointer is passed on as null: adding begin to it would make a pointer that no
  // longer reads as "no counts".
  return {batch.Indices().data() + begin, counts == nullptr ? nullptr : counts + begin,
          static_cast<std::size_t>(end - begin)};
}

// The first row is fixed for the whole segment and only the second row's view is rebuilt per pair.
// Taking the bit size from b is enough because the callers have required equal specifications, or
// use one batch for both sides.
void CountSegment(const ListRow& a, const QvFPCountBatch& b, std::size_t first, std::size_t count,
                  double* output, const PairContext& context) {
  for (std::size_t t = 0; t < count; ++t) {
    const ListRow row = ListBatchRow(b, first + t, b.Counts().data());
    output[t] = evaluate_count_pair(a.indices, a.counts, a.size, row.indices, row.counts, row.size,
                                    b.SizeBits(), context.metric);
  }
}

// Same walk as CountSegment, but the null counts make ListBatchRow return rows of indices alone.
void SparseSegment(const ListRow& a, const QvFPSparseBatch& b, std::size_t first,
                   std::size_t count, double* output, const PairContext& context) {
  for (std::size_t t = 0; t < count; ++t) {
    const ListRow row = ListBatchRow(b, first + t, nullptr);
    output[t] = evaluate_sparse_pair(a.indices, a.size, row.indices, row.size, b.SizeBits(),
                                     context.metric);
  }
}

// ---- key/count rows ------------------------------------------------------------------------

struct KeyRow {
  // Kept untyped so that one row struct serves all three key types; KeyPair casts it back. Because
  // a void pointer cannot be advanced, keys and counts point at the start of the whole arrays, and
  // begin and end select the row.
  const void* keys;  // of the context's value type
  const std::uint32_t* counts;
  std::size_t begin;
  std::size_t end;
};

// The default branch can stand for strings because DescriptorContext has refused unknown types
// before any row is built. The same holds for the default in KeySegment.
const void* KeyData(const DescriptorBatch& batch, DescriptorValueType type) {
  switch (type) {
    case DescriptorValueType::Integer: return batch.IntegerKeys().data();
    case DescriptorValueType::Float: return batch.FloatKeys().data();
    default: return batch.StringKeys().data();
  }
}

// The casts give the three branches a common type, which the conditional operator requires. A
// query is a single row, so it spans all of its counts.
KeyRow QueryKeyRow(const DescriptorSet& query, DescriptorValueType type) {
  const void* keys = type == DescriptorValueType::Integer ? static_cast<const void*>(query.IntegerKeys().data())
                     : type == DescriptorValueType::Float ? static_cast<const void*>(query.FloatKeys().data())
                                                          : static_cast<const void*>(query.StringKeys().data());
  return {keys, query.Counts().data(), 0, query.Counts().size()};
}

KeyRow BatchKeyRow(const DescriptorBatch& batch, std::size_t row, DescriptorValueType type) {
  const std::vector<std::uint64_t>& offsets = batch.RowOffsets();
  return {KeyData(batch, type), batch.Counts().data(), static_cast<std::size_t>(offsets[row]),
          static_cast<std::size_t>(offsets[row + 1])};
}

// An enum variable can hold a number outside its named values after a cast, and the switches here
// would then read string keys by default. Refusing it up front keeps that from happening.
void RequireKnownValueType(DescriptorValueType type) {
  if (type != DescriptorValueType::Integer && type != DescriptorValueType::Float &&
      type != DescriptorValueType::String)
    Fail("Unsupported descriptor value type.");
}

// Key must be the type that the context's value type stands for, on both sides; the casts cannot
// check it. The equal value types demanded by the callers are what make this hold.
template <class Key>
double KeyPair(const KeyRow& a, const KeyRow& b, const PairContext& context) {
  return evaluate_key_count_pair(static_cast<const Key*>(a.keys), a.counts, a.begin, a.end,
                                 static_cast<const Key*>(b.keys), b.counts, b.begin, b.end,
                                 context.metric, context.mode);
}

void KeySegment(const KeyRow& a, const DescriptorBatch& b, std::size_t first, std::size_t count,
                double* output, const PairContext& context) {
  for (std::size_t t = 0; t < count; ++t) {
    const KeyRow row = BatchKeyRow(b, first + t, context.value_type);
    // Picks the instantiation for the key type at run time, where the untyped row becomes typed
    // again.
    switch (context.value_type) {
      case DescriptorValueType::Integer: output[t] = KeyPair<std::int64_t>(a, row, context); break;
      case DescriptorValueType::Float: output[t] = KeyPair<double>(a, row, context); break;
      default: output[t] = KeyPair<std::string>(a, row, context); break;
    }
  }
}

PairContext ContextFor(const Metric& metric) { return {metric, metric_family(metric.Name())}; }

// Validates the type before building the context, so each key/count call passes this check before
// it touches any keys.
PairContext DescriptorContext(const Metric& metric, DescriptorComparisonMode mode,
                              DescriptorValueType type) {
  RequireKnownValueType(type);
  PairContext context = ContextFor(metric);
  context.mode = mode;
  context.value_type = type;
  return context;
}

}  // namespace

// Divides instead of multiplying so that the test itself cannot wrap. With a 64-bit size_t, 2^33
// by 2^31 rows gives a quotient of 2^31 - 1, less than 2^31, and is refused. A zero rows_a skips
// the division and gives 0.
std::size_t cross_output_size(std::size_t rows_a, std::size_t rows_b) {
  if (rows_a != 0 && rows_b > std::numeric_limits<std::size_t>::max() / rows_a)
    Fail("CDist output size is too large.");
  return rows_a * rows_b;
}

// ---- fingerprint storages -------------------------------------------------------------------

namespace {

// What differs between the three fingerprint storages: messages, row access and the segment.
struct DenseKind {
  using Query = QvFP;
  using Batch = QvFPBatch;
  static constexpr const char* kQuerySpec = "Fingerprint specification must match batch specification.";
  static constexpr const char* kBatchSpec = "Batch fingerprint specifications must match.";
  // DenseSegment reads the query with the batch's row width, so a shorter query would be read past
  // its end. This is tested in addition to the specification.
  static void CheckQuery(const Query& query, const Batch& batch) {
    if (query.WordCount() != batch.WordsPerFingerprint())
      Fail("Fingerprint word count must match batch row width.");
  }
  static void CheckBatches(const Batch& a, const Batch& b) {
    if (a.WordsPerFingerprint() != b.WordsPerFingerprint()) Fail("Batch row widths must match.");
  }
  // Counts the query's bits once, before the parallel run, and the result is reused for every row.
  static DenseRow QueryRow(const Query& query) { return {query.WordData(), query.CountOnBits()}; }
  static DenseRow BatchRow(const Batch& batch, std::size_t row) { return DenseBatchRow(batch, row); }
  static void Segment(const DenseRow& a, const Batch& b, std::size_t first, std::size_t count,
                      double* output, const PairContext& context) {
    DenseSegment(a, b, first, count, output, context);
  }
};

// The checks of this kind are empty because its rows carry their own length, so there is no common
// width to compare as there is for dense rows.
struct CountKind {
  using Query = QvFPCount;
  using Batch = QvFPCountBatch;
  static constexpr const char* kQuerySpec =
      "Count fingerprint specification must match batch specification.";
  static constexpr const char* kBatchSpec = "Count batch fingerprint specifications must match.";
  static void CheckQuery(const Query&, const Batch&) {}
  static void CheckBatches(const Batch&, const Batch&) {}
  static ListRow QueryRow(const Query& query) {
    return {query.IndexData(), query.CountData(), query.NonzeroCount()};
  }
  static ListRow BatchRow(const Batch& batch, std::size_t row) {
    return ListBatchRow(batch, row, batch.Counts().data());
  }
  static void Segment(const ListRow& a, const Batch& b, std::size_t first, std::size_t count,
                      double* output, const PairContext& context) {
    CountSegment(a, b, first, count, output, context);
  }
};

struct SparseKind {
  using Query = QvFPSparse;
  using Batch = QvFPSparseBatch;
  static constexpr const char* kQuerySpec =
      "Sparse fingerprint specification must match batch specification.";
  static constexpr const char* kBatchSpec = "Sparse batch fingerprint specifications must match.";
  static void CheckQuery(const Query&, const Batch&) {}
  static void CheckBatches(const Batch&, const Batch&) {}
  // Sparse rows record only which bits are set, so counts is null and the number of set bits is
  // also the row's length.
  static ListRow QueryRow(const Query& query) {
    return {query.IndexData(), nullptr, query.CountOnBits()};
  }
  static ListRow BatchRow(const Batch& batch, std::size_t row) {
    return ListBatchRow(batch, row, nullptr);
  }
  static void Segment(const ListRow& a, const Batch& b, std::size_t first, std::size_t count,
                      double* output, const PairContext& context) {
    SparseSegment(a, b, first, count, output, context);
  }
};

// The output is checked first, even for an empty batch, so a wrong length is reported there too. A
// mismatch of specifications is reported only when there are rows to compare.
template <class Kind>
void CompareIntoKind(const typename Kind::Query& query, const typename Kind::Batch& batch,
                     const Metric& metric, double* output, std::size_t output_length,
                     const BatchKernelOptions& options) {
  CheckOutput(batch.Size(), output, output_length);
  if (batch.Size() == 0) return;
  if (query.Spec() != batch.Spec()) Fail(Kind::kQuerySpec);
  Kind::CheckQuery(query, batch);
  const PairContext context = ContextFor(metric);
  // Built once outside the callback and captured by reference; the chunks only read it.
  const auto row = Kind::QueryRow(query);
  RunCompare(batch.Size(), options, output,
             [&](std::size_t, std::size_t first, std::size_t count, double* out) {
               Kind::Segment(row, batch, first, count, out, context);
             });
}

template <class Kind>
void CDistIntoKind(const typename Kind::Batch& a, const typename Kind::Batch& b,
                   const Metric& metric, double* output, std::size_t output_length,
                   const BatchKernelOptions& options) {
  // Must come before the length check and the run, as both depend on a product that has not
  // wrapped.
  const std::size_t total = cross_output_size(a.Size(), b.Size());
  CheckOutput(total, output, output_length);
  // RunCross divides by the second batch's row count, so empty inputs have to stop here. As in
  // CompareIntoKind, this comes before the specification test.
  if (a.Size() == 0 || b.Size() == 0) return;
  if (a.Spec() != b.Spec()) Fail(Kind::kBatchSpec);
  Kind::CheckBatches(a, b);
  const PairContext context = ContextFor(metric);
  RunCross(a.Size(), b.Size(), options, output,
           [&](std::size_t i, std::size_t first, std::size_t count, double* out) {
             // The first row's view is made inside the callback, once per segment, so chunks share
             // no mutable state.
             Kind::Segment(Kind::BatchRow(a, i), b, first, count, out, context);
           });
}

template <class Kind>
void PDistIntoKind(const typename Kind::Batch& batch, const Metric& metric, double* output,
                   std::size_t output_length, const BatchKernelOptions& options) {
  // Runs before any size is looked at, so an unsuitable metric is refused even for a batch too
  // small to have pairs.
  metric.ValidateForPDist();
  const std::size_t total = pairwise_output_size(batch.Size());
  CheckOutput(total, output, output_length);
  const PairContext context = ContextFor(metric);
  RunPairwise(batch.Size(), total, options, output,
              [&](std::size_t i, std::size_t first, std::size_t count, double* out) {
                // The same batch serves both sides, which is why no specification or width test is
                // needed here.
                Kind::Segment(Kind::BatchRow(batch, i), batch, first, count, out, context);
              });
}

}  // namespace

// Plain overloads are needed because the templates above cannot deduce Kind: their parameters are
// types nested in it. Callers can then write CompareInto and let the argument types choose the
// storage.
#define QV_FINGERPRINT_INTO_FORMS(Kind)                                                          \
  void CompareInto(const Kind::Query& query, const Kind::Batch& batch, const Metric& metric,     \
                   double* output, std::size_t output_length, const BatchKernelOptions& options) { \
    CompareIntoKind<Kind>(query, batch, metric, output, output_length, options);                 \
  }                                                                                              \
  void CDistInto(const Kind::Batch& a, const Kind::Batch& b, const Metric& metric,              \
                 double* output, std::size_t output_length, const BatchKernelOptions& options) {  \
    CDistIntoKind<Kind>(a, b, metric, output, output_length, options);                           \
  }                                                                                              \
  void PDistInto(const Kind::Batch& batch, const Metric& metric, double* output,                \
                 std::size_t output_length, const BatchKernelOptions& options) {                 \
    PDistIntoKind<Kind>(batch, metric, output, output_length, options);                          \
  }

// Each line defines CompareInto, CDistInto and PDistInto for one storage. They must precede the
// returning and address forms below, whose bodies call them.
QV_FINGERPRINT_INTO_FORMS(DenseKind)
QV_FINGERPRINT_INTO_FORMS(CountKind)
QV_FINGERPRINT_INTO_FORMS(SparseKind)
#undef QV_FINGERPRINT_INTO_FORMS

// ---- key/count descriptors -------------------------------------------------------------------

void CompareInto(const DescriptorSet& query, const DescriptorBatch& batch, const Metric& metric,
                 DescriptorComparisonMode mode, double* output, std::size_t output_length,
                 const BatchKernelOptions& options) {
  // Same order as for fingerprints: output first, then the early return, then the compatibility
  // tests.
  CheckOutput(batch.Size(), output, output_length);
  if (batch.Size() == 0) return;
  if (query.Spec() != batch.Spec()) Fail("Descriptor specification must match batch specification.");
  // Both rows are later read through untyped pointers cast to one key type, so differing types
  // would make one side's array be read as something it is not.
  if (query.ValueType() != batch.ValueType()) Fail("Descriptor value type must match batch value type.");
  const PairContext context = DescriptorContext(metric, mode, query.ValueType());
  // The context is built first because it refuses unknown value types, which QueryKeyRow would
  // take for strings.
  const KeyRow row = QueryKeyRow(query, context.value_type);
  RunCompare(batch.Size(), options, output,
             [&](std::size_t, std::size_t first, std::size_t count, double* out) {
               KeySegment(row, batch, first, count, out, context);
             });
}

void CDistInto(const DescriptorBatch& a, const DescriptorBatch& b, const Metric& metric,
               DescriptorComparisonMode mode, double* output, std::size_t output_length,
               const BatchKernelOptions& options) {
  const std::size_t total = cross_output_size(a.Size(), b.Size());
  CheckOutput(total, output, output_length);
  // Keeps a zero row count away from the divisions in RunCross.
  if (a.Size() == 0 || b.Size() == 0) return;
  if (a.Spec() != b.Spec()) Fail("Descriptor batch specifications must match.");
  if (a.ValueType() != b.ValueType()) Fail("Descriptor batch value types must match.");
  const PairContext context = DescriptorContext(metric, mode, a.ValueType());
  RunCross(a.Size(), b.Size(), options, output,
           [&](std::size_t i, std::size_t first, std::size_t count, double* out) {
             KeySegment(BatchKeyRow(a, i, context.value_type), b, first, count, out, context);
           });
}

void PDistInto(const DescriptorBatch& batch, const Metric& metric, DescriptorComparisonMode mode,
               double* output, std::size_t output_length, const BatchKernelOptions& options) {
  metric.ValidateForPDist();
  const std::size_t total = pairwise_output_size(batch.Size());
  CheckOutput(total, output, output_length);
  // A batch with fewer than two rows has no pairs, so it ends here before its value type is looked
  // at.
  if (total == 0) return;
  const PairContext context = DescriptorContext(metric, mode, batch.ValueType());
  RunPairwise(batch.Size(), total, options, output,
              [&](std::size_t i, std::size_t first, std::size_t count, double* out) {
                // Fetches row i once per segment; KeySegment then looks up each second row in the
                // same batch.
                KeySegment(BatchKeyRow(batch, i, context.value_type), batch, first, count, out,
                           context);
              });
}

// ---- returning and address forms -----------------------------------------------------------

#define QV_KERNEL_FORMS(Query, Batch)                                                            \
  std::vector<double> Compare(const Query& query, const Batch& batch, const Metric& metric,     \
                              const BatchKernelOptions& options) {                               \
    std::vector<double> output(batch.Size(), 0.0);                                               \
    CompareInto(query, batch, metric, output.data(), output.size(), options);                    \
    return output;                                                                               \
  }                                                                                              \
  void CompareIntoAddress(const Query& query, const Batch& batch, const Metric& metric,         \
                          std::uint64_t output_address, std::size_t output_length,              \
                          const BatchKernelOptions& options) {                                   \
    CompareInto(query, batch, metric, OutputAt(output_address), output_length, options);         \
  }                                                                                              \
  std::vector<double> CDist(const Batch& a, const Batch& b, const Metric& metric,               \
                            const BatchKernelOptions& options) {                                 \
    std::vector<double> output(cross_output_size(a.Size(), b.Size()), 0.0);                      \
    CDistInto(a, b, metric, output.data(), output.size(), options);                              \
    return output;                                                                               \
  }                                                                                              \
  void CDistIntoAddress(const Batch& a, const Batch& b, const Metric& metric,                   \
                        std::uint64_t output_address, std::size_t output_length,                \
                        const BatchKernelOptions& options) {                                     \
    CDistInto(a, b, metric, OutputAt(output_address), output_length, options);                   \
  }                                                                                              \
  std::vector<double> PDist(const Batch& batch, const Metric& metric,                           \
                            const BatchKernelOptions& options) {                                 \
    metric.ValidateForPDist();                                                                   \
    std::vector<double> output(pairwise_output_size(batch.Size()), 0.0);                         \
    PDistInto(batch, metric, output.data(), output.size(), options);                             \
    return output;                                                                               \
  }                                                                                              \
  void PDistIntoAddress(const Batch& batch, const Metric& metric, std::uint64_t output_address, \
                        std::size_t output_length, const BatchKernelOptions& options) {          \
    PDistInto(batch, metric, OutputAt(output_address), output_length, options);                  \
  }

// Defines the returning and address forms for each fingerprint storage; overload resolution picks
// the matching Into function by query and batch type.
QV_KERNEL_FORMS(QvFP, QvFPBatch)
QV_KERNEL_FORMS(QvFPCount, QvFPCountBatch)
QV_KERNEL_FORMS(QvFPSparse, QvFPSparseBatch)
#undef QV_KERNEL_FORMS

std::vector<double> Compare(const DescriptorSet& query, const DescriptorBatch& batch,
                            const Metric& metric, DescriptorComparisonMode mode,
                            const BatchKernelOptions& options) {
  // Sized from the batch, so the length test in CompareInto holds by construction.
  std::vector<double> output(batch.Size(), 0.0);
  CompareInto(query, batch, metric, mode, output.data(), output.size(), options);
  return output;
}

void CompareIntoAddress(const DescriptorSet& query, const DescriptorBatch& batch,
                        const Metric& metric, DescriptorComparisonMode mode,
                        std::uint64_t output_address, std::size_t output_length,
                        const BatchKernelOptions& options) {
  // Only converts the address; the length and null tests happen in CompareInto.
  CompareInto(query, batch, metric, mode, OutputAt(output_address), output_length, options);
}

std::vector<double> CDist(const DescriptorBatch& a, const DescriptorBatch& b, const Metric& metric,
                          DescriptorComparisonMode mode, const BatchKernelOptions& options) {
  // Going through cross_output_size makes an overflowing product throw before the vector is
  // allocated, not wrap to a small size.
  std::vector<double> output(cross_output_size(a.Size(), b.Size()), 0.0);
  CDistInto(a, b, metric, mode, output.data(), output.size(), options);
  return output;
}

void CDistIntoAddress(const DescriptorBatch& a, const DescriptorBatch& b, const Metric& metric,
                      DescriptorComparisonMode mode, std::uint64_t output_address,
                      std::size_t output_length, const BatchKernelOptions& options) {
  CDistInto(a, b, metric, mode, OutputAt(output_address), output_length, options);
}

std::vector<double> PDist(const DescriptorBatch& batch, const Metric& metric,
                          DescriptorComparisonMode mode, const BatchKernelOptions& options) {
  // PDistInto validates again, but checking here first refuses a bad metric before the quadratic
  // allocation: 10,000 rows mean 49,995,000 pairs, about 400 MB of doubles.
  metric.ValidateForPDist();
  std::vector<double> output(pairwise_output_size(batch.Size()), 0.0);
  PDistInto(batch, metric, mode, output.data(), output.size(), options);
  return output;
}

void PDistIntoAddress(const DescriptorBatch& batch, const Metric& metric,
                      DescriptorComparisonMode mode, std::uint64_t output_address,
                      std::size_t output_length, const BatchKernelOptions& options) {
  PDistInto(batch, metric, mode, OutputAt(output_address), output_length, options);
}

}  // namespace QvFP
