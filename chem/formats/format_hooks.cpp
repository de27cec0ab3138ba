/*
 * Keeps one process-wide table of entry points behind a mutex, with a counter that rises on each
 * change. Installing merges entries, setting swaps the whole table, and callers get copies, so
 * they hold no lock when they use a hook.
 */
#include "chem/formats/format_hooks.h"

#include <atomic>
#include <mutex>

namespace QvChem {

namespace {

struct HookTable {
  std::mutex mutex;
  QvFormatHooks hooks;
  std::atomic<unsigned> generation{0};
};

HookTable& Table() {
  static HookTable table;
  return table;
}

template <class F>
void Replace(F& slot, F entry) {
  if (entry != nullptr) slot = entry;
}

}  // namespace

void QvInstallFormatHooks(const QvFormatHooks& hooks) {
  HookTable& table = Table();
  std::lock_guard<std::mutex> lock(table.mutex);
  QvFormatHooks& h = table.hooks;
  // A field added to QvFormatHooks needs its own line here, or installing it has no effect.
  Replace(h.setupMolIOHandler, hooks.setupMolIOHandler);
  Replace(h.readJSONMolecule, hooks.readJSONMolecule);
  Replace(h.readJSONMCMolecule, hooks.readJSONMCMolecule);
  Replace(h.readPDB, hooks.readPDB);
  Replace(h.readCIF, hooks.readCIF);
  Replace(h.determineConnectivity, hooks.determineConnectivity);
  Replace(h.clearMMCIFBondFlags, hooks.clearMMCIFBondFlags);
  Replace(h.copyCIFBlockData, hooks.copyCIFBlockData);
  Replace(h.clearCIFBlockData, hooks.clearCIFBlockData);
  Replace(h.writeJSONMCMolecule, hooks.writeJSONMCMolecule);
  Replace(h.writePDB, hooks.writePDB);
  Replace(h.writeCIF, hooks.writeCIF);
  Replace(h.nextJSONRecord, hooks.nextJSONRecord);
  Replace(h.readRecordTitle, hooks.readRecordTitle);
  table.generation.fetch_add(1);
}

QvFormatHooks QvSetFormatHooks(const QvFormatHooks& hooks) {
  HookTable& table = Table();
  std::lock_guard<std::mutex> lock(table.mutex);
  const QvFormatHooks previous = table.hooks;
  table.hooks = hooks;
  table.generation.fetch_add(1);
  return previous;
}

QvFormatHooks QvGetFormatHooks() {
  HookTable& table = Table();
  std::lock_guard<std::mutex> lock(table.mutex);
  return table.hooks;
}

// Read without the mutex. Take this number before copying the table: a change in between then
// costs one extra rebuild, while the other order could pair old hooks with the new number.
unsigned QvGetFormatHooksGeneration() { return Table().generation.load(); }

}  // namespace QvChem
