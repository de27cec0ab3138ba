// The Morgan environment generator: atom-centred circular environments of radius 0 up to the
// option radius, each named by a 32-bit raw id, with every environment that covers a bond set
// already seen dropped (unless redundant ones are kept). Every Morgan output is assembled from
// what this emits, either as an event list or as bits set straight into a dense word array.

#ifndef QV_FP_CORE_MORGAN_ENVIRONMENTS_H
#define QV_FP_CORE_MORGAN_ENVIRONMENTS_H

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "fp/core/morgan_options.h"

namespace QvChem {
class QvMolBase;
}

namespace QvFP {

struct MorganEnvironmentEvent {
  std::uint32_t atom_index = 0;  // the centre's atom index in the molecule
  std::uint32_t radius = 0;
  std::uint32_t raw_id = 0;
  std::uint32_t folded_id = 0;  // raw id modulo the caller's modulus; the raw id for modulus 0

  friend bool operator==(const MorganEnvironmentEvent&, const MorganEnvironmentEvent&) = default;
};

// Appends one event per surviving environment: radius 0 first, then layer by layer, each
// layer in the order its candidates sort (bond set, raw id, atom position). With a profile,
// adds the stage times and the atom, bond and event counts to it.
void morgan_environment_events(const QvChem::QvMolBase& mol, const MorganOptions& options,
                               std::uint32_t modulus, std::vector<MorganEnvironmentEvent>& events,
                               MorganGenerationProfile* profile = nullptr);

namespace detail {

// How the walk holds bond sets: rows of words over the bond bits (small molecules) or sorted
// lists of bond bits (large ones). Both give the same events in the same order; Automatic
// picks by size, the others exist so that the two can be compared.
enum class BondSetLayout { Automatic, Rows, Lists };

void morgan_environment_events(const QvChem::QvMolBase& mol, const MorganOptions& options,
                               std::uint32_t modulus, std::vector<MorganEnvironmentEvent>& events,
                               MorganGenerationProfile* profile, BondSetLayout layout);

}  // namespace detail

// The same environments, setting bit (raw id mod modulus) of words instead of listing them.
// Throws std::invalid_argument for modulus 0 or fewer than DenseWordCount(modulus) words.
void set_morgan_bits(const QvChem::QvMolBase& mol, const MorganOptions& options,
                     std::uint32_t modulus, std::span<std::uint64_t> words,
                     MorganGenerationProfile* profile = nullptr);

// A new event list, reserved with morgan_event_reservation.
std::vector<MorganEnvironmentEvent> collect_morgan_events(const QvChem::QvMolBase& mol,
                                                          const MorganOptions& options,
                                                          std::uint32_t modulus);

// How many events to reserve: one per atom and radius, where the radius counts only layers
// that can still emit (without redundant environments an atom's bond set grows in every
// layer it emits in, so no more than the bond count), and never more than a fixed cap, so a
// huge radius cannot ask for a huge block up front.
std::size_t morgan_event_reservation(const QvChem::QvMolBase& mol, const MorganOptions& options);

}  // namespace QvFP

#endif
