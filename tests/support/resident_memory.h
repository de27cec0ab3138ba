// Resident memory of the test's own process, for checks that memory goes back.

#ifndef QV_TESTS_SUPPORT_RESIDENT_MEMORY_H
#define QV_TESTS_SUPPORT_RESIDENT_MEMORY_H

#include <malloc.h>  // malloc_trim, which a host may call and the library never does
#include <unistd.h>  // sysconf: the page size

#include <fstream>

namespace QvTest {

// Resident memory of this process in MiB, from /proc/self/statm.
inline double ResidentMB() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0, resident = 0;
  statm >> pages >> resident;
  return double(resident) * double(sysconf(_SC_PAGESIZE)) / double(1 << 20);
}

// Resident memory after the heap's free memory went back to the system.
inline double TrimmedResidentMB() {
  malloc_trim(0);
  return ResidentMB();
}

}  // namespace QvTest

#endif
