// The Mordred-compatible schema against the published catalogue: group row ranges and kinds,
// exact names, parameters and descriptions of every template, and the schema identifier.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "fp/mordred/mordred_descriptor_schema.h"
#include "fp/mordred/mordred_descriptor_table.h"

namespace {

using QvFP::DescriptorValueKind;

// Dereferences the handle that MordredDescriptorSchema() returns, so the reference outlives that
// temporary handle only because the schema object is kept elsewhere. The last test in the file
// checks that repeated calls yield the same object.
const QvFP::DescriptorSchema& Schema() { return *QvFP::MordredDescriptorSchema(); }

// Makes one pass over all rows, tallying kinds, prerequisites, groups and canonical ids, then
// compares each tally as a whole. A kind, prerequisite value or canonical id that is not in the
// expected map therefore fails as surely as a wrong count.
TEST(MordredDescriptorSchemaTest, ColumnsKindsAndCommonFields) {
  const QvFP::DescriptorSchema& schema = Schema();
  // An assertion that ends the test, because the fixed indices below, up to 1825, are valid only
  // with 1,826 rows.
  ASSERT_EQ(schema.Size(), 1826u);
  EXPECT_EQ(schema.Definition(0).name, "ABC");
  // Row 35 is where the autocorrelation block starts, after the 2 + 2 + 12 + 2 + 17 rows of the
  // five groups before it.
  EXPECT_EQ(schema.Definition(35).name, "ATS0dv");
  // The single LogS row; the byte-level test further down fetches it by this same index.
  EXPECT_EQ(schema.Definition(1353).name, "FilterItLogS");
  EXPECT_EQ(schema.Definition(1825).name, "mZagreb2");

  std::map<DescriptorValueKind, int> kinds;
  std::map<std::uint32_t, int> prerequisites;
  std::set<std::string> groups;
  std::map<std::string, std::string> canonicalIds;
  for (const QvFP::DescriptorDefinition& d : schema.Definitions()) {
    // Adds the row name to any failure in this pass, since the field checks below would otherwise
    // not say which row broke.
    SCOPED_TRACE(d.name);
    ++kinds[d.value_kind];
    ++prerequisites[d.prerequisites];
    groups.insert(d.group);
    EXPECT_EQ(d.source_name, "Mordred");
    EXPECT_EQ(d.source_version, "Mordred-1.2.0");
    // The group id can be rebuilt from the source type, for example LogS gives mordred:LogS. The
    // catalogue test relies on the same prefix when it looks up a module.
    EXPECT_EQ("mordred:" + d.source_type, d.group);
    EXPECT_TRUE(d.units.empty());
    // No row carries a shape, and the line above requires empty units in the same way, so a new
    // row with either one fails here.
    EXPECT_FALSE(d.shape.has_value());
    EXPECT_FALSE(d.description.empty());
    // Only rows with a canonical id are recorded. The comparison after the loop thus also proves
    // that every row outside its seven entries has an empty id.
    if (!d.canonical_id.empty()) canonicalIds[d.name] = d.canonical_id;
  }
  // The three counts add up to the full schema: 2 + 275 + 1549 = 1826. They must also agree with
  // the catalogue columns below, where the Int counts of all groups sum to 275 and the only Bool
  // rows are the two of Lipinski.
  EXPECT_EQ(kinds, (std::map<DescriptorValueKind, int>{{DescriptorValueKind::Bool, 2},
                                                      {DescriptorValueKind::Int, 275},
                                                      {DescriptorValueKind::Float, 1549}}));
  // The 213 rows with a prerequisite are the sum of the needs3D column below: 41 + 4 + 4 + 160 + 3
  // + 1. The other 1613 rows need nothing.
  EXPECT_EQ(prerequisites, (std::map<std::uint32_t, int>{{0, 1613}, {4, 213}}));
  // One group for each entry of kCatalogue, so adding a module means changing both places.
  EXPECT_EQ(groups.size(), 50u);
  EXPECT_EQ(canonicalIds, (std::map<std::string, std::string>{
                              {"nAtom", "quantity:total_atom_count"},
                              {"nHeavyAtom", "quantity:heavy_atom_count"},
                              {"nHBAcc", "quantity:num_hbond_acceptors"},
                              {"nHBDon", "quantity:num_hbond_donors_lipinski"},
                              {"TopoPSA", "quantity:topological_psa"},
                              {"MW", "quantity:exact_molecular_weight"},
                              {"AMW", "quantity:average_molecular_weight"}}));
}

// The published group catalogue: first row, row count, Int and Bool rows (the rest are Float),
// and rows needing 3D coordinates.
struct CatalogueGroup {
  // Module name without the mordred: prefix, which the test adds before the lookup.
  const char* module;
  // A group fills the rows from first up to, but not including, first + count. The last three
  // fields count rows inside that range. Float rows are not stored: EState has 316 rows and 79 Int
  // rows, which leaves 237 Float. needs3D is independent of the kind.
  std::size_t first, count, ints, bools, needs3D;
};
// Entries follow the schema order and leave no gaps: each first equals the previous first plus its
// count, as in 35 + 606 = 641 for BCUT after Autocorrelation, and the last range ends at 1822 + 4
// = 1826. Changing one count therefore shifts every later first.
const CatalogueGroup kCatalogue[] = {
    {"ABCIndex", 0, 2, 0, 0, 0},
    {"AcidBase", 2, 2, 2, 0, 0},
    {"AdjacencyMatrix", 4, 12, 0, 0, 0},
    {"Aromatic", 16, 2, 2, 0, 0},
    {"AtomCount", 18, 17, 17, 0, 0},
    {"Autocorrelation", 35, 606, 0, 0, 0},
    {"BCUT", 641, 24, 0, 0, 0},
    {"BalabanJ", 665, 1, 0, 0, 0},
    {"BaryszMatrix", 666, 104, 0, 0, 0},
    {"BertzCT", 770, 1, 0, 0, 0},
    {"BondCount", 771, 9, 9, 0, 0},
    {"CPSA", 780, 43, 0, 0, 41},
    {"CarbonTypes", 823, 11, 9, 0, 0},
    {"Chi", 834, 56, 0, 0, 0},
    {"Constitutional", 890, 16, 0, 0, 0},
    {"DetourMatrix", 906, 14, 1, 0, 0},
    {"DistanceMatrix", 920, 12, 0, 0, 0},
    {"EState", 932, 316, 79, 0, 0},
    {"EccentricConnectivityIndex", 1248, 1, 1, 0, 0},
    {"ExtendedTopochemicalAtom", 1249, 45, 0, 0, 0},
    {"FragmentComplexity", 1294, 1, 0, 0, 0},
    {"Framework", 1295, 1, 0, 0, 0},
    {"GeometricalIndex", 1296, 4, 0, 0, 4},
    {"GravitationalIndex", 1300, 4, 0, 0, 4},
    {"HydrogenBond", 1304, 2, 2, 0, 0},
    {"InformationContent", 1306, 42, 0, 0, 0},
    {"KappaShapeIndex", 1348, 3, 0, 0, 0},
    {"Lipinski", 1351, 2, 0, 2, 0},
    {"LogS", 1353, 1, 0, 0, 0},
    {"McGowanVolume", 1354, 1, 0, 0, 0},
    {"MoRSE", 1355, 160, 0, 0, 160},
    {"MoeType", 1515, 53, 0, 0, 0},
    {"MolecularDistanceEdge", 1568, 19, 0, 0, 0},
    {"MolecularId", 1587, 12, 0, 0, 0},
    {"MomentOfInertia", 1599, 3, 0, 0, 3},
    {"PBF", 1602, 1, 0, 0, 1},
    {"PathCount", 1603, 21, 10, 0, 0},
    {"Polarizability", 1624, 2, 0, 0, 0},
    {"RingCount", 1626, 138, 138, 0, 0},
    {"RotatableBond", 1764, 2, 1, 0, 0},
    {"SLogP", 1766, 2, 0, 0, 0},
    {"TopoPSA", 1768, 2, 0, 0, 0},
    {"TopologicalCharge", 1770, 21, 0, 0, 0},
    {"TopologicalIndex", 1791, 4, 2, 0, 0},
    {"VdwVolumeABC", 1795, 1, 0, 0, 0},
    {"VertexAdjacencyInformation", 1796, 1, 0, 0, 0},
    {"WalkCount", 1797, 21, 0, 0, 0},
    {"Weight", 1818, 2, 0, 0, 0},
    {"WienerIndex", 1820, 2, 2, 0, 0},
    {"ZagrebIndex", 1822, 4, 0, 0, 0},
};

// Looks up each catalogue group by id and checks its position, its size and its mix of kinds. The
// running total then shows that no schema row lies outside the listed groups.
TEST(MordredDescriptorSchemaTest, EveryGroupMatchesTheCatalogue) {
  const QvFP::DescriptorSchema& schema = Schema();
  std::size_t covered = 0;
  for (const CatalogueGroup& g : kCatalogue) {
    const std::string group = std::string("mordred:") + g.module;
    SCOPED_TRACE(group);
    std::vector<std::size_t> expected(g.count);
    // Builds the exact list of row numbers the group must have; AcidBase, with first 2 and count
    // 2, gives 2 and 3. Comparing whole lists checks the start, the size, the ascending order and
    // the absence of gaps in one step.
    for (std::size_t i = 0; i < g.count; ++i) expected[i] = g.first + i;
    const std::vector<std::size_t> rows = schema.IndicesForGroup(group);
    EXPECT_EQ(rows, expected);
    std::size_t ints = 0, bools = 0, needs3D = 0;
    for (const std::size_t row : rows) {
      const QvFP::DescriptorDefinition& d = schema.Definition(row);
      // Each comparison adds 0 or 1 to its counter. Float rows need no counter, because the total
      // is already fixed by the row list.
      ints += d.value_kind == DescriptorValueKind::Int;
      bools += d.value_kind == DescriptorValueKind::Bool;
      // Tests for equality, not for a set bit, so a row that needed coordinates together with
      // another prerequisite would not be counted.
      needs3D += d.prerequisites == QvFP::kDescriptorPrerequisiteCoordinates3D;
    }
    EXPECT_EQ(ints, g.ints);
    EXPECT_EQ(bools, g.bools);
    EXPECT_EQ(needs3D, g.needs3D);
    covered += rows.size();
  }
  // The catalogue ranges do not overlap, so a sum equal to the schema size means that every row
  // belongs to one of them. A row in an unlisted group would make the sum fall short.
  EXPECT_EQ(covered, schema.Size());
  // Only the two charge ratios of the surface group work without coordinates.
  // They follow the 35 versioned surface rows.
  EXPECT_EQ(schema.IndexOf("RNCG"), 815u);
  // The surface group starts at 780, so its 35 versioned rows end at 814 and the two ratios take
  // 815 and 816. The remaining six rows run to 822.
  EXPECT_EQ(schema.IndexOf("RPCG"), 816u);
  // Together with the count of 41 coordinate rows out of 43 checked above, the zeros here and on
  // the next row identify exactly which two rows are the exceptions.
  EXPECT_EQ(schema.Definition(815).prerequisites, 0u);
  EXPECT_EQ(schema.Definition(816).prerequisites, 0u);
  // Byte order of the group ids, not case-insensitive order.
  EXPECT_LT(schema.IndexOf("BCUTc-1h"), schema.IndexOf("BalabanJ"));
  // MoRSE sorts before MoeType because the byte of R is lower than that of e. With case ignored, e
  // would come before r and the two blocks would swap.
  EXPECT_LT(schema.IndexOf("Mor01"), schema.IndexOf("LabuteASA"));
  // CPSA before CarbonTypes is the same kind of case: P precedes a in byte order, but a precedes p
  // when case is ignored.
  EXPECT_LT(schema.IndexOf("TPSA"), schema.IndexOf("C1SP1"));
}

// One or more rows of every name template: exact name, kind, parameters and description.
struct ExactRow {
  const char* name;
  DescriptorValueKind kind;
  // Compared as text, not as parsed JSON, so key order, spacing and number spelling all count. The
  // keys stand in byte order without spaces, as in SP before nCarbon, and a row without parameters
  // has an empty string instead of empty braces.
  const char* parameters;
  // Matched byte for byte, including unusual spellings such as heighest and the padding spaces
  // inside ranges. The wording is part of the data: tidying it in the schema breaks this
  // comparison and changes the pinned identifier.
  const char* description;
};
constexpr DescriptorValueKind kI = DescriptorValueKind::Int;
constexpr DescriptorValueKind kF = DescriptorValueKind::Float;
constexpr DescriptorValueKind kB = DescriptorValueKind::Bool;
// Shows how names map to parameters. In nG12FAHRing, G sets greater, 12 is the order, F sets
// fused, A means aromatic false and H means hetero true; in n5aHRing the small a means aromatic
// true, and null marks a property the count does not restrict. Some mappings are easy to misread:
// GRAVHp has heavy false while GRAVp has it true, and BCUTc-1h has nth 0 while BCUTi-1l has nth
// -1. Raw strings keep the JSON quotes unescaped.
const ExactRow kRows[] = {
    {"ABCGG", kF, "", "Graovac-Ghorbani atom-bond connectivity index"},
    {"nBase", kI, "", "basic group count"},
    {"VR3_A", kF, R"({"type":"VR3"})", "VR3 of adjacency matrix"},
    {"nAromBond", kI, "", "aromatic bonds count"},
    {"nAtom", kI, R"({"type":"Atom"})", "number of all atoms"},
    {"nCl", kI, R"({"type":"Cl"})", "number of Cl atoms"},
    {"nX", kI, R"({"type":"X"})", "number of halogen atoms"},
    {"ATS0dv", kF, R"({"order":0,"prop":"dv"})",
     "moreau-broto autocorrelation of lag 0 weighted by valence electrons"},
    {"ATSC0c", kF, R"({"order":0,"prop":"c"})",
     "centered moreau-broto autocorrelation of lag 0 weighted by gasteiger charge"},
    {"AATSC8i", kF, R"({"order":8,"prop":"i"})",
     "averaged and centered moreau-broto autocorrelation of lag 8 weighted by ionization "
     "potential"},
    {"GATS1are", kF, R"({"order":1,"prop":"are"})",
     "geary coefficient of lag 1 weighted by allred-rocow EN"},
    {"BCUTc-1h", kF, R"({"nth":0,"prop":"c"})",
     "first heighest eigenvalue of Burden matrix weighted by gasteiger charge"},
    {"BCUTi-1l", kF, R"({"nth":-1,"prop":"i"})",
     "first lowest eigenvalue of Burden matrix weighted by ionization potential"},
    {"BalabanJ", kF, "", "Balaban's J index"},
    {"SpAbs_DzZ", kF, R"({"prop":"Z","type":"SpAbs"})",
     "graph energy from Barysz matrix weighted by atomic number"},
    {"SpDiam_Dzpe", kF, R"({"prop":"pe","type":"SpDiam"})",
     "spectral diamiter from Barysz matrix weighted by pauling EN"},
    {"nBondsO", kI, R"({"kekulize":false,"type":"heavy"})",
     "number of bonds connecting to heavy atom in non-kekulized structure"},
    {"nBondsKD", kI, R"({"kekulize":true,"type":"double"})",
     "number of double bonds in kekulized structure"},
    {"PNSA1", kF, R"({"version":1})", "partial negative surface area (version 1)"},
    {"WPSA5", kF, R"({"version":5})",
     "surface weighted charged partial positive surface area (version 5)"},
    {"RPSA", kF, "", "relative polar surface area"},
    {"C1SP1", kI, R"({"SP":1,"nCarbon":1})", "SP carbon bound to 1 other carbon"},
    {"C2SP2", kI, R"({"SP":2,"nCarbon":2})", "SP2 carbon bound to 2 other carbons"},
    {"FCSP3", kF, "", "the fraction of C atoms that are SP3 hybridized"},
    {"Xch-3d", kF, R"({"averaged":false,"order":3,"prop":"d","type":"chain"})",
     "3-ordered Chi chain weighted by sigma electrons"},
    {"Xpc-6dv", kF, R"({"averaged":false,"order":6,"prop":"dv","type":"path_cluster"})",
     "6-ordered Chi path-cluster weighted by valence electrons"},
    {"AXp-0dv", kF, R"({"averaged":true,"order":0,"prop":"dv","type":"path"})",
     "0-ordered averaged Chi path weighted by valence electrons"},
    {"SZ", kF, R"({"prop":"Z"})", "sum of constitutional weighted by atomic number"},
    {"Mi", kF, R"({"prop":"i"})", "mean of constitutional weighted by ionization potential"},
    {"SpAbs_Dt", kF, R"({"type":"SpAbs"})", "graph energy from detourn matrix"},
    {"DetourIndex", kI, "", "detour index"},
    {"SpMAD_D", kF, R"({"type":"SpMAD"})", "spectral mean absolute diviation from distance matrix"},
    {"NsLi", kI, R"({"estate":"sLi","type":"count"})", "number of sLi"},
    {"NsssdAs", kI, R"({"estate":"sssdAs","type":"count"})", "number of sssdAs"},
    {"SaaCH", kF, R"({"estate":"aaCH","type":"sum"})", "sum of aaCH"},
    {"MAXssssPb", kF, R"({"estate":"ssssPb","type":"max"})", "max of ssssPb"},
    {"MINdO", kF, R"({"estate":"dO","type":"min"})", "min of dO"},
    {"ECIndex", kI, "", "eccentric connectivity index"},
    {"AETA_alpha", kF, R"({"averaged":true,"reference":false})", "averaged ETA core count"},
    {"ETA_shape_y", kF, R"({"type":"y"})", "ETA shape index (type: y)"},
    {"ETA_beta", kF, R"({"averaged":false,"type":""})", "valence electron mobile count"},
    {"AETA_beta_ns_d", kF, R"({"averaged":true,"type":"ns_d"})",
     "averaged delta contribution to valence electron mobile count"},
    {"ETA_eta_R", kF, R"({"averaged":false,"local":false,"reference":true})",
     "ETA composite index for reference graph"},
    {"AETA_eta_RL", kF, R"({"averaged":true,"local":true,"reference":true})",
     "averaged local ETA composite index for reference graph"},
    {"ETA_eta_FL", kF, R"({"averaged":false,"local":true})", "local ETA functionality index"},
    {"AETA_eta_BR", kF, R"({"averaged":true,"ring":true})",
     "averaged ETA branching index (use ring count)"},
    {"ETA_epsilon_5", kF, R"({"type":5})", "ETA epsilon (type: 5)"},
    {"ETA_dEpsilon_D", kF, R"({"type":"D"})", "ETA delta epsilon (type: D)"},
    {"AETA_dBeta", kF, R"({"averaged":true})", "averaged ETA delta beta"},
    {"ETA_psi_1", kF, "", "ETA psi"},
    {"ETA_dPsi_B", kF, R"({"type":"B"})", "ETA delta psi (type: B)"},
    {"fragCpx", kF, "", "fragment complexity"},
    {"fMF", kF, "", "molecular framework ratio"},
    {"GeomPetitjeanIndex", kF, "", "geometric Petitjean index"},
    {"GRAVHp", kF, R"({"heavy":false,"pair":true})", "pair gravitational index"},
    {"GRAVp", kF, R"({"heavy":true,"pair":true})", "heavy atom pair gravitational index"},
    {"nHBDon", kI, "", "number of hydrogen bond donor"},
    {"ZMIC0", kF, R"({"order":0})", "0-ordered Z-modified information content"},
    {"TIC5", kF, R"({"order":5})", "5-ordered neighborhood total information content"},
    {"Kier3", kF, "", "kappa shape index 3"},
    {"GhoseFilter", kB, "", "Ghose filter"},
    {"VMcGowan", kF, "", "McGowan volume"},
    {"Mor01", kF, R"({"distance":1,"prop":null})", "3D-MoRSE (distance = 1)"},
    {"Mor01m", kF, R"({"distance":1,"prop":"m"})", "3D-MoRSE weighted by mass (distance = 1)"},
    {"Mor32p", kF, R"({"distance":32,"prop":"p"})",
     "3D-MoRSE weighted by polarizability (distance = 32)"},
    {"LabuteASA", kF, "", "Labute's Approximate Surface Area"},
    {"PEOE_VSA1", kF, R"({"k":1})", "MOE Charge VSA Descriptor 1 (-inf < x < -0.30)"},
    {"PEOE_VSA8", kF, R"({"k":8})", "MOE Charge VSA Descriptor 8 ( 0.00 <= x <  0.05)"},
    {"SMR_VSA9", kF, R"({"k":9})", "MOE MR VSA Descriptor 9 ( 3.80 <= x <  4.00)"},
    {"SlogP_VSA2", kF, R"({"k":2})", "MOE logP VSA Descriptor 2 (-0.40 <= x < -0.20)"},
    {"EState_VSA2", kF, R"({"k":2})", "EState VSA Descriptor 2 ( -0.39 <= x <  0.29)"},
    {"EState_VSA10", kF, R"({"k":10})", "EState VSA Descriptor 10 ( 9.17 <= x <  15.00)"},
    {"VSA_EState1", kF, R"({"k":1})", "VSA EState Descriptor 1 (-inf < x <  4.78)"},
    {"MDEC-14", kF, R"({"element":"C","valence1":1,"valence2":4})",
     "molecular distance edge between primary C and quaternary C"},
    {"MDEN-33", kF, R"({"element":"N","valence1":3,"valence2":3})",
     "molecular distance edge between tertiary N and tertiary N"},
    {"MID", kF, R"({"_eps":1e-10,"averaged":false,"type":"any"})", "molecular ID"},
    {"AMID_h", kF, R"({"_eps":1e-10,"averaged":true,"type":"hetero"})",
     "averaged molecular ID on h atoms"},
    {"MID_X", kF, R"({"_eps":1e-10,"averaged":false,"type":"X"})",
     "molecular ID on halogen atoms"},
    {"MOMI-X", kF, R"({"axis":"X"})", "moment of inertia (axis = X)"},
    {"PBF", kF, "", "PBF"},
    {"MPC2", kI, R"({"log":false,"order":2,"pi":false,"total":false})", "2-ordered path count"},
    {"TMPC10", kI, R"({"log":false,"order":10,"pi":false,"total":true})",
     "10-ordered total path count"},
    {"piPC1", kF, R"({"log":true,"order":1,"pi":true,"total":false})",
     "1-ordered pi-path count (log scale)"},
    {"TpiPC10", kF, R"({"log":true,"order":10,"pi":true,"total":true})",
     "10-ordered total pi-path count (log scale)"},
    {"bpol", kF, R"({"use78":false})", "bond polarizability"},
    {"nRing", kI, R"({"aromatic":null,"fused":false,"greater":false,"hetero":null,"order":null})",
     "ring count"},
    {"n5aHRing", kI, R"({"aromatic":true,"fused":false,"greater":false,"hetero":true,"order":5})",
     "5-membered aromatic hetero ring count"},
    {"nG12FAHRing", kI,
     R"({"aromatic":false,"fused":true,"greater":true,"hetero":true,"order":12})",
     "12-or-greater-membered aliphatic fused hetero ring count"},
    {"n4FRing", kI, R"({"aromatic":null,"fused":true,"greater":false,"hetero":null,"order":4})",
     "4-membered fused ring count"},
    {"RotRatio", kF, "", "rotatable bonds ratio"},
    {"SMR", kF, "", "Wildman-Crippen MR"},
    {"TopoPSA(NO)", kF, R"({"no_only":true})",
     "topological polar surface area (use only nitrogen and oxygen)"},
    {"JGI10", kF, R"({"order":10,"type":"mean"})", "10-ordered mean topological charge"},
    {"JGT10", kF, R"({"order":10,"type":"global"})", "10-ordered global topological charge"},
    {"Radius", kI, "", "topological radius"},
    {"Vabc", kF, "", "ABC van der waals volume"},
    {"VAdjMat", kF, "", "vertex adjacency information"},
    {"MWC01", kF, R"({"order":1,"self_returning":false,"total":false})", "walk count (leg-1)"},
    {"SRW10", kF, R"({"order":10,"self_returning":true,"total":false})",
     "walk count (leg-10, only self returning walk)"},
    {"TSRW10", kF, R"({"order":10,"self_returning":true,"total":true})",
     "total walk count (leg-10, only self returning walk)"},
    {"AMW", kF, R"({"averaged":true,"exact":true})", "averaged exact molecular weight"},
    {"WPol", kI, R"({"polarity":true})", "Wiener polarity index"},
    {"mZagreb1", kF, R"({"variable":-1,"version":1})", "modified Zagreb index (version 1)"},
};

// Finds rows by name to check their texts, then finds rows by index to check their order, so a row
// with correct texts in the wrong place is still caught.
TEST(MordredDescriptorSchemaTest, RowsFollowTheNameParameterAndDescriptionTemplates) {
  const QvFP::DescriptorSchema& schema = Schema();
  for (const ExactRow& row : kRows) {
    SCOPED_TRACE(row.name);
    // Must come before the IndexOf call below, which uses the name as known. A missing name ends
    // the whole test, so later entries are not checked in that run.
    ASSERT_TRUE(schema.Contains(row.name));
    const QvFP::DescriptorDefinition& d = schema.Definition(schema.IndexOf(row.name));
    EXPECT_EQ(d.value_kind, row.kind);
    EXPECT_EQ(d.parameters, row.parameters);
    EXPECT_EQ(d.description, row.description);
  }
  // Orders inside groups that the catalogue ranges alone do not pin.
  const std::pair<std::size_t, const char*> positions[] = {
      {834, "Xch-3d"},      {839, "Xch-3dv"},   {858, "Xp-0d"},      {866, "AXp-0d"},
      {874, "Xp-0dv"},      {889, "AXp-7dv"},   {1355, "Mor01"},     {1387, "Mor01m"},
      {1514, "Mor32p"},     {1515, "LabuteASA"}, {1516, "PEOE_VSA1"}, {1529, "SMR_VSA1"},
      {1567, "VSA_EState9"}, {1626, "nRing"},   {1763, "nG12FAHRing"}, {1797, "MWC01"},
      {1807, "TMWC10"},     {1808, "SRW02"},    {1817, "TSRW10"},    {1768, "TopoPSA(NO)"},
  };
  // The positions fix the inner loops of a group. Xch-3d at 834 and Xch-3dv at 839 show five
  // orders per weighting, with the order changing fastest. Mor01m follows Mor01 by 32, one full
  // run of distances. In WalkCount, ten MWC rows from 1797 lead to TMWC10 at 1807, then nine SRW
  // rows from 1808 lead to TSRW10 at 1817.
  for (const auto& [index, name] : positions) EXPECT_EQ(schema.Definition(index).name, name);
}

// Computes the 64-bit FNV-1a hash: for each byte, exclusive-or first and then multiply, with the
// product wrapping modulo 2^64. It is written here separately so that the expected identifier does
// not come from the schema's own hashing.
std::string Fnv1a64Hex(const std::string& bytes) {
  std::uint64_t hash = 0xcbf29ce484222325ull;
  // The unsigned char type matters for bytes above 0x7f. Where char is signed, 0x99 would be
  // widened with all its upper bits set and would alter the whole hash instead of its low byte.
  for (const unsigned char c : bytes) hash = (hash ^ c) * 0x100000001b3ull;
  // Sixteen hexadecimal digits and the terminating zero.
  char text[17];
  // Zero padding keeps the text at 16 digits when the hash starts with zeros. The cast makes the
  // argument match the format on platforms where the 64-bit type is unsigned long.
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
  return text;
}

// Guards the one description that is not valid UTF-8. Converting it on the way into the schema
// would change its length, the canonical text and therefore the identifier.
TEST(MordredDescriptorSchemaTest, LogSDescriptionKeepsItsSingleNonUtf8Byte) {
  const QvFP::DescriptorDefinition& logs = Schema().Definition(1353);
  EXPECT_EQ(logs.description, std::string("Filter-it") + '\x99' + " LogS");
  // Nine bytes for Filter-it, one for 0x99 and five for the space and LogS. Encoded as UTF-8, that
  // character would take more than one byte.
  EXPECT_EQ(logs.description.size(), 15u);
  // The canonical text counts the description as 15 bytes; written out independently here.
  const std::string canonical =
      "qvfp-descriptor-schema-v1\n"
      "12:FilterItLogS|float|12:mordred:LogS|7:Mordred|4:LogS|13:Mordred-1.2.0|0:|0:|"
      "15:Filter-it\x99 LogS|0:|0|-\n";
  // A schema of just this row keeps the canonical text short enough to write by hand. Each text
  // field there carries its byte length, such as 12 for FilterItLogS, so a separator inside a text
  // cannot be taken for the end of a field.
  const QvFP::DescriptorSchema alone({logs});
  // Ties the identifier to its recipe: the header line and one line per row, hashed and printed as
  // 16 hexadecimal digits. Changing the field order, the separators or the length prefixes fails
  // here even if no row changed.
  EXPECT_EQ(alone.SchemaId(), Fnv1a64Hex(canonical));
  // Every other text of the schema is plain ASCII.
  std::vector<std::string> nonAscii;
  // Looks for a set high bit in the name, parameters and description of each row. The mask works
  // whether char is signed or not.
  for (const QvFP::DescriptorDefinition& d : Schema().Definitions())
    for (const std::string* text : {&d.name, &d.parameters, &d.description})
      if (std::any_of(text->begin(), text->end(), [](char c) { return c & 0x80; }))
        nonAscii.push_back(d.name);
  // A row is added once for each text that has such a byte, so a single entry also means that only
  // one of the three texts of FilterItLogS has one.
  EXPECT_EQ(nonAscii, (std::vector<std::string>{"FilterItLogS"}));
}

// One hash covers the rows that the samples above leave out, but it cannot say which row changed;
// the other tests help to locate it. Replace the literal only when the schema is meant to change.
TEST(MordredDescriptorSchemaTest, SchemaIdentifierIsPinned) {
  // Any change of a name, kind, text or order of the 1,826 rows changes this value.
  EXPECT_EQ(Schema().SchemaId(), "5385aadc60a6a51b");
}

TEST(MordredDescriptorSchemaTest, OneSchemaObjectAlsoWhenFirstAskedFromManyThreads) {
  // Sized before the threads start, so each thread writes its own element without a lock and the
  // vector never reallocates under them.
  std::vector<const QvFP::DescriptorSchema*> seen(8);
  std::vector<std::thread> threads;
  // Each thread needs its own copy of i, because the loop goes on changing the variable; the
  // vector is captured by reference so that the results remain after the threads end.
  for (std::size_t i = 0; i < seen.size(); ++i)
    threads.emplace_back([&seen, i] { seen[i] = QvFP::MordredDescriptorSchema().get(); });
  // Joining makes the written pointers visible to this thread before they are read, and a
  // std::thread destroyed while still joinable would end the program.
  for (std::thread& thread : threads) thread.join();
  // Compares addresses, not contents: two equal schemas built by racing threads would fail.
  for (const QvFP::DescriptorSchema* schema : seen) EXPECT_EQ(schema, seen[0]);
  // A later call from the main thread must also return that object, which shows that it is kept
  // and not rebuilt once the threads have finished.
  EXPECT_EQ(QvFP::MordredDescriptorSchema().get(), seen[0]);
}

}  // namespace
