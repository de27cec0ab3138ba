/*
 * Builds the parameter texts and specifications that travel with Morgan outputs. Folded outputs
 * get a text with num_bits and the count simulation items, while raw-id outputs leave those out
 * and end in an output kind instead. Both take their flag items from one helper, so order and
 * spelling agree between them. Changing an item, its place or its spelling makes new outputs
 * unequal to ones built with the old text.
 */
#include "fp/core/morgan_spec.h"

#include <cstdint>
#include <limits>
#include <utility>  // std::move

namespace QvFP {

namespace {

const char* Flag(bool value) { return value ? "true" : "false"; }

// The items from use_chirality to include_redundant_environments, shared by every text.
void AppendFlags(std::string& text, const MorganOptions& options) {
  text += ";use_chirality=";
  text += Flag(options.use_chirality);
  text += ";use_features=";
  text += Flag(options.use_features);
  text += ";use_bond_types=";
  text += Flag(options.use_bond_types);
  text += ";only_nonzero_invariants=";
  text += Flag(options.only_nonzero_invariants);
  text += ";include_ring_membership=";
  text += Flag(options.include_ring_membership);
  text += ";include_redundant_environments=";
  text += Flag(options.include_redundant_environments);
}

// AppendFlags opens each item with a semicolon, so radius goes first without one, and output must
// bring its own.
std::string RawIdParameters(const MorganOptions& options, const char* output) {
  std::string text = "radius=" + std::to_string(options.radius);
  AppendFlags(text, options);
  text += output;
  return text;
}

FingerprintSpec RawIdSpec(const MorganOptions& options, FingerprintValueType type,
                          std::string parameters) {
  FingerprintSpec spec = morgan_binary_spec(options, type);
  // The size is an exclusive bound on indices. The id 4294967295 must still pass, so the 32-bit
  // maximum would be one too small here.
  spec.size_bits = std::numeric_limits<std::uint64_t>::max();
  spec.parameters = std::move(parameters);
  return spec;
}

}  // namespace

std::string morgan_binary_parameters(const MorganOptions& options) {
  std::string text = "radius=" + std::to_string(options.radius);
  text += ";num_bits=" + std::to_string(options.num_bits);
  AppendFlags(text, options);
  text += ";count_simulation=";
  text += Flag(options.count_simulation);
  text += ";count_bounds=";
  // Bounds keep their given order, so {1, 2} and {2, 1} give different texts. An empty list leaves
  // nothing after the equals sign.
  for (std::size_t i = 0; i < options.count_bounds.size(); ++i) {
    if (i > 0) text += ',';
    text += std::to_string(options.count_bounds[i]);
  }
  return text;
}

std::string morgan_sparse_binary_parameters(const MorganOptions& options) {
  return RawIdParameters(options, ";output=sparse_binary");
}

std::string morgan_sparse_count_parameters(const MorganOptions& options) {
  return RawIdParameters(options, ";output=sparse_count");
}

std::string morgan_descriptor_parameters(const MorganOptions& options) {
  return RawIdParameters(options, ";output=descriptors");
}

FingerprintSpec morgan_binary_spec(const MorganOptions& options, FingerprintValueType type) {
  FingerprintSpec spec;
  spec.size_bits = options.num_bits;
  spec.value_type = type;
  spec.source_name = kMorganSourceName;
  spec.source_type = kMorganSourceType;
  spec.source_version = kMorganSourceVersion;
  spec.parameters = morgan_binary_parameters(options);
  return spec;
}

FingerprintSpec morgan_sparse_binary_spec(const MorganOptions& options) {
  return RawIdSpec(options, FingerprintValueType::Binary, morgan_sparse_binary_parameters(options));
}

FingerprintSpec morgan_sparse_count_spec(const MorganOptions& options) {
  return RawIdSpec(options, FingerprintValueType::Counted, morgan_sparse_count_parameters(options));
}

}  // namespace QvFP
