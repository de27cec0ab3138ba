// The counted screen features of the MDL and molecule screen creators on rdkit-data's 5,000
// NCI molecules (hydrogens suppressed, aromaticity model 2): every setter, the nitrogen,
// oxygen, sulfur and phosphorus atom-type counts, the 40 atom paths and environments and the
// 28 ring sequences, per molecule; and the same on a 100,000-atom polyamide chain and on a
// dummy-atom centre with many neighbours, where 10x the atoms should cost about 10x.

#include <benchmark/benchmark.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "chem/model/graph_molecule.h"
#include "chem/perception/aromaticity.h"
#include "chem/perception/hydrogens.h"
#include "chem/screens/atom_paths.h"
#include "chem/screens/bond_setters.h"
#include "chem/screens/element_sets.h"
#include "chem/screens/element_setters.h"
#include "chem/screens/valence_setters.h"
#include "chem/smiles/smiles_parser.h"
#include "foundation/error_handler.h"

namespace {

using namespace QvChem;

// Read once, by Molecules(). If it can't be opened, the first getline fails and the molecule list
// is empty.
const char kNciFile[] = "/usr/share/RDKit/Data/NCI/first_5K.smi";

// Gives consecutive numbers to the minima, starting at first: Counts(4, {1, 2, 3}) yields the
// pairs (4, 1), (5, 2) and (6, 3).
QvScreenBitThresholds Counts(int first, std::initializer_list<int> minima) {
  QvScreenBitThresholds thresholds;
  for (int minimum : minima) thresholds.push_back({first++, minimum, ""});
  return thresholds;
}

// Setters of one kind share their numbers, while different kinds use separate ranges, from 0 for
// the triple bonds up to 18 for the last element-set setters. The highest number must stay below
// the size of the bit vector that the benchmarks pass to AllFeatures.
QvScreenSetterList CreatorSetters() {
  QvScreenSetterList s;
  s.push_back(std::make_unique<QvScreenTripleBondSetter>(Counts(0, {1, 2})));
  // The first pair is spelled out so that the list's type can be deduced; the bare braces after it
  // then convert to that type.
  for (auto [order, element] : {std::pair{2, 0},
                                {0, 7},
                                {0, 8},
                                {0, 16},
                                {0, 15},
                                {1, 7},
                                {1, 8},
                                {1, 16},
                                {2, 6},
                                {2, 7},
                                {2, 8},
                                {2, 16}})
    s.push_back(std::make_unique<QvScreenAliphaticBondSetter>(order, element, 0, Counts(2, {1})));
  for (auto [charge, element] : {std::pair{1, 0}, {-1, 0}, {1, 7}, {-1, 8}})
    s.push_back(std::make_unique<QvScreenChargeSetter>(charge, element, Counts(3, {1})));
  s.push_back(std::make_unique<QvScreenHalideSetter>(Counts(4, {1, 2, 3})));
  for (int element : {17, 35, 9, 53, 5, 14})
    s.push_back(std::make_unique<QvScreenElementSetter>(element, Counts(7, {1, 2})));
  for (auto make :
       {QvMakeUncommonElementSet, QvMakeElementSetExceptHCNOS, QvMakeElementSetExceptHCNO,
        QvMakeElementSetNaMgFeZn, QvMakeOtherMetalElementSet})
    s.push_back(std::make_unique<QvScreenElementSetSetter>(make(), Counts(9, {1, 2})));
  // make is a function, called afresh for each argument, so no set object is shared between the
  // setters in this list.
  for (auto make : {QvMakeElementSetNO, QvMakeElementSetOS, QvMakeElementSetNOS}) {
    s.push_back(std::make_unique<QvScreenElementSetSetter>(make(), Counts(11, {1, 2})));
    s.push_back(
        std::make_unique<QvScreenMinHvyValenceElementSetSetter>(make(), 2, Counts(13, {1, 2})));
    s.push_back(
        std::make_unique<QvScreenAdjacentElementSetter>(make(), make(), Counts(15, {1, 2})));
    s.push_back(
        std::make_unique<QvScreenBondOrderElementSetSetter>(make(), 2, 1, Counts(17, {1, 2})));
  }
  return s;
}

// The MDL creator's atom-type counts of one element.
unsigned AtomTypeCounts(const QvMolBase& mol, int element) {
  // An absent element costs one count; a present one goes through the 18 further counts below.
  if (QvCountElement(mol, element) == 0) return 0;
  unsigned sum = QvCountAromaticElement(mol, element) + QvCountAliphaticElement(mol, element) +
                 QvCountRingElement(mol, element);
  // The minima overlap, so one atom can add to the sum more than once. The sum is no chemical
  // quantity: it only makes the result depend on each count.
  for (unsigned v : {2u, 3u, 4u, 6u}) sum += QvCountElementWithMinHvyValence(mol, element, v);
  for (int order : {2, 3}) sum += QvCountElementWithBondOrder(mol, element, order, 1);
  for (int x = 1; x <= 4; ++x) sum += QvCountElementWithDegree(mol, element, x);
  for (int h = 0; h <= 2; ++h) sum += QvCountElementWithHCount(mol, element, h);
  for (unsigned h : {1u, 2u}) sum += QvCountElementWithMinHCount(mol, element, h);
  return sum;
}

// Each path alternates element and bond order and both starts and ends with an element, so its
// length is odd: {8, 2, 6, 1, 6, 2, 8} is O=C-C=O.
const std::vector<std::vector<int>> kPaths = {
    {7, 1, 6, 1, 6},       {7, 1, 6, 2, 6},
    {7, 1, 6, 1, 7},       {7, 1, 6, 2, 7},
    {6, 1, 7, 1, 7},       {6, 1, 7, 2, 7},
    {8, 1, 6, 1, 6},       {8, 1, 6, 2, 6},
    {8, 1, 6, 1, 8},       {8, 1, 6, 2, 8},
    {8, 2, 6, 1, 6, 2, 6}, {8, 1, 6, 1, 6, 1, 8},
    {8, 2, 6, 1, 6, 2, 8}, {8, 2, 6, 0, 6, 0, 6, 0, 6, 2, 8},
    {16, 0, 6, 0, 16},     {7, 1, 6, 1, 8},
    {7, 1, 6, 2, 8},       {7, 2, 6, 2, 8},
    {8, 2, 7, 1, 8},       {8, 1, 7, 1, 6},
    {8, 2, 7, 1, 6}};
// centre is an atomic number, not an atom index. pairs holds bond order then neighbour element, so
// its length is even: centre 6 with {1, 6, 2, 8, 1, 8} is a carbon with a single-bonded carbon, a
// double-bonded oxygen and a single-bonded oxygen.
struct Environment {
  int centre;
  bool ringOnly;
  std::vector<int> pairs;
};
const std::vector<Environment> kEnvironments = {
    {6, false, {2, 6, 1, 6, 1, 6}},  {6, true, {0, 6, 0, 6, 0, 6, 0, 6}},
    {6, false, {1, 6, 1, 6, 1, 7}},  {6, false, {2, 6, 1, 6, 1, 7}},
    {6, false, {0, 6, 0, 6, 2, 7}},  {7, false, {1, 6, 1, 6, 1, 6}},
    {6, true, {0, 6, 0, 6, 0, 7}},   {6, true, {0, 6, 0, 7, 0, 7}},
    {7, true, {0, 6, 0, 6, 0, 6}},   {6, false, {1, 6, 1, 6, 1, 8}},
    {6, false, {1, 6, 1, 6, 2, 8}},  {6, false, {2, 6, 1, 6, 1, 8}},
    {6, false, {1, 6, 2, 8, 1, 8}},  {6, true, {0, 6, 0, 6, 0, 8}},
    {6, false, {1, 6, 1, 6, 1, 16}}, {6, false, {1, 7, 2, 8, 1, 8}},
    {6, false, {1, 6, 2, 8, 1, 7}},  {7, false, {1, 6, 2, 8, 1, 8}},
    {6, false, {1, 7, 1, 7, 2, 8}}};

// Turns each ring string into element and bond to the next atom, two numbers per atom. The last
// bond closes the ring, which is why the strings with bonds end in one: "N-C=C-C=C-" becomes 7, 1,
// 6, 2, 6, 1, 6, 2, 6, 1, and "OCC" becomes 8, 0, 6, 0, 6, 0.
std::vector<std::vector<int>> RingSequences() {
  const char* rings[] = {
      "CCC",          "OCC",          "NCC",          "CCCC",         "OCCC",   "NCCC",
      "C-C-C-C-C-",   "N-C-C-C-C-",   "N-C=C-C=C-",   "CCCCC",        "NCCCC",  "NNCCC",
      "NCNCC",        "OCCCC",        "OCOCC",        "SCCCC",        "SCNCC",  "C-C-C-C-C-C-",
      "C=C-C-C-C-C-", "C=C-C=C-C-C-", "C=C-C=C-C=C-", "N-C-C-C-C-C-", "CCCCCC", "NCCCCC",
      "NNCCCC",       "NCNCCC",       "NCCNCC",       "OCCCCC"};
  std::vector<std::vector<int>> sequences;
  for (const char* ring : rings) {
    std::vector<int> sequence;
    for (const char* c = ring; *c; ++c) {
      // Bond characters were already read by looking ahead from the atom before them.
      if (*c == '-' || *c == '=') continue;
      // Any letter other than C, N or O becomes 16, so a ring with a further element needs its own
      // case here.
      sequence.push_back(*c == 'C' ? 6 : *c == 'N' ? 7 : *c == 'O' ? 8 : 16);
      // For the last letter of a string without bonds, c[1] is the terminating null, which gives
      // 0.
      sequence.push_back(c[1] == '-' ? 1 : c[1] == '=' ? 2 : 0);
    }
    sequences.push_back(sequence);
  }
  return sequences;
}

unsigned AllFeatures(const QvMolBase& mol, const QvScreenSetterList& setters,
                     const std::vector<std::vector<int>>& rings, QvSystem::QvBitVector& screen) {
  // Adds up return values only. screen is not cleared here between molecules, and its bits are not
  // read for the result.
  unsigned sum = 0;
  for (const auto& setter : setters) sum += setter->SetMoleculeBits(screen, mol);
  for (int element : {7, 8, 16, 15}) sum += AtomTypeCounts(mol, element);
  for (const auto& path : kPaths) sum += QvHasAtomPath(mol, path);
  for (const auto& env : kEnvironments)
    sum += QvHasAtomEnvironment(mol, env.centre, env.pairs, env.ringOnly);
  // Sized by the atom index bound, not the atom count, with every entry true. It is built once per
  // call and shared by all ring sequences, so its cost is part of the measured time.
  const std::vector<bool> mask(mol.GetMaxAtomIdx(), true);
  for (const auto& ring : rings) sum += QvHasRingSequence(mol, ring, mask);
  return sum;
}

const std::vector<std::unique_ptr<QvGraphMolecule>>& Molecules() {
  // The static is filled on the first call only, so repeated runs of the benchmark function don't
  // parse the file again.
  static const std::vector<std::unique_ptr<QvGraphMolecule>> molecules = [] {
    // Set before the first parse, so that a line that fails to parse is skipped quietly. Neither
    // setting is put back here.
    QvSystem::QvErrorHandler::SetErrorsFatal(false);
    QvSystem::QvErrorHandler::SetLevel(QvSystem::QvErrorLevel::Silent);
    std::vector<std::unique_ptr<QvGraphMolecule>> list;
    std::ifstream nci(kNciFile);
    for (std::string line; std::getline(nci, line);) {
      auto mol = std::make_unique<QvGraphMolecule>();
      // The SMILES ends at the first blank or tab; without one, find_first_of returns npos and
      // substr takes the whole line.
      if (!QvParseSmiles(*mol, line.substr(0, line.find_first_of(" \t")), QvSmilesParserOptions{}))
        continue;
      // Hydrogens go first, so the aromatic flags are assigned on the molecule that is measured.
      QvSuppressHydrogens(*mol, false, false, true);
      QvAssignAromaticFlags(*mol, 2);
      list.push_back(std::move(mol));
    }
    return list;
  }();
  return molecules;
}

void BM_ScreenSettersPerNciMolecule(benchmark::State& state) {
  // Molecules, setters and ring sequences are made before the loop and stay out of the timing.
  const auto& molecules = Molecules();
  const QvScreenSetterList setters = CreatorSetters();
  const std::vector<std::vector<int>> rings = RingSequences();
  QvSystem::QvBitVector screen(896);
  for (auto _ : state)
    for (const auto& mol : molecules)
      benchmark::DoNotOptimize(AllFeatures(*mol, setters, rings, screen));
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * molecules.size()));
  // The inverted rate is seconds divided by iterations and by thousands of molecules, which equals
  // milliseconds per molecule: 5,000 molecules at 2 s a pass give 2 / 5 = 0.4.
  state.counters["ms_per_molecule"] = benchmark::Counter(
      static_cast<double>(molecules.size()) / 1000.0,
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ScreenSettersPerNciMolecule)->Unit(benchmark::kMillisecond);

// Polyamide -[NH]-C(=O)-CC- repeated, or one dummy atom with n carbon neighbours.
std::unique_ptr<QvGraphMolecule> LargeMolecule(bool star, unsigned atoms) {
  auto mol = std::make_unique<QvGraphMolecule>();
  if (star) {
    QvAtomBase* centre = mol->NewAtom(0u);
    // The centre counts as one of the atoms, so 100 atoms give 99 neighbours.
    for (unsigned k = 1; k < atoms; ++k) mol->NewBond(centre, mol->NewAtom(6u), 1);
  } else {
    QvAtomBase* previous = nullptr;
    // Only whole units of four atoms are made: 1,000 atoms give 250 units, while 10 would give 8
    // atoms.
    for (unsigned k = 0; k + 4 <= atoms; k += 4) {
      QvAtomBase* n = mol->NewAtom(7u);
      QvAtomBase* c = mol->NewAtom(6u);
      QvAtomBase* o = mol->NewAtom(8u);
      QvAtomBase* c2 = mol->NewAtom(6u);
      // Joins the last carbon of the unit before to this nitrogen; the first unit has nothing to
      // join.
      if (previous) mol->NewBond(previous, n, 1);
      mol->NewBond(n, c, 1);
      mol->NewBond(c, o, 2);
      mol->NewBond(c, c2, 1);
      previous = c2;
    }
  }
  // Must follow the last NewBond, since the implicit hydrogens depend on each atom's bonds.
  // AtomTypeCounts asks for hydrogen counts, and the atoms above are made without any.
  QvAssignImplicitHydrogens(*mol);
  QvAssignAromaticFlags(*mol, 2);
  return mol;
}

// The first argument picks the star (nonzero) or the chain (0), the second the number of atoms
// asked for.
void BM_ScreenSettersLarge(benchmark::State& state) {
  const auto mol = LargeMolecule(state.range(0) != 0, static_cast<unsigned>(state.range(1)));
  const QvScreenSetterList setters = CreatorSetters();
  const std::vector<std::vector<int>> rings = RingSequences();
  QvSystem::QvBitVector screen(896);
  for (auto _ : state) benchmark::DoNotOptimize(AllFeatures(*mol, setters, rings, screen));
  state.counters["atoms"] = static_cast<double>(mol->NumAtoms());
}
// The two products add up to six runs, three chains and three stars. Sizes grow tenfold within
// each shape, so neighbouring times show directly how the cost scales.
BENCHMARK(BM_ScreenSettersLarge)
    ->ArgsProduct({{0}, {1000, 10000, 100000}})
    ->ArgsProduct({{1}, {100, 1000, 10000}})
    ->Unit(benchmark::kMillisecond);

}  // namespace
