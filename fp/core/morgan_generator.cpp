/*
 * Turns a molecule's Morgan environment events into dense, counted or sparse fingerprints, with or
 * without a mapping from bits back to atoms. The modulus given when events are collected fixes the
 * id space: num_bits for folded output, num_bits divided by the number of count bounds for count
 * simulation, 0 for unfolded ids. The events are then reduced to set bits, sorted ids with counts,
 * or distinct ids, and a mapping is built from the same event list. Options must be validated
 * first, since the modulus division and bit positions rely on them.
 */
#include "fp/core/morgan_generator.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <limits>
#include <numeric>
#include <stdexcept>
#include <utility>

#include "fp/core/morgan_spec.h"

namespace QvFP {

namespace {

// Shared by the count-simulating paths, so an overflow reads the same whether morgan_count_ids or
// the mapping variant's own grouping loop finds it.
constexpr char kSimulationOverflow[] = "Morgan count simulation count exceeds uint32 storage.";


// Validation guarantees at least one bound and fewer bounds than bits, so this is >= 1.
std::uint32_t SimulationModulus(const MorganOptions& options) {
  // With 2048 bits and 4 bounds this is 512, so the highest bit is 511*4+3 = 2047. The division
  // truncates: 3 bounds give 682, the highest bit is 681*3+2 = 2045, and the last two bits stay
  // clear.
  return options.num_bits / static_cast<std::uint32_t>(options.count_bounds.size());
}

// Events sorted by folded id, ties kept in event order: each id's group, ascending.
std::vector<std::size_t> EventsByFoldedId(const std::vector<MorganEnvironmentEvent>& events) {
  // Sorts indices and leaves the events in place. Folded ids 7, 3, 7 give the order 1, 0, 2.
  std::vector<std::size_t> order(events.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return events[a].folded_id < events[b].folded_id;
  });
  return order;
}

// Count simulation: folded id f owns bits f*k .. f*k+k-1, bit i standing for at least
// count_bounds[i] environments, the bounds tested in their stored order.
template <class OnBit>
void SimulateCounts(const std::vector<std::uint32_t>& ids, const std::vector<std::uint32_t>& counts,
                    const std::vector<std::uint32_t>& bounds, OnBit&& on_bit) {
  // The 64-bit k makes ids[j] * k a 64-bit product, so it cannot wrap at 32 bits.
  const auto k = static_cast<std::uint64_t>(bounds.size());
  // Bounds 1, 2, 4, 8 with id 10 and count 5 turn on bits 40, 41 and 42. A failed bound does not
  // end the inner loop, so the bounds need not be ascending. The index j is handed on so that a
  // caller can find the group behind a bit.
  for (std::size_t j = 0; j < ids.size(); ++j)
    for (std::size_t i = 0; i < bounds.size(); ++i)
      if (counts[j] >= bounds[i]) on_bit(j, ids[j] * k + i);
}

// Bit 130 lands in word 2 at position 2. The caller must have sized words to cover the bit.
// Setting a bit twice changes nothing, so repeated ids need no filtering.
void SetWordBit(std::vector<std::uint64_t>& words, std::uint64_t bit) {
  words[bit / 64] |= std::uint64_t{1} << (bit % 64);
}

// Reads raw_id, not folded_id, so the result does not depend on the modulus used for collection.
// std::unique drops only adjacent repeats, hence the sort first: 9, 4, 9 becomes 4, 9.
std::vector<std::uint32_t> DistinctRawIds(const std::vector<MorganEnvironmentEvent>& events) {
  std::vector<std::uint32_t> ids(events.size());
  for (std::size_t i = 0; i < events.size(); ++i) ids[i] = events[i].raw_id;
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  return ids;
}

}  // namespace

// The counted and sparse entry points call this after validation and before collecting events, so
// a refused request never walks the molecule.
void morgan_refuse_count_simulation(const MorganOptions& options) {
  if (options.count_simulation)
    throw std::invalid_argument("Morgan count simulation is only supported for binary fingerprints.");
}

MorganGenerator::MorganGenerator(MorganOptions options) : options_(std::move(options)) {
  // Validation comes before the spec is derived, and a throw here leaves no generator behind. That
  // is why Fingerprint can skip validating.
  validate_morgan_options(options_);
  spec_ = morgan_binary_spec(options_, FingerprintValueType::Binary);
}

QvFP MorganGenerator::Fingerprint(const QvChem::QvMolBase& mol) const {
  // The simulated path takes only the options and builds its own spec; the dense path takes the
  // generator to reuse the stored one.
  return options_.count_simulation ? morgan_count_simulated_fingerprint(mol, options_)
                                   : morgan_dense_fingerprint(mol, *this);
}

QvFP morgan_dense_fingerprint(const QvChem::QvMolBase& mol, const MorganGenerator& generator) {
  std::vector<std::uint64_t> words(DenseWordCount(generator.Spec().size_bits), 0);
  // Bits go straight into the words, with no event list to hold, which is enough when no counts or
  // mapping are wanted.
  set_morgan_bits(mol, generator.Options(), generator.Options().num_bits, words);
  return QvFP(generator.Spec(), std::move(words));
}

// Does not validate: the options must already have passed validate_morgan_options, because
// SimulationModulus divides by the number of bounds.
QvFP morgan_count_simulated_fingerprint(const QvChem::QvMolBase& mol, const MorganOptions& options) {
  // Folding by the smaller modulus happens before counting, so raw ids that fold together add up.
  // One environment of one id and two of another count as 3 against the bounds.
  const std::vector<MorganEnvironmentEvent> events =
      collect_morgan_events(mol, options, SimulationModulus(options));
  std::vector<std::uint32_t> ids;
  std::vector<std::uint32_t> counts;
  morgan_count_ids(events, kSimulationOverflow, ids, counts);
  FingerprintSpec spec = morgan_binary_spec(options, FingerprintValueType::Binary);
  std::vector<std::uint64_t> words(DenseWordCount(spec.size_bits), 0);
  SimulateCounts(ids, counts, options.count_bounds,
                 [&](std::size_t, std::uint64_t bit) { SetWordBit(words, bit); });
  return QvFP(std::move(spec), std::move(words));
}

void morgan_count_ids(const std::vector<MorganEnvironmentEvent>& events, const char* overflow_message,
                      std::vector<std::uint32_t>& ids, std::vector<std::uint32_t>& counts) {
  // A sort of the ids gives the order an ordered map would, without a node per id.
  std::vector<std::uint32_t> sorted(events.size());
  // Ids 5, 2, 5 sort to 2, 5, 5 and yield ids 2, 5 with counts 1, 2. No events append nothing.
  for (std::size_t i = 0; i < events.size(); ++i) sorted[i] = events[i].folded_id;
  std::sort(sorted.begin(), sorted.end());
  for (std::size_t start = 0; start < sorted.size();) {
    // Starting one past start means each pass consumes at least one entry, so the loop ends.
    std::size_t end = start + 1;
    while (end < sorted.size() && sorted[end] == sorted[start]) ++end;
    // Tested at full width, before the cast below could drop high bits.
    if (end - start > std::numeric_limits<std::uint32_t>::max())
      throw std::overflow_error(overflow_message);
    ids.push_back(sorted[start]);
    counts.push_back(static_cast<std::uint32_t>(end - start));
    start = end;
  }
}

QvFPCount morgan_count_fingerprint(FingerprintSpec spec,
                                   const std::vector<MorganEnvironmentEvent>& events,
                                   const char* overflow_message) {
  std::vector<std::uint32_t> ids;
  std::vector<std::uint32_t> counts;
  // Both vectors start empty because morgan_count_ids appends; ids[i] and counts[i] belong
  // together.
  morgan_count_ids(events, overflow_message, ids, counts);
  return QvFPCount(std::move(spec), std::move(ids), std::move(counts));
}

QvFPMappingSet morgan_mapping_from_events(const std::vector<MorganEnvironmentEvent>& events) {
  QvFPMappingSet mapping;
  // Adds one entry per event, so an id that occurs three times is added three times, with its own
  // atom and radius each time.
  for (const MorganEnvironmentEvent& event : events)
    mapping.AddEnvironmentMapping(0, event.folded_id, event.atom_index, event.radius);
  return mapping;
}

QvFP MakeMorganFingerprint(const QvChem::QvMolBase& mol, const MorganOptions& options) {
  // The temporary generator validates the options and derives the spec on each call; a caller with
  // many molecules can keep one generator and pay for that once.
  return MorganGenerator(options).Fingerprint(mol);
}

MorganFingerprintResult MakeMorganFingerprintWithMapping(const QvChem::QvMolBase& mol,
                                                         const MorganOptions& options) {
  validate_morgan_options(options);
  FingerprintSpec spec = morgan_binary_spec(options, FingerprintValueType::Binary);
  std::vector<std::uint64_t> words(DenseWordCount(spec.size_bits), 0);
  if (!options.count_simulation) {
    const std::vector<MorganEnvironmentEvent> events =
        collect_morgan_events(mol, options, options.num_bits);
    // The bits and the mapping come from the same events, so each set bit has at least one
    // environment behind it.
    for (const MorganEnvironmentEvent& event : events) SetWordBit(words, event.folded_id);
    return MorganFingerprintResult(QvFP(std::move(spec), std::move(words)),
                                   morgan_mapping_from_events(events));
  }

  const std::vector<MorganEnvironmentEvent> events =
      collect_morgan_events(mol, options, SimulationModulus(options));
  // Groups through an index order instead of morgan_count_ids, because the mapping must get back
  // from a count to the events it counted.
  const std::vector<std::size_t> order = EventsByFoldedId(events);
  // Group starts within order, one per folded id, plus the end.
  std::vector<std::size_t> starts;
  std::vector<std::uint32_t> ids;
  std::vector<std::uint32_t> sizes;
  // For folded ids 7, 3, 7 the order is 1, 0, 2, giving starts 0, 1, ids 3, 7 and sizes 1, 2.
  for (std::size_t start = 0; start < order.size();) {
    std::size_t end = start + 1;
    while (end < order.size() && events[order[end]].folded_id == events[order[start]].folded_id) ++end;
    if (end - start > std::numeric_limits<std::uint32_t>::max())
      throw std::overflow_error(kSimulationOverflow);
    starts.push_back(start);
    ids.push_back(events[order[start]].folded_id);
    sizes.push_back(static_cast<std::uint32_t>(end - start));
    start = end;
  }
  QvFPMappingSet mapping;
  SimulateCounts(ids, sizes, options.count_bounds, [&](std::size_t group, std::uint64_t bit) {
    SetWordBit(words, bit);
    // Walks the whole group for each bit it turns on. With bounds 1, 2, 4, id 7 of size 2 sets
    // bits 21 and 22, and both of its events are mapped to each.
    for (std::size_t g = starts[group]; g < starts[group] + sizes[group]; ++g) {
      const MorganEnvironmentEvent& event = events[order[g]];
      mapping.AddEnvironmentMapping(0, bit, event.atom_index, event.radius);
    }
  });
  return MorganFingerprintResult(QvFP(std::move(spec), std::move(words)), std::move(mapping));
}

QvFPCount MakeMorganCountFingerprint(const QvChem::QvMolBase& mol, const MorganOptions& options) {
  validate_morgan_options(options);
  morgan_refuse_count_simulation(options);
  return morgan_count_fingerprint(morgan_binary_spec(options, FingerprintValueType::Counted),
                                  collect_morgan_events(mol, options, options.num_bits),
                                  "Morgan count fingerprint count exceeds uint32 storage.");
}

MorganCountFingerprintResult MakeMorganCountFingerprintWithMapping(const QvChem::QvMolBase& mol,
                                                                   const MorganOptions& options) {
  validate_morgan_options(options);
  morgan_refuse_count_simulation(options);
  // Kept in a local because the counts and the mapping both read it, so an id's count equals the
  // number of events mapped to it.
  const std::vector<MorganEnvironmentEvent> events =
      collect_morgan_events(mol, options, options.num_bits);
  return MorganCountFingerprintResult(
      morgan_count_fingerprint(morgan_binary_spec(options, FingerprintValueType::Counted), events,
                               "Morgan count fingerprint count exceeds uint32 storage."),
      morgan_mapping_from_events(events));
}

QvFPSparse MakeMorganSparseFingerprint(const QvChem::QvMolBase& mol, const MorganOptions& options) {
  validate_morgan_options(options);
  morgan_refuse_count_simulation(options);
  // Modulus 0 asks for unfolded ids, so num_bits plays no part in which ids appear.
  return QvFPSparse(morgan_sparse_binary_spec(options),
                    DistinctRawIds(collect_morgan_events(mol, options, 0)));
}

MorganSparseFingerprintResult MakeMorganSparseFingerprintWithMapping(const QvChem::QvMolBase& mol,
                                                                     const MorganOptions& options) {
  validate_morgan_options(options);
  morgan_refuse_count_simulation(options);
  // The fingerprint takes raw_id while the mapping is keyed by folded_id; they name the same
  // environments only because modulus 0 leaves ids unfolded.
  const std::vector<MorganEnvironmentEvent> events = collect_morgan_events(mol, options, 0);
  return MorganSparseFingerprintResult(
      QvFPSparse(morgan_sparse_binary_spec(options), DistinctRawIds(events)),
      morgan_mapping_from_events(events));
}

QvFPCount MakeMorganSparseCountFingerprint(const QvChem::QvMolBase& mol,
                                           const MorganOptions& options) {
  validate_morgan_options(options);
  morgan_refuse_count_simulation(options);
  // Counting goes by folded_id as in the folded variant; modulus 0 and the sparse spec are what
  // make this output unfolded.
  return morgan_count_fingerprint(morgan_sparse_count_spec(options),
                                  collect_morgan_events(mol, options, 0),
                                  "Morgan sparse count fingerprint count exceeds uint32 storage.");
}

MorganSparseCountFingerprintResult MakeMorganSparseCountFingerprintWithMapping(
    const QvChem::QvMolBase& mol, const MorganOptions& options) {
  validate_morgan_options(options);
  morgan_refuse_count_simulation(options);
  const std::vector<MorganEnvironmentEvent> events = collect_morgan_events(mol, options, 0);
  return MorganSparseCountFingerprintResult(
      morgan_count_fingerprint(morgan_sparse_count_spec(options), events,
                               "Morgan sparse count fingerprint count exceeds uint32 storage."),
      morgan_mapping_from_events(events));
}

MorganGenerationProfile ProfileMorganFingerprintStages(const QvChem::QvMolBase& mol,
                                                       const MorganOptions& options) {
  validate_morgan_options(options);
  MorganGenerationProfile profile;
  FingerprintSpec spec = morgan_binary_spec(options, FingerprintValueType::Binary);
  // Must match the modulus of the real generation path, or the simulated bit positions would run
  // past the words.
  const std::uint32_t modulus =
      options.count_simulation ? SimulationModulus(options) : options.num_bits;
  std::vector<MorganEnvironmentEvent> events;
  events.reserve(morgan_event_reservation(mol, options));
  morgan_environment_events(mol, options, modulus, events, &profile);

  // The clock starts once the events exist, so this stage covers allocating the words, grouping,
  // setting bits and building the fingerprint, but not the walk over the molecule.
  const auto start = std::chrono::steady_clock::now();
  std::vector<std::uint64_t> words(DenseWordCount(options.num_bits), 0);
  if (options.count_simulation) {
    std::vector<std::uint32_t> ids;
    std::vector<std::uint32_t> counts;
    morgan_count_ids(events, kSimulationOverflow, ids, counts);
    SimulateCounts(ids, counts, options.count_bounds,
                   [&](std::size_t, std::uint64_t bit) { SetWordBit(words, bit); });
  } else {
    for (const MorganEnvironmentEvent& event : events) SetWordBit(words, event.folded_id);
  }
  const QvFP fingerprint(std::move(spec), std::move(words));
  // Read before CountOnBits, which keeps counting the bits out of the measured time.
  const auto stop = std::chrono::steady_clock::now();
  profile.bit_folding_seconds =
      std::chrono::duration_cast<std::chrono::nanoseconds>(stop - start).count() / 1e9;
  profile.on_bit_count = static_cast<std::uint32_t>(fingerprint.CountOnBits());
  return profile;
}

}  // namespace QvFP
