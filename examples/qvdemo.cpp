// Example program: exercises what the toolkit can do so far.

#include <cstdio>

#include "foundation/thread_local.h"

int main() {
  std::printf("qvfp toolkit: thread %u\n", QvPlatform::QvCurrentThreadId());
  return 0;
}
