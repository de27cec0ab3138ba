// Cross-check of the Mordred-compatible E-state type, autocorrelation, charge and ring-count
// columns on the 5,000 NCI molecules of the Debian package rdkit-data, against RDKit's
// functions and numpy over RDKit's graph, as mordred_atom_groups_reference.py computes them.
// Prints agreed/compared per column. Skipped when RDKit or the file is absent.

#include <gtest/gtest.h>
#include <unistd.h>  // getpid: one reference file per test process

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include "chem/model/graph_molecule.h"
#include "chem/smiles/smiles_to_mol.h"
#include "foundation/error_handler.h"
#include "fp/descriptors/gasteiger_charges.h"
#include "fp/descriptors/graph_cycles.h"
#include "fp/descriptors/molecule_walk.h"
#include "fp/mordred/atomic_properties.h"
#include "fp/mordred/estate_atom_types.h"
#include "fp/mordred/explicit_hydrogen_copy.h"
#include "fp/mordred/mordred_group_registry.h"
#include "tests/test_source_folder.h"

namespace {

namespace fs = std::filesystem;

const char kNciFile[] = "/usr/share/RDKit/Data/NCI/first_5K.smi";
const char kPython[] = "/usr/bin/python3";

bool PythonHasRdkit() {
  const std::string probe = std::string(kPython) + " -c 'import rdkit, numpy' >/dev/null 2>&1";
  return std::system(probe.c_str()) == 0;
}

// The output of a Python snippet, or empty when it fails.
std::string RunPython(const std::string& code) {
  const fs::path script =
      fs::path(testing::TempDir()) / ("estate_types-" + std::to_string(::getpid()) + ".py");
  std::ofstream(script) << code;
  const fs::path output = script.string() + ".out";
  const std::string command =
      std::string(kPython) + " '" + script.string() + "' > '" + output.string() + "'";
  std::string text;
  if (std::system(command.c_str()) == 0) {
    std::ifstream in(output);
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  fs::remove(script);
  fs::remove(output);
  return text;
}

TEST(MordredAtomGroupsRdkitTest, EStatePatternsAreRdkitsList) {
  if (!PythonHasRdkit()) GTEST_SKIP() << "python3-rdkit is absent";
  const std::string listed = RunPython(
      "from rdkit.Chem.EState import AtomTypes\n"
      "for name, smarts in AtomTypes._rawD:\n"
      "    print(name + ' ' + smarts)\n");
  std::string ours;
  for (const QvFP::EStateAtomType& type : QvFP::estate_atom_types())
    ours += std::string(type.name + 1) + " " + type.smarts + "\n";
  EXPECT_EQ(ours, listed);
}

struct Reference {
  std::string smiles;
  bool refused = false;
  std::map<std::string, double> fields;
  std::vector<double> charges;
  std::string rings;
};

fs::path WriteElementTable() {
  const fs::path path =
      fs::path(testing::TempDir()) / ("mordred_elements-" + std::to_string(::getpid()) + ".txt");
  std::ofstream out(path);
  out << std::setprecision(17);
  using Accessor = std::optional<double> (*)(unsigned);
  const Accessor accessors[] = {QvFP::element_atomic_mass,      QvFP::element_vdw_volume,
                                QvFP::element_sanderson_en,     QvFP::element_pauling_en,
                                QvFP::element_allred_rochow_en, QvFP::element_polarizability,
                                QvFP::element_ionization_potential};
  for (unsigned z = 0; z <= 118; ++z) {
    out << z;
    for (const Accessor accessor : accessors) {
      const std::optional<double> value = accessor(z);
      if (value) out << ' ' << *value;
      else out << " nan";
    }
    const std::optional<int> zv = QvFP::outer_shell_electrons(z);
    if (zv) out << ' ' << *zv;
    else out << " nan";
    out << '\n';
  }
  return path;
}

std::map<int, Reference> RdkitReference() {
  const fs::path script = QvTest::TestSourceFolder(__FILE__) / "mordred_atom_groups_reference.py";
  const fs::path elements = WriteElementTable();
  const fs::path output = fs::path(testing::TempDir()) /
                          ("mordred_atom_groups-" + std::to_string(::getpid()) + ".tsv");
  const std::string command = std::string(kPython) + " '" + script.string() + "' '" + kNciFile +
                              "' '" + elements.string() + "' '" + output.string() + "'";
  std::map<int, Reference> reference;
  const int status = std::system(command.c_str());
  fs::remove(elements);
  if (status != 0) return reference;
  std::ifstream in(output);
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
      const std::size_t equals = item.find('=');
      const std::string key = item.substr(0, equals), value = item.substr(equals + 1);
      if (key == "rings") {
        entry.rings = value;
      } else if (key == "q") {
        std::stringstream list(value);
        for (std::string q; std::getline(list, q, ',');)
          entry.charges.push_back(q == "nan" ? std::nan("") : std::stod(q));
      } else {
        entry.fields[key] = value == "nan" ? std::nan("") : std::stod(value);
      }
    }
  }
  fs::remove(output);
  return reference;
}

// Our ring set in the reference's text form; empty text for no rings, absent past the budget.
std::optional<std::string> OurRings(const QvChem::QvMolBase& mol) {
  const auto rings = QvFP::heavy_atom_rings(mol);
  if (!rings) return std::nullopt;
  std::vector<std::vector<unsigned>> sets;
  for (const auto& ring : *rings) {
    std::vector<unsigned> atoms;
    for (const QvChem::QvAtomBase* atom : ring) atoms.push_back(atom->GetIdx());
    std::sort(atoms.begin(), atoms.end());
    sets.push_back(atoms);
  }
  std::sort(sets.begin(), sets.end());
  std::string text;
  for (const auto& atoms : sets) {
    if (!text.empty()) text += "|";
    for (std::size_t k = 0; k < atoms.size(); ++k) text += (k ? "-" : "") + std::to_string(atoms[k]);
  }
  return text;
}

bool IsChargeColumn(const std::string& column) { return column.back() == 'c'; }
bool IsRingColumn(const std::string& column) {
  return column.size() > 4 && column.compare(column.size() - 4, 4, "Ring") == 0;
}

// The reason a column differs by design for a molecule, or null.
const char* KnownDifference(const std::string& column, int number,
                            const std::map<std::pair<std::string, int>, const char*>& known) {
  for (const auto& [key, reason] : known)
    if (key.second == number && column.rfind(key.first, 0) == 0) return reason;
  return nullptr;
}

TEST(MordredAtomGroupsRdkitTest, NciMoleculesAgreeWithRdkit) {
  if (!fs::exists(kNciFile)) GTEST_SKIP() << kNciFile << " is absent (package rdkit-data)";
  if (!PythonHasRdkit()) GTEST_SKIP() << "python3-rdkit is absent";
  const std::map<int, Reference> reference = RdkitReference();
  ASSERT_GT(reference.size(), 4900u);
  QvSystem::QvErrorHandler::SetErrorsFatal(false);
  QvSystem::QvScopedErrorLevel quiet(QvSystem::QvErrorLevel::Silent);

  const std::map<std::pair<std::string, int>, const char*> known = {};

  const QvFP::MordredGroupRegistry& registry = QvFP::mordred_group_registry();
  const QvFP::ColumnRequest all = QvFP::ColumnRequest::All();
  std::map<std::string, std::pair<unsigned, unsigned>> tally;  // agreed, compared
  unsigned sameRings = 0, withRings = 0, chargeMolecules = 0, chargesAgree = 0;
  unsigned failures = 0;
  for (const auto& [number, entry] : reference) {
    if (entry.refused) continue;
    QvChem::QvGraphMolecule mol;
    if (!QvChem::QvSmilesToMol(mol, entry.smiles)) continue;
    QvFP::ComputeContext context(mol);
    QvFP::MordredGroupArtifacts artifacts;
    QvFP::RequestGatedBuilder builder(registry.Schema(), all);
    for (const std::size_t g : {20, 25, 27})
      registry[g].compute(context.Molecule(), context, artifacts, all, builder);
    const QvFP::DescriptorSet row = std::move(builder).Build();

    // Charges of every atom of the explicit-hydrogen copy, in atom order.
    const QvChem::QvGraphMol copy = QvFP::make_aromatic_explicit_hydrogen_copy(mol);
    std::vector<int> indices;
    for (const QvChem::QvAtomBase* atom : QvFP::molecule_atoms(copy.Get()))
      indices.push_back(static_cast<int>(atom->GetIdx()));
    const auto charges = QvFP::gasteiger_charges_for_atoms(copy.Get(), indices);
    const bool peerFinite = std::all_of(entry.charges.begin(), entry.charges.end(),
                                        [](double q) { return std::isfinite(q); });
    if (peerFinite && !entry.charges.empty()) {
      ++chargeMolecules;
      bool agree = charges && charges->size() == entry.charges.size();
      for (std::size_t k = 0; agree && k < charges->size(); ++k)
        agree = std::fabs((*charges)[k] - entry.charges[k]) <= 1e-4;
      if (agree) ++chargesAgree;
      else if (failures++ < 40)
        ADD_FAILURE() << "line " << number << " " << entry.smiles << ": charges differ";
    }

    const std::optional<std::string> ours = OurRings(mol);
    const bool ringsComparable = ours && *ours == entry.rings;
    if (!entry.rings.empty()) {
      ++withRings;
      if (ringsComparable) ++sameRings;
    }
    for (const auto& [column, expected] : entry.fields) {
      if (IsRingColumn(column) && !ringsComparable) continue;
      if (KnownDifference(column, number, known)) continue;
      std::pair<unsigned, unsigned>& count = tally[column];
      ++count.second;
      std::optional<double> value;
      if (row.Has(column)) {
        const QvFP::DescriptorValue& cell = row.Value(column);
        value = cell.Kind() == QvFP::DescriptorValueKind::Int ? static_cast<double>(cell.AsInt())
                                                               : cell.AsFloat();
      }
      const double tolerance = (IsChargeColumn(column) ? 1e-4 : 1e-9) *
                               std::max(1.0, std::fabs(expected));
      const bool agree = value && (*value == expected || std::fabs(*value - expected) <= tolerance);
      if (agree) {
        ++count.first;
      } else if (failures++ < 200) {
        ADD_FAILURE() << "line " << number << " " << entry.smiles << " " << column << ": ours "
                      << std::setprecision(17) << (value ? *value : std::nan(""))
                      << (value ? "" : " (absent)") << ", peer " << expected;
      }
    }
  }
  for (const auto& [column, count] : tally)
    std::cout << column << " " << count.first << "/" << count.second << "\n";
  std::cout << "charges: " << chargesAgree << "/" << chargeMolecules << " molecules\n";
  std::cout << "ring set equal to RDKit's SSSR: " << sameRings << " of " << withRings
            << " molecules with rings\n";
}

}  // namespace
