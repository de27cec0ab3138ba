// Finding the independent tools the cross-checks compare with: the Debian python3 that has
// RDKit (the python3 first on PATH may lack it), commands on PATH, and running a command line.

#ifndef QV_TESTS_SUPPORT_PEER_TOOLS_H
#define QV_TESTS_SUPPORT_PEER_TOOLS_H

#include <string>

namespace QvTest {

// The interpreter with python3-rdkit, numpy and scipy.
inline constexpr char kPython[] = "/usr/bin/python3";

// True when the command is on PATH (obabel, gzip, zstd, node, ...).
bool HaveCommand(const char* name);

// True when kPython imports every module of the space-separated list ("rdkit numpy").
bool PythonHas(const char* modules);

// The command's exit code, or -1 when it did not exit normally.
int RunShell(const std::string& command);

// The text in single quotes for a shell command line (the text holds no single quote).
std::string Quoted(const std::string& text);

}  // namespace QvTest

#endif
