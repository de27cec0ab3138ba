/*
 * Builds the ordered column rows from short runs of names, where the names in a run share one
 * group and one value kind. Runs() fixes the column order, GenerateTable() turns each name into a
 * row, and rdkit_descriptor_table() keeps the result in a static that callers share. Fragment
 * names have a list of their own in computation order, and the table sorts a copy of it. Row
 * position follows from the order of the runs, so a name inserted in the middle shifts the rows
 * after it.
 */
#include "fp/sources/rdkit_descriptor_table.h"

#include <algorithm>
#include <sstream>
#include <utility>

namespace QvFP {

namespace {

constexpr DescriptorValueKind kInt = DescriptorValueKind::Int;
constexpr DescriptorValueKind kFloat = DescriptorValueKind::Float;

// Splits at whitespace, so line breaks in the source cost nothing. Adjacent string literals are
// joined before the split, so a literal that continues on the next line must end in a space, or
// two names fuse into one.
std::vector<std::string> Words(const char* text) {
  std::istringstream in(text);
  std::vector<std::string> words;
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

// Both ends are included. The default of 0 leaves nothing out, because the ranges used here start
// at 1. Range(1, 10, 8) gives 1 to 7, then 9 and 10: nine numbers.
std::vector<int> Range(int first, int last, int skipped = 0) {
  std::vector<int> numbers;
  for (int number = first; number <= last; ++number)
    if (number != skipped) numbers.push_back(number);
  return numbers;
}

// A run of consecutive rows of one group and kind.
struct Run {
  // Points at a string literal, so it stays valid however long the run lives. It is the bare group
  // name; GenerateTable() adds the prefix.
  const char* group;
  DescriptorValueKind kind;
  std::vector<std::string> names;
};

// A group may come back in several runs because the column order interleaves groups and kinds.
// CountsWeights, for example, opens with three float weights, continues with two int counts and
// returns after the partial charges.
std::vector<Run> Runs() {
  std::vector<std::string> fragments = rdkit_fragment_column_names();
  // Sorts a copy, leaving the computation order of the shared list untouched. The order is by
  // byte, with capitals before the underscore and the underscore before small letters, so fr_ArN
  // comes before fr_Ar_N.
  std::sort(fragments.begin(), fragments.end());
  return {
      {"EState", kFloat,
       Words("MaxAbsEStateIndex MaxEStateIndex MinAbsEStateIndex MinEStateIndex")},
      {"Composite", kFloat, Words("qed")},
      {"CountsWeights", kFloat, Words("MolWt HeavyAtomMolWt ExactMolWt")},
      {"CountsWeights", kInt, Words("NumValenceElectrons NumRadicalElectrons")},
      {"PartialCharge", kFloat,
       Words("MaxPartialCharge MinPartialCharge MaxAbsPartialCharge MinAbsPartialCharge")},
      {"CountsWeights", kFloat, Words("FpDensityMorgan1 FpDensityMorgan2 FpDensityMorgan3")},
      {"BCUT2D", kFloat,
       Words("BCUT2D_MWHI BCUT2D_MWLOW BCUT2D_CHGHI BCUT2D_CHGLO BCUT2D_LOGPHI BCUT2D_LOGPLOW "
             "BCUT2D_MRHI BCUT2D_MRLOW")},
      {"Connectivity", kFloat,
       Words("AvgIpc BalabanJ BertzCT Chi0 Chi0n Chi0v Chi1 Chi1n Chi1v Chi2n Chi2v Chi3n Chi3v "
             "Chi4n Chi4v HallKierAlpha Ipc Kappa1 Kappa2 Kappa3")},
      {"SurfacePolarity", kFloat, Words("LabuteASA")},
      // The bins the published set leaves out: SMR_VSA8 and SlogP_VSA9.
      {"VSA", kFloat, byte_ordered_numbered_names("PEOE_VSA", Range(1, 14))},
      {"VSA", kFloat, byte_ordered_numbered_names("SMR_VSA", Range(1, 10, 8))},
      {"VSA", kFloat, byte_ordered_numbered_names("SlogP_VSA", Range(1, 12, 9))},
      {"SurfacePolarity", kFloat, Words("TPSA")},
      {"VSA", kFloat, byte_ordered_numbered_names("EState_VSA", Range(1, 10))},
      {"VSA", kFloat, byte_ordered_numbered_names("VSA_EState", Range(1, 10))},
      {"CountsWeights", kFloat, Words("FractionCSP3")},
      {"CountsWeights", kInt, Words("HeavyAtomCount NHOHCount NOCount")},
      {"RingCounts", kInt,
       Words("NumAliphaticCarbocycles NumAliphaticHeterocycles NumAliphaticRings")},
      {"CountsWeights", kInt, Words("NumAmideBonds")},
      {"RingCounts", kInt,
       Words("NumAromaticCarbocycles NumAromaticHeterocycles NumAromaticRings")},
      {"CountsWeights", kInt,
       Words("NumAtomStereoCenters NumBridgeheadAtoms NumHAcceptors NumHDonors NumHeteroatoms")},
      {"RingCounts", kInt, Words("NumHeterocycles")},
      {"CountsWeights", kInt, Words("NumRotatableBonds")},
      {"RingCounts", kInt,
       Words("NumSaturatedCarbocycles NumSaturatedHeterocycles NumSaturatedRings")},
      {"CountsWeights", kInt, Words("NumSpiroAtoms NumUnspecifiedAtomStereoCenters")},
      {"CountsWeights", kFloat, Words("Phi")},
      {"RingCounts", kInt, Words("RingCount")},
      {"Crippen", kFloat, Words("MolLogP MolMR")},
      {"Fragments", kInt, std::move(fragments)},
  };
}

std::vector<RDKitDescriptorRow> GenerateTable() {
  std::vector<RDKitDescriptorRow> rows;
  // The temporary vector lives until the loop ends, and the non-const references let the names be
  // moved out of it.
  for (Run& run : Runs())
    for (std::string& name : run.names) {
      RDKitDescriptorRow row;
      // The copy has to come before the move on the next line, which gives up the content of name.
      row.description = name;
      row.name = std::move(name);
      row.value_kind = run.kind;
      // The same group is stored twice, as "rdkit:VSA" here and as plain "VSA" in source_type.
      row.group = std::string("rdkit:") + run.group;
      row.source_type = run.group;
      // Tests row.name because name has already been moved from. The other rows keep the default
      // canonical_id.
      if (row.name == "HeavyAtomCount") row.canonical_id = "quantity:heavy_atom_count";
      rows.push_back(std::move(row));
    }
  return rows;
}

}  // namespace

// The result does not depend on the order of the numbers, and duplicates are kept. For 1 to 14 the
// suffixes come out as 1, 10, 11, 12, 13, 14, 2, 3 and so on up to 9.
std::vector<std::string> byte_ordered_numbered_names(const std::string& prefix,
                                                     const std::vector<int>& numbers) {
  std::vector<std::string> names;
  for (const int number : numbers) names.push_back(prefix + std::to_string(number));
  std::sort(names.begin(), names.end());
  return names;
}

// Built on the first call and returned by reference, so a caller that wants another order must
// sort its own copy, as Runs() does.
const std::vector<std::string>& rdkit_fragment_column_names() {
  static const std::vector<std::string> names = Words(
      // The simple patterns, in the order of their table.
      "fr_C_O fr_C_O_noCOO fr_Al_OH fr_Ar_OH fr_methoxy fr_oxime fr_ester fr_Al_COO fr_Ar_COO "
      "fr_COO fr_COO2 fr_ketone fr_ether fr_phenol fr_aldehyde fr_quatN fr_NH2 fr_NH1 fr_NH0 "
      "fr_Ar_N fr_Ar_NH fr_aniline fr_Imine fr_nitrile fr_hdrzine fr_hdrzone fr_nitroso fr_N_O "
      "fr_nitro fr_azo fr_diazo fr_azide fr_amide fr_priamide fr_amidine fr_guanido fr_Nhpyrrole "
      "fr_imide fr_isocyan fr_isothiocyan fr_thiocyan fr_halogen fr_alkyl_halide fr_sulfide "
      "fr_SH fr_C_S fr_sulfone fr_sulfonamd fr_prisulfonamd fr_barbitur fr_urea "
      "fr_term_acetylene fr_imidazole fr_furan fr_thiophene fr_thiazole fr_oxazole fr_pyridine "
      "fr_piperdine fr_piperzine fr_morpholine fr_lactam fr_tetrazole fr_epoxide "
      "fr_unbrch_alkane fr_benzene fr_phos_acid fr_phos_ester fr_nitro_arom "
      "fr_nitro_arom_nonortho fr_dihydropyridine fr_phenol_noOrthoHbond fr_Al_OH_noTert "
      "fr_para_hydroxylation fr_allylic_oxid fr_aryl_methyl fr_Ndealkylation1 "
      "fr_alkyl_carbamate fr_ketone_Topliss fr_ArN "
      // The ring-constrained patterns.
      "fr_bicyclic fr_lactone fr_benzodiazepine fr_Ndealkylation2 fr_HOCCN");
  return names;
}

// Initialising a local static is thread-safe in C++, so concurrent first calls build one table,
// and the reference stays valid until the program shuts down.
const std::vector<RDKitDescriptorRow>& rdkit_descriptor_table() {
  static const std::vector<RDKitDescriptorRow> table = GenerateTable();
  return table;
}

}  // namespace QvFP
