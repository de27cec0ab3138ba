// Molecule records written and read on many threads at once through shared handlers: each
// thread's leased bodies and scratch buffers must keep the threads apart, so every thread
// gets the bytes and molecules one thread alone gets. Run under ThreadSanitizer by
// scripts/sanitize.sh.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "binary_test_util.h"
#include "chem/model/graph_molecule.h"
#include "chem/model/mc_molecule.h"
#include "chem/smiles/smiles_parser.h"

namespace {

using namespace QvChem;
using namespace QvBinaryTest;
using QvSystem::QvBReturn;

QvMCMol<float> WithConformers(const char* smiles, unsigned count) {
  QvGraphMolecule graph;
  EXPECT_TRUE(QvParseSmiles(graph, smiles));
  graph.SetTitle(smiles);
  graph.SetData<std::string>("note", std::string("made from ") + smiles);
  QvMCMol<float> mol(graph);
  mol.DeleteConfs();
  std::vector<float> coords(3 * mol.GetMaxAtomIdx());
  for (unsigned c = 0; c < count; ++c) {
    for (std::size_t k = 0; k < coords.size(); ++k)
      coords[k] = static_cast<float>(c * 10 + k) * 0.5f;
    mol.NewConf(coords.data());
  }
  return mol;
}

TEST(MolRecordThreads, SharedHandlersWriteAndReadAsOnOneThread) {
  const char* const smiles[] = {
      "CCO",        "c1ccccc1C(=O)O", "C[C@H](N)C(=O)O", "CC(C)(C)[N+](C)(C)C",
      "O=C1CCCCC1", "CSc1ncccn1"};
  std::vector<QvMCMol<float>> mols;
  for (unsigned k = 0; k < std::size(smiles); ++k)
    mols.push_back(WithConformers(smiles[k], 1 + k % 3));
  std::unique_ptr<QvSystem::QvBinaryIOHandler> handlers[] = {MolHandler(), MolHandler(true),
                                                             MolHandler(true, true)};
  std::vector<std::string> serial;
  for (const auto& handler : handlers)
    for (const auto& mol : mols) serial.push_back(Written<QvMCMolBase>(mol, *handler));

  constexpr unsigned kThreads = 6, kRounds = 5;
  std::vector<unsigned> mismatches(kThreads, 0);
  std::vector<std::thread> threads;
  for (unsigned t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      for (unsigned round = 0; round < kRounds; ++round)
        for (std::size_t i = 0; i < serial.size(); ++i) {
          // Each thread starts elsewhere, so different records are in flight at once.
          const std::size_t k = (i + t * 5 + round) % serial.size();
          QvSystem::QvBinaryIOHandler& handler = *handlers[k / mols.size()];
          const QvMCMol<float>& mol = mols[k % mols.size()];
          if (Written<QvMCMolBase>(mol, handler) != serial[k]) ++mismatches[t];
          QvMCMol<float> back;
          if (ReadInto<QvMCMolBase>(serial[k], back, handler) != QvBReturn::Success ||
              back.NumConfs() != mol.NumConfs() || Written<QvMCMolBase>(back, handler) != serial[k])
            ++mismatches[t];
        }
    });
  for (std::thread& thread : threads) thread.join();
  for (unsigned t = 0; t < kThreads; ++t) EXPECT_EQ(mismatches[t], 0u) << "thread " << t;
}

}  // namespace
