/*
 * Builds row batches by checking a fingerprint against the batch's spec, reserving room in every
 * vector, and only then copying the row in. That order is what leaves a batch unchanged when an
 * append is refused or memory runs out. The bulk builders take the spec from the first
 * fingerprint, reserve for the whole input and then go through the same Append, so one mismatch
 * makes the whole build throw.
 */
#include "fp/core/fingerprint_batch.h"

#include <limits>
#include <stdexcept>
#include <utility>

namespace QvFP {

namespace detail {

void ThrowOutOfRange(const char* message) { throw std::out_of_range(message); }

void ThrowInvalidArgument(const char* message) { throw std::invalid_argument(message); }

}  // namespace detail

namespace {

// Sums the entries of all rows so that the bulk builders can size their vectors once.
template <class Fingerprint>
std::size_t TotalEntries(const std::vector<Fingerprint>& fingerprints) {
  std::size_t total = 0;
  for (const Fingerprint& fingerprint : fingerprints) total += fingerprint.Indices().size();
  return total;
}

}  // namespace

QvFPBatch::QvFPBatch(FingerprintSpec spec) : spec_(std::move(spec)) {
  if (spec_.value_type != FingerprintValueType::Binary)
    throw std::invalid_argument("QvFPBatch supports binary fingerprints only.");
  words_per_row_ = DenseWordCount(spec_.size_bits);
}

QvFPBatch QvFPBatch::FromFingerprints(const std::vector<QvFP>& fingerprints) {
  // There is no first fingerprint to take a spec from, so the result carries a default spec.
  if (fingerprints.empty()) return QvFPBatch();
  QvFPBatch batch(fingerprints.front().Spec());
  batch.ReserveRows(fingerprints.size());
  for (const QvFP& fingerprint : fingerprints) batch.Append(fingerprint);
  return batch;
}

void QvFPBatch::CheckRowCapacity(std::size_t rows) const {
  // Dividing the limit avoids the overflow that multiplying first could cause, and the zero test
  // keeps a zero-width batch from dividing by zero.
  if (words_per_row_ != 0 && rows > std::numeric_limits<std::uint64_t>::max() / words_per_row_)
    throw std::invalid_argument("Requested batch word capacity is too large.");
}

void QvFPBatch::ReserveRows(std::size_t rows) {
  CheckRowCapacity(rows);
  words_.reserve(rows * words_per_row_);
  pop_counts_.reserve(rows);
}

void QvFPBatch::Append(const QvFP& fingerprint) {
  if (fingerprint.Spec() != spec_)
    throw std::invalid_argument("Fingerprint spec does not match batch spec.");
  // Equal specs do not guarantee equal storage: a moved-from fingerprint keeps its size but has
  // lost its words, and copying it would shift every later row.
  if (fingerprint.WordCount() != words_per_row_)
    throw std::invalid_argument("Fingerprint word count does not match batch row width.");
  if (words_per_row_ == 0)
    throw std::invalid_argument("Cannot append zero-width fingerprints to a batch.");
  // The fingerprint counts in 64 bits but the batch stores 32 per row, so the narrowing cast below
  // depends on this check.
  if (fingerprint.CountOnBits() > std::numeric_limits<std::uint32_t>::max())
    throw std::invalid_argument("Fingerprint popcount exceeds uint32 storage.");
  // Growing to exactly one more row would copy the whole batch on every append.
  CheckRowCapacity(pop_counts_.size() + 1);
  // Both vectors get their room before either is changed. If the second reservation throws, no
  // words have been added without their population count.
  detail::ReserveGrowing(words_, words_per_row_);
  detail::ReserveGrowing(pop_counts_, 1);
  words_.insert(words_.end(), fingerprint.Words().begin(), fingerprint.Words().end());
  pop_counts_.push_back(static_cast<std::uint32_t>(fingerprint.CountOnBits()));
}

QvFPCountBatch::QvFPCountBatch(FingerprintSpec spec)
    : CompressedRowBatch(std::move(spec), FingerprintValueType::Counted,
                         "QvFPCountBatch supports counted fingerprints only.") {}

QvFPCountBatch QvFPCountBatch::FromFingerprints(const std::vector<QvFPCount>& fingerprints) {
  if (fingerprints.empty()) return QvFPCountBatch();
  QvFPCountBatch batch(fingerprints.front().Spec());
  const std::size_t entries = TotalEntries(fingerprints);
  batch.indices_.reserve(entries);
  batch.counts_.reserve(entries);
  // Offsets need one element more than there are rows, because the leading 0 is stored too.
  batch.offsets_.reserve(fingerprints.size() + 1);
  for (const QvFPCount& fingerprint : fingerprints) batch.Append(fingerprint);
  return batch;
}

void QvFPCountBatch::Append(const QvFPCount& fingerprint) {
  CheckAppend(fingerprint.Spec());
  const std::vector<std::uint32_t>& counts = fingerprint.Counts();
  ReserveRow(counts.size());
  // The counts must be reserved before PushRow: a failure after it would leave indices and offsets
  // one row ahead of the counts.
  detail::ReserveGrowing(counts_, counts.size());
  PushRow(fingerprint.Indices());
  // Counts have no offsets of their own; RowCounts reads them through the index offsets, so each
  // row must add as many counts as indices.
  counts_.insert(counts_.end(), counts.begin(), counts.end());
}

QvFPSparseBatch::QvFPSparseBatch(FingerprintSpec spec)
    : CompressedRowBatch(std::move(spec), FingerprintValueType::Binary,
                         "QvFPSparseBatch supports binary fingerprints only.") {}

QvFPSparseBatch QvFPSparseBatch::FromFingerprints(const std::vector<QvFPSparse>& fingerprints) {
  if (fingerprints.empty()) return QvFPSparseBatch();
  QvFPSparseBatch batch(fingerprints.front().Spec());
  batch.indices_.reserve(TotalEntries(fingerprints));
  batch.offsets_.reserve(fingerprints.size() + 1);
  for (const QvFPSparse& fingerprint : fingerprints) batch.Append(fingerprint);
  return batch;
}

void QvFPSparseBatch::Append(const QvFPSparse& fingerprint) {
  CheckAppend(fingerprint.Spec());
  // An empty fingerprint reserves no index space but still needs one offset, which repeats the
  // previous one.
  ReserveRow(fingerprint.Indices().size());
  PushRow(fingerprint.Indices());
}

}  // namespace QvFP
