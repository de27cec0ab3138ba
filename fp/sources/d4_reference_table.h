// The D4 model's reference systems for Z = 1..86 as the polarizability code reads them,
// indexed [reference][Z] and [frequency][reference][Z] (Z = 0 unused). The values are
// generated from the published D4 data set by gen_d4_reference_table.py (beside the table,
// which names its origin and licence).

#ifndef QV_FP_SOURCES_D4_REFERENCE_TABLE_H
#define QV_FP_SOURCES_D4_REFERENCE_TABLE_H

namespace QvFP::D4 {

inline constexpr int kElementSlots = 87;  // Z = 0..86
inline constexpr int kReferences = 7;
inline constexpr int kFrequencies = 23;
inline constexpr int kSecondaryColumns = 8;

// Number of reference systems per element, 0 for elements the table does not carry.
extern const int reference_count[kElementSlots];
extern const double reference_charge[kReferences][kElementSlots];
extern const double secondary_charge[kReferences][kElementSlots];
extern const double hydrogen_count[kReferences][kElementSlots];
extern const double reference_scale[kReferences][kElementSlots];
extern const double reference_cn[kReferences][kElementSlots];
// Secondary system s (1-based column of secondary_polarizability).
extern const int secondary_system[kReferences][kElementSlots];
extern const double reference_polarizability[kFrequencies][kReferences][kElementSlots];
// By frequency and s - 1.
extern const double secondary_polarizability[kFrequencies][kSecondaryColumns];

}  // namespace QvFP::D4

#endif
