#include "foundation/thread_local.h"

#include <sys/syscall.h>  // gettid: the kernel's id, as the holders key threads by it
#include <unistd.h>

namespace QvPlatform {

uint32_t QvCurrentThreadId() {
  static thread_local uint32_t id = static_cast<uint32_t>(::syscall(SYS_gettid));
  return id;
}

}  // namespace QvPlatform
