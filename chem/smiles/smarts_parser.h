// The SMARTS reader: turns a pattern (reaction patterns, component groups and recursive
// $() patterns included) into a query molecule whose atoms and bonds carry match
// expressions, with the source text, maps, roles and title recorded on the query.

#ifndef QV_CHEM_SMILES_SMARTS_PARSER_H
#define QV_CHEM_SMILES_SMARTS_PARSER_H

#include <string>
#include <utility>
#include <vector>

#include "chem/model/query_expr_base.h"
#include "chem/model/query_molecule.h"

namespace QvChem {

namespace QvSmartsFlag {
enum : unsigned {
  RingTerms = 1,  // ring terms implied by rings of the query graph
  Compact = 2,    // implied minimum degrees and expression compaction
};
}

// Component-group numbers of query atoms are kept under this fixed numeric tag.
inline constexpr unsigned QvSmartsComponentGroupTag = 56;

// Parses text into the empty query; a null or empty text succeeds and touches nothing. On
// failure the error is reported (reason, pattern, caret line) and the query keeps what was
// made before the error.
bool QvParseSmarts(QvQMolBase& query, const char* text, unsigned flags);

unsigned QvGetSmartsExprTag();
const char* QvGetLeavingGroupTagName();

// Steps of the scan, also used on their own.
// A bare "H" alone or beside only a mass and/or charge is the element hydrogen; gives the
// expression to keep (expr itself, possibly edited, or a replacement; expr is then freed).
QvExprBase* QvBareHToHydrogen(QvExprBase* expr);
// The implicit hydrogen of an atom written first is its first neighbour: inverts the
// stereo terms written beside an H count of one.
void QvAdjustLeadingAtomChirality(QvExprBase* expr);
// 2 becomes 3, anything else 2.
void QvInvertAtomStereo(QvExprBase* expr);
// The first stereo value reachable through AND (right side first), or 0.
int QvFindStereoValue(const QvExprBase* expr);

// The state of one parse.
class QvSmartsParser {
 public:
  // depth: the nesting already spent by enclosing recursive patterns.
  QvSmartsParser(unsigned flags, unsigned depth);
  QvSmartsParser(const QvSmartsParser&) = delete;
  QvSmartsParser& operator=(const QvSmartsParser&) = delete;
  ~QvSmartsParser();

  bool ParseString(QvQMolBase& query, const char* text);

 private:
  bool ParseBracketAtom(QvQMolBase& query);
  bool ParseOrganicAtom(QvQMolBase& query);
  bool AddAtom(QvQMolBase& query, const QvExprBase& expr, const char* textBegin,
               const char* textEnd, unsigned mapIdx, bool leavingGroup);
  bool ParseRingClosure(QvQMolBase& query);
  bool ParseBondExprAt();

  QvExprBase* ParseAtomExpr();
  QvExprBase* ParseAtomOr();
  QvExprBase* ParseAtomAnd();
  QvExprBase* ParseAtomUnary();
  QvExprBase* ParseAtomPrimitive();
  QvExprBase* ParseRecursive();
  QvExprBase* ParseChangeBlock(QvExprBase* expr);

  QvExprBase* ParseBondOr();
  QvExprBase* ParseBondLevel0();
  QvExprBase* ParseBondAnd();
  QvExprBase* ParseBondUnary();
  QvExprBase* ParseBondPrimitive();

  // Counts a new expression node against the nesting budget; false (reported) past it.
  bool ChargeNode(unsigned nodes = 1);
  bool ReportError();
  bool ReportErrorAt(const char* position);

  const char* cursor_ = nullptr;
  const char* start_ = nullptr;
  QvAtomBase* previous_ = nullptr;
  std::vector<QvAtomBase*> branches_;
  std::vector<std::pair<QvBondBase*, int>> openClosures_;
  // Ring-closure bonds whose expression was written at the closing digit: their direction
  // marks read from the closing atom, not from the bond's begin atom (the opening atom).
  std::vector<unsigned> closedWithExpr_;
  unsigned flags_;
  unsigned depth_;
  unsigned exprNodes_ = 0;

  QvExprBase* pendingBond_ = nullptr;
  std::string pendingBondText_;
  unsigned role_ = 0;
  unsigned group_ = 0;
  unsigned nextGroup_ = 1;
  unsigned arrows_ = 0;
};

}  // namespace QvChem

#endif
