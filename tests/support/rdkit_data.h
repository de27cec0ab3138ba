// The files of Debian's rdkit-data package that the cross-checks read, and the reason a test
// gives when it skips because one is absent.

#ifndef QV_TESTS_SUPPORT_RDKIT_DATA_H
#define QV_TESTS_SUPPORT_RDKIT_DATA_H

#include <string>
#include <vector>

namespace QvTest {

// The first 5000 molecules of the NCI set, one "SMILES name" line each.
inline constexpr char kNciFile[] = "/usr/share/RDKit/Data/NCI/first_5K.smi";
inline constexpr char kFragmentFile[] = "/usr/share/RDKit/Data/FragmentDescriptors.csv";
inline constexpr char kPainsFile[] = "/usr/share/RDKit/Data/Pains/wehi_pains.csv";
// Protein-ligand complexes (PDB) and docked ligand sets (SDF).
inline constexpr char kComplexFolder[] = "/usr/share/RDKit/Contrib/CalcLigRMSD/data/";
inline constexpr char kCdk2File[] = "/usr/share/RDKit/Contrib/Fastcluster/testdata/cdk2.sdf";
inline constexpr char kEgfrFile[] = "/usr/share/RDKit/Contrib/PBF/testData/egfr.sdf";
inline constexpr char kBzrFile[] = "/usr/share/RDKit/Projects/DbCLI/testData/bzr.sdf";

// "PATH is absent (package rdkit-data)".
std::string RdkitDataAbsent(const std::string& path);

// The PDB files of kComplexFolder, sorted by path; empty when the folder is absent.
std::vector<std::string> ComplexPdbFiles();

}  // namespace QvTest

#endif
