/*
 * Reads a SMARTS text left to right and builds the query molecule as it goes. One cursor is shared
 * by the reading routines; the scan picks a routine by the next character, the expression routines
 * descend by operator precedence, and their trees are stored on the new atom or bond. A bond
 * expression waits as pending until the next atom or ring digit uses it up. A $() term is cut out
 * and handed to a fresh parser that continues the nesting budget. Bond stereo and the role of the
 * first reaction part are settled after the scan.
 */
#include "chem/smiles/smarts_parser.h"

#include <cstring>
#include <memory>

#include "chem/model/element_data.h"
#include "chem/model/mol_factory.h"  // fresh queries for recursive patterns
#include "chem/smiles/implied_terms.h"
#include "chem/smiles/query_expr.h"
#include "chem/smiles/query_walkers.h"
#include "chem/smiles/smarts_stereo.h"
#include "chem/smiles/subsearch.h"
#include "foundation/error_handler.h"
#include "foundation/scratch_array.h"
#include "foundation/tag_registry.h"

namespace QvChem {

namespace {

using Owned = std::unique_ptr<QvExprBase>;

// Expression nodes and recursive patterns share one nesting budget, so that neither deep
// trees nor deeply nested $() patterns can exhaust the stack of the walks over them.
constexpr unsigned kMaxNesting = 1000;
// The price of one $() level, charged on top of the nodes counted so far. With nothing else
// charged, 40 levels use up the 1000.
constexpr unsigned kRecursionCost = 25;
constexpr int kMaxNumber = 99999999;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// A run of digits into value; false without digits or past kMaxNumber (the run is still
// consumed so the caret lands after it).
bool ReadNumber(const char*& p, int& value) {
  if (!IsDigit(*p)) return false;
  long long number = 0;
  bool fits = true;
  while (IsDigit(*p)) {
    number = number * 10 + (*p - '0');
    // Clamping keeps the running number small however many digits follow, so it cannot overflow;
    // fits remembers the failure.
    if (number > kMaxNumber) {
      fits = false;
      number = kMaxNumber;
    }
    ++p;
  }
  value = static_cast<int>(number);
  return fits;
}

// Atomic number of a bracket element symbol of 2 to 111, 0 when unknown.
unsigned ElementOfSymbol(const char* symbol, std::size_t length) {
  // Starts at 2 so that H stays a hydrogen-count primitive. Comparing the length as well keeps C
  // from matching Cl.
  for (unsigned z = 2; z <= 111; ++z) {
    const char* known = QvGetAtomicSymbol(z);
    if (std::strlen(known) == length && std::strncmp(known, symbol, length) == 0) return z;
  }
  return 0;
}

bool IsAliphaticOrganic(unsigned z) {
  return z == 6 || z == 7 || z == 8 || z == 15 || z == 16 || z == 33 || z == 34 || z == 52;
}

QvExprBase* UpperElement(unsigned z) {
  if (IsAliphaticOrganic(z)) return new QvAromElemExpr(false, static_cast<int>(z));
  return new QvElementExpr(static_cast<int>(z));
}

bool IsBondPrimitiveStart(char c) {
  return c == '-' || c == '=' || c == '#' || c == '$' || c == ':' || c == '~' || c == '@' ||
         c == '/' || c == '\\';
}

bool IsBondDispatch(char c) { return c == '!' || IsBondPrimitiveStart(c); }

// An H written without a number is stored as the range -1 to -1, so H1 is not bare. That
// difference makes [H] a hydrogen atom, while [H1] stays a demand for one hydrogen on the atom.
bool IsBareH(const QvExprBase* expr) {
  if (!expr || expr->GetExprType() != QvExprKind::HCount) return false;
  const auto* range = static_cast<const QvHCountExpr*>(expr);
  return range->GetLow() == -1 && range->GetHigh() == -1;
}

bool IsOneH(const QvExprBase* expr) {
  if (!expr || expr->GetExprType() != QvExprKind::HCount) return false;
  const auto* range = static_cast<const QvHCountExpr*>(expr);
  return (range->GetLow() == -1 && range->GetHigh() == -1) ||
         (range->GetLow() == 1 && range->GetHigh() == 1);
}

bool IsMassOrCharge(const QvExprBase* expr) {
  return expr && (expr->GetExprType() == QvExprKind::Mass ||
                  expr->GetExprType() == QvExprKind::Charge);
}

QvAndExpr* AsAnd(QvExprBase* expr) {
  return expr && expr->GetExprType() == QvExprKind::And ? static_cast<QvAndExpr*>(expr)
                                                         : nullptr;
}

// Replaces a bare H child of node by hydrogen when the other child passes test.
template <class Test>
bool ReplaceBareHChild(QvAndExpr* node, Test otherOk) {
  if (IsBareH(node->GetLeft()) && otherOk(node->GetRight())) {
    node->SetLeft(new QvElementExpr(1));
    return true;
  }
  if (IsBareH(node->GetRight()) && otherOk(node->GetLeft())) {
    node->SetRight(new QvElementExpr(1));
    return true;
  }
  return false;
}

// Whether expr holds the kind through nested ANDs only.
template <class Test>
bool HoldsThroughAnd(const QvExprBase* expr, Test test) {
  // Follows left children in the loop and recurses only to the right. The parser builds long ANDs
  // to the left, so the recursion stays shallow. OR and NOT stop the walk, since a term below them
  // is not demanded outright.
  while (expr) {
    if (test(expr)) return true;
    if (expr->GetExprType() != QvExprKind::And) return false;
    const auto* node = static_cast<const QvAndExpr*>(expr);
    if (HoldsThroughAnd(node->GetRight(), test)) return true;
    expr = node->GetLeft();
  }
  return false;
}

void InvertStereoThroughAnd(QvExprBase* expr) {
  while (expr) {
    if (expr->GetExprType() == QvExprKind::Stereo) {
      QvInvertAtomStereo(expr);
      return;
    }
    QvAndExpr* node = AsAnd(expr);
    if (!node) return;
    InvertStereoThroughAnd(node->GetRight());
    expr = node->GetLeft();
  }
}

bool IsStereo(const QvExprBase* e) { return e->GetExprType() == QvExprKind::Stereo; }

// True once the inversion was made, which ends the walk.
bool AdjustLeading(QvExprBase* expr) {
  if (!expr) return false;
  switch (expr->GetExprType()) {
    case QvExprKind::Or: {
      auto* node = static_cast<QvOrExpr*>(expr);
      return AdjustLeading(node->GetLeft()) || AdjustLeading(node->GetRight());
    }
    case QvExprKind::Not:
      return AdjustLeading(static_cast<QvNotExpr*>(expr)->GetChild());
    case QvExprKind::And: {
      auto* node = static_cast<QvAndExpr*>(expr);
      const auto oneH = [](const QvExprBase* e) { return IsOneH(e); };
      // [C@H] parses as ((C and @) and H): the left side holds the stereo term and the right side
      // one hydrogen, so 3 becomes 2. If the two terms sit deeper on the same side, the descent
      // below finds the node that parts them.
      if (HoldsThroughAnd(node->GetLeft(), IsStereo) && HoldsThroughAnd(node->GetRight(), oneH)) {
        InvertStereoThroughAnd(node->GetLeft());
        return true;
      }
      if (HoldsThroughAnd(node->GetRight(), IsStereo) && HoldsThroughAnd(node->GetLeft(), oneH)) {
        InvertStereoThroughAnd(node->GetRight());
        return true;
      }
      return AdjustLeading(node->GetLeft()) || AdjustLeading(node->GetRight());
    }
    default:
      return false;
  }
}

bool ParseSmartsNested(QvQMolBase& query, const char* text, unsigned flags, unsigned depth) {
  // An empty text counts as parsed and leaves the query as it was, without a source tag.
  if (!text || !*text) return true;
  bool parsed = false;
  {
    QvSmartsParser parser(flags, depth);
    parsed = parser.ParseString(query, text);
  }
  // Both passes need a complete query, so they are skipped after a failed parse. Recursive
  // patterns come through here too and have had their own passes by the time the outer query is
  // treated.
  if (parsed && (flags & QvSmartsFlag::RingTerms)) QvAddQueryRingTerms(query);
  if (parsed && (flags & QvSmartsFlag::Compact)) QvCompactQueryExprs(query);
  query.SetData<unsigned>(QvGetQuerySourceTag(), 3u);
  return parsed;
}

}  // namespace

unsigned QvGetSmartsExprTag() {
  static const unsigned tag = QvSystem::QvGetTag("SMARTSExpr");
  return tag;
}

const char* QvGetLeavingGroupTagName() { return "LeavingGroup"; }

bool QvParseSmarts(QvQMolBase& query, const char* text, unsigned flags) {
  return ParseSmartsNested(query, text, flags, 0);
}

void QvInvertAtomStereo(QvExprBase* expr) {
  if (!expr || expr->GetExprType() != QvExprKind::Stereo) return;
  auto* stereo = static_cast<QvStereoExpr*>(expr);
  stereo->SetStereo(stereo->GetStereo() == 2 ? 3 : 2);
}

void QvAdjustLeadingAtomChirality(QvExprBase* expr) { AdjustLeading(expr); }

int QvFindStereoValue(const QvExprBase* expr) {
  // The right child is asked first, so of several marks joined by AND the one written last wins.
  // Marks below OR or NOT give 0.
  if (!expr) return 0;
  if (expr->GetExprType() == QvExprKind::Stereo)
    return static_cast<const QvStereoExpr*>(expr)->GetStereo();
  if (expr->GetExprType() != QvExprKind::And) return 0;
  const auto* node = static_cast<const QvAndExpr*>(expr);
  const int right = QvFindStereoValue(node->GetRight());
  return right != 0 ? right : QvFindStereoValue(node->GetLeft());
}

// Takes ownership of expr and returns the tree to use from then on, which is a new node when the
// whole expression is a bare H. Inside larger trees H turns into hydrogen only next to mass and
// charge terms: [2H] and [H+] name hydrogen, while [CH] keeps its count.
QvExprBase* QvBareHToHydrogen(QvExprBase* expr) {
  if (IsBareH(expr)) {
    delete expr;
    return new QvElementExpr(1);
  }
  QvAndExpr* node = AsAnd(expr);
  if (!node) return expr;
  if (ReplaceBareHChild(node, IsMassOrCharge)) return expr;
  // (H with a mass or charge) with a mass or charge, in either order.
  const auto hWithMassOrCharge = [](QvExprBase* side) {
    QvAndExpr* inner = AsAnd(side);
    return inner && ((IsBareH(inner->GetLeft()) && IsMassOrCharge(inner->GetRight())) ||
                     (IsBareH(inner->GetRight()) && IsMassOrCharge(inner->GetLeft())));
  };
  // [2H+] parses as ((2 and H) and +), so the H sits one level down, in the left child.
  for (QvExprBase* side : {node->GetLeft(), node->GetRight()}) {
    QvExprBase* other = side == node->GetLeft() ? node->GetRight() : node->GetLeft();
    if (hWithMassOrCharge(side) && IsMassOrCharge(other)) {
      ReplaceBareHChild(AsAnd(side), IsMassOrCharge);
      return expr;
    }
  }
  // (mass and charge) with H, in either order.
  const auto massAndCharge = [](const QvExprBase* side) {
    const auto* inner = side && side->GetExprType() == QvExprKind::And
                            ? static_cast<const QvAndExpr*>(side)
                            : nullptr;
    if (!inner || !inner->GetLeft() || !inner->GetRight()) return false;
    const unsigned a = inner->GetLeft()->GetExprType();
    const unsigned b = inner->GetRight()->GetExprType();
    return (a == QvExprKind::Mass && b == QvExprKind::Charge) ||
           (a == QvExprKind::Charge && b == QvExprKind::Mass);
  };
  ReplaceBareHChild(node, massAndCharge);
  return expr;
}

// ---- parser state

QvSmartsParser::QvSmartsParser(unsigned flags, unsigned depth) : flags_(flags), depth_(depth) {}

QvSmartsParser::~QvSmartsParser() { delete pendingBond_; }

// Prints the text and, under it, a caret after as many blanks as position lies behind the start;
// position must therefore point into the same text. The fixed false lets callers return the call
// directly.
bool QvSmartsParser::ReportErrorAt(const char* position) {
  QvSystem::QvErrorHandler::Warning("Unable to parse SMARTS");
  QvSystem::QvErrorHandler::Warning("%s", start_);
  const std::string blanks(static_cast<std::size_t>(position - start_), ' ');
  QvSystem::QvErrorHandler::Warning("%s^", blanks.c_str());
  return false;
}

bool QvSmartsParser::ReportError() { return ReportErrorAt(cursor_); }

// exprNodes_ starts at 0 for each bracket atom and bond expression, while depth_ carries what the
// enclosing patterns have used, so the sum bounds the nesting across all levels.
bool QvSmartsParser::ChargeNode(unsigned nodes) {
  exprNodes_ += nodes;
  if (depth_ + exprNodes_ <= kMaxNesting) return true;
  return ReportError();
}

// ---- the scan

bool QvSmartsParser::ParseString(QvQMolBase& query, const char* text) {
  // Needs a fresh parser: apart from these two pointers no state is set back here.
  start_ = cursor_ = text;
  while (*cursor_ && !IsBlank(*cursor_)) {
    const char c = *cursor_;
    if (IsBondDispatch(c)) {
      if (!previous_ || pendingBond_) return ReportError();
      if (!ParseBondExprAt()) return false;
    } else if (IsDigit(c) || c == '%') {
      if (!previous_) return ReportError();
      if (!ParseRingClosure(query)) return false;
    } else if (c == '(') {
      // After an atom the parenthesis opens a branch, and the atom is remembered for the return.
      // With no atom before it, it opens a component group, which cannot nest.
      if (previous_) {
        branches_.push_back(previous_);
      } else {
        if (group_ != 0) return ReportError();
        group_ = nextGroup_++;
      }
      ++cursor_;
    } else if (c == ')') {
      // Branches are closed before the group. In (C(O)C) the first closing parenthesis goes back
      // to the carbon and the second ends the group.
      if (!branches_.empty()) {
        previous_ = branches_.back();
        branches_.pop_back();
      } else {
        if (group_ == 0) return ReportError();
        group_ = 0;
      }
      ++cursor_;
    } else if (c == '.') {
      if (!branches_.empty() || pendingBond_) return ReportError();
      previous_ = nullptr;
      ++cursor_;
    } else if (c == '>') {
      if (!branches_.empty() || !openClosures_.empty() || group_ != 0) return ReportError();
      previous_ = nullptr;
      if (++arrows_ > 2) return false;
      // role_ is 0 up to the first arrow. The atoms read by then are given role 1 after the scan,
      // once it is known that the text is a reaction.
      role_ = arrows_ == 1 ? 2 : 3;
      ++cursor_;
    } else if (c == '[') {
      if (!ParseBracketAtom(query)) return false;
    } else {
      if (!ParseOrganicAtom(query)) return false;
    }
  }

  if (!branches_.empty() || !openClosures_.empty()) return ReportError();
  // One arrow alone is no reaction: C>O fails, C>>O passes.
  if (arrows_ != 0 && arrows_ != 2) return ReportError();

  const char* title = cursor_;
  while (IsBlank(*title)) ++title;
  query.SetTitle(*title ? title : text);

  if (query.NumBonds() != 0) {
    const unsigned bondCount = query.GetMaxBondIdx();
    QV_SCRATCH_ARRAY(std::int32_t, marks, bondCount);
    for (unsigned i = 0; i < bondCount; ++i) marks[i] = 0;
    std::unique_ptr<QvSystem::QvIterBase<QvQBondBase>> bond(query.GetQBonds());
    for (; bond->IsValid(); bond->Next())
      marks[bond->Target()->GetIdx()] = QvFindStereoValue(QvGetQueryExpr(*bond->Target()));
    // A mark written at a closing digit reads from the closing atom, as in SMILES: turned
    // here to read from the begin atom like every other mark.
    for (unsigned idx : closedWithExpr_) {
      std::int32_t& mark = marks[idx];
      // Subtracting from 3 swaps 1 and 2, and subtracting from 11 swaps 5 and 6, so slash and
      // backslash trade places while the question-mark forms stay among themselves.
      if (mark == 1 || mark == 2) mark = 3 - mark;
      else if (mark == 5 || mark == 6) mark = 11 - mark;
    }
    // Must wait until here, as a ring bond has no end atom before its closing digit is read; the
    // check on openClosures_ has made sure that none is left open.
    QvAssignSmartsBondStereo(query, marks);
  }

  if (arrows_ == 2) {
    query.SetRxn(true);
    std::unique_ptr<QvSystem::QvIterBase<QvAtomBase>> atom(query.GetAtoms());
    for (; atom->IsValid(); atom->Next()) {
      // Relies on atoms coming in the order they were read: the first one with a role marks the
      // end of those before the first arrow.
      if (atom->Target()->GetRxnRole() != 0) break;
      atom->Target()->SetRxnRole(1);
    }
  }
  return true;
}

// Every atom, bracketed or not, ends up here. The caller keeps ownership of expr; a pending bond
// is used up on success.
bool QvSmartsParser::AddAtom(QvQMolBase& query, const QvExprBase& expr, const char* textBegin,
                             const char* textEnd, unsigned mapIdx, bool leavingGroup) {
  QvAtomBase* atom = query.NewAtom(0u);
  if (!atom) return ReportError();
  auto* qatom = dynamic_cast<QvQAtomBase*>(atom);
  QvQBase* holder = qatom ? QvGetQueryHolder(*qatom) : nullptr;
  if (!holder) return ReportError();
  holder->SetExpr(expr);
  atom->SetData<std::string>(QvGetSmartsExprTag(), std::string(textBegin, textEnd));
  if (mapIdx != 0) atom->SetMapIdx(mapIdx);
  if (leavingGroup) atom->SetData<bool>(QvSystem::QvGetTag(QvGetLeavingGroupTagName()), true);
  if (role_ != 0) atom->SetRxnRole(role_);
  if (group_ != 0) atom->SetData<unsigned>(QvSmartsComponentGroupTag, group_);

  if (previous_) {
    QvBondBase* bond = query.NewBond(previous_, atom, 0);
    QvQBase* bondHolder = bond ? dynamic_cast<QvQBase*>(bond) : nullptr;
    if (!bondHolder) return ReportError();
    if (pendingBond_) {
      bondHolder->SetExpr(*pendingBond_);
      bond->SetData<std::string>(QvGetSmartsExprTag(), pendingBondText_);
    } else {
      bondHolder->SetExpr(QvDefaultEdgeExpr());
    }
  } else {
    // Only an atom with no predecessor is adjusted, on the expression its holder keeps and not on
    // the caller's.
    QvAdjustLeadingAtomChirality(holder->GetExpr());
  }
  previous_ = atom;
  delete pendingBond_;
  pendingBond_ = nullptr;
  pendingBondText_.clear();
  return true;
}

// Outside brackets only this short list of symbols is allowed; any other character is an error
// with the cursor still on it. These terms are not charged to the nesting budget, as each is a
// single node.
bool QvSmartsParser::ParseOrganicAtom(QvQMolBase& query) {
  const char* begin = cursor_;
  Owned expr;
  switch (*cursor_) {
    case '*': expr.reset(new QvConstExpr()); break;
    case 'A': expr.reset(new QvAromaticExpr(false)); break;
    case 'a': expr.reset(new QvAromaticExpr(true)); break;
    case 'B':
      if (cursor_[1] == 'r') {
        ++cursor_;
        expr.reset(new QvElementExpr(35));
      } else {
        expr.reset(new QvElementExpr(5));
      }
      break;
    case 'C':
      if (cursor_[1] == 'l') {
        ++cursor_;
        expr.reset(new QvElementExpr(17));
      } else {
        expr.reset(new QvAromElemExpr(false, 6));
      }
      break;
    case 'F': expr.reset(new QvElementExpr(9)); break;
    case 'I': expr.reset(new QvElementExpr(53)); break;
    case 'N': expr.reset(new QvAromElemExpr(false, 7)); break;
    case 'O': expr.reset(new QvAromElemExpr(false, 8)); break;
    case 'P': expr.reset(new QvAromElemExpr(false, 15)); break;
    case 'S': expr.reset(new QvAromElemExpr(false, 16)); break;
    case 'c': expr.reset(new QvAromElemExpr(true, 6)); break;
    case 'n': expr.reset(new QvAromElemExpr(true, 7)); break;
    case 'o': expr.reset(new QvAromElemExpr(true, 8)); break;
    case 'p': expr.reset(new QvAromElemExpr(true, 15)); break;
    case 's': expr.reset(new QvAromElemExpr(true, 16)); break;
    default:
      return ReportError();
  }
  ++cursor_;
  return AddAtom(query, *expr, begin, cursor_, 0, false);
}

bool QvSmartsParser::ParseBracketAtom(QvQMolBase& query) {
  const char* begin = cursor_;
  ++cursor_;
  exprNodes_ = 0;
  Owned expr(ParseAtomExpr());
  if (!expr) return false;
  expr.reset(QvBareHToHydrogen(expr.release()));

  bool leavingGroup = false;
  if (std::strncmp(cursor_, "{LG}", 4) == 0) {
    leavingGroup = true;
    cursor_ += 4;
  }
  // Outside the product part a brace stays unread and fails the bracket check below.
  if (*cursor_ == '{' && role_ == 3) expr.reset(ParseChangeBlock(expr.release()));

  unsigned mapIdx = 0;
  if (*cursor_ == ':') {
    ++cursor_;
    int value = 0;
    if (!ReadNumber(cursor_, value)) return ReportError();
    if (value == 0)
      QvSystem::QvErrorHandler::Warning("invalid map index '0' used");
    mapIdx = static_cast<unsigned>(value);
  }
  if (*cursor_ != ']') return ReportError();
  ++cursor_;
  return AddAtom(query, *expr, begin, cursor_, mapIdx, leavingGroup);
}

// "{" [charge change] ["H" [hydrogen change]] ["@" | "@@"] "}" on a product atom. A sign or
// an "H" without digits stands for a change of one.
QvExprBase* QvSmartsParser::ParseChangeBlock(QvExprBase* expr) {
  // p runs ahead while cursor_ stays on the brace, so a malformed block leaves both the cursor and
  // the expression as they were. {-H2@} adds a charge change of -1, a hydrogen change of 2 and
  // parity 3.
  Owned result(expr);
  const char* p = cursor_ + 1;
  const auto readSigned = [&p](int& change) {
    int sign = 1;
    bool given = false;
    if (*p == '+' || *p == '-') {
      sign = *p == '-' ? -1 : 1;
      given = true;
      ++p;
    }
    // The preset 1 survives when no digits follow, so {-} means -1 and {+2} means 2; nothing at
    // all gives 0 and false.
    int number = 1;
    if (ReadNumber(p, number)) given = true;
    change = given ? sign * number : 0;
    return given;
  };
  int chargeChange = 0;
  readSigned(chargeChange);
  int hydrogenChange = 0;
  if (*p == 'H') {
    ++p;
    if (!readSigned(hydrogenChange)) hydrogenChange = 1;
  }
  int parity = 0;
  if (*p == '@') {
    ++p;
    parity = 3;
    if (*p == '@') {
      ++p;
      parity = 2;
    }
  }
  if (*p != '}') return result.release();  // not applied; the "]" check reports it
  cursor_ = p + 1;
  if (chargeChange != 0) result.reset(new QvAndExpr(result.release(),
                                                    new QvFormalChargeChangeExpr(chargeChange)));
  if (hydrogenChange != 0)
    result.reset(new QvAndExpr(result.release(), new QvHCountChangeExpr(-1, hydrogenChange)));
  if (parity != 0)
    result.reset(new QvAndExpr(result.release(), new QvAtomParityChangeExpr(parity)));
  return result.release();
}

// The first use of a number opens a bond with no end atom, the second fills in the end and frees
// the number for reuse. In C1CCCCC1 the bond is made at the first carbon and completed at the
// sixth.
bool QvSmartsParser::ParseRingClosure(QvQMolBase& query) {
  int number = 0;
  if (*cursor_ == '%') {
    // Exactly two digits belong to the percent form, so %123 is closure 12 followed by closure 3.
    if (!IsDigit(cursor_[1]) || !IsDigit(cursor_[2])) return ReportError();
    number = (cursor_[1] - '0') * 10 + (cursor_[2] - '0');
    cursor_ += 3;
  } else {
    number = *cursor_ - '0';
    ++cursor_;
  }
  for (auto open = openClosures_.begin(); open != openClosures_.end(); ++open) {
    if (open->second != number) continue;
    QvBondBase* bond = open->first;
    // A ring closure back onto its own atom would make a bond from an atom to itself.
    if (bond->GetBgn() == previous_) return ReportErrorAt(cursor_ - 1);
    openClosures_.erase(open);
    bond->SetEnd(previous_);
    // A symbol at the closing digit replaces what the opening digit stored. C=1CC1 keeps the
    // double bond from the opening, and C1CC=1 overwrites the default.
    if (pendingBond_) {
      dynamic_cast<QvQBase*>(bond)->SetExpr(*pendingBond_);
      bond->SetData<std::string>(QvGetSmartsExprTag(), pendingBondText_);
      closedWithExpr_.push_back(bond->GetIdx());
    }
    delete pendingBond_;
    pendingBond_ = nullptr;
    pendingBondText_.clear();
    return true;
  }
  QvBondBase* bond = query.NewBond(previous_, nullptr, 0);
  QvQBase* holder = bond ? dynamic_cast<QvQBase*>(bond) : nullptr;
  if (!holder) return ReportError();
  if (pendingBond_) {
    holder->SetExpr(*pendingBond_);
    bond->SetData<std::string>(QvGetSmartsExprTag(), pendingBondText_);
  } else {
    holder->SetExpr(QvDefaultEdgeExpr());
  }
  openClosures_.emplace_back(bond, number);
  delete pendingBond_;
  pendingBond_ = nullptr;
  pendingBondText_.clear();
  return true;
}

// ---- atom expressions

QvExprBase* QvSmartsParser::ParseAtomExpr() {
  // The loosest level: the semicolon is an AND that binds weaker than the comma, so [C,N;H1]
  // becomes ((C or N) and H1).
  Owned left(ParseAtomOr());
  if (!left) return nullptr;
  while (*cursor_ == ';') {
    ++cursor_;
    Owned right(ParseAtomOr());
    if (!right || !ChargeNode()) return nullptr;
    left.reset(new QvAndExpr(left.release(), right.release()));
  }
  return left.release();
}

QvExprBase* QvSmartsParser::ParseAtomOr() {
  // The comma binds weaker than the AND of neighbouring terms: [C,NH1] becomes (C or (N and H1)).
  Owned left(ParseAtomAnd());
  if (!left) return nullptr;
  while (*cursor_ == ',') {
    ++cursor_;
    Owned right(ParseAtomAnd());
    if (!right || !ChargeNode()) return nullptr;
    left.reset(new QvOrExpr(left.release(), right.release()));
  }
  return left.release();
}

QvExprBase* QvSmartsParser::ParseAtomAnd() {
  Owned left(ParseAtomUnary());
  if (!left) return nullptr;
  for (;;) {
    const char c = *cursor_;
    // Everything but these characters starts another operand, so CH and C&H give the same tree.
    // The brace and the colon belong to ParseBracketAtom.
    if (c == ']' || c == ':' || c == '\0' || c == ',' || c == ';' || c == '{') break;
    if (c == '&') ++cursor_;
    const char* before = cursor_;
    Owned right(ParseAtomUnary());
    if (!right) {
      // An operand that consumed nothing has reported itself; what follows is the
      // caller's to check.
      if (cursor_ == before) break;
      return nullptr;
    }
    if (!ChargeNode()) return nullptr;
    left.reset(new QvAndExpr(left.release(), right.release()));
  }
  return left.release();
}

QvExprBase* QvSmartsParser::ParseAtomUnary() {
  if (*cursor_ != '!') return ParseAtomPrimitive();
  ++cursor_;
  // Charged before the recursion, so a long run of exclamation marks hits the budget before it can
  // exhaust the stack. The negation covers only the next primitive: !CH is (not C) and H.
  if (!ChargeNode()) return nullptr;
  Owned child(ParseAtomUnary());
  if (!child) return nullptr;
  return new QvNotExpr(child.release());
}

QvExprBase* QvSmartsParser::ParseAtomPrimitive() {
  const char* p = cursor_;
  const char c = *p;
  int number = 0;
  QvExprBase* made = nullptr;

  // Two-letter element symbols take precedence over the one-letter primitives.
  if (c >= 'A' && c <= 'Z') {
    unsigned z = 0;
    // [Sc] is therefore scandium and not aliphatic sulfur with aromatic carbon. Without a match,
    // the first letter is read on its own below.
    if (p[1] >= 'a' && p[1] <= 'z') z = ElementOfSymbol(p, 2);
    if (z != 0) {
      p += 2;
      made = UpperElement(z);
    }
  }
  if (!made) {
    switch (c) {
      case '*':
        ++p;
        made = new QvConstExpr();
        break;
      case 'a':
        if (p[1] == 's') {
          p += 2;
          made = new QvAromElemExpr(true, 33);
        } else {
          ++p;
          made = new QvAromaticExpr(true);
        }
        break;
      case 'A':
        ++p;
        made = new QvAromaticExpr(false);
        break;
      case '#':
        ++p;
        if (!ReadNumber(p, number)) {
          cursor_ = p;
          ReportError();
          return nullptr;
        }
        made = new QvElementExpr(number);
        break;
      case 'D':
        ++p;
        if (!ReadNumber(p, number)) {
          cursor_ = p;
          ReportError();
          return nullptr;
        }
        made = new QvDegreeExpr(number);
        break;
      case 'H':
        ++p;
        if (*p == '{') {
          ++p;
          // -1 marks an open end: H{2,} has no upper limit, H{,3} no lower one, and H{2} sets both
          // to 2.
          int low = -1, high = -1;
          bool fits = true;
          if (IsDigit(*p)) fits = ReadNumber(p, low);
          if (*p == ',') {
            ++p;
            if (IsDigit(*p)) fits = ReadNumber(p, high) && fits;
          } else {
            high = low;
          }
          // Moved on even if the range is refused; ParseAtomAnd reads an unmoved cursor as the end
          // of the operands and would otherwise not abort.
          cursor_ = p;
          // H{} and H{,} are refused, since both would be stored like a bare H; H{3,1} is refused
          // as reversed.
          if (!fits || *p != '}' || (low < 0 && high < 0) || (low >= 0 && high >= 0 && high < low))
            return nullptr;
          ++p;
          made = new QvHCountExpr(low, high);
        } else if (IsDigit(*p)) {
          if (!ReadNumber(p, number)) break;
          made = new QvHCountExpr(number, number);
        } else {
          made = new QvHCountExpr(-1, -1);
        }
        break;
      case 'h':
        ++p;
        if (IsDigit(*p)) {
          if (!ReadNumber(p, number)) break;
          made = new QvImplicitExpr(number);
        } else {
          made = new QvImplicitExpr(1);
        }
        break;
      case 'X':
        ++p;
        if (!ReadNumber(p, number)) {
          cursor_ = p;
          ReportError();
          return nullptr;
        }
        made = new QvConnectExpr(number);
        break;
      case 'x':
      case 'R':
        // "R"n counts ring bonds, exactly like "x"n.
        ++p;
        if (IsDigit(*p)) {
          if (!ReadNumber(p, number)) break;
          made = new QvRingBondCountExpr(static_cast<unsigned>(number));
        } else {
          made = new QvRingExpr(true);
        }
        break;
      case 'r':
        ++p;
        if (IsDigit(*p)) {
          if (!ReadNumber(p, number)) break;
          // r0 asks for an atom outside rings, while r5 makes a size term. The cast gives both
          // branches of the conditional one type.
          made = number == 0 ? static_cast<QvExprBase*>(new QvRingExpr(false))
                             : new QvSizeExpr(number, true);
        } else {
          made = new QvRingExpr(true);
        }
        break;
      case 'v':
        ++p;
        if (!ReadNumber(p, number)) {
          cursor_ = p;
          return nullptr;  // no message, as other readers of this notation do
        }
        made = new QvValenceExpr(number);
        break;
      case '^':
        ++p;
        if (IsDigit(*p)) {
          if (!ReadNumber(p, number)) break;
          made = new QvHybExpr(number);
        } else {
          made = new QvHybExpr(1);
        }
        break;
      case '+':
      case '-': {
        // +2 and ++ both give 2, and --- gives -3.
        const int sign = c == '+' ? 1 : -1;
        ++p;
        if (IsDigit(*p)) {
          if (!ReadNumber(p, number)) break;
        } else {
          number = 1;
          while (*p == c && number < kMaxNumber) {
            ++number;
            ++p;
          }
        }
        made = new QvChargeExpr(sign * number);
        break;
      }
      case '@':
        ++p;
        // @@ is stored as 2 and @ as 3, the pair that QvInvertAtomStereo swaps.
        if (*p == '@') {
          ++p;
          made = new QvStereoExpr(2);
        } else {
          made = new QvStereoExpr(3);
        }
        break;
      case '$':
        if (p[1] != '(') {
          cursor_ = p + 1;
          ReportError();
          return nullptr;
        }
        return ParseRecursive();
      case 'c': ++p; made = new QvAromElemExpr(true, 6); break;
      case 'n': ++p; made = new QvAromElemExpr(true, 7); break;
      case 'o': ++p; made = new QvAromElemExpr(true, 8); break;
      case 'p': ++p; made = new QvAromElemExpr(true, 15); break;
      case 's':
        if (p[1] == 'e') {
          p += 2;
          made = new QvAromElemExpr(true, 34);
        } else if (p[1] == 'i') {
          p += 2;
          made = new QvAromElemExpr(true, 14);
        } else {
          ++p;
          made = new QvAromElemExpr(true, 16);
        }
        break;
      case 't':
        if (p[1] == 'e') {
          p += 2;
          made = new QvAromElemExpr(true, 52);
        }
        break;
      default:
        if (IsDigit(c)) {
          if (!ReadNumber(p, number)) break;
          if (*p == '?') {
            ++p;
            number = -number;
          }
          made = new QvMassExpr(number);
        } else if (c >= 'A' && c <= 'Z') {
          const unsigned z = ElementOfSymbol(p, 1);
          if (z != 0) {
            ++p;
            made = UpperElement(z);
          }
        }
        break;
    }
  }
  if (!made) {
    cursor_ = p;
    ReportError();
    return nullptr;
  }
  Owned term(made);
  cursor_ = p;
  if (!ChargeNode()) return nullptr;
  return term.release();
}

// Finds the matching parenthesis, has the text between parsed as a query of its own and wraps the
// result as a search term. Errors inside are shown against the inner text, since the inner parser
// has its own start.
QvExprBase* QvSmartsParser::ParseRecursive() {
  const char* open = cursor_;
  const char* p = cursor_ + 2;
  unsigned nesting = 1;
  for (; *p; ++p) {
    // Nested branches and $() terms raise the count, so in $(C(O)C) the scan ends at the last
    // parenthesis.
    if (*p == '(') ++nesting;
    if (*p == ')' && --nesting == 0) break;
  }
  if (!*p) {
    cursor_ = p;
    ReportError();
    return nullptr;
  }
  // An empty text would count as parsed, so it is turned away here.
  if (p == open + 2) {
    cursor_ = p;
    ReportError();
    return nullptr;
  }
  // With 10 nodes charged so far at the top level, the inner pattern starts at 35 and has 965
  // left.
  const unsigned innerDepth = depth_ + exprNodes_ + kRecursionCost;
  if (innerDepth > kMaxNesting) {
    cursor_ = open;
    ReportError();
    return nullptr;
  }
  const std::string inner(open + 2, p);
  // Set before the inner parse, so that a failure there counts as consumed input and aborts the
  // whole atom.
  cursor_ = p + 1;
  std::unique_ptr<QvQMolBase> pattern(QvNewQMolBase(QvQMolKind::Graph));
  if (!pattern || !ParseSmartsNested(*pattern, inner.c_str(), flags_, innerDepth)) return nullptr;
  auto search = std::make_unique<QvSubSearch>(*pattern);
  pattern.reset();
  if (!ChargeNode()) return nullptr;
  return new QvRecursExpr(search.release());
}

// ---- bond expressions

bool QvSmartsParser::ParseBondExprAt() {
  // pendingBond_ must be empty on entry, as it is overwritten without being freed; ParseString
  // checks this before the call. The text is kept beside the tree so that it can be stored on the
  // bond.
  const char* begin = cursor_;
  exprNodes_ = 0;
  Owned expr(ParseBondLevel0());
  if (!expr) return false;
  pendingBond_ = expr.release();
  pendingBondText_.assign(begin, cursor_);
  return true;
}

QvExprBase* QvSmartsParser::ParseBondLevel0() {
  Owned left(ParseBondOr());
  if (!left) return nullptr;
  while (*cursor_ == ';') {
    ++cursor_;
    Owned right(ParseBondOr());
    if (!right || !ChargeNode()) return nullptr;
    left.reset(new QvAndExpr(left.release(), right.release()));
  }
  return left.release();
}

QvExprBase* QvSmartsParser::ParseBondOr() {
  Owned left(ParseBondAnd());
  if (!left) return nullptr;
  while (*cursor_ == ',') {
    ++cursor_;
    Owned right(ParseBondAnd());
    if (!right || !ChargeNode()) return nullptr;
    left.reset(new QvOrExpr(left.release(), right.release()));
  }
  return left.release();
}

QvExprBase* QvSmartsParser::ParseBondAnd() {
  Owned left(ParseBondUnary());
  if (!left) return nullptr;
  for (;;) {
    const char c = *cursor_;
    if (c == ';' || c == ',' || c == '\0') break;
    const bool ampersand = c == '&';
    if (ampersand) ++cursor_;
    // An atom, digit or parenthesis normally ends the expression, so -@ in C-@C is read as two
    // terms joined by AND. After an ampersand a further primitive is required.
    if (!IsBondDispatch(*cursor_)) {
      if (ampersand) {
        ReportError();
        return nullptr;
      }
      break;
    }
    Owned right(ParseBondUnary());
    if (!right || !ChargeNode()) return nullptr;
    left.reset(new QvAndExpr(left.release(), right.release()));
  }
  return left.release();
}

QvExprBase* QvSmartsParser::ParseBondUnary() {
  if (*cursor_ != '!') return ParseBondPrimitive();
  ++cursor_;
  if (!ChargeNode()) return nullptr;
  Owned child(ParseBondUnary());
  if (!child) return nullptr;
  return new QvNotExpr(child.release());
}

QvExprBase* QvSmartsParser::ParseBondPrimitive() {
  Owned made;
  // The single and double bond each build an AND of two terms and count as three nodes, the other
  // symbols as one.
  unsigned nodes = 1;
  switch (*cursor_) {
    case '-':
      made.reset(new QvAndExpr(new QvBondOrderExpr(1), new QvAromaticExpr(false)));
      nodes = 3;
      break;
    case '=':
      made.reset(new QvAndExpr(new QvBondOrderExpr(2), new QvAromaticExpr(false)));
      nodes = 3;
      break;
    case '#': made.reset(new QvBondOrderExpr(3)); break;
    case '$': made.reset(new QvBondOrderExpr(4)); break;
    case ':': made.reset(new QvAromaticExpr(true)); break;
    case '~': made.reset(new QvConstExpr()); break;
    case '@': made.reset(new QvRingExpr(true)); break;
    case '/':
      // The values form pairs, 2 and 1 for slash and backslash, 6 and 5 for their question-mark
      // forms, which the arithmetic in ParseString relies on to turn a mark round.
      if (cursor_[1] == '?') {
        ++cursor_;
        made.reset(new QvStereoExpr(6));
      } else {
        made.reset(new QvStereoExpr(2));
      }
      break;
    case '\\':
      if (cursor_[1] == '\\') ++cursor_;  // a doubled backslash is one
      if (cursor_[1] == '?') {
        ++cursor_;
        made.reset(new QvStereoExpr(5));
      } else {
        made.reset(new QvStereoExpr(1));
      }
      break;
    default:
      ReportError();
      return nullptr;
  }
  // Passes the last character of the primitive; the longer forms have already moved over what
  // comes before it.
  ++cursor_;
  if (!ChargeNode(nodes)) return nullptr;
  return made.release();
}

}  // namespace QvChem
