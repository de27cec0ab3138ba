// Small V2000 molfiles for the MDL tests: fixed-column atom, bond and counts lines.

#ifndef QV_TESTS_CHEM_FORMATS_MOLFILE_BUILDER_H
#define QV_TESTS_CHEM_FORMATS_MOLFILE_BUILDER_H

#include <cstdio>
#include <string>
#include <vector>

namespace QvFormatTest {

// The defaults make a neutral carbon at the origin, so a test sets just the fields it cares about.
// charge goes into its column unchanged, so it is the V2000 code, where 3 means +1 and 5 means -1,
// and not the signed charge.
struct MolAtom {
  double x = 0, y = 0, z = 0;
  const char* symbol = "C";
  int massDifference = 0, charge = 0, parity = 0, hcount = 0, valence = 0, map = 0;
};

// first and second are written unchanged and so count atoms from 1, as molfiles do.
struct MolBond {
  int first, second, type = 1, stereo = 0;
};

// The widths are minimums: 100000.0 prints as 11 characters in a 10-wide field and shifts all
// later columns.
inline std::string AtomLine(const MolAtom& a) {
  char line[128];
  std::snprintf(line, sizeof line, "%10.4f%10.4f%10.4f %-3s%2d%3d%3d%3d  0%3d  0  0  0%3d  0  0",
                a.x, a.y, a.z, a.symbol, a.massDifference, a.charge, a.parity, a.hcount,
                a.valence, a.map);
  return line;
}

// A bond {1, 2} gives "  1  2  1  0", a single bond without stereo.
inline std::string BondLine(const MolBond& b) {
  char line[64];
  std::snprintf(line, sizeof line, "%3d%3d%3d%3d", b.first, b.second, b.type, b.stereo);
  return line;
}

// Title, program line (dimension at column 21), comment, counts line, table, properties
// and "M  END".
inline std::string Molfile(const std::string& title, const std::vector<MolAtom>& atoms,
                           const std::vector<MolBond>& bonds,
                           const std::vector<std::string>& properties = {}, bool chiral = false,
                           const char* dimension = "2D") {
  std::string text = title + "\n  QvTest            " + dimension + "\n\n";
  char counts[64];
  // The counts are taken from the vectors, so they match the lines appended below.
  std::snprintf(counts, sizeof counts, "%3zu%3zu  0  0%3d  0  0  0  0  0999 V2000\n",
                atoms.size(), bonds.size(), chiral ? 1 : 0);
  text += counts;
  for (const MolAtom& a : atoms) text += AtomLine(a) + "\n";
  for (const MolBond& b : bonds) text += BondLine(b) + "\n";
  for (const std::string& p : properties) text += p + "\n";
  return text + "M  END\n";
}

}  // namespace QvFormatTest

#endif
