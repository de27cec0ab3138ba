// Every NCI molecule of rdkit-data through a "Chem.Mol" field of a record and back, by its
// stored bytes and by its JSON text, keeps its canonical isomeric SMILES and its title; a
// "Chem.MolVec" of the same molecules with absent entries between them keeps them absent.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "chem/binary/mol_json.h"
#include "chem/formats/mol_format.h"
#include "chem/formats/mol_stream.h"
#include "chem/model/mol_handles.h"
#include "chem/smiles/smiles_to_mol.h"
#include "chem/smiles/smiles_writer.h"
#include "dataflow/field_types.h"
#include "foundation/error_handler.h"
#include "tests/support/rdkit_data.h"

namespace QvDataFlow {
namespace {

std::string Smiles(const QvChem::QvMolBase& mol) { return QvChem::QvCreateSmiles(mol); }

// An unreadable input gives a text without a space. The expected text has a space between SMILES
// and title, so a failed read can't pass for a match.
std::string FromBytes(const QvBytes& bytes) {
  QvChem::QvMol mol;
  if (!QvChem::QvReadMolFromString(mol.Get(), QvChem::QvFormat::QVB, 0, true,
                                   std::string(bytes.begin(), bytes.end())))
    return "unreadable";
  return Smiles(mol.Get()) + " " + mol->GetTitle();
}

std::string FromJSON(const std::string& json) {
  QvChem::QvMol mol;
  if (!QvChem::QvMolFromJSON(mol.Get(), json)) return "unreadable";
  return Smiles(mol.Get()) + " " + mol->GetTitle();
}

// Three routes are compared with the same expected text: the stored bytes, the JSON text read
// directly, and the JSON text set into a second record and read back from that record's bytes.
TEST(MolFieldsNci, EveryMoleculeKeepsItsSmilesThroughBytesAndJSON) {
  if (!std::filesystem::exists(QvTest::kNciFile))
    GTEST_SKIP() << QvTest::RdkitDataAbsent(QvTest::kNciFile);
  const QvField<QvChem::QvMol> field("mol");
  std::ifstream in(QvTest::kNciFile);
  std::string line;
  unsigned molecules = 0, sameBytes = 0, sameJSON = 0, sameFromJSON = 0;
  std::string firstDifference;
  std::vector<std::optional<QvChem::QvMol>> sequence;
  // The level holds for the rest of the test, so input lines that don't parse add no messages to
  // its output.
  QvSystem::QvScopedErrorLevel quiet(QvSystem::QvErrorLevel::Silent);
  while (std::getline(in, line)) {
    QvChem::QvGraphMol graph;
    // A line that doesn't parse is skipped uncounted. The fixed total after the loop is what
    // notices if the parser starts to refuse more of them.
    if (!QvChem::QvSmilesToMol(graph, line)) continue;
    ++molecules;
    const QvChem::QvMol mol(graph.Get());
    // The expected text comes from the graph, not from the converted molecule, so a loss in the
    // conversion to QvMol also shows up as a difference.
    const std::string expected = Smiles(graph.Get()) + " " + graph->GetTitle();

    QvRecord record;
    QvSetValue(record, field, mol);
    // A missing value becomes empty bytes, so it ends up as a failed comparison instead of
    // stopping the loop.
    const QvBytes bytes = record.GetBytes(field).value_or(QvBytes());
    const std::string viaBytes = FromBytes(bytes);
    const std::string json = record.GetJSON(field);
    const std::string viaJSON = FromJSON(json);
    QvRecord fromText;
    const std::string viaFromJSON = fromText.SetFromJSON(field, json)
                                        ? FromBytes(fromText.GetBytes(field).value_or(QvBytes()))
                                        : "refused";
    sameBytes += viaBytes == expected;
    sameJSON += viaJSON == expected;
    sameFromJSON += viaFromJSON == expected;
    // Just the first difference is kept, as expected, bytes, JSON and SetFromJSON text in that
    // order. The three count checks share it as their message.
    if (firstDifference.empty() &&
        (viaBytes != expected || viaJSON != expected || viaFromJSON != expected))
      firstDifference = expected + " | " + viaBytes + " | " + viaJSON + " | " + viaFromJSON;
    // Picks molecules 1, 501, 1001 and so on up to 4501, which makes ten out of 4999.
    if (molecules % 500 == 1) {
      sequence.emplace_back(mol);
      sequence.emplace_back(std::nullopt);
    }
  }
  EXPECT_EQ(molecules, 4999u);
  EXPECT_EQ(sameBytes, molecules) << firstDifference;
  EXPECT_EQ(sameJSON, molecules) << firstDifference;
  EXPECT_EQ(sameFromJSON, molecules) << firstDifference;

  // Ten molecules, each followed by an absent entry.
  QvRecord record;
  const QvVectorField<QvChem::QvMol> list("mols");
  QvSetValue(record, list, sequence);
  const std::string json = record.GetJSON(list);
  const QvFieldTypeHandler& vector = *QvFindFieldType("Chem.MolVec");
  // The record gives the bare list as JSON, while the handler is handed an object with the list
  // under "value", hence the wrapping.
  const QvBytes again = vector.FromJSON("{\"value\":" + json + "}");
  EXPECT_EQ(vector.ToJSON(again), json);
  std::size_t nulls = 0;
  // The leading comma finds a null that follows another entry. Each absent entry here comes after
  // a molecule, so all ten are counted.
  for (std::size_t at = json.find(",null"); at != std::string::npos;
       at = json.find(",null", at + 1))
    ++nulls;
  EXPECT_EQ(nulls, 10u);
}

}  // namespace
}  // namespace QvDataFlow
