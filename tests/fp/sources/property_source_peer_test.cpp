// The property row of the 4,999 NCI molecules of the Debian package rdkit-data against
// independent software: RDKit (python3-rdkit) for the masses, atom counts, donors, aromatic
// rings, sp3 fraction and rotatable bonds, Open Babel for the polar surface area. The peers'
// answers come from property_source_peer.py. Also checks that the rows computed on 8 threads
// equal the rows of one. Skipped when RDKit or the file is absent.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "chem/model/graph_molecule.h"
#include "chem/smiles/smiles_to_mol.h"
#include "foundation/error_handler.h"
#include "fp/descriptors/range_runner.h"
#include "fp/sources/property_source.h"
#include "fp/sources/tpsa_hbond.h"
#include "tests/support/peer_tools.h"
#include "tests/support/rdkit_data.h"
#include "tests/support/temp_paths.h"
#include "tests/test_source_folder.h"

namespace {

namespace fs = std::filesystem;

using QvTest::kNciFile;
using QvTest::kPython;

// One line of the peer script's output: the SMILES, then the peers' values keyed by the names that
// Comparison::peer refers to.
struct Reference {
  std::string smiles;
  // Set by a lone "-" among the items; the test leaves such a molecule out before parsing its
  // SMILES.
  bool refused = false;
  std::map<std::string, double> fields;
};

// Runs the Python script, which writes a tab-separated file, and reads that file back into a map
// keyed by molecule number. A line such as "12, CCO, HeavyAtomCount=3", with tabs for the commas,
// becomes entry 12 with one field. A non-zero exit status gives an empty map, which the caller
// turns into a skipped test.
std::map<int, Reference> PeerReference() {
  const fs::path script = QvTest::TestSourceFolder(__FILE__) / "property_source_peer.py";
  const QvTest::TempFile output("property_peer.tsv");
  // The single quotes keep each path one shell word even if it contains spaces.
  const std::string command = std::string(kPython) + " '" + script.string() + "' '" + kNciFile +
                              "' '" + output.Path() + "'";
  std::map<int, Reference> reference;
  if (std::system(command.c_str()) != 0) return reference;
  std::ifstream in(output.Path());
  std::string line;
  while (std::getline(in, line)) {
    std::stringstream fields(line);
    std::string number, item;
    std::getline(fields, number, '\t');
    Reference& entry = reference[std::stoi(number)];
    std::getline(fields, entry.smiles, '\t');
    while (std::getline(fields, item, '\t')) {
      if (item == "-") {
        entry.refused = true;
        continue;
      }
      // The text before the first equals sign is the key and the rest is the number. std::stod
      // also accepts "nan", and it throws on text that holds no number.
      const std::size_t equals = item.find('=');
      entry.fields[item.substr(0, equals)] = std::stod(item.substr(equals + 1));
    }
  }
  return reference;
}

// Reads a cell as double whatever its kind, so that integer counts and real-valued columns go
// through the same tolerance check. A kind other than Int is read with AsFloat.
double Value(const QvFP::DescriptorSet& row, const std::string& column) {
  const QvFP::DescriptorValue& value = row.Value(column);
  return value.Kind() == QvFP::DescriptorValueKind::Int ? static_cast<double>(value.AsInt())
                                                        : value.AsFloat();
}

// Why a molecule's value differs from the peer's, or null when the difference is unexplained.
using Explain = const char* (*)(const QvChem::QvMolBase& mol, int number, double ours,
                                double peer, const Reference& entry);

struct Comparison {
  const char* column;
  const char* peer;
  double tolerance;
  Explain explain;         // null: every difference fails the test
  double minimum_share;    // with explain null and a share above 0, only the share is checked
};

// Stops at the first atom that passes the test. The parameter is a plain function pointer, so it
// takes the named predicates below and also a lambda, provided that it captures nothing. The
// unique_ptr owns the iterator and frees it on the early return too.
bool HasAtom(const QvChem::QvMolBase& mol, bool (*test)(const QvChem::QvAtomBase&)) {
  std::unique_ptr<QvSystem::QvIterBase<QvChem::QvAtomBase>> atoms(mol.GetAtoms());
  for (; atoms->IsValid(); atoms->Next())
    if (test(*atoms->Target())) return true;
  return false;
}

// Matches N+ with a neighbouring O-, the charge-separated way of writing both nitro groups and
// N-oxides. Both charges must be exactly +1 and -1, so a nitro group written N(=O)=O does not
// match.
bool IsNOxideNitrogen(const QvChem::QvAtomBase& atom) {
  if (atom.GetAtomicNum() != 7 || atom.GetFormalCharge() != 1) return false;
  std::unique_ptr<QvSystem::QvIterBase<QvChem::QvAtomBase>> nbrs(atom.GetAtoms());
  for (; nbrs->IsValid(); nbrs->Next())
    if (nbrs->Target()->GetAtomicNum() == 8 && nbrs->Target()->GetFormalCharge() == -1) return true;
  return false;
}

// Atomic numbers 8 and 16 are oxygen and sulfur. Any metal atom is enough; whether it is bonded to
// O or S is not tested.
bool IsMetalOrCationicChalcogen(const QvChem::QvAtomBase& atom) {
  const unsigned z = atom.GetAtomicNum();
  return atom.IsMetal() || ((z == 8 || z == 16) && atom.GetFormalCharge() > 0);
}

// In unified atomic mass units, the unit of the masses it corrects.
constexpr double kElectronMass = 0.000548579909;

// The row's mass, or the mass per atom (scale 1 / atoms).
const char* ExplainScaledMass(const QvChem::QvMolBase& mol, double ours, double peer,
                              const Reference& entry, double scale) {
  // Puts the missing electrons back into the peer's mass. For a charge of +1 the peer is about
  // 0.00055 too light and the term is added; for an anion the charge is negative and the term is
  // subtracted.
  const double corrected = peer + entry.fields.at("FormalCharge") * kElectronMass * scale;
  // The tolerance shrinks with the scale: for a molecule of 20 atoms the mass per atom must agree
  // within 5e-7.
  if (std::fabs(ours - corrected) <= 1e-5 * scale)
    return "RDKit takes the electrons of a net charge off the exact mass";
  // A relative limit, so it reads the same for the whole mass and the mass per atom: a mass of 500
  // may be off by 5e-5. It comes after the charge test so that the narrower reason is reported
  // first.
  if (std::fabs(ours - corrected) <= 1e-7 * ours)
    return "isotope masses of heavy elements (Hg, I, Bi, Sn) differ from the sixth digit";
  // Tried last, because the presence of vanadium (atomic number 23) excuses a difference of any
  // size.
  if (HasAtom(mol, [](const QvChem::QvAtomBase& atom) { return atom.GetAtomicNum() == 23; }))
    return "RDKit takes 50V (0.25 %) as the common vanadium isotope, here 51V";
  return nullptr;
}

const char* ExplainMass(const QvChem::QvMolBase& mol, int, double ours, double peer,
                        const Reference& entry) {
  return ExplainScaledMass(mol, ours, peer, entry, 1.0);
}

// The column is the mass divided by the number of atoms, so the electron correction has to be
// divided by the same number. The atom count is the peer's own, and at() throws if the field is
// missing.
const char* ExplainAverageMass(const QvChem::QvMolBase& mol, int, double ours, double peer,
                               const Reference& entry) {
  return ExplainScaledMass(mol, ours, peer, entry, 1.0 / entry.fields.at("TotalAtomCount"));
}

// The two structural tests come before the list of single molecules, so the list needs just those
// that neither test catches. The size of the difference is not looked at: a molecule that matches
// is excused whatever its values are.
const char* ExplainPolarSurface(const QvChem::QvMolBase& mol, int number, double, double,
                                const Reference&) {
  if (HasAtom(mol, IsNOxideNitrogen))
    return "nitro groups and N-oxides: the charge-separated form (N+ 3.01, O- 23.06) against "
           "Open Babel's N(=O)=O rows";
  if (HasAtom(mol, IsMetalOrCationicChalcogen))
    return "metal-bound or cationic O and S: the table has no row for them, Open Babel does";
  // Keyed by the molecule numbers of the peer script's output, so the entries hold only as long as
  // that numbering stays the same.
  static const std::map<int, const char*> kListed = {
      {375, "a sulfonyl radical [S](=O)=O"},
      {735, "diazo group C=[N+]=[N-]"},
      {3052, "azide N=[N+]=[N-]"},
      {2615, "porphyrin: the aromatic rings perceived differ"},
      {4207, "a carbanion next to [N+]=O"},
      {4432, "pyridine N-oxide with a thiol: aromaticity of the ring differs"},
      {4708, "tetra-aryl phosphorus (D 4, V 4): no row here"},
      {4769, "borate ester oxygens"},
      {4781, "hexafluorophosphate: no row for D 6"},
  };
  const auto found = kListed.find(number);
  return found == kListed.end() ? nullptr : found->second;
}

// A lookup by molecule number alone. A ring count that starts to differ for a molecule outside the
// list has no reason and comes back as null.
const char* ExplainAromaticRings(const QvChem::QvMolBase&, int number, double, double,
                                 const Reference&) {
  // Aromaticity model 2 against RDKit's model: rings with exocyclic C=O or C=N+ (xanthenones,
  // flavins, phenoxazinones), azulene, a disulfide ring, and copper-bound furans.
  static const std::map<int, const char*> kListed = {
      {6, "xanthenone"},       {2075, "xanthenone"},     {2591, "xanthenone"},
      {3033, "phenoxazinone"}, {3044, "flavin"},         {3045, "flavin"},
      {3046, "flavin"},        {3073, "xanthylium"},     {3079, "flavin"},
      {3080, "flavin"},        {3886, "dithiole ring"},  {3888, "copper-bound furans"},
      {4157, "xanthenone"},    {4660, "azulene"},        {4841, "xanthenone"},
  };
  const auto found = kListed.find(number);
  return found == kListed.end() ? nullptr : found->second;
}

// A NaN fails every tolerance comparison, so a molecule without carbon reaches this function even
// though the peer's 0 looks like a plain answer.
const char* ExplainFractionCsp3(const QvChem::QvMolBase&, int, double ours, double peer,
                                const Reference&) {
  return std::isnan(ours) && peer == 0 ? "no carbon: 0 / 0 is kept as NaN, RDKit gives 0"
                                       : nullptr;
}

// Rotatable bonds have no peer with the same rules; RDKit's strict mode is the closest (it
// also excludes bonds to CX3 and tert-butyl groups, thioamide- and imidate-like bonds, and
// never counts triple bonds).
const Comparison kComparisons[] = {
    {"MolecularWeight", "MolecularWeight", 1e-5, ExplainMass, 0},
    {"AverageMolecularWeight", "AverageMolecularWeight", 1e-6, ExplainAverageMass, 0},
    {"HeavyAtomCount", "HeavyAtomCount", 0, nullptr, 0},
    {"TotalAtomCount", "TotalAtomCount", 0, nullptr, 0},
    {"TopologicalPSA", "obabelTPSA", 0.006, ExplainPolarSurface, 0},
    {"LipinskiHBD", "LipinskiHBD", 0, nullptr, 0},
    {"AromaticRingCount", "AromaticRingCount", 0, ExplainAromaticRings, 0},
    {"FractionCsp3", "FractionCsp3", 1e-6, ExplainFractionCsp3, 0},
    {"RotatableBondCount", "rotStrict", 0, nullptr, 0.92},
    {"RotatableBondCount", "rotNonStrict", 0, nullptr, 0.7},
    {"RotatableBondCount", "rotStrictLinkages", 0, nullptr, 0.7},
    {"RotatableBondCount", "obabelRotors", 0, nullptr, 0.7},
};

// Works in four stages: collect the molecules the peers answered for, compute their rows once in
// sequence and once in parallel, compare the two sets cell by cell, then compare the sequential
// rows with the peers column by column. The polar surface calculator is called directly at the
// end.
TEST(PropertySourcePeerTest, NciMoleculesAgainstRDKitAndOpenBabel) {
  if (!fs::exists(kNciFile) || !fs::exists(kPython)) GTEST_SKIP() << "rdkit-data is absent";
  const std::map<int, Reference> reference = PeerReference();
  if (reference.empty()) GTEST_SKIP() << "python3-rdkit is absent";

  std::vector<int> numbers;
  std::vector<std::unique_ptr<QvChem::QvGraphMolecule>> mols;
  for (const auto& [number, entry] : reference) {
    // Refused entries and SMILES that do not parse are both passed over before anything is stored.
    // numbers and mols therefore grow together, and index i means the same molecule in both and in
    // the rows computed later.
    if (entry.refused) continue;
    auto mol = std::make_unique<QvChem::QvGraphMolecule>();
    if (!QvChem::QvSmilesToMol(*mol, entry.smiles)) continue;
    numbers.push_back(number);
    mols.push_back(std::move(mol));
  }
  // Keeps the comparison meaningful: if many molecules were passed over above, the later checks
  // would run on too small a set.
  ASSERT_GT(mols.size(), 4900u);

  const QvFP::TrelvanPropertyDescriptorSource source;
  // Both vectors get their full size first, so each worker assigns to elements of its own range
  // and no vector grows while threads are running.
  std::vector<QvFP::DescriptorSet> rows(mols.size()), threaded(mols.size());
  {
    QvSystem::QvScopedErrorLevel quiet(QvSystem::QvErrorLevel::Error);  // XLogP warnings
    for (std::size_t i = 0; i < mols.size(); ++i) rows[i] = source.Compute(*mols[i]);
    QvFP::run_parallel_range(0, mols.size(), 16, 8, [&](std::size_t begin, std::size_t end) {
      QvSystem::QvScopedErrorLevel workerQuiet(QvSystem::QvErrorLevel::Error);
      // The range is half open: end belongs to the next range.
      for (std::size_t i = begin; i < end; ++i) threaded[i] = source.Compute(*mols[i]);
    });
  }
  // Identical cells, NaN included (FractionCsp3 of a molecule without carbon).
  const QvFP::DescriptorSchema& schema = *source.Schema();
  for (std::size_t i = 0; i < mols.size(); ++i) {
    for (std::size_t column = 0; column < schema.Size(); ++column) {
      const std::string& name = schema.Definition(column).name;
      // Presence is settled before any value is read, so the skip below applies to a cell that
      // both rows lack.
      ASSERT_EQ(rows[i].Has(column), threaded[i].Has(column)) << numbers[i] << " " << name;
      if (!rows[i].Has(column)) continue;
      const double one = Value(rows[i], name), many = Value(threaded[i], name);
      EXPECT_TRUE(one == many || (std::isnan(one) && std::isnan(many)))
          << numbers[i] << " " << name;
    }
  }

  for (const Comparison& c : kComparisons) {
    unsigned compared = 0, agreed = 0;
    // Groups the differences by reason, so that the printed report shows one line for each with a
    // count and a sample molecule.
    std::map<std::string, std::pair<unsigned, std::string>> classes;  // reason: count, example
    for (std::size_t i = 0; i < mols.size(); ++i) {
      const Reference& entry = reference.at(numbers[i]);
      const auto peer = entry.fields.find(c.peer);
      // A molecule for which the peer gave no such value is left out of both counts, so it does
      // not lower the share of agreement.
      if (peer == entry.fields.end()) continue;
      const double ours = Value(rows[i], c.column);
      ++compared;
      // A tolerance of 0 asks for equality, which suits the integer columns. A NaN on either side
      // makes the comparison false and counts as a difference.
      if (std::fabs(ours - peer->second) <= c.tolerance) {
        ++agreed;
        continue;
      }
      std::ostringstream example;
      example.precision(10);
      example << numbers[i] << " " << entry.smiles << ": " << ours << " against " << peer->second;
      const char* reason = c.explain ? c.explain(*mols[i], numbers[i], ours, peer->second, entry)
                                     : "differs";
      if (!reason && c.minimum_share == 0) ADD_FAILURE() << c.column << " " << example.str();
      auto& entryClass = classes[reason ? reason : "unexplained"];
      // The post-increment counts the molecule and tests whether it is the first of its reason;
      // just that one is kept as the example.
      if (entryClass.first++ == 0) entryClass.second = example.str();
    }
    std::cout << c.column << " vs " << c.peer << ": agreed " << agreed << "/" << compared << "\n";
    for (const auto& [reason, seen] : classes)
      std::cout << "  " << seen.first << " x " << reason << "; e.g. " << seen.second << "\n";
    if (c.minimum_share > 0) {
      // With 4,900 molecules compared and a share of 0.92, at least 4,508 must agree.
      EXPECT_GE(agreed, c.minimum_share * compared) << c.column << " vs " << c.peer;
    }
  }

  // The polar surface calculator itself against RDKit's CalcTPSA, without and with S and P.
  // Atoms without heavy neighbours (water 0 here, 31.5 there) and the aromaticity model are
  // the expected differences.
  for (const bool withSP : {false, true}) {
    const char* peerName = withSP ? "rdkitTPSAwithSP" : "rdkitTPSA";
    unsigned compared = 0, agreed = 0;
    // Holds the first disagreement only; while it is filled, later ones merely lower the agreed
    // count.
    std::string example;
    for (std::size_t i = 0; i < mols.size(); ++i) {
      const Reference& entry = reference.at(numbers[i]);
      const auto peer = entry.fields.find(peerName);
      if (peer == entry.fields.end()) continue;
      float ours = 0;
      QvFP::QvComputeTopologicalPSA(*mols[i], ours, nullptr, withSP);
      ++compared;
      // The calculator returns a float and the peer's value is a double, so a small tolerance
      // stands in for equality.
      if (std::fabs(ours - peer->second) < 0.005) {
        ++agreed;
      } else if (example.empty()) {
        example = std::to_string(numbers[i]) + " " + entry.smiles + ": " + std::to_string(ours) +
                  " against " + std::to_string(peer->second);
      }
    }
    std::cout << "QvComputeTopologicalPSA" << (withSP ? " with S and P" : "") << " vs "
              << peerName << ": agreed " << agreed << "/" << compared << "; e.g. " << example
              << "\n";
    // Checks a share and not each molecule, since the differences named above are expected: of
    // 4,900 compared, 4,165 must agree.
    EXPECT_GE(agreed, 0.85 * compared) << peerName;
  }
}

}  // namespace
