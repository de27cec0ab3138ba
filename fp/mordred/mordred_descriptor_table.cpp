// The rows are written by one generator per module, from the name, parameter and description
// templates of the published set; the modules are then put in byte order of their group ids.

#include "fp/mordred/mordred_descriptor_table.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <utility>

namespace QvFP {

namespace {

constexpr DescriptorValueKind kBool = DescriptorValueKind::Bool;
constexpr DescriptorValueKind kInt = DescriptorValueKind::Int;
constexpr DescriptorValueKind kFloat = DescriptorValueKind::Float;
// Writers pass this as the last argument of Row for columns that need 3D coordinates; rows that
// leave it out get 0.
constexpr DescriptorPrerequisites k3D = kDescriptorPrerequisiteCoordinates3D;

// A parameters object: the keys come out in ascending byte order whatever the order of adding.
class Params {
 public:
  Params& Int(const std::string& key, long value) { return Raw(key, std::to_string(value)); }
  Params& Bool(const std::string& key, bool value) { return Raw(key, value ? "true" : "false"); }
  Params& Null(const std::string& key) { return Raw(key, "null"); }
  // A boolean, or null when the value is not given.
  Params& Tri(const std::string& key, int value) {
    // Any negative value gives null, 0 gives false and any other value true; WriteRingCount uses
    // -1 for a property that the count does not look at.
    return value < 0 ? Null(key) : Bool(key, value != 0);
  }
  Params& Text(const std::string& key, const std::string& value) {
    std::string quoted = "\"";
    for (const char c : value) {
      // Only the quote and the backslash are escaped, so a value must not hold control characters,
      // which JSON does not allow bare inside a string.
      if (c == '"' || c == '\\') quoted += '\\';
      quoted += c;
    }
    return Raw(key, quoted + "\"");
  }
  Params& Raw(const std::string& key, std::string json) {
    // Assignment replaces an earlier value of the same key. WriteExtendedTopochemicalAtom relies
    // on this when it sets averaged to false and then to true on one object. The text goes in
    // verbatim, so it must already be valid JSON.
    values_[key] = std::move(json);
    return *this;
  }
  std::string Json() const {
    // No parameters give an empty string, not "{}".
    if (values_.empty()) return {};
    std::string text = "{";
    for (const auto& [key, value] : values_) {
      // The text holds just the opening brace before the first key, so its size is 1 and no comma
      // is written. Int("order", 2) and Text("prop", "dv") give {"order":2,"prop":"dv"} without
      // spaces. Keys are not escaped and must be plain.
      if (text.size() > 1) text += ',';
      text += '"' + key + "\":" + value;
    }
    return text + "}";
  }

 private:
  std::map<std::string, std::string> values_;  // std::string compares bytes
};

// Collects the rows of the writers below. Module has to be called before the first Row of a
// module, because each row copies the current module into its group and source type; the setting
// holds until the next Module call.
class TableWriter {
 public:
  void Module(const char* module) { module_ = module; }
  void Row(std::string name, DescriptorValueKind kind, const Params& params,
           std::string description, DescriptorPrerequisites prerequisites = 0) {
    MordredDescriptorRow row;
    row.name = std::move(name);
    row.value_kind = kind;
    // Module "Chi" gives the group "mordred:Chi", which is also the key that GenerateTable sorts
    // by.
    row.group = "mordred:" + module_;
    row.source_type = module_;
    // The parameters become text here, so the caller may go on changing its Params object without
    // touching rows already written.
    row.parameters = params.Json();
    row.description = std::move(description);
    row.prerequisites = prerequisites;
    rows_.push_back(std::move(row));
  }
  void Row(std::string name, DescriptorValueKind kind, std::string description,
           DescriptorPrerequisites prerequisites = 0) {
    Row(std::move(name), kind, Params(), std::move(description), prerequisites);
  }
  // Moves the rows out, so it belongs after the last writer has run.
  std::vector<MordredDescriptorRow> Take() { return std::move(rows_); }

 private:
  std::string module_;
  std::vector<MordredDescriptorRow> rows_;
};

std::string Str(int number) { return std::to_string(number); }

// A name part and its wording. Both pointers refer to string literals throughout this code, so a
// Code can be copied freely and stays valid.
struct Code {
  const char* code;
  const char* text;
};

// Atomic property codes in their published order (list P12).
const Code kProperties[] = {
    {"c", "gasteiger charge"}, {"dv", "valence electrons"}, {"d", "sigma electrons"},
    {"s", "intrinsic state"},  {"Z", "atomic number"},      {"m", "mass"},
    {"v", "vdw volume"},       {"se", "sanderson EN"},      {"pe", "pauling EN"},
    {"are", "allred-rocow EN"}, {"p", "polarizability"},    {"i", "ionization potential"},
};

// P12 from its first entry, P11 without the charge, P8 from the atomic number on.
std::vector<Code> PropertyList(std::size_t from) {
  // The lists are tails of kProperties, cut by position: 0 keeps all 12 entries, 1 drops the
  // charge and leaves 11, 4 starts at Z and leaves 8. Inserting or moving an entry therefore
  // shifts the shorter lists, and with them the columns of several modules.
  return std::vector<Code>(std::begin(kProperties) + from, std::end(kProperties));
}
const std::vector<Code> kP12 = PropertyList(0);
const std::vector<Code> kP11 = PropertyList(1);
const std::vector<Code> kP8 = PropertyList(4);

// Looks a property's wording up by its code, "dv" giving "valence electrons". An unknown code
// gives an empty text and no error, so a mistyped code would show only as a description that ends
// after "weighted by".
const char* PropertyText(const std::string& code) {
  for (const Code& property : kProperties)
    if (code == property.code) return property.text;
  return "";
}

// Spectral indices of the matrix modules (list S13; S12 leaves out SM1).
const Code kSpectral[] = {
    {"SpAbs", "graph energy"},
    {"SpMax", "leading eigenvalue"},
    {"SpDiam", "spectral diamiter"},
    {"SpAD", "spectral absolute diviation"},
    {"SpMAD", "spectral mean absolute diviation"},
    {"LogEE", "Estrada-like index"},
    {"SM1", "spectral moment"},
    {"VE1", "coefficient sum of the last eigenvector"},
    {"VE2", "average coefficient of the last eigenvector"},
    {"VE3", "logarithmic coefficient sum of the last eigenvector"},
    {"VR1", "Randic-like eigenvector-based index"},
    {"VR2", "normalized Randic-like eigenvector-based index"},
    {"VR3", "logarithmic Randic-like eigenvector-based index"},
};

// Gives 13 indices with the moment and 12 without it. The code is wrapped in a std::string so that
// the comparison looks at the characters and not at the pointers.
std::vector<Code> SpectralList(bool withMoment) {
  std::vector<Code> list;
  for (const Code& index : kSpectral)
    if (withMoment || std::string(index.code) != "SM1") list.push_back(index);
  return list;
}

void WriteABCIndex(TableWriter& t) {
  t.Module("ABCIndex");
  t.Row("ABC", kFloat, "atom-bond connectivity index");
  t.Row("ABCGG", kFloat, "Graovac-Ghorbani atom-bond connectivity index");
}

void WriteAcidBase(TableWriter& t) {
  t.Module("AcidBase");
  t.Row("nAcid", kInt, "acidic group count");
  t.Row("nBase", kInt, "basic group count");
}

// The description here is built from the index code, as in "SpAbs of adjacency matrix", whereas
// the Barysz, detour and distance writers use the wording, as in "graph energy from distance
// matrix".
void WriteAdjacencyMatrix(TableWriter& t) {
  t.Module("AdjacencyMatrix");
  for (const Code& type : SpectralList(false))
    t.Row(std::string(type.code) + "_A", kFloat, Params().Text("type", type.code),
          std::string(type.code) + " of adjacency matrix");
}

void WriteAromatic(TableWriter& t) {
  t.Module("Aromatic");
  t.Row("nAromAtom", kInt, "aromatic atoms count");
  t.Row("nAromBond", kInt, "aromatic bonds count");
}

void WriteAtomCount(TableWriter& t) {
  t.Module("AtomCount");
  const std::pair<const char*, const char*> types[] = {
      {"Atom", "all"},   {"HeavyAtom", "heavy"}, {"Spiro", "spiro"}, {"Bridgehead", "bridgehead"},
      {"Hetero", "hetero"}, {"H", "H"},  {"B", "B"},   {"C", "C"},   {"N", "N"},
      {"O", "O"},        {"S", "S"},   {"P", "P"},   {"F", "F"},   {"Cl", "Cl"},
      {"Br", "Br"},      {"I", "I"},   {"X", "halogen"},
  };
  // The first member serves as both name part and parameter, the second only as wording: X gives
  // nX with type "X" and "number of halogen atoms".
  for (const auto& [type, word] : types)
    t.Row(std::string("n") + type, kInt, Params().Text("type", type),
          std::string("number of ") + word + " atoms");
}

void WriteAutocorrelation(TableWriter& t) {
  t.Module("Autocorrelation");
  // One family of columns: its name prefix, the properties it is weighted by, and the lag it
  // starts from. The properties are held by pointer to the shared lists, which are not copied.
  struct Block {
    const char* prefix;
    const std::vector<Code>* properties;
    int firstLag;
    const char* kind;
  };
  const Block blocks[] = {
      {"ATS", &kP11, 0, "moreau-broto autocorrelation"},
      {"AATS", &kP11, 0, "averaged moreau-broto autocorrelation"},
      {"ATSC", &kP12, 0, "centered moreau-broto autocorrelation"},
      {"AATSC", &kP12, 0, "averaged and centered moreau-broto autocorrelation"},
      {"MATS", &kP12, 1, "moran coefficient"},
      {"GATS", &kP12, 1, "geary coefficient"},
  };
  // The lag stands between prefix and property, so lag 0 weighted by dv is ATS0dv. ATS and AATS
  // have 11 properties and 9 lags, 99 rows each; ATSC and AATSC have 12 properties, 108 each; MATS
  // and GATS start at lag 1, 96 each. That makes 606 rows.
  for (const Block& block : blocks)
    for (const Code& property : *block.properties)
      for (int lag = block.firstLag; lag <= 8; ++lag)
        t.Row(block.prefix + Str(lag) + property.code, kFloat,
              Params().Int("order", lag).Text("prop", property.code),
              std::string(block.kind) + " of lag " + Str(lag) + " weighted by " + property.text);
}

void WriteBCUT(TableWriter& t) {
  t.Module("BCUT");
  for (const Code& property : kP12) {
    const std::string code = property.code;
    // The parameter nth counts from 0 for the highest eigenvalue and uses -1 for the lowest, while
    // the names number both from 1: BCUTc-1h has nth 0 and BCUTc-1l has nth -1.
    t.Row("BCUT" + code + "-1h", kFloat, Params().Int("nth", 0).Text("prop", code),
          std::string("first heighest eigenvalue of Burden matrix weighted by ") + property.text);
    t.Row("BCUT" + code + "-1l", kFloat, Params().Int("nth", -1).Text("prop", code),
          std::string("first lowest eigenvalue of Burden matrix weighted by ") + property.text);
  }
}

void WriteBalabanJ(TableWriter& t) {
  t.Module("BalabanJ");
  t.Row("BalabanJ", kFloat, "Balaban's J index");
}

void WriteBaryszMatrix(TableWriter& t) {
  t.Module("BaryszMatrix");
  // The property is the outer loop, so the 13 indices of one property stand together: SpAbs_DzZ to
  // VR3_DzZ, then SpAbs_Dzm and so on, 104 rows in all.
  for (const Code& property : kP8)
    for (const Code& type : SpectralList(true))
      t.Row(std::string(type.code) + "_Dz" + property.code, kFloat,
            Params().Text("prop", property.code).Text("type", type.code),
            std::string(type.text) + " from Barysz matrix weighted by " + property.text);
}

void WriteBertzCT(TableWriter& t) {
  t.Module("BertzCT");
  t.Row("BertzCT", kFloat, "Bertz CT");
}

void WriteBondCount(TableWriter& t) {
  t.Module("BondCount");
  // One bond count. The kekulize flag separates rows that share a type: nBondsS and nBondsKS both
  // have type "single" and differ in this flag and in the end of their description.
  struct Bond {
    const char* name;
    bool kekulize;
    const char* type;
    const char* what;
  };
  const Bond bonds[] = {
      {"nBonds", false, "any", "all bonds"},
      {"nBondsO", false, "heavy", "bonds connecting to heavy atom"},
      {"nBondsS", false, "single", "single bonds"},
      {"nBondsD", false, "double", "double bonds"},
      {"nBondsT", false, "triple", "triple bonds"},
      {"nBondsA", false, "aromatic", "aromatic bonds"},
      {"nBondsM", false, "multiple", "multiple bonds"},
      {"nBondsKS", true, "single", "single bonds"},
      {"nBondsKD", true, "double", "double bonds"},
  };
  for (const Bond& bond : bonds)
    t.Row(bond.name, kInt, Params().Bool("kekulize", bond.kekulize).Text("type", bond.type),
          std::string("number of ") + bond.what + " in " +
              (bond.kekulize ? "kekulized" : "non-kekulized") + " structure");
}

void WriteCPSA(TableWriter& t) {
  t.Module("CPSA");
  const Code surfaces[] = {
      {"PNSA", "partial negative surface area"},
      {"PPSA", "partial positive surface area"},
      {"DPSA", "difference in charged partial surface area"},
      {"FNSA", "fractional charged partial negative surface area"},
      {"FPSA", "fractional charged partial positive surface area"},
      {"WNSA", "surface weighted charged partial negative surface area"},
      {"WPSA", "surface weighted charged partial positive surface area"},
  };
  // Five versions of each of the seven surfaces give 35 rows. The parameters hold the version
  // alone, so PNSA1 and PPSA1 have equal parameters and only the name and description tell them
  // apart.
  for (const Code& surface : surfaces)
    for (int version = 1; version <= 5; ++version)
      t.Row(surface.code + Str(version), kFloat, Params().Int("version", version),
            std::string(surface.text) + " (version " + Str(version) + ")", k3D);
  // The two charge ratios need no surface, hence no coordinates.
  t.Row("RNCG", kFloat, "relative negative charge");
  t.Row("RPCG", kFloat, "relative positive charge");
  // TPSA in this list is a column that needs 3D coordinates. The topological one is TopoPSA,
  // written by WriteTopoPSA without that prerequisite, and it is TopoPSA that kCanonicalIds lists.
  const Code ratios[] = {
      {"RNCS", "relative negative charge surface area"},
      {"RPCS", "relative positive charge surface area"},
      {"TASA", "total hydrophobic surface area"},
      {"TPSA", "total polar surface area"},
      {"RASA", "relative hydrophobic surface area"},
      {"RPSA", "relative polar surface area"},
  };
  for (const Code& ratio : ratios) t.Row(ratio.code, kFloat, ratio.text, k3D);
}

void WriteCarbonTypes(TableWriter& t) {
  t.Module("CarbonTypes");
  const std::pair<int, int> types[] = {{1, 1}, {1, 2}, {2, 1}, {2, 2}, {2, 3},
                                       {3, 1}, {3, 2}, {3, 3}, {3, 4}};
  // The pairs hold hybridization first, but the name puts the carbon count first: {3, 1} becomes
  // C1SP3, "SP3 carbon bound to 1 other carbon". For hybridization 1 the description says plain
  // "SP" while the name keeps the digit, as in C2SP1.
  for (const auto& [hybridization, carbons] : types)
    t.Row("C" + Str(carbons) + "SP" + Str(hybridization), kInt,
          Params().Int("SP", hybridization).Int("nCarbon", carbons),
          "SP" + (hybridization == 1 ? std::string() : Str(hybridization)) + " carbon bound to " +
              Str(carbons) + " other carbon" + (carbons > 1 ? "s" : ""));
  t.Row("HybRatio", kFloat, "hybridization ratio");
  t.Row("FCSP3", kFloat, "the fraction of C atoms that are SP3 hybridized");
}

void WriteChi(TableWriter& t) {
  t.Module("Chi");
  // Builds one row from its parts: prefix "AXp", order 0 and code "dv" give AXp-0dv, "0-ordered
  // averaged Chi path weighted by valence electrons". The code must be one that PropertyText
  // knows.
  const auto row = [&t](const char* prefix, int order, const char* code, const char* type,
                        const char* typeText, bool averaged) {
    t.Row(std::string(prefix) + "-" + Str(order) + code, kFloat,
          Params().Bool("averaged", averaged).Int("order", order).Text("prop", code).Text("type",
                                                                                         type),
          Str(order) + "-ordered " + (averaged ? "averaged " : "") + "Chi " + typeText +
              " weighted by " + PropertyText(code));
  };
  // A family of subgraphs with its inclusive range of orders.
  struct Subgraph {
    const char* prefix;
    int first, last;
    const char* type;
    const char* text;
  };
  const Subgraph subgraphs[] = {
      {"Xch", 3, 7, "chain", "chain"},
      {"Xc", 3, 6, "cluster", "cluster"},
      {"Xpc", 4, 6, "path_cluster", "path-cluster"},
  };
  // Orders 3 to 7, 3 to 6 and 4 to 6 make 5+4+3=12 rows for each of the two weightings, 24 in all,
  // none of them averaged.
  for (const Subgraph& subgraph : subgraphs)
    for (const char* code : {"d", "dv"})
      for (int order = subgraph.first; order <= subgraph.last; ++order)
        row(subgraph.prefix, order, code, subgraph.type, subgraph.text, false);
  // Only paths have an averaged form, and only they start at order 0: 2 weightings, 2 forms and 8
  // orders add 32 rows, which makes 56 for the module.
  for (const char* code : {"d", "dv"})
    for (const bool averaged : {false, true})
      for (int order = 0; order <= 7; ++order)
        row(averaged ? "AXp" : "Xp", order, code, "path", "path", averaged);
}

void WriteConstitutional(TableWriter& t) {
  t.Module("Constitutional");
  // The eight sums come first, then the eight means. SZ and MZ both carry {"prop":"Z"}, so the
  // parameters alone do not identify a row.
  for (const bool mean : {false, true})
    for (const Code& property : kP8)
      t.Row((mean ? "M" : "S") + std::string(property.code), kFloat,
            Params().Text("prop", property.code),
            std::string(mean ? "mean" : "sum") + " of constitutional weighted by " +
                property.text);
}

void WriteDetourMatrix(TableWriter& t) {
  t.Module("DetourMatrix");
  // Uses all 13 indices, the moment included, unlike the adjacency and distance matrices; with the
  // integer DetourIndex the module has 14 rows.
  for (const Code& type : SpectralList(true))
    t.Row(std::string(type.code) + "_Dt", kFloat, Params().Text("type", type.code),
          std::string(type.text) + " from detourn matrix");
  t.Row("DetourIndex", kInt, "detour index");
}

void WriteDistanceMatrix(TableWriter& t) {
  t.Module("DistanceMatrix");
  for (const Code& type : SpectralList(false))
    t.Row(std::string(type.code) + "_D", kFloat, Params().Text("type", type.code),
          std::string(type.text) + " from distance matrix");
}

void WriteEState(TableWriter& t) {
  t.Module("EState");
  // The order of this list is the column order inside each of the four blocks below. Its 79
  // entries make 316 rows, so adding one entry adds four columns and shifts those after them.
  const char* const types[] = {
      "sLi",    "ssBe",   "ssssBe", "ssBH",    "sssB",    "ssssB",  "sCH3",   "dCH2",
      "ssCH2",  "tCH",    "dsCH",   "aaCH",    "sssCH",   "ddC",    "tsC",    "dssC",
      "aasC",   "aaaC",   "ssssC",  "sNH3",    "sNH2",    "ssNH2",  "dNH",    "ssNH",
      "aaNH",   "tN",     "sssNH",  "dsN",     "aaN",     "sssN",   "ddsN",   "aasN",
      "ssssN",  "sOH",    "dO",     "ssO",     "aaO",     "sF",     "sSiH3",  "ssSiH2",
      "sssSiH", "ssssSi", "sPH2",   "ssPH",    "sssP",    "dsssP",  "sssssP", "sSH",
      "dS",     "ssS",    "aaS",    "dssS",    "ddssS",   "sCl",    "sGeH3",  "ssGeH2",
      "sssGeH", "ssssGe", "sAsH2",  "ssAsH",   "sssAs",   "sssdAs", "sssssAs", "sSeH",
      "dSe",    "ssSe",   "aaSe",   "dssSe",   "ddssSe",  "sBr",    "sSnH3",  "ssSnH2",
      "sssSnH", "ssssSn", "sI",     "sPbH3",   "ssPbH2",  "sssPbH", "ssssPb",
  };
  // One way of summarising an atom type. Counts are integers, the other three blocks are floats.
  struct Block {
    const char* prefix;
    DescriptorValueKind kind;
    const char* type;
    const char* text;
  };
  const Block blocks[] = {
      {"N", kInt, "count", "number of "},
      {"S", kFloat, "sum", "sum of "},
      {"MAX", kFloat, "max", "max of "},
      {"MIN", kFloat, "min", "min of "},
  };
  // The parameter estate names the atom type and type names the summary: prefix S with "sCH3"
  // gives SsCH3 with {"estate":"sCH3","type":"sum"}.
  for (const Block& block : blocks)
    for (const char* type : types)
      t.Row(block.prefix + std::string(type), block.kind,
            Params().Text("estate", type).Text("type", block.type), block.text + std::string(type));
}

void WriteEccentricConnectivityIndex(TableWriter& t) {
  t.Module("EccentricConnectivityIndex");
  t.Row("ECIndex", kInt, "eccentric connectivity index");
}

void WriteExtendedTopochemicalAtom(TableWriter& t) {
  t.Module("ExtendedTopochemicalAtom");
  // Each plain index is followed by its averaged form ("A" name prefix, "averaged " text).
  const auto pair = [&t](const std::string& name, Params params, const std::string& text) {
    // params is the lambda's own copy. Row turns it into text at once, so changing averaged for
    // the second row leaves the first as it is.
    t.Row(name, kFloat, params.Bool("averaged", false), text);
    t.Row("A" + name, kFloat, params.Bool("averaged", true), "averaged " + text);
  };
  const auto typed = [&t](const std::string& name, const std::string& type,
                          const std::string& text) {
    // The type is appended to the name and also stored as text: "ETA_shape_" with "p" gives
    // ETA_shape_p with {"type":"p"}.
    t.Row(name + type, kFloat, Params().Text("type", type), text + " (type: " + type + ")");
  };
  pair("ETA_alpha", Params().Bool("reference", false), "ETA core count");
  for (const char* type : {"p", "y", "x"}) typed("ETA_shape_", type, "ETA shape index");
  pair("ETA_beta", Params().Text("type", ""), "valence electron mobile count");
  pair("ETA_beta_s", Params().Text("type", "s"),
       "sigma contribution to valence electron mobile count");
  pair("ETA_beta_ns", Params().Text("type", "ns"),
       "nonsigma contribution to valence electron mobile count");
  pair("ETA_beta_ns_d", Params().Text("type", "ns_d"),
       "delta contribution to valence electron mobile count");
  // The underscore appears only when a letter follows, so the four names are ETA_eta, ETA_eta_L,
  // ETA_eta_R and ETA_eta_RL, each followed by its averaged form, such as AETA_eta_RL.
  for (const bool reference : {false, true})
    for (const bool local : {false, true})
      pair(std::string("ETA_eta") + (reference || local ? "_" : "") + (reference ? "R" : "") +
               (local ? "L" : ""),
           Params().Bool("local", local).Bool("reference", reference),
           std::string(local ? "local " : "") + "ETA composite index for reference graph");
  for (const bool local : {false, true})
    pair(std::string("ETA_eta_F") + (local ? "L" : ""), Params().Bool("local", local),
         std::string(local ? "local " : "") + "ETA functionality index");
  pair("ETA_eta_B", Params().Bool("ring", false), "ETA branching index");
  pair("ETA_eta_BR", Params().Bool("ring", true), "ETA branching index (use ring count)");
  for (const char* type : {"A", "B"}) typed("ETA_dAlpha_", type, "ETA delta alpha");
  // The epsilon types are stored as numbers, {"type":1}, which is why these rows do not go through
  // typed, which would quote them.
  for (int type = 1; type <= 5; ++type)
    t.Row("ETA_epsilon_" + Str(type), kFloat, Params().Int("type", type),
          "ETA epsilon (type: " + Str(type) + ")");
  for (const char* type : {"A", "B", "C", "D"}) typed("ETA_dEpsilon_", type, "ETA delta epsilon");
  pair("ETA_dBeta", Params(), "ETA delta beta");
  t.Row("ETA_psi_1", kFloat, "ETA psi");
  for (const char* type : {"A", "B"}) typed("ETA_dPsi_", type, "ETA delta psi");
}

void WriteFragmentComplexity(TableWriter& t) {
  t.Module("FragmentComplexity");
  t.Row("fragCpx", kFloat, "fragment complexity");
}

void WriteFramework(TableWriter& t) {
  t.Module("Framework");
  t.Row("fMF", kFloat, "molecular framework ratio");
}

void WriteGeometricalIndex(TableWriter& t) {
  t.Module("GeometricalIndex");
  t.Row("GeomDiameter", kFloat, "geometric diameter", k3D);
  t.Row("GeomRadius", kFloat, "geometric radius", k3D);
  t.Row("GeomShapeIndex", kFloat, "geometrical shape index", k3D);
  t.Row("GeomPetitjeanIndex", kFloat, "geometric Petitjean index", k3D);
}

void WriteGravitationalIndex(TableWriter& t) {
  t.Module("GravitationalIndex");
  // The inner loop runs heavy first, which gives the order GRAV, GRAVH, GRAVp, GRAVHp. The H in a
  // name marks the form that is not limited to heavy atoms.
  for (const bool pair : {false, true})
    for (const bool heavy : {true, false})
      t.Row(std::string("GRAV") + (heavy ? "" : "H") + (pair ? "p" : ""), kFloat,
            Params().Bool("heavy", heavy).Bool("pair", pair),
            std::string(heavy ? "heavy atom " : "") + (pair ? "pair " : "") +
                "gravitational index",
            k3D);
}

void WriteHydrogenBond(TableWriter& t) {
  t.Module("HydrogenBond");
  t.Row("nHBAcc", kInt, "number of hydrogen bond acceptor");
  t.Row("nHBDon", kInt, "number of hydrogen bond donor");
}

void WriteInformationContent(TableWriter& t) {
  t.Module("InformationContent");
  const Code indices[] = {
      {"IC", "neighborhood information content"},
      {"TIC", "neighborhood total information content"},
      {"SIC", "structural information content"},
      {"BIC", "bonding information content"},
      {"CIC", "complementary information content"},
      {"MIC", "modified information content"},
      {"ZMIC", "Z-modified information content"},
  };
  // Seven indices at orders 0 to 5 give 42 rows, grouped by index: IC0 to IC5, then TIC0 and so
  // on.
  for (const Code& index : indices)
    for (int order = 0; order <= 5; ++order)
      t.Row(index.code + Str(order), kFloat, Params().Int("order", order),
            Str(order) + "-ordered " + index.text);
}

void WriteKappaShapeIndex(TableWriter& t) {
  t.Module("KappaShapeIndex");
  // The order appears in the name and description only; these rows have no parameters.
  for (int order = 1; order <= 3; ++order)
    t.Row("Kier" + Str(order), kFloat, "kappa shape index " + Str(order));
}

void WriteLipinski(TableWriter& t) {
  t.Module("Lipinski");
  t.Row("Lipinski", kBool, "Lipinski rule of five");
  t.Row("GhoseFilter", kBool, "Ghose filter");
}

void WriteLogS(TableWriter& t) {
  // The hex escape below ends at the space after it. A hex digit put directly behind \x99 would be
  // read as part of the escape.
  t.Module("LogS");
  // The published text carries the trade mark sign as the one Windows-1252 byte, not UTF-8.
  t.Row("FilterItLogS", kFloat, "Filter-it\x99 LogS");
}

void WriteMcGowanVolume(TableWriter& t) {
  t.Module("McGowanVolume");
  t.Row("VMcGowan", kFloat, "McGowan volume");
}

void WriteMoRSE(TableWriter& t) {
  t.Module("MoRSE");
  // The empty code stands for the unweighted series, which comes first.
  std::vector<const char*> codes = {""};
  for (const char* code : {"m", "v", "se", "p"}) codes.push_back(code);
  // Each pointer is turned into a std::string, which the empty test and the joining of name and
  // code below depend on. Five series of 32 distances give 160 rows.
  for (const std::string code : codes)
    for (int distance = 1; distance <= 32; ++distance) {
      char name[16];
      // Two digits with a leading zero: distance 1 is Mor01 and, weighted by mass, Mor01m. The
      // longest result, five characters and the terminator, fits the 16 bytes.
      std::snprintf(name, sizeof name, "Mor%02d", distance);
      Params params;
      params.Int("distance", distance);
      // The unweighted rows keep the key prop with the value null, so the 160 rows share one set
      // of keys.
      if (code.empty())
        params.Null("prop");
      else
        params.Text("prop", code);
      const std::string weighting =
          code.empty() ? std::string() : std::string(" weighted by ") + PropertyText(code);
      t.Row(name + code, kFloat, params,
            "3D-MoRSE" + weighting + " (distance = " + Str(distance) + ")", k3D);
    }
}

// "{title} {k} ({low} <= x < {high})" over a family's bin bounds; the first bin is open below.
void WriteVsaFamily(TableWriter& t, const char* prefix, const char* title,
                    const std::vector<double>& bounds, bool moeStyle) {
  // Two number layouts. The MOE style pads to a width of five, so 0.05 gets a leading space and
  // -0.30 gets none. The other style puts a space before the number whatever its width, so -0.39
  // becomes " -0.39" and 11.00 becomes " 11.00". The spaces are part of the description text.
  const auto bound = [moeStyle](double value) {
    char text[32];
    std::snprintf(text, sizeof text, moeStyle ? "%5.2f" : " %.2f", value);
    return std::string(text);
  };
  // Bin k runs from bounds[k-2] to bounds[k-1], so k starts at 1 and the first bin has no lower
  // bound to read. With bounds starting -0.30, -0.25, bin 1 reads "(-inf < x < -0.30)" and bin 2
  // "(-0.30 <= x < -0.25)". No row is written for values at or above the last bound.
  for (std::size_t k = 1; k <= bounds.size(); ++k) {
    const std::string low = k == 1 ? std::string("-inf") : bound(bounds[k - 2]) + " <=";
    t.Row(prefix + Str(static_cast<int>(k)), kFloat, Params().Int("k", static_cast<long>(k)),
          std::string(title) + " " + Str(static_cast<int>(k)) + " (" + low + (k == 1 ? " <" : "") +
              " x < " + bound(bounds[k - 1]) + ")");
  }
}

// The bounds given here decide only how many columns a family has and what their descriptions say;
// the edges used for binning are declared in moe_type_vsa.h. A change to a family has to be made
// in both places. The families have 13, 9, 11, 10 and 9 columns, 53 with LabuteASA.
void WriteMoeType(TableWriter& t) {
  t.Module("MoeType");
  t.Row("LabuteASA", kFloat, "Labute's Approximate Surface Area");
  WriteVsaFamily(t, "PEOE_VSA", "MOE Charge VSA Descriptor",
                 {-0.30, -0.25, -0.20, -0.15, -0.10, -0.05, 0.00, 0.05, 0.10, 0.15, 0.20, 0.25,
                  0.30},
                 true);
  WriteVsaFamily(t, "SMR_VSA", "MOE MR VSA Descriptor",
                 {1.29, 1.82, 2.24, 2.45, 2.75, 3.05, 3.63, 3.80, 4.00}, true);
  WriteVsaFamily(t, "SlogP_VSA", "MOE logP VSA Descriptor",
                 {-0.40, -0.20, 0.00, 0.10, 0.15, 0.20, 0.25, 0.30, 0.40, 0.50, 0.60}, true);
  WriteVsaFamily(t, "EState_VSA", "EState VSA Descriptor",
                 {-0.39, 0.29, 0.72, 1.17, 1.54, 1.81, 2.05, 4.69, 9.17, 15.00}, false);
  WriteVsaFamily(t, "VSA_EState", "VSA EState Descriptor",
                 {4.78, 5.00, 5.41, 5.74, 6.00, 6.07, 6.45, 7.00, 11.00}, false);
}

void WriteMolecularDistanceEdge(TableWriter& t) {
  t.Module("MolecularDistanceEdge");
  // Indexed by valence. Entry 0 is a filler that makes index 1 "primary".
  const char* const words[] = {"", "primary", "secondary", "tertiary", "quaternary"};
  const std::pair<const char*, std::vector<int>> elements[] = {
      {"C", {11, 12, 13, 14, 22, 23, 24, 33, 34, 44}},
      {"O", {11, 12, 22}},
      {"N", {11, 12, 13, 22, 23, 33}},
  };
  for (const auto& [element, pairs] : elements)
    for (const int pair : pairs) {
      // Each pair is packed as two digits: 23 splits into 2 and 3, giving MDEC-23 between
      // secondary and tertiary carbon. The smaller digit comes first, so an unordered pair is
      // listed once. There are 10 rows for C, 3 for O and 6 for N.
      const int a = pair / 10, b = pair % 10;
      t.Row(std::string("MDE") + element + "-" + Str(pair), kFloat,
            Params().Text("element", element).Int("valence1", a).Int("valence2", b),
            std::string("molecular distance edge between ") + words[a] + " " + element + " and " +
                words[b] + " " + element);
    }
}

void WriteMolecularId(TableWriter& t) {
  t.Module("MolecularId");
  // One atom class. The suffixes must stay equal to those in compute_molecular_id_group, which
  // sets its columns by the names it builds from them.
  struct Type {
    const char* type;
    const char* suffix;
    const char* word;  // empty: every atom
  };
  const Type types[] = {{"any", "", ""},  {"hetero", "_h", "h"}, {"C", "_C", "C"},
                        {"N", "_N", "N"}, {"O", "_O", "O"},      {"X", "_X", "halogen"}};
  for (const Type& type : types)
    for (const bool averaged : {false, true}) {
      // Tests the first character of word, so the class of all atoms gets no "on ... atoms"
      // phrase.
      const std::string on = *type.word ? std::string(" on ") + type.word + " atoms" : "";
      // _eps goes through Raw because it has to appear as the bare number 1e-10, which Int cannot
      // hold and Text would quote. It is the eps from which kProductBound in molecular_id.cpp is
      // derived, 1/eps^2=1e20, so the two have to change together.
      t.Row(std::string(averaged ? "AMID" : "MID") + type.suffix, kFloat,
            Params().Raw("_eps", "1e-10").Bool("averaged", averaged).Text("type", type.type),
            std::string(averaged ? "averaged " : "") + "molecular ID" + on);
    }
}

void WriteMomentOfInertia(TableWriter& t) {
  t.Module("MomentOfInertia");
  for (const char* axis : {"X", "Y", "Z"})
    t.Row(std::string("MOMI-") + axis, kFloat, Params().Text("axis", axis),
          std::string("moment of inertia (axis = ") + axis + ")", k3D);
}

void WritePBF(TableWriter& t) {
  t.Module("PBF");
  t.Row("PBF", kFloat, "PBF", k3D);
}

void WritePathCount(TableWriter& t) {
  t.Module("PathCount");
  // log and pi are both set from one argument: the pi counts are the ones on a log scale.
  const auto params = [](bool pi, int order, bool total) {
    return Params().Bool("log", pi).Int("order", order).Bool("pi", pi).Bool("total", total);
  };
  // Plain path counts start at order 2 and are integers, pi counts start at order 1 and are
  // floats. With one total for each, the module has 9+1+10+1=21 rows.
  for (int order = 2; order <= 10; ++order)
    t.Row("MPC" + Str(order), kInt, params(false, order, false),
          Str(order) + "-ordered path count");
  t.Row("TMPC10", kInt, params(false, 10, true), "10-ordered total path count");
  for (int order = 1; order <= 10; ++order)
    t.Row("piPC" + Str(order), kFloat, params(true, order, false),
          Str(order) + "-ordered pi-path count (log scale)");
  t.Row("TpiPC10", kFloat, params(true, 10, true), "10-ordered total pi-path count (log scale)");
}

void WritePolarizability(TableWriter& t) {
  t.Module("Polarizability");
  // apol and bpol have equal parameters; the name tells them apart.
  t.Row("apol", kFloat, Params().Bool("use78", false), "atomic polarizability");
  t.Row("bpol", kFloat, Params().Bool("use78", false), "bond polarizability");
}

void WriteRingCount(TableWriter& t) {
  t.Module("RingCount");
  // One series of ring counts. The letters go into the name and the words into the description.
  // fused is a plain flag and is written as true or false, while aromatic and hetero can be null,
  // meaning that the count does not ask.
  struct Series {
    const char* letters;
    const char* words;
    bool fused;
    int aromatic;  // -1 null, 0 false, 1 true
    int hetero;    // -1 null, 1 true
  };
  const Series series[] = {
      {"", "", false, -1, -1},
      {"H", "hetero ", false, -1, 1},
      {"a", "aromatic ", false, 1, -1},
      {"aH", "aromatic hetero ", false, 1, 1},
      {"A", "aliphatic ", false, 0, -1},
      {"AH", "aliphatic hetero ", false, 0, 1},
      {"F", "fused ", true, -1, -1},
      {"FH", "fused hetero ", true, -1, 1},
      {"Fa", "aromatic fused ", true, 1, -1},
      {"FaH", "aromatic fused hetero ", true, 1, 1},
      {"FA", "aliphatic fused ", true, 0, -1},
      {"FAH", "aliphatic fused hetero ", true, 0, 1},
  };
  for (const Series& s : series) {
    // order -1: the whole series; 13: the twelve-or-greater row.
    const auto row = [&t, &s](int order) {
      Params params;
      // The order of these calls does not matter, since Params sorts its keys. n6aRing gets
      // {"aromatic":true,"fused":false,"greater":false,"hetero":null,"order":6}.
      params.Tri("aromatic", s.aromatic).Bool("fused", s.fused).Bool("greater", order == 13);
      params.Tri("hetero", s.hetero);
      std::string size, sizeWords;
      if (order < 0) {
        params.Null("order");
      } else if (order == 13) {
        // Order 13 is only a marker inside this function. The row is stored with order 12 and
        // greater true, which sets nG12Ring apart from n12Ring, with order 12 and greater false.
        params.Int("order", 12);
        size = "G12";
        sizeWords = "12-or-greater-membered ";
      } else {
        params.Int("order", order);
        size = Str(order);
        sizeWords = Str(order) + "-membered ";
      }
      // Size, then letters: the whole series has no size, as in nRing, and the others read like
      // n6aHRing or nG12FARing.
      t.Row("n" + size + s.letters + "Ring", kInt, params,
            sizeWords + s.words + "ring count");
    };
    row(-1);
    // Fused series start at 4, since two three-membered rings sharing a bond already span four
    // atoms. A plain series therefore has 12 rows and a fused one 11, so the six of each give
    // 72+66=138.
    for (int order = s.fused ? 4 : 3; order <= 12; ++order) row(order);
    row(13);
  }
}

void WriteRotatableBond(TableWriter& t) {
  t.Module("RotatableBond");
  t.Row("nRot", kInt, "rotatable bonds count");
  t.Row("RotRatio", kFloat, "rotatable bonds ratio");
}

void WriteSLogP(TableWriter& t) {
  t.Module("SLogP");
  t.Row("SLogP", kFloat, "Wildman-Crippen LogP");
  t.Row("SMR", kFloat, "Wildman-Crippen MR");
}

void WriteTopoPSA(TableWriter& t) {
  t.Module("TopoPSA");
  // The suffix in brackets is part of the name. kCanonicalIds matches whole names, so only the
  // plain TopoPSA row below receives the shared id.
  t.Row("TopoPSA(NO)", kFloat, Params().Bool("no_only", true),
        "topological polar surface area (use only nitrogen and oxygen)");
  t.Row("TopoPSA", kFloat, Params().Bool("no_only", false), "topological polar surface area");
}

void WriteTopologicalCharge(TableWriter& t) {
  t.Module("TopologicalCharge");
  // The text of each Code serves as both the type parameter and the wording: GGI1 has type "raw"
  // and JGI1 type "mean". The global total exists for order 10 only.
  for (const Code& type : {Code{"GGI", "raw"}, Code{"JGI", "mean"}})
    for (int order = 1; order <= 10; ++order)
      t.Row(type.code + Str(order), kFloat, Params().Int("order", order).Text("type", type.text),
            Str(order) + "-ordered " + type.text + " topological charge");
  t.Row("JGT10", kFloat, Params().Int("order", 10).Text("type", "global"),
        "10-ordered global topological charge");
}

void WriteTopologicalIndex(TableWriter& t) {
  t.Module("TopologicalIndex");
  t.Row("Diameter", kInt, "topological diameter");
  t.Row("Radius", kInt, "topological radius");
  t.Row("TopoShapeIndex", kFloat, "topological shape index");
  t.Row("PetitjeanIndex", kFloat, "Petitjean index");
}

void WriteVdwVolumeABC(TableWriter& t) {
  t.Module("VdwVolumeABC");
  t.Row("Vabc", kFloat, "ABC van der waals volume");
}

void WriteVertexAdjacencyInformation(TableWriter& t) {
  t.Module("VertexAdjacencyInformation");
  t.Row("VAdjMat", kFloat, "vertex adjacency information");
}

void WriteWalkCount(TableWriter& t) {
  t.Module("WalkCount");
  for (const bool selfReturning : {false, true}) {
    const char* prefix = selfReturning ? "SRW" : "MWC";
    const std::string only = selfReturning ? ", only self returning walk" : "";
    // Self-returning walks start at 2, because one step along a bond cannot end on the atom it
    // left. That gives MWC01 to MWC10 and SRW02 to SRW10.
    for (int order = selfReturning ? 2 : 1; order <= 10; ++order) {
      char name[16];
      std::snprintf(name, sizeof name, "%s%02d", prefix, order);
      t.Row(name, kFloat,
            Params().Int("order", order).Bool("self_returning", selfReturning).Bool("total", false),
            "walk count (leg-" + Str(order) + only + ")");
    }
    // The total has the same order, 10, as the last single row of its series; the flag total and
    // the leading T tell TMWC10 from MWC10.
    t.Row(std::string("T") + prefix + "10", kFloat,
          Params().Int("order", 10).Bool("self_returning", selfReturning).Bool("total", true),
          "total walk count (leg-10" + only + ")");
  }
}

void WriteWeight(TableWriter& t) {
  t.Module("Weight");
  t.Row("MW", kFloat, Params().Bool("averaged", false).Bool("exact", true),
        "exact molecular weight");
  t.Row("AMW", kFloat, Params().Bool("averaged", true).Bool("exact", true),
        "averaged exact molecular weight");
}

void WriteWienerIndex(TableWriter& t) {
  t.Module("WienerIndex");
  t.Row("WPath", kInt, Params().Bool("polarity", false), "Wiener index");
  t.Row("WPol", kInt, Params().Bool("polarity", true), "Wiener polarity index");
}

void WriteZagrebIndex(TableWriter& t) {
  t.Module("ZagrebIndex");
  // The sign of variable selects the form: 1 gives Zagreb1 and Zagreb2, -1 gives mZagreb1 and
  // mZagreb2, in that order.
  for (const int variable : {1, -1})
    for (const int version : {1, 2})
      t.Row((variable < 0 ? "mZagreb" : "Zagreb") + Str(version), kFloat,
            Params().Int("variable", variable).Int("version", version),
            std::string(variable < 0 ? "modified " : "") + "Zagreb index (version " +
                Str(version) + ")");
}

// Quantities that other sources compute too, matched across sources by these ids.
const std::pair<const char*, const char*> kCanonicalIds[] = {
    {"nAtom", "quantity:total_atom_count"},
    {"nHeavyAtom", "quantity:heavy_atom_count"},
    {"nHBAcc", "quantity:num_hbond_acceptors"},
    {"nHBDon", "quantity:num_hbond_donors_lipinski"},
    {"TopoPSA", "quantity:topological_psa"},
    {"MW", "quantity:exact_molecular_weight"},
    {"AMW", "quantity:average_molecular_weight"},
};

// Runs the writers, sorts their rows by group and then attaches the shared ids. The position of a
// row in the result is its column position, so any change to a writer's loops or lists moves
// columns.
std::vector<MordredDescriptorRow> GenerateTable() {
  TableWriter writer;
  // A new writer has to be added to this list, or its module has no columns. The list already
  // stands in group order; the sort below keeps the result the same if a writer is put in
  // elsewhere.
  for (void (*write)(TableWriter&) : {
           WriteABCIndex, WriteAcidBase, WriteAdjacencyMatrix, WriteAromatic, WriteAtomCount,
           WriteAutocorrelation, WriteBCUT, WriteBalabanJ, WriteBaryszMatrix, WriteBertzCT,
           WriteBondCount, WriteCPSA, WriteCarbonTypes, WriteChi, WriteConstitutional,
           WriteDetourMatrix, WriteDistanceMatrix, WriteEState, WriteEccentricConnectivityIndex,
           WriteExtendedTopochemicalAtom, WriteFragmentComplexity, WriteFramework,
           WriteGeometricalIndex, WriteGravitationalIndex, WriteHydrogenBond,
           WriteInformationContent, WriteKappaShapeIndex, WriteLipinski, WriteLogS,
           WriteMcGowanVolume, WriteMoRSE, WriteMoeType, WriteMolecularDistanceEdge,
           WriteMolecularId, WriteMomentOfInertia, WritePBF, WritePathCount, WritePolarizability,
           WriteRingCount, WriteRotatableBond, WriteSLogP, WriteTopoPSA, WriteTopologicalCharge,
           WriteTopologicalIndex, WriteVdwVolumeABC, WriteVertexAdjacencyInformation,
           WriteWalkCount, WriteWeight, WriteWienerIndex, WriteZagrebIndex})
    write(writer);
  std::vector<MordredDescriptorRow> rows = writer.Take();
  // The column order is by group id in byte order, so "BCUT" precedes "BalabanJ".
  std::stable_sort(rows.begin(), rows.end(),
                   [](const MordredDescriptorRow& a, const MordredDescriptorRow& b) {
                     // Rows of one group compare equal, so the sort must be stable: it keeps them
                     // in the order in which their writer produced them, which std::sort would not
                     // promise.
                     return a.group < b.group;
                   });
  // Ids are attached by exact name. Renaming a row without its entry in kCanonicalIds would drop
  // the id without any error.
  for (MordredDescriptorRow& row : rows)
    for (const auto& [name, id] : kCanonicalIds)
      if (row.name == name) row.canonical_id = id;
  return rows;
}

}  // namespace

const std::vector<MordredDescriptorRow>& mordred_descriptor_table() {
  // Generated on the first call. Later calls return the same vector, so callers may keep
  // references to its rows.
  static const std::vector<MordredDescriptorRow> table = GenerateTable();
  return table;
}

}  // namespace QvFP
