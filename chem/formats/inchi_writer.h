// InChI and InChIKey creation through the IUPAC InChI library: the molecule's atoms, bonds,
// wedge marks and tetrahedral and cis/trans stereo filled into the library's input records,
// with every narrowing checked. The library is not reentrant; every call into it holds the
// lock of QvGetInChILock.

#ifndef QV_CHEM_FORMATS_INCHI_WRITER_H
#define QV_CHEM_FORMATS_INCHI_WRITER_H

#include <cstdint>
#include <mutex>  // the library lock
#include <string>

#include "chem/model/atom_base.h"
#include "chem/model/mol_base.h"

namespace QvChem {

class QvInChIOptions {
 public:
  QvInChIOptions() = default;
  // From the InChI output flavour bits: 0x01 AddH, 0x02 Stereo, 0x04 Chirality, 0x08 FixedH,
  // 0x10 RecMet, 0x20 SRel, 0x40 SRac.
  explicit QvInChIOptions(unsigned flavour);

  bool GetChirality() const { return Chirality; }
  bool GetStereo() const { return Stereo; }

  bool MakeKey = false;
  bool AppendAuxInfo = false;
  bool AddH = false;
  bool Stereo = false;
  bool SRel = false;
  bool SRac = false;
  bool Chirality = false;
  bool SUU = false;
  bool SLUUD = false;
  bool FixedH = false;
  bool RecMet = false;
  bool NPZz = false;
  int32_t Timeout = 60;
};

// The option text handed to the library: " /DoNotAddH /W60" for the default flavour.
std::string QvInChIOptionString(const QvInChIOptions& options);
// The InChI (or the key, or the InChI, a line feed and the auxiliary information); empty,
// with a warning, when it cannot be made. The molecule is not changed.
std::string QvCreateInChI(const QvMolBase& mol, const QvInChIOptions& options);
std::string QvCreateInChIKey(const QvMolBase& mol, const QvInChIOptions& options);
// The process-wide lock around the library.
std::mutex& QvGetInChILock();

}  // namespace QvChem

#endif
