/*
 * Runs command lines through std::system and turns their exit status into answers; the probes
 * discard all output, so only the status counts.
 */
#include "tests/support/peer_tools.h"

#include <sys/wait.h>  // WIFEXITED, WEXITSTATUS

#include <cstdlib>
#include <sstream>

namespace QvTest {

bool HaveCommand(const char* name) {
  return std::system((std::string("command -v ") + name + " >/dev/null 2>&1").c_str()) == 0;
}

bool PythonHas(const char* modules) {
  std::istringstream names(modules);
  std::string imports, name;
  while (names >> name) imports += (imports.empty() ? "import " : ", ") + name;
  // "rdkit numpy" becomes "import rdkit, numpy"; one module that fails to import makes the
  // interpreter exit non-zero.
  const std::string probe = std::string(kPython) + " -c '" + imports + "' >/dev/null 2>&1";
  return std::system(probe.c_str()) == 0;
}

int RunShell(const std::string& command) {
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string Quoted(const std::string& text) { return "'" + text + "'"; }

}  // namespace QvTest
