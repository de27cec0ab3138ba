// Cross-checks of small-molecule CIF reading and writing against python3-gemmi
// (make_small_structure_from_block, UnitCell.orthogonalize) and Open Babel on outside files:
// Open Babel's CIF of rdkit-data proteins (6c83 in P 21 21 21, 5dpv and 5dt0 in P 61 2 2)
// without their B alternate locations, and rdkit-data's 3D molecules (egfr.sdf, cdk2.sdf) in
// oblique P1 cells wrapped so that cell faces cut them, written by gemmi. The peers run through
// cif_small_molecule_peers.py with /usr/bin/python3; the test skips itself when they are absent.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "chem/model/bond_base.h"
#include "chem/model/element_data.h"
#include "chem/model/graph_molecule.h"
#include "chem/formats/mol_reader.h"
#include "chem/formats/mol_stream.h"
#include "chem/formats/mol_writer.h"
#include "chem/structure/cif_assembly.h"
#include "chem/structure/cif_writer.h"
#include "foundation/error_handler.h"
#include "tests/support/temp_paths.h"
#include "tests/test_source_folder.h"

namespace {

namespace fs = std::filesystem;

// Binary mode keeps the line ends as they are in the file. A file that cannot be opened gives an
// empty string, not an exception.
std::string Slurp(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

// Runs the peer script through the shell and returns its output line by line. The arguments are
// inserted as given, so callers put single quotes around each path. Standard error is merged into
// the output and the exit status is dropped, which means a failing script can be recognised only
// by its lines.
std::vector<std::string> Peer(const std::string& args) {
  const std::string script =
      (QvTest::TestSourceFolder(__FILE__) / "cif_small_molecule_peers.py").string();
  const std::string command = "/usr/bin/python3 '" + script + "' " + args + " 2>&1";
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  std::vector<std::string> lines;
  // If the pipe cannot be opened the result is empty, and the unique_ptr does not call pclose on
  // null.
  if (!pipe) return lines;
  std::string text;
  char buffer[65536];
  // The output is collected whole before it is split, since a chunk read by fread can end in the
  // middle of a line.
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe.get())) > 0;) text.append(buffer, n);
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Picks the lines whose first word is the tag and returns their remaining words, so "CELL 10 20 30
// 90 90 90" gives six fields. The order of the lines is kept, which lets callers match SITE, ORTH
// and OBABEL lines by index.
std::vector<std::vector<std::string>> Tagged(const std::vector<std::string>& lines, const char* tag) {
  std::vector<std::vector<std::string>> out;
  for (const std::string& line : lines) {
    std::istringstream in(line);
    std::string first;
    in >> first;
    if (first != tag) continue;
    std::vector<std::string> fields;
    // An operator may contain spaces, so the rest of the line is kept as one field instead of
    // being split into words. The offset 3 skips "OP" and the one space after it.
    if (std::string(tag) == "OP") {
      out.push_back({line.substr(3)});
      continue;
    }
    for (std::string f; in >> f;) fields.push_back(f);
    out.push_back(fields);
  }
  return out;
}

// Facts of one file as the peers see them against our reading: counts of agreeing facts.
struct Agreement {
  // Facts about the file as a whole. They stay false when either side lacks the data to compare.
  bool cell = false, ops = false;
  // The number of sites present on both sides, then how many of those agree in each respect. A
  // site missing on one side lowers the counts, so they have to be compared with the full number
  // of sites.
  unsigned sites = 0, labels = 0, fractional = 0, occupancy = 0, cartesian = 0, obabel = 0;
};

// Compares by position: line i of each tag is taken to describe our site i, so both sides must
// keep the order of the file.
Agreement Compare(const QvChem::QvCifFileData& data, const std::vector<std::string>& lines) {
  Agreement a;
  const auto cell = Tagged(lines, "CELL");
  if (cell.size() == 1 && data.entry.cell.size() == 6) {
    a.cell = true;
    for (int i = 0; i < 6; ++i) {
      // The entry holds its angles in radians, while the peer prints degrees. The factor is 180 /
      // pi, so a stored 1.5707963 becomes 90; the three lengths are taken as they are.
      const double ours = i < 3 ? data.entry.cell[static_cast<std::size_t>(i)]
                                : data.entry.cell[static_cast<std::size_t>(i)] * 57.29577951308232;
      // The tolerance is relative: for an angle of 90 it allows a difference of 9e-11.
      a.cell = a.cell && std::fabs(ours - std::stod(cell[0][static_cast<std::size_t>(i)])) <= 1e-12 * std::fabs(ours);
    }
  }
  std::vector<std::string> ops;
  for (const auto& op : Tagged(lines, "OP")) ops.push_back(op[0]);
  // Operators are compared as text and in order, so the same set written differently or in another
  // sequence does not count as equal.
  a.ops = ops == data.entry.symops;
  const auto sites = Tagged(lines, "SITE");
  const auto orth = Tagged(lines, "ORTH");
  const auto obabel = Tagged(lines, "OBABEL");
  const auto& ours = data.siteSet.sites;
  // The smaller count bounds the loop, so neither list is read past its end when one side found
  // fewer sites.
  a.sites = static_cast<unsigned>(std::min(sites.size(), ours.size()));
  std::vector<double> m;
  data.entry.GetCellMatrix(m);
  for (std::size_t i = 0; i < a.sites; ++i) {
    const auto& s = sites[i];
    a.labels += s[0] == ours[i].label;
    bool frac = true;
    // Fields 2 to 4 of a SITE line are the fractional coordinates and field 5 is the occupancy.
    // They are compared exactly, without the tolerance used for the computed Cartesian values.
    for (int k = 0; k < 3; ++k)
      frac = frac && std::stod(s[static_cast<std::size_t>(2 + k)]) == ours[i].fractional[static_cast<std::size_t>(k)];
    a.fractional += frac;
    a.occupancy += std::stod(s[5]) == ours[i].occupancy;
    const std::vector<double> xyz = QvChem::QvFractionalToCartesian(ours[i].fractional, m);
    // Both start as false when the peer printed no line for this site, so a missing line counts as
    // a disagreement.
    bool cart = i < orth.size(), ob = i < obabel.size();
    for (int k = 0; k < 3; ++k) {
      if (cart) cart = std::fabs(std::stod(orth[i][static_cast<std::size_t>(k)]) - xyz[static_cast<std::size_t>(k)]) <= 1e-9;
      // Open Babel's coordinates are allowed half a unit in the fifth decimal, plus 1e-9 for our
      // own arithmetic. If we have 1.234564 and it prints 1.23456, the difference of 4e-6 passes.
      if (ob) ob = std::fabs(std::stod(obabel[i][static_cast<std::size_t>(k)]) - xyz[static_cast<std::size_t>(k)]) <= 0.5e-5 + 1e-9;
    }
    a.cartesian += cart;
    a.obabel += ob;
  }
  return a;
}

const char* const kData = "/usr/share/RDKit/Contrib/CalcLigRMSD/data/";

TEST(CifSmallMoleculePeerTest, OpenBabelProteinCIFsAgainstGemmi) {
  if (!fs::exists(kData) || !fs::exists("/usr/bin/obabel")) GTEST_SKIP() << "no rdkit-data or obabel";
  const QvTest::TempFolder scratch("smcif_peer");
  const fs::path& work = scratch.Path();
  for (const char* name : {"6c83", "5dpv", "5dt0"}) {
    SCOPED_TRACE(name);
    const std::string pdb = std::string(kData) + name + ".pdb";
    const fs::path cif = work / (std::string(name) + ".cif");
    const auto lines = Peer("obabel '" + pdb + "' '" + cif.string() + "'");
    // The script reports a missing gemmi on its first line. GTEST_SKIP returns from the test
    // function, so the remaining names are not tried either.
    if (!lines.empty() && lines.front().rfind("SKIP gemmi", 0) == 0) GTEST_SKIP() << "no python3-gemmi";
    std::unique_ptr<QvChem::QvCifFileData> data;
    {
      // The scope holds the quieter level just for this parse; the earlier level returns when it
      // closes.
      QvSystem::QvScopedErrorLevel quiet(QvSystem::QvErrorLevel::Error);
      data = QvChem::QvParseCifFileData(Slurp(cif), name, 0x41FF);
    }
    ASSERT_NE(data, nullptr);
    const Agreement a = Compare(*data, lines);
    const std::size_t n = data->siteSet.sites.size();
    EXPECT_TRUE(a.cell);
    EXPECT_TRUE(a.ops);
    // a.sites is the smaller of the two counts, so this shows that we have no fewer sites than the
    // peer. The labels check below shows the reverse, because its count cannot exceed a.sites.
    // Together they prove equal lengths.
    EXPECT_EQ(a.sites, Tagged(lines, "SITE").size());
    EXPECT_EQ(a.labels, n);
    EXPECT_EQ(a.fractional, n);
    EXPECT_EQ(a.occupancy, n);
    EXPECT_EQ(a.cartesian, n);
    EXPECT_EQ(a.obabel, n);
    QvChem::QvGraphMolecule mol;
    EXPECT_TRUE(data->ok);
    EXPECT_TRUE(data->BuildMolecule(mol));
    std::cout << "  " << name << ": " << n << " sites; cell " << a.cell << ", operators " << a.ops
              << " (" << data->entry.symops.size() << "), labels " << a.labels << ", fractional "
              << a.fractional << ", occupancy " << a.occupancy << ", Cartesian 1e-9 " << a.cartesian
              << ", obabel " << a.obabel << "; molecule of " << mol.NumAtoms() << " atoms, "
              << mol.NumBonds() << " bonds\n";

    // Open Babel 3.1 writes both alternate locations with their occupancy 0.5: the default
    // flavour sets both aside, without bit 0x10 the pair collides.
    if (std::string(name) == "6c83") continue;
    const fs::path alt = work / (std::string(name) + "_alt.cif");
    // The lines returned are ignored; what matters is the file with both alternate locations,
    // which the loop below reads.
    Peer("obabel '" + pdb + "+alt' '" + alt.string() + "'");
    // The two flavours differ in bit 0x10 alone: 0x41FF without it is 0x41EF.
    for (const unsigned flavour : {0x41FFu, 0x41EFu}) {
      QvSystem::QvErrorHandler::SetErrorsFatal(false);
      // gtest allows one stderr capture at a time, so each round must fetch its text before the
      // next round starts a new one.
      testing::internal::CaptureStderr();
      QvChem::qvmolistream in;
      QvChem::QvGraphMolecule withAlt;
      const bool read = QvChem::QvReadSmallMoleculeCIF(in, withAlt, "I", Slurp(alt), flavour);
      const std::string said = testing::internal::GetCapturedStderr();
      // The read must succeed in the first round and fail in the second, where the message is
      // checked as well so that a failure for some other reason does not pass.
      EXPECT_EQ(read, flavour == 0x41FFu) << said.substr(0, 300);
      if (flavour == 0x41EFu) {
        EXPECT_NE(said.find("FindCifFileAtomSiteInVecOfCifFileAtomSites: near collision"),
                  std::string::npos)
            << said.substr(0, 300);
      }
    }
  }
}

// The views of several files (the peers' view mode), by path.
std::map<std::string, std::vector<std::string>> Views(const std::vector<std::string>& paths) {
  // All paths go into one command, so the peer is started once for the whole list instead of once
  // per file.
  std::string args;
  for (const std::string& path : paths) args += " '" + path + "'";
  std::map<std::string, std::vector<std::string>> views;
  // Points at the entry that receives the current lines. It stays valid while more paths are
  // added, because std::map does not move its elements. Lines before the first VIEW line are
  // dropped while it is null.
  std::vector<std::string>* view = nullptr;
  for (const std::string& line : Peer("view" + args)) {
    if (line.rfind("VIEW ", 0) == 0)
      view = &views[line.substr(5)];
    else if (view)
      view->push_back(line);
  }
  // A path for which the peer printed no VIEW line has no entry here, so callers look it up with
  // find and check the result.
  return views;
}

// The first 25 molecules of egfr.sdf and of cdk2.sdf, in shards of molecules 1-13 and 14-25
// of each file that ctest runs side by side.
constexpr const char* kWrappedSdfs[] = {"PBF/testData/egfr.sdf", "Fastcluster/testdata/cdk2.sdf"};
constexpr int kWrappedShards = 2, kWrappedMolecules = 25;

// The parameter encodes file and shard together: parameter / 2 picks the file and parameter % 2
// the shard, so 3 is the second shard of cdk2.sdf.
class CifWrappedSDPeerTest : public testing::TestWithParam<int> {};

TEST_P(CifWrappedSDPeerTest, WrappedSDMoleculesJoinToTheirBonds) {
  const std::string contrib = "/usr/share/RDKit/Contrib/";
  if (!fs::exists(contrib + "PBF/testData/egfr.sdf")) GTEST_SKIP() << "no rdkit-data";
  const char* const sdf = kWrappedSdfs[GetParam() / kWrappedShards];
  const int shard = GetParam() % kWrappedShards;
  // Integer division splits the 25 molecules without gap or overlap: shard 0 runs from 0 + 1 to 25
  // / 2 = 12, and shard 1 from 12 + 1 to 25.
  const int first = kWrappedMolecules * shard / kWrappedShards + 1;
  const int last = kWrappedMolecules * (shard + 1) / kWrappedShards;
  const QvTest::TempFolder scratch("smcif_wrap");
  const fs::path& work = scratch.Path();
  unsigned files = 0, bondsAgree = 0, facts = 0, written = 0, joined = 0, shown = 0;
  const fs::path folder = work / fs::path(sdf).filename();
  fs::create_directories(folder);
  const auto lines = Peer("wrap '" + contrib + sdf + "' " + std::to_string(first) + " " +
                          std::to_string(last) + " '" + folder.string() + "'");
  if (!lines.empty() && lines.front().rfind("SKIP gemmi", 0) == 0)
    GTEST_SKIP() << "no python3-gemmi";
  // FILE path, then its BOND lines.
  std::vector<std::pair<std::string, std::set<std::pair<unsigned, unsigned>>>> molecules;
  for (const std::string& line : lines) {
    // A FILE line opens a new entry and the BOND lines after it go into the last one, so the peer
    // has to print FILE first. Each pair is stored with its smaller atom first, so that the
    // direction of a bond does not matter when the sets are compared.
    if (line.rfind("FILE ", 0) == 0) molecules.push_back({line.substr(5), {}});
    unsigned a = 0, b = 0;
    if (line.rfind("BOND ", 0) == 0 && std::sscanf(line.c_str() + 5, "%u %u", &a, &b) == 2)
      molecules.back().second.insert({std::min(a, b), std::max(a, b)});
  }
  // Catches a peer that stopped early; without it, missing molecules would only make the loops
  // below shorter.
  EXPECT_EQ(molecules.size(), static_cast<std::size_t>(last - first + 1));
  // The peers view every wrapped file in one run, then every file we write in another.
  std::vector<std::string> paths, outs;
  for (const auto& molecule : molecules) {
    paths.push_back(molecule.first);
    // Our file goes next to the input under another ending, as in "x.cif" and "x.ours.cif", so the
    // input is not overwritten. Entry k of outs belongs to molecule k.
    outs.push_back(fs::path(molecule.first).replace_extension(".ours.cif").string());
  }
  const auto views = Views(paths);
  struct Ours {
    std::unique_ptr<QvChem::QvCifFileData> data;
    std::string cif;
  };
  std::vector<Ours> ourFiles;
  for (const auto& [path, sdBonds] : molecules) {
    SCOPED_TRACE(path);
    ++files;
    const std::string text = Slurp(path);
    const auto view = views.find(path);
    // A missing view ends the whole test, since the iterator is dereferenced just below.
    ASSERT_NE(view, views.end());
    std::unique_ptr<QvChem::QvCifFileData> data = QvChem::QvParseCifFileData(text, "m", 0x41FF);
    ASSERT_NE(data, nullptr);
    const Agreement a = Compare(*data, view->second);
    const std::size_t n = data->siteSet.sites.size();
    const bool all = a.cell && a.ops && a.labels == n && a.fractional == n && a.occupancy == n &&
                     a.cartesian == n && a.obabel == n;
    EXPECT_TRUE(all);
    facts += all;
    QvChem::QvGraphMolecule mol;
    ASSERT_TRUE(data->BuildMolecule(mol));
    // Atoms matched through their labels, which name the SD atom ("C12" is atom 11).
    std::vector<unsigned> sdIndex(mol.GetMaxAtomIdx());
    std::unique_ptr<QvSystem::QvIterBase<QvChem::QvAtomBase>> it(mol.GetAtoms());
    for (; it->IsValid(); it->Next()) {
      const std::string label = it->Target()->GetName();
      // Labels count from 1 and the SD indices used here from 0, hence the subtraction. The search
      // for the first digit skips an element symbol of any length.
      sdIndex[it->Target()->GetIdx()] =
          static_cast<unsigned>(std::stoul(label.substr(label.find_first_of("0123456789")))) - 1;
    }
    std::set<std::pair<unsigned, unsigned>> ours;
    std::unique_ptr<QvSystem::QvIterBase<QvChem::QvBondBase>> bonds(mol.GetBonds());
    for (; bonds->IsValid(); bonds->Next()) {
      const unsigned p = sdIndex[bonds->Target()->GetBgn()->GetIdx()];
      const unsigned q = sdIndex[bonds->Target()->GetEnd()->GetIdx()];
      // Stored in SD numbering with the smaller index first, the same form as sdBonds, so the two
      // sets can be compared directly.
      ours.insert({std::min(p, q), std::max(p, q)});
    }
    // Joined right: every SD bond has its SD length between our atoms, so no piece was left
    // in another cell. Bonds from radii may differ from the SD's chemistry; listed below.
    std::map<unsigned, const QvChem::QvAtomBase*> bySd;
    std::unique_ptr<QvSystem::QvIterBase<QvChem::QvAtomBase>> each(mol.GetAtoms());
    // The inverse of sdIndex: from an SD atom number to our atom. The length function below finds
    // its atoms through it and therefore needs an entry for both ends of a bond.
    for (; each->IsValid(); each->Next()) bySd[sdIndex[each->Target()->GetIdx()]] = each->Target();
    const auto length = [&](const QvChem::QvMolBase& m, unsigned p, unsigned q) {
      double x1, y1, z1, x2, y2, z2;
      m.GetCoords(bySd[p], x1, y1, z1);
      m.GetCoords(bySd[q], x2, y2, z2);
      return std::sqrt((x1 - x2) * (x1 - x2) + (y1 - y2) * (y1 - y2) + (z1 - z2) * (z1 - z2));
    };
    bool compact = true;
    // This is an upper bound, not a comparison with the length in the SD file. A bonded pair 1.5
    // apart passes, while a pair whose ends were left on opposite sides of a cell 10 wide would be
    // far beyond 3.0.
    for (const auto& [p, q] : sdBonds) compact = compact && length(mol, p, q) < 3.0;
    EXPECT_TRUE(compact) << "a piece stayed in another cell";
    joined += compact;
    // Differing bonds are printed but do not fail the test. The counter is shared by all molecules
    // of the shard, so at most six lines appear in total.
    if (ours == sdBonds) {
      ++bondsAgree;
    } else if (shown < 6) {
      for (const auto& pair : sdBonds)
        if (!ours.count(pair) && shown++ < 6)
          std::cout << "  " << path << ": SD bond " << pair.first + 1 << "-" << pair.second + 1
                    << " not made, " << length(mol, pair.first, pair.second) << " A\n";
      for (const auto& pair : ours)
        if (!sdBonds.count(pair) && shown++ < 6)
          std::cout << "  " << path << ": extra bond " << pair.first + 1 << "-" << pair.second + 1
                    << ", " << length(mol, pair.first, pair.second) << " A\n";
    }

    // Our CIF of the joined molecule, for gemmi to read back below.
    std::string cif;
    ASSERT_TRUE(QvChem::QvSmallMoleculeCIFText(mol, cif));
    // ourFiles still has one entry for each earlier molecule, so its size is the index of this
    // one; the push_back has to stay after this line. The temporary stream closes at the end of
    // the statement, so the file is complete before the peer reads it.
    std::ofstream(outs[ourFiles.size()], std::ios::binary) << cif;
    // The parsed input is kept along with our text, because the second loop compares what was
    // written with the original cell, operators and site count.
    ourFiles.push_back({std::move(data), std::move(cif)});
  }

  // Our CIF of each joined molecule reads back with gemmi to the same cell and sites.
  const auto backs = Views(outs);
  for (std::size_t k = 0; k < ourFiles.size(); ++k) {
    SCOPED_TRACE(outs[k]);
    const QvChem::QvCifFileData& data = *ourFiles[k].data;
    const std::string& cif = ourFiles[k].cif;
    const std::size_t n = data.siteSet.sites.size();
    const auto found = backs.find(outs[k]);
    ASSERT_NE(found, backs.end());
    const auto& back = found->second;
    const auto cell = Tagged(back, "CELL");
    const auto sites = Tagged(back, "SITE");
    const auto obabel = Tagged(back, "OBABEL");
    // Both peers must see one cell and all the sites of the input before any values are compared.
    bool same = cell.size() == 1 && sites.size() == n && obabel.size() == n;
    std::unique_ptr<QvChem::QvCifFileData> again = QvChem::QvParseCifFileData(cif, "m", 0x41FF);
    // Our own parser must accept the text too and find the same operators in the same order.
    same = same && again != nullptr && again->ok && again->entry.symops == data.entry.symops &&
           again->siteSet.sites.size() == n;
    // Testing same in the loop condition also guards cell[0], which does not exist when the peer
    // printed no CELL line.
    for (int i = 0; same && i < 6; ++i) {
      const double v =
          data.entry.cell[static_cast<std::size_t>(i)] * (i < 3 ? 1 : 57.29577951308232);
      char g[32];
      // The written cell is expected to have the six significant digits of %g, so the original
      // value is rounded in the same way before the comparison: 10.1234567 becomes 10.1235.
      std::snprintf(g, sizeof g, "%g", v);
      same = std::fabs(std::stod(cell[0][static_cast<std::size_t>(i)]) - std::stod(g)) < 1e-12;
    }
    EXPECT_TRUE(same) << cif.substr(0, 400);
    written += same;
  }
  std::cout << "  wrapped SD molecules " << first << "-" << last << " of " << sdf << ": " << files
            << " files; gemmi and obabel facts agree on " << facts << ", joined into one cell "
            << joined << ", bonds equal the SD bonds on " << bondsAgree
            << ", our CIF read back by gemmi, obabel and us on " << written << "\n";
}

INSTANTIATE_TEST_SUITE_P(
    Rdkit, CifWrappedSDPeerTest, testing::Range(0, kWrappedShards * 2),
    [](const testing::TestParamInfo<int>& info) {
      // The name is built with the same integer division as in the test, so parameter 3 is listed
      // as "cdk2_13to25". gtest accepts only letters, digits and underscores here, which is why
      // the file's stem is used without its extension.
      const int shard = info.param % kWrappedShards;
      return fs::path(kWrappedSdfs[info.param / kWrappedShards]).stem().string() + "_" +
             std::to_string(kWrappedMolecules * shard / kWrappedShards + 1) + "to" +
             std::to_string(kWrappedMolecules * (shard + 1) / kWrappedShards);
    });

// rdkit-data's 3D molecules (egfr, cdk2, bzr: 575) as one file of blocks all named "I", as
// crystallographic programs write them, read through the stream's default read and written
// back to one CIF file: every block is titled by the file's base name, the writer numbers the
// repeats, and gemmi reads the whole file back with every site where we put it.
TEST(CifSmallMoleculePeerTest, BlocksNamedIReadAndWrittenAsOneFileGemmiReads) {
  const std::string data = "/usr/share/RDKit/";
  const char* const sdfs[] = {"Contrib/PBF/testData/egfr.sdf",
                              "Contrib/Fastcluster/testdata/cdk2.sdf",
                              "Projects/DbCLI/testData/bzr.sdf"};
  std::string args;
  for (const char* sdf : sdfs) {
    if (!fs::exists(data + sdf)) GTEST_SKIP() << "no rdkit-data";
    args += " '" + data + sdf + "'";
  }
  const QvTest::TempFolder scratch("smcif_stack");
  const fs::path& work = scratch.Path();
  const fs::path input = work / "crystals.cif";
  const fs::path output = work / "written.cif";
  const auto made = Peer("stack '" + input.string() + "'" + args);
  if (!made.empty() && made.front().rfind("SKIP gemmi", 0) == 0) GTEST_SKIP() << "no python3-gemmi";
  // The last line carries the total, so this confirms that the script reached its end and that the
  // input has the number of blocks the checks below rely on.
  ASSERT_EQ(made.back(), "MOLECULES 575");

  QvSystem::QvScopedErrorLevel quiet(QvSystem::QvErrorLevel::Error);
  std::vector<unsigned> atomCounts;
  {
    // The inner scope destroys both streams before the peer opens written.cif, which must be
    // complete by then.
    QvChem::qvmolistream in;
    QvChem::qvmolostream out;
    ASSERT_TRUE(in.open(input.string()));
    ASSERT_TRUE(out.open(output.string()));
    QvChem::QvGraphMolecule mol;
    while (QvChem::QvReadMolecule(in, mol)) {
      EXPECT_STREQ(mol.GetTitle(), "crystals");
      // Kept in reading order, so entry b can later be compared with block b of the written file.
      atomCounts.push_back(mol.NumAtoms());
      EXPECT_EQ(QvChem::QvWriteMolecule(out, mol), 0u);
    }
  }
  ASSERT_EQ(atomCounts.size(), 575u);

  const auto written = Peer("blocks '" + output.string() + "'");
  ASSERT_FALSE(written.empty());
  ASSERT_EQ(written.front(), "BLOCKS 575") << written.front();
  // Sites by block: the input's sites, block by block, as gemmi sees each file.
  const auto sitesByBlock = [](const std::vector<std::string>& lines) {
    std::vector<std::map<std::string, std::array<double, 3>>> blocks;
    for (const std::string& line : lines) {
      std::istringstream in(line);
      std::string tag, label;
      in >> tag;
      // Each BLOCK line starts a new map and the SITE lines after it fill the last one, so a SITE
      // line needs a BLOCK line before it.
      if (tag == "BLOCK") blocks.emplace_back();
      std::array<double, 3> f{};
      // A line is stored only if its label and all three numbers can be read. Sites are keyed by
      // label, so a label repeated within a block would overwrite the first and show up as a count
      // below the atom count.
      if (tag == "SITE" && in >> label >> f[0] >> f[1] >> f[2]) blocks.back()[label] = f;
    }
    return blocks;
  };
  std::set<std::string> names;
  // The name is what stands between "BLOCK " and the next space. Without such a space, substr runs
  // to the end of the line.
  for (const std::string& line : written)
    if (line.rfind("BLOCK ", 0) == 0) names.insert(line.substr(6, line.find(' ', 6) - 6));
  EXPECT_EQ(names.size(), 575u);
  // The first block keeps the plain name and numbering starts at 2 with the second, so block 575
  // ends in _575.
  EXPECT_TRUE(names.count("crystals") && names.count("crystals_2") && names.count("crystals_575"));
  const auto before = sitesByBlock(made);
  const auto after = sitesByBlock(written);
  ASSERT_EQ(after.size(), 575u);
  ASSERT_EQ(before.size(), 575u);
  // Both sides print six significant digits; our writer rounds the values it converted back
  // from Cartesian coordinates, so the last digit may differ.
  unsigned sameSites = 0;
  for (std::size_t b = 0; b < after.size(); ++b) {
    SCOPED_TRACE("block " + std::to_string(b + 1));
    EXPECT_EQ(after[b].size(), atomCounts[b]);
    // Equal sizes, together with every input label being found, mean that the two blocks hold
    // exactly the same labels.
    bool same = after[b].size() == before[b].size();
    for (const auto& [label, f] : before[b]) {
      const auto found = after[b].find(label);
      same = same && found != after[b].end();
      // same is already false when the label was not found, so the end iterator is not
      // dereferenced. A last digit off by one passes: 0.123456 against 0.123457 differs by 1e-6,
      // below the limit of 2e-6.
      for (int k = 0; same && k < 3; ++k) same = std::fabs(found->second[k] - f[k]) < 2e-6;
    }
    EXPECT_TRUE(same);
    sameSites += same;
  }
  std::cout << "  575 blocks named I read and written to one CIF: gemmi reads " << names.size()
            << " distinct blocks, every site where the input put it in " << sameSites << "\n";
}

}  // namespace
