#include "chem/screens/saturated_neighbor_bits.h"

#include "chem/screens/fragment_counts.h"
#include "chem/screens/screen_bit_registry.h"

namespace QvChem {

namespace {

struct HistogramRow {
  unsigned entry;
  int size;
  int atoms;
};
// Entries 26 to 39: neighbourhood size K within two bonds, minimum number of atoms.
constexpr HistogramRow kRadiusTwoRows[] = {
    {26, 6, 5}, {27, 6, 6}, {28, 7, 1}, {29, 7, 2}, {30, 7, 3}, {31, 7, 4}, {32, 7, 5},
    {33, 7, 6}, {34, 8, 1}, {35, 8, 2}, {36, 8, 3}, {37, 8, 4}, {38, 9, 1}, {39, 9, 2}};

void SetBits(const std::vector<unsigned>& namedBits, QvSystem::QvBitVector& bits,
             const QvMolBase& mol, unsigned saturated) {
  if (namedBits.size() <= 39) return;
  for (unsigned k = 17; k <= 23; ++k)
    QvSetScreenBitIfAtLeast(bits, namedBits[k], saturated, 2 * k - 28);
  // Entries 24 and 25 are tested on the histogram before it is first built, as the stored
  // screens were made: no screen has them set.
  constexpr unsigned kLargestSize = 9;
  unsigned atLeast[kLargestSize + 1];
  QvCountNeighborhoodSizes(mol, 2, atLeast, kLargestSize);
  for (const HistogramRow& row : kRadiusTwoRows)
    QvSetScreenBitIfAtLeast(bits, namedBits[row.entry], atLeast[row.size],
                            static_cast<unsigned>(row.atoms));
}

}  // namespace

void QvSetSaturatedAndNeighborBits(const std::vector<unsigned>& namedBits,
                                   QvSystem::QvBitVector& bits, const QvMolBase& mol) {
  SetBits(namedBits, bits, mol, QvGetLargestSaturatedFragment(mol));
}

void QvSetQuerySaturatedAndNeighborBits(const std::vector<unsigned>& namedBits,
                                        QvSystem::QvBitVector& bits, const QvQMolBase& query) {
  SetBits(namedBits, bits, query, QvGetLargestQuerySaturatedFragment(query));
}

}  // namespace QvChem
