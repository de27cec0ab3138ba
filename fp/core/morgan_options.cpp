/*
 * Rejects Morgan options that cannot give a usable output, looking at the count bounds only when
 * count simulation is on.
 */
#include "fp/core/morgan_options.h"

#include <stdexcept>

namespace QvFP {

void validate_morgan_options(const MorganOptions& options) {
  if (options.num_bits == 0)
    throw std::invalid_argument("Morgan num_bits must be greater than zero.");
  if (!options.count_simulation) return;
  if (options.count_bounds.empty())
    throw std::invalid_argument(
        "Morgan count_bounds cannot be empty when count simulation is enabled.");
  // Equality fails too: the default four bounds need num_bits of at least 5.
  if (options.count_bounds.size() >= options.num_bits)
    throw std::invalid_argument("Morgan count_bounds size must be smaller than num_bits.");
}

}  // namespace QvFP
