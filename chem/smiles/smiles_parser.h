// The SMILES reader: one SMILES text (organic subset, bracket atoms, bonds, branches, ring
// closures, dots, reactions, the lenient forms, a trailing title) becomes atoms and bonds of
// a molecule, which the finishing steps complete and kekulization gives bond orders.

#ifndef QV_CHEM_SMILES_SMILES_PARSER_H
#define QV_CHEM_SMILES_SMILES_PARSER_H

#include <cstdint>
#include <string>
#include <unordered_map>  // attachment-closure directions by bond index
#include <vector>

#include "chem/model/atom_base.h"
#include "chem/model/bond_base.h"
#include "chem/model/mol_base.h"

namespace QvChem {

// Four one-byte switches, all off by default.
struct QvSmilesParserOptions {
  bool noKekulize = false;  // bond orders are the integer bond types; no kekulization
  bool strict = false;      // every lenient form is an error; strict end checks apply
  bool quiet = false;       // no parse-failure report, no kekulization messages
  bool extensions = false;  // a CXSMILES block may follow the SMILES
};

// An attachment-closure ("&") bond with the direction written at each of its ends; a
// direction of 10 means none was written there.
struct QvClosureDirection {
  unsigned bondIdx = 0;
  QvBondBase* bond = nullptr;
  QvAtomBase* firstAtom = nullptr;
  int firstDirection = 10;
  QvAtomBase* secondAtom = nullptr;
  int secondDirection = 10;
};

using QvClosureDirectionMap = std::unordered_map<unsigned, QvClosureDirection>;

class QvSmilesParser {
 public:
  // The options are borrowed for the parser's lifetime; null means all switches off.
  explicit QvSmilesParser(const QvSmilesParserOptions* options);
  QvSmilesParser(const QvSmilesParser&) = delete;
  QvSmilesParser& operator=(const QvSmilesParser&) = delete;
  virtual ~QvSmilesParser();

  // One parse without kekulization, appended to what the molecule holds. On failure the
  // molecule keeps what was read, finished as far as it goes.
  bool Parse(QvMolBase& mol, const char* text);

  // Completes the molecule after the token loop; the out-flags are cleared first.
  void Finish(QvMolBase& mol, bool reportCisTrans, bool* cisTransProblem = nullptr,
              bool* stereoGroupProblem = nullptr);
  // Hydrogens of the organic-subset atoms made by this parse, by the parser's own table.
  void AssignImplicitHydrogens(QvMolBase& mol);
  // False when an enhanced stereo group had to be removed.
  bool AssignAtomStereo(QvMolBase& mol);
  // False when some double bond had conflicting directions.
  bool AssignBondStereo(QvMolBase& mol);

 private:
  struct Attachment {
    QvAtomBase* atom;
    uint32_t number;
    uint32_t order;
    int32_t direction;
  };
  struct StereoHydrogens {
    QvAtomBase* atom;
    unsigned count;
  };
  struct Chirality {
    QvAtomBase* atom;
    unsigned value;
  };
  struct BondDirection {
    QvBondBase* bond;
    int direction;
  };

  void ResetState();
  bool ParseTokens(QvMolBase& mol, const char* text);
  bool ParseBracketAtom(QvMolBase& mol);
  bool ParseChirality(QvAtomBase* atom);
  QvAtomBase* AddAtom(QvMolBase& mol, unsigned atomicNum, bool aromatic);
  bool CloseRing(QvMolBase& mol, unsigned number);
  bool AttachmentClosure(QvMolBase& mol);
  bool SetPendingOrder(unsigned order);
  bool SetPendingDirection(int direction);
  bool ReadNumber(unsigned& value);
  bool ReadNumberStrict(unsigned& value);
  bool Reject();
  // Seam where a CXSMILES block after the SMILES is read; returns false when a block it
  // accepted is malformed. Until blocks are read, every block stays title text.
  bool OfferExtensionBlock(QvMolBase& mol);
  bool ReportProblem(const char* message) const;
  void StoreTitle(QvMolBase& mol, const char* from) const;

  const QvSmilesParserOptions* options_;
  const char* pos_ = nullptr;
  const char* start_ = nullptr;
  const char* smilesEnd_ = nullptr;  // first character after the SMILES
  bool used_ = false;
  int pendingDirection_ = 0;
  unsigned pendingOrder_ = 0;
  unsigned firstNewAtomIdx_ = 0;
  unsigned firstNewGroup_ = 0;
  QvAtomBase* current_ = nullptr;
  std::vector<QvAtomBase*> branches_;
  std::vector<Attachment> attachments_;
  QvBondBase* rings_[100] = {};
  int openRings_ = 0;
  std::vector<StereoHydrogens> stereoHydrogens_;
  std::vector<Chirality> chiralities_;
  std::vector<BondDirection> bondDirections_;
  QvClosureDirectionMap closureDirections_;
  std::vector<QvAtomBase*> bracketAtoms_;
  bool reaction_ = false;
  unsigned reactionRole_ = 0;
  bool ambiguousTitle_ = false;
};

// Elements that a lower-case bracket symbol marks aromatic; any other element written in
// lower case is read as the plain element.
bool QvIsAromaticBracketElement(unsigned atomicNum);

// Parses and kekulizes; true on success. A null text fails without a message.
bool QvParseSmiles(QvMolBase& mol, const char* smiles, const QvSmilesParserOptions& options);
bool QvParseSmiles(QvMolBase& mol, const std::string& smiles,
                   const QvSmilesParserOptions& options);
bool QvParseSmiles(QvMolBase& mol, const std::string& smiles, bool noKekulize = false,
                   bool strict = false);

}  // namespace QvChem

#endif
