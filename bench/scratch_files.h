// Files a benchmark program makes in the temporary folder: named by the process, so that runs
// side by side never share one, and removed when the program ends by returning from main or
// calling exit, also after a benchmark has failed or been skipped.

#ifndef QV_BENCH_SCRATCH_FILES_H
#define QV_BENCH_SCRATCH_FILES_H

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <mutex>  // benchmarks may name files from several threads
#include <string>
#include <system_error>
#include <vector>

namespace QvBench {

namespace detail {

// Destroyed with the program's other statics; a list rather than one atexit call per file, as
// an atexit function registered while a static is being made runs after that static is gone.
struct ScratchList {
  std::mutex mutex;
  std::vector<std::filesystem::path> paths;
  ~ScratchList() {
    std::error_code ignored;
    for (const std::filesystem::path& path : paths) std::filesystem::remove_all(path, ignored);
  }
};

inline ScratchList& Scratch() {
  static ScratchList list;
  return list;
}

}  // namespace detail

// <temporary folder>/<pid>-<name>, removed at the program's end (a folder with all it holds).
// Ask for the path before making the file, so that a file left half made goes too.
inline std::filesystem::path ScratchPath(const std::string& name) {
  std::filesystem::path path =
      std::filesystem::temp_directory_path() / (std::to_string(::getpid()) + "-" + name);
  detail::ScratchList& list = detail::Scratch();
  const std::lock_guard<std::mutex> lock(list.mutex);
  if (std::find(list.paths.begin(), list.paths.end(), path) == list.paths.end())
    list.paths.push_back(path);
  return path;
}

}  // namespace QvBench

#endif  // QV_BENCH_SCRATCH_FILES_H
