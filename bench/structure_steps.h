// The default read of a structure file step by step: each step's time and the peak resident
// memory it reached, shared by the PDB and mmCIF benchmarks so both time the same steps.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "chem/model/mol_base.h"
#include "chem/perception/structure_perception.h"
#include "chem/structure/connectivity.h"

namespace QvBench {

// The process's peak resident memory in MB since the last call, which resets the peak
// (Linux: VmHWM, then clear_refs 5); 0 where that is not available.
inline double PeakSinceLastLap() {
  double peak = 0.0;
  if (std::FILE* status = std::fopen("/proc/self/status", "r")) {
    char line[256];
    while (std::fgets(line, sizeof line, status))
      if (std::strncmp(line, "VmHWM:", 6) == 0) peak = std::atof(line + 6) / 1024.0;
    std::fclose(status);
  }
  if (std::FILE* reset = std::fopen("/proc/self/clear_refs", "w")) {
    std::fputs("5", reset);
    std::fclose(reset);
  }
  return peak;
}

// Adds the time since the last lap to total[step] (milliseconds) and raises peak[step]. The
// memory probe reads and writes /proc files: its time is left out of every step.
class StepLaps {
 public:
  StepLaps(double* total, double* peak) : total_(total), peak_(peak) {}
  void Start() { t_ = Clock::now(); }
  void operator()(int step) {
    total_[step] += std::chrono::duration<double, std::milli>(Clock::now() - t_).count();
    peak_[step] = std::max(peak_[step], PeakSinceLastLap());
    t_ = Clock::now();
  }

 private:
  using Clock = std::chrono::steady_clock;
  double* total_;
  double* peak_;
  Clock::time_point t_;
};

// Connectivity and the structure steps of the stream's default read, run as the stream runs
// them, with a lap after each: connect, graph, rings, orders, hydrogens, charges, secondary,
// aromatic (steps first to first + 7).
inline void TimedStructureSteps(QvChem::QvMolBase& mol, StepLaps& lap, int first) {
  QvChem::QvDetermineConnectivity(mol, true);
  lap(first);
  QvChem::QvStructureSteps steps;
  steps.rings = steps.bondOrders = steps.hydrogens = steps.charges = true;
  steps.secondaryStructure = true;
  steps.aromaticityModel = 2;
  struct Context {
    StepLaps* lap;
    int first;
  } context{&lap, first};
  QvChem::QvRunStructureSteps(
      mol, steps,
      [](void* data, QvChem::QvStructureStep step) {
        const auto* laps = static_cast<Context*>(data);
        (*laps->lap)(laps->first + 1 + int(step));
      },
      &context);
}

}  // namespace QvBench
