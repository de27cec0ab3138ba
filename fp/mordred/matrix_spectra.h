// The matrix groups' bodies as pure functions of the heavy-atom graph: spectra of the
// adjacency, distance, detour and Barysz matrices, and the extreme eigenvalues of the Burden
// matrices. Each reports an invalid result for an empty or disconnected graph and for graphs
// above kMaxMatrixAtoms heavy atoms, whose cubic-time decompositions are not attempted. The
// same limit holds for Bertz's shortest paths and the walk counts.

#ifndef QV_FP_MORDRED_MATRIX_SPECTRA_H
#define QV_FP_MORDRED_MATRIX_SPECTRA_H

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "fp/descriptors/gasteiger_charges.h"
#include "fp/descriptors/heavy_atom_graph.h"
#include "fp/mordred/atomic_properties.h"

namespace QvFP {

inline constexpr std::size_t kMaxMatrixAtoms = 600;
inline constexpr std::int64_t kDetourStepLimit = 5000000;

MatrixSpectrum adjacency_matrix_spectrum(const HeavyAtomGraph& graph);
MatrixSpectrum distance_matrix_spectrum(const HeavyAtomGraph& graph,
                                        const DistanceMatrix& distances);

struct DetourSpectrum {
  MatrixSpectrum spectrum;
  std::int64_t detour_index = 0;
  bool valid = false;
};

// The edges {u, v}, u < v, of one biconnected component.
using DetourBlock = std::vector<std::pair<std::size_t, std::size_t>>;

struct DetourSearchBudget {
  std::int64_t limit = kDetourStepLimit;
  std::int64_t used = 0;
};

struct BlockDetour {
  std::vector<std::size_t> atoms;     // ascending
  std::vector<std::int64_t> matrix;   // k x k over atoms, k = atoms.size()
  std::int64_t At(std::size_t a, std::size_t b) const { return matrix[a * atoms.size() + b]; }
};

std::vector<DetourBlock> biconnected_blocks(const HeavyAtomGraph& graph);
std::optional<BlockDetour> block_longest_paths(const DetourBlock& block, std::size_t n,
                                               DetourSearchBudget& budget);
// Joins the block matrices over their articulation atoms, from the last block on. Absent
// when some remaining block shares no single atom with the merged part (blocks of a
// disconnected graph, or a faulty split).
std::optional<std::vector<double>> merge_block_detours(std::vector<BlockDetour> blocks,
                                                       std::size_t n);
std::optional<std::vector<double>> compute_detour_matrix(const HeavyAtomGraph& graph,
                                                         std::int64_t stepLimit);
DetourSpectrum detour_matrix_spectrum(const HeavyAtomGraph& graph,
                                      std::int64_t stepLimit = kDetourStepLimit);

MatrixSpectrum barysz_matrix_spectrum(const HeavyAtomGraph& graph, ElementAccessor accessor,
                                      double carbonValue);
std::string barysz_column_name(const std::string& prefix, const std::string& property);

struct BCUTResult {
  std::string name;
  std::optional<double> high, low;
};
std::optional<std::vector<double>> bcut_charge_values(const GasteigerChargeResult& charges,
                                                      const HeavyAtomGraph& graph);
std::optional<std::vector<double>> bcut_atom_values(const GasteigerChargeResult& charges,
                                                    const HeavyAtomGraph& graph, unsigned index);
BCUTResult bcut_eigenvalues(const GasteigerChargeResult& charges, const HeavyAtomGraph& graph,
                            const BcutProperty& property);

}  // namespace QvFP

#endif
