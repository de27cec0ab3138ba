// Conformer torsion records checked with RDKit and scipy: ETKDG conformers of NCI molecules
// with rotatable bonds are the reference conformers; every stored conformer names one of
// them and turns each rotor by a multiple of 30 degrees. Written in rotor-offset form (float,
// double and half float; plain and coded) and read back by the Default readers, every
// conformer must match scipy's rotations of the same reference within the storage precision;
// no rotor data may be left, and the keeping readers' molecule writes the same bytes again.
// Skipped without RDKit, scipy or the NCI file.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "../formats/format_test_util.h"  // temporary files
#include "binary_test_util.h"
#include "chem/binary/mol_rotor_records.h"
#include "chem/binary/mol_torsion_records.h"
#include "chem/formats/mol_format.h"
#include "chem/formats/mol_reader.h"
#include "chem/model/chem_predicates.h"
#include "chem/model/conformer.h"
#include "chem/model/graph_molecule.h"
#include "chem/model/mc_molecule.h"
#include "foundation/error_handler.h"
#include "tests/support/shards.h"
#include "tests/support/temp_paths.h"
#include "tests/test_source_folder.h"

namespace {

namespace fs = std::filesystem;
using namespace QvChem;
using namespace QvBinaryTest;
using QvPlatform::QvHalfFloat;
using QvSystem::QvBReturn;

// Has a Python script make the molecules, reference conformers and expected coordinates, and
// compares them with what the torsion records give back. ReadCases turns the script's two files
// into cases, Build turns a case into a molecule with rotor data, and Check sends it through one
// writer and its two readers, adding the counts to an Outcome. Afterwards a second script decodes
// the coded records on its own, and whole molecule records go through two handlers. The test runs
// once per shard, and each shard works on its own range of lines and its own temporary files.
const char kPython[] = "/usr/bin/python3";
const char kNci[] = "/usr/share/RDKit/Data/NCI/first_5K.smi";
// Passed to the script and used again in CodedLines to work out how many bytes the conformer count
// takes, so both uses must stay the same.
constexpr unsigned kConformers = 20;

// The molecules are those of NCI lines 1..570 with rotatable bonds, at most 50 atoms, one
// fragment and 20 ETKDG conformers: 500 of them (line 499 is the one whose embedding falls
// short). ctest runs the lines in shards side by side, each asserting its own count.
constexpr int kLines = 570, kShards = 6;
// Indexed by the test parameter. A change to kLines or kShards moves the line ranges, and these
// counts have to be determined anew.
constexpr unsigned kShardMolecules[kShards] = {86, 91, 80, 86, 74, 83};
static_assert(kShardMolecules[0] + kShardMolecules[1] + kShardMolecules[2] + kShardMolecules[3] +
                  kShardMolecules[4] + kShardMolecules[5] ==
              500);

// A rotatable bond by its index, and its two atoms in the direction used for the rotation, which
// need not be the direction the bond is stored in.
struct Rotor {
  unsigned bond, a, b;
};

// One molecule with everything known about it. Entry k of expected holds the coordinates that
// entry k of confs must produce.
struct Case {
  QvGraphMolecule mol;
  std::vector<Rotor> rotors;
  std::vector<double> references;  // conformer after conformer
  std::vector<QvConfTorsion> confs;
  std::vector<std::vector<double>> expected;
};

// Reads up to the first word that is not a number, or to the end of the line; no numbers give an
// empty vector.
std::vector<double> Numbers(std::istringstream& words) {
  std::vector<double> values;
  double v;
  while (words >> v) values.push_back(v);
  return values;
}

// Walks the text file and the SD file together. An "M" line takes the next molecule and opens a
// case, and the R, F, C and E lines after it belong to that case, so "M" has to come first.
std::vector<Case> ReadCases(const fs::path& sdf, const fs::path& txt) {
  std::vector<Case> cases;
  qvmolistream in(sdf.string());
  std::ifstream lines(txt);
  std::string line;
  QvGraphMolecule mol;
  while (std::getline(lines, line)) {
    std::istringstream words(line);
    std::string tag;
    words >> tag;
    if (tag == "M") {
      // Stopping early leaves fewer cases, which the comparison with the shard's count reports.
      if (!QvReadMolecule(in, mol)) break;
      cases.emplace_back();
      cases.back().mol = mol;
    } else if (tag == "R") {
      Rotor r;
      words >> r.bond >> r.a >> r.b;
      cases.back().rotors.push_back(r);
    } else if (tag == "F") {
      const std::vector<double> v = Numbers(words);
      // Reference conformers are joined end to end, so with n atoms conformer r starts at 3 * n *
      // r.
      cases.back().references.insert(cases.back().references.end(), v.begin(), v.end());
    } else if (tag == "C") {
      const std::vector<double> v = Numbers(words);
      QvConfTorsion torsion;
      // The first number selects the reference conformer and the rest are offsets, one for each
      // rotor: a line with 3 and then two values means conformer 3 with two rotors turned.
      torsion.reference = static_cast<uint32_t>(v[0]);
      torsion.offsets.assign(v.begin() + 1, v.end());
      cases.back().confs.push_back(torsion);
    } else if (tag == "E") {
      cases.back().expected.push_back(Numbers(words));
    }
  }
  return cases;
}

// Makes a molecule in the state the torsion writers expect: rotor marks on the bonds, reference
// coordinates on the molecule and a torsion on each conformer. Check also uses it to prepare the
// targets of the readers.
template <class T>
QvMCMol<T> Build(const Case& c) {
  QvMCMol<T> mol(c.mol);
  const std::vector<QvBondBase*> bonds = Bonds(mol);
  for (const Rotor& r : c.rotors) {
    // The bond may run either way between the two atoms, but the mark below keeps the rotor's own
    // order.
    EXPECT_TRUE((bonds[r.bond]->GetBgnIdx() == r.a && bonds[r.bond]->GetEndIdx() == r.b) ||
                (bonds[r.bond]->GetBgnIdx() == r.b && bonds[r.bond]->GetEndIdx() == r.a));
    bonds[r.bond]->SetData<QvRotorMark>(QvRotorTag(), QvRotorMark(r.a, r.b));
  }
  mol.template SetData<double*>(QvMCMolRotorCartTag(), c.references.data(),
                                static_cast<unsigned>(c.references.size()));
  mol.DeleteConfs();
  for (const QvConfTorsion& torsion : c.confs) {
    // Every conformer starts with the coordinates of the first reference, whatever its torsion
    // says. A reader that left them alone would miss the expected positions.
    QvConfBase* conf = mol.NewConf(c.references.data());
    conf->SetData<QvConfTorsion>(QvConfTorsionTag(), torsion);
  }
  return mol;
}

// The largest per-conformer RMSD against the expected coordinates; infinity when the
// conformers do not match up.
double LargestRmsd(const QvMCMolBase& mol, const Case& c) {
  // Infinity exceeds any tolerance, so a wrong number of conformers or atoms fails the same check
  // as bad coordinates.
  if (mol.NumConfs() != c.expected.size()) return INFINITY;
  double largest = 0;
  std::unique_ptr<QvSystem::QvIterBase<QvConfBase>> it(mol.GetConfs());
  std::vector<double> coords(3 * mol.GetMaxAtomIdx());
  for (size_t k = 0; it && it->IsValid(); it->Next(), ++k) {
    (*it)->GetCoords(coords.data());
    if (c.expected[k].size() != coords.size()) return INFINITY;
    double sum = 0;
    for (size_t v = 0; v < coords.size(); ++v)
      sum += (coords[v] - c.expected[k][v]) * (coords[v] - c.expected[k][v]);
    // The sum runs over all coordinates but is divided by the number of atoms. If one of 4 atoms
    // is off by 0.02 in x, that is sqrt(0.0004 / 4) = 0.01. Nothing is superposed first, so a
    // shifted conformer counts as wrong too.
    largest = std::max(largest, std::sqrt(sum / mol.NumAtoms()));
  }
  return largest;
}

// Looks in the three places where Build stores rotor data: the molecule, its bonds and its
// conformers.
bool RotorDataLeft(const QvMCMolBase& mol) {
  if (mol.HasData(QvMCMolRotorCartTag())) return true;
  for (QvBondBase* bond : Bonds(mol))
    if (bond->HasData(QvRotorTag())) return true;
  std::unique_ptr<QvSystem::QvIterBase<QvConfBase>> it(mol.GetConfs());
  for (; it && it->IsValid(); it->Next())
    if ((*it)->HasData(QvConfTorsionTag())) return true;
  return false;
}

// Totals for one record form. A molecule is either declined or should be read, so read and
// declined together must give total.
struct Outcome {
  unsigned read = 0, clean = 0, rewritten = 0, total = 0;
  unsigned declined = 0;  // coded forms not smaller than the plain ones
  double largest = 0;
};

// Returns the body of the record that Writer makes, or an empty string when the writer declines.
template <class Writer>
std::string Body(const QvMCMolBase& mol) {
  QvSystem::QvBinaryIOHandler none;
  QvPlatform::qvosstream out;
  if (!Writer().Write(out, mol, none)) return "";
  const std::string record = out.GetString();
  // Past the one-byte tag and the length.
  QvPlatform::qvisstream in;
  in.openstring(record.data(), record.size(), false);
  in.get();
  uint64_t length = 0;
  // Called to move past the length field, whose size varies; tell() is then the offset of the
  // body.
  QvSystem::QvBReadDataLength(in, UINT64_MAX, length);
  return record.substr(static_cast<size_t>(in.tell()));
}

// One record form through its own writer and readers.
template <class T, class Writer, class DefaultReader, class KeepingReader>
void Check(const std::vector<Case>& cases, Outcome& outcome) {
  QvSystem::QvBinaryIOHandler none;
  for (const Case& c : cases) {
    // Each case is built three times: once to write from and once as a fresh target for each
    // reader, so that what one reader does cannot help the other.
    const QvMCMol<T> mol = Build<T>(c);
    const std::string body = Body<Writer>(mol);
    ++outcome.total;
    auto read = [&](auto reader, QvMCMol<T>& into) {
      QvPlatform::qvisstream in;
      in.openstring(body.data(), body.size(), false);
      return reader.Read(in, into, body.size(), none);
    };
    if (body.empty()) {
      ++outcome.declined;
      continue;
    }
    QvMCMol<T> back = Build<T>(c);
    // Skipping without a count is enough to be noticed, as read and declined then fall short of
    // total.
    if (read(DefaultReader(), back) != QvBReturn::Success) continue;
    ++outcome.read;
    outcome.clean += RotorDataLeft(back) ? 0 : 1;
    outcome.largest = std::max(outcome.largest, LargestRmsd(back, c));
    QvMCMol<T> kept = Build<T>(c);
    if (read(KeepingReader(), kept) != QvBReturn::Success) continue;
    // The keeping reader leaves the torsions on the molecule, so the same writer can be run on it
    // again and must repeat the body.
    outcome.rewritten += Body<Writer>(kept) == body ? 1 : 0;
  }
}

// Gives the bytes in memory order, two digits each. On a little-endian machine the float 1 becomes
// 0000803f.
template <class T>
std::string Hex(const T* values, size_t count) {
  std::string text;
  char digits[3];
  const auto* bytes = reinterpret_cast<const unsigned char*>(values);
  for (size_t k = 0; k < count * sizeof(T); ++k) {
    std::snprintf(digits, sizeof digits, "%02x", bytes[k]);
    text += digits;
  }
  return text;
}

// Lines for the independent Huffman reader: the value type, the symbols in coded order, and
// the coded bytes after the conformer count.
template <class T, class Writer>
std::string CodedLines(const std::vector<Case>& cases, char kind, unsigned& lines) {
  std::string text;
  for (const Case& c : cases) {
    const std::string body = Body<Writer>(Build<T>(c));
    if (body.empty()) continue;
    text += kind;
    text += '\t';
    bool first = true;
    for (const QvConfTorsion& torsion : c.confs) {
      // The reference number is coded as a value of the same type as the offsets, so it comes
      // first among the symbols of its conformer. It goes through float because the half-float
      // type is built from one.
      std::vector<T> symbols{T(static_cast<float>(torsion.reference))};
      for (double offset : torsion.offsets) symbols.push_back(static_cast<T>(offset));
      for (const T& symbol : symbols) {
        // The flag is set once per molecule, so the symbols of all its conformers form one
        // comma-separated list.
        text += (first ? "" : ",") + Hex(&symbol, 1);
        first = false;
      }
    }
    text += '\t';
    // The body begins with the conformer count, which is left out by skipping as many bytes as a
    // length of 20 takes.
    text += Hex(body.data() + QvSystem::QvBDataLengthSize(kConformers), body.size() -
                QvSystem::QvBDataLengthSize(kConformers));
    text += '\n';
    // Added to the caller's count, which runs on over the three value types.
    ++lines;
  }
  return text;
}

// The parameter is the shard number, from 0 to kShards - 1.
class MolTorsionRecordsRdkit : public testing::TestWithParam<int> {};

TEST_P(MolTorsionRecordsRdkit, EtkdgRotorOffsetsMatchScipy) {
  if (std::system((std::string(kPython) + " -c 'import rdkit, scipy' >/dev/null 2>&1").c_str()))
    GTEST_SKIP() << "RDKit or scipy is absent for " << kPython;
  if (!fs::exists(kNci)) GTEST_SKIP() << kNci << " is absent (package rdkit-data)";
  const QvTest::LineRange range = QvTest::ShardLines(GetParam(), kShards, kLines);
  // The line range is part of the file names, so shards running at the same time do not overwrite
  // each other's files.
  const std::string shard = std::to_string(range.first) + "-" + std::to_string(range.last);
  const QvTest::TempFile sdf("torsions" + shard + ".sdf"), txt("torsions" + shard + ".txt");
  const std::string script =
      (QvTest::TestSourceFolder(__FILE__) / "mol_torsion_records_reference.py").string();
  ASSERT_EQ(std::system((std::string(kPython) + " '" + script + "' make '" + sdf.Path() + "' '" +
                         txt.Path() + "' " + std::to_string(kConformers) + range.Arguments())
                            .c_str()),
            0);
  std::vector<Case> cases;
  {
    QvSystem::QvScopedErrorLevel quiet(QvSystem::QvErrorLevel::Silent);
    cases = ReadCases(sdf.Path(), txt.Path());
  }
  // Checked before anything else, since with too few cases the later comparisons could pass on
  // very little.
  ASSERT_EQ(cases.size(), kShardMolecules[GetParam()]);

  // One record form: the label for the output, the allowed RMSD and a call of Check with the
  // fitting writer and readers.
  struct Kind {
    const char* name;
    double tolerance;  // the storage precision of the conformers' coordinates
    std::function<void(Outcome&)> run;
  };
  const Kind kinds[] = {
      {"float plain", 1e-5,
       [&](Outcome& o) {
         Check<float, QvMCMolConfTorsionsWriteFxn, QvMCMolConfTorsionsDefaultReadFxn,
               QvMCMolConfTorsionsReadFxn>(cases, o);
       }},
      {"float coded", 1e-5,
       [&](Outcome& o) {
         Check<float, QvMCMolConfTorsionsCompressedWriteFxn,
               QvMCMolConfTorsionsDefaultCompressedReadFxn, QvMCMolConfTorsionsCompressedReadFxn>(
             cases, o);
       }},
      {"double plain", 1e-10,
       [&](Outcome& o) {
         Check<double, QvMCMolConfTorsionsDoubleWriteFxn, QvMCMolConfTorsionsDoubleDefaultReadFxn,
               QvMCMolConfTorsionsDoubleReadFxn>(cases, o);
       }},
      {"double coded", 1e-10,
       [&](Outcome& o) {
         Check<double, QvMCMolConfTorsionsDoubleCompressedWriteFxn,
               QvMCMolConfTorsionsDoubleDefaultCompressedReadFxn,
               QvMCMolConfTorsionsDoubleCompressedReadFxn>(cases, o);
       }},
      {"half plain", 1e-2,
       [&](Outcome& o) {
         Check<QvHalfFloat, QvMCMolConfTorsionsHalfFloatWriteFxn,
               QvMCMolConfTorsionsHalfFloatDefaultReadFxn, QvMCMolConfTorsionsHalfFloatReadFxn>(
             cases, o);
       }},
      {"half coded", 1e-2,
       [&](Outcome& o) {
         Check<QvHalfFloat, QvMCMolConfTorsionsHalfFloatCompressedWriteFxn,
               QvMCMolConfTorsionsHalfFloatDefaultCompressedReadFxn,
               QvMCMolConfTorsionsHalfFloatCompressedReadFxn>(cases, o);
       }},
  };
  for (const Kind& kind : kinds) {
    Outcome o;
    kind.run(o);
    std::printf("%-13s read %u/%u (%u declined), no rotor data left %u, same bytes again %u, "
                "largest RMSD %.3g\n",
                kind.name, o.read, o.total, o.declined, o.clean, o.rewritten, o.largest);
    // Coded writers may decline, and only for a few molecules here.
    EXPECT_LE(o.declined, o.total / 20) << kind.name;
    EXPECT_EQ(o.read + o.declined, o.total) << kind.name;
    EXPECT_EQ(o.clean, o.read) << kind.name;
    EXPECT_EQ(o.rewritten, o.read) << kind.name;
    EXPECT_LE(o.largest, kind.tolerance) << kind.name;
  }

  // Every coded record, read by the independent Huffman reader.
  unsigned coded = 0;
  const std::string lines =
      CodedLines<float, QvMCMolConfTorsionsCompressedWriteFxn>(cases, 'f', coded) +
      CodedLines<double, QvMCMolConfTorsionsDoubleCompressedWriteFxn>(cases, 'd', coded) +
      CodedLines<QvHalfFloat, QvMCMolConfTorsionsHalfFloatCompressedWriteFxn>(cases, 'h', coded);
  // The file has to exist until the Python process has finished with it, so it is a named object
  // that lives to the end of the test.
  QvFormatTest::TempFile input("torsion_records" + shard + ".tsv", lines);
  const std::string reader =
      (QvTest::TestSourceFolder(__FILE__) / "torsion_compression_reference.py").string();
  FILE* pipe = popen((std::string(kPython) + " '" + reader + "' '" + input.Path() + "'").c_str(),
                     "r");
  ASSERT_NE(pipe, nullptr);
  unsigned total = 0, decoded = 0, optimal = 0;
  // The script answers with three counts: records seen, records decoded to the expected symbols,
  // and records whose coded size equals that of an independently built Huffman code.
  ASSERT_EQ(std::fscanf(pipe, "%u %u %u", &total, &decoded, &optimal), 3);
  pclose(pipe);
  std::printf("coded records %u, decoded by Python %u, coded bits = heapq Huffman %u\n", total,
              decoded, optimal);
  // The first count shows that no line was lost on the way to Python; without it the other two
  // could not be trusted to cover all records.
  EXPECT_EQ(total, coded);
  EXPECT_EQ(decoded, coded);
  EXPECT_EQ(optimal, coded);

  // Whole molecule records: written by a handler that keeps torsions and codes float ones,
  // read back by the default handler into an ordinary molecule.
  auto keeping = std::make_unique<QvSystem::QvBinaryIOHandler>();
  QvSetupMolIOHandlerFeatures(*keeping, "0001F97E", "0001F97E");
  auto plain = MolHandler();
  unsigned read = 0, clean = 0, rewritten = 0;
  double largest = 0;
  for (const Case& c : cases) {
    const QvMCMol<float> mol = Build<float>(c);
    const std::string bytes = Written<QvMCMolBase>(mol, *keeping);
    // Starts empty, unlike the targets in Check, so the graph, rotor marks and references must all
    // come from the record itself.
    QvMCMol<float> back;
    read += ReadInto<QvMCMolBase>(bytes, back, *plain) == QvBReturn::Success ? 1 : 0;
    clean += RotorDataLeft(back) ? 0 : 1;
    largest = std::max(largest, LargestRmsd(back, c));
    QvMCMol<float> kept;
    // The result needs no check of its own, as a failed read would leave a molecule that does not
    // write the same bytes.
    ReadInto<QvMCMolBase>(bytes, kept, *keeping);
    rewritten += Written<QvMCMolBase>(kept, *keeping) == bytes ? 1 : 0;
  }
  std::printf("whole record  read %u/%zu, no rotor data left %u, same bytes again %u, "
              "largest RMSD %.3g\n",
              read, cases.size(), clean, rewritten, largest);
  EXPECT_EQ(read, cases.size());
  EXPECT_EQ(clean, cases.size());
  EXPECT_EQ(rewritten, cases.size());
  EXPECT_LE(largest, 1e-5);
}

// The range must have as many values as kShardMolecules has entries, because the test uses its
// parameter as the index.
INSTANTIATE_TEST_SUITE_P(Nci, MolTorsionRecordsRdkit, testing::Range(0, kShards),
                         (QvTest::ShardName<kShards, kLines>));

}  // namespace
