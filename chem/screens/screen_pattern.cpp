/*
 * Compiles SMARTS texts into searches, asks whether and how often they occur in a molecule or
 * query, and turns the answers into screen bits. Patterns with the same text share one
 * compilation. A question first goes through TargetOf, which may rule the pattern out, pick the
 * compiled search, or return null so that the slower QvSubSearch answers. On queries, matches
 * touching an atom without a definite element are left out. The remainder functions build on these
 * counts, setting a bit when specific patterns account for fewer occurrences than a total.
 */
#include "chem/screens/screen_pattern.h"

#include <map>
#include <mutex>  // the shared compilations
#include <stdexcept>

#include "chem/model/chem_predicates.h"
#include "chem/model/mol_factory.h"
#include "chem/screens/screen_bit_registry.h"
#include "chem/smiles/expr_deduction.h"
#include "chem/smiles/query_walkers.h"
#include "chem/smiles/smarts_parser.h"

namespace QvChem {

namespace {

using OwnedMatches = std::unique_ptr<QvSystem::QvIterBase<QvMatchBase>>;
// Takes ownership of the raw iterators the molecule and match calls return, so loops may return
// early without leaking them.
template <class T>
using OwnedIter = std::unique_ptr<QvSystem::QvIterBase<T>>;

// A null atom or one that is not a query atom fails the cast and counts as indefinite, as does any
// deduction other than QvExprTrue.
bool HasDefiniteElement(const QvAtomBase* atom) {
  const auto* qatom = dynamic_cast<const QvQAtomBase*>(atom);
  if (!qatom) return false;
  int atomicNum = 0;
  return QvGetExprAtomicNum(QvGetQueryExpr(*qatom), atomicNum) == QvExprTrue;
}

}  // namespace

// Members are destroyed in reverse, so the compiled form goes before the search it was built from.
struct QvScreenPatternBase::Compiled {
  std::unique_ptr<QvSubSearch> search;
  std::unique_ptr<QvScreenSearch> compiled;
};

std::shared_ptr<const QvScreenPatternBase::Compiled> QvScreenPatternBase::Compile(
    const std::string& smarts) {
  // Kept while some pattern uses them; the lock covers the whole compilation, so two threads
  // never compile one text twice.
  static std::mutex mutex;
  // Weak pointers let a compilation die with its last pattern. The key stays behind, and the next
  // request for that text finds the entry expired and compiles again.
  static std::map<std::string, std::weak_ptr<const Compiled>> known;
  std::lock_guard<std::mutex> lock(mutex);
  std::weak_ptr<const Compiled>& entry = known[smarts];
  if (std::shared_ptr<const Compiled> kept = entry.lock()) return kept;
  auto made = std::make_shared<Compiled>();
  made->search = std::make_unique<QvSubSearch>(
      smarts.c_str(), QvSmartsFlag::RingTerms | QvSmartsFlag::Compact,
      [](QvQMolBase& query) { QvClearRingSizeFlags(query); });
  // Throwing here leaves the entry empty, so a later request for the same bad text compiles and
  // throws again instead of getting a broken search.
  if (!made->search->IsValid())
    throw std::invalid_argument("screen pattern does not parse as SMARTS: \"" + smarts + "\"");
  made->search->SetMaxMatches(kMaxMatches);
  made->compiled = std::make_unique<QvScreenSearch>(*made->search, false);
  entry = made;
  return made;
}

// Compile reads the member smarts_, since the parameter has been moved from; this relies on
// smarts_ being declared before shared_. The raw pointers stay valid because shared_ keeps their
// owner alive. gate_ is declared first, before compiled_ exists, so it is filled in the body.
QvScreenPatternBase::QvScreenPatternBase(std::string smarts)
    : smarts_(std::move(smarts)),
      shared_(Compile(smarts_)),
      search_(shared_->search.get()),
      compiled_(shared_->compiled.get()) {
  gate_ = compiled_->GetGate();
}

QvScreenPatternBase::~QvScreenPatternBase() = default;

// A null answering target does not mean "no match": ruledOut is then false and the QvSubSearch
// decides.
bool QvScreenPatternBase::Matches(const QvMolBase& mol, QvScreenTarget* found) const {
  bool ruledOut = false;
  QvScreenTarget* answering = TargetOf(found, ruledOut);
  return !ruledOut && MatchesAnswered(mol, answering);
}

unsigned QvScreenPatternBase::CountMatches(const QvMolBase& mol, QvScreenTarget* found) const {
  bool ruledOut = false;
  QvScreenTarget* answering = TargetOf(found, ruledOut);
  return ruledOut ? 0 : CountAnswered(mol, answering);
}

unsigned QvScreenPatternBase::CountAnswered(const QvMolBase& mol,
                                            QvScreenTarget* answering) const {
  if (answering) return compiled_->CountUnique(*answering);
  OwnedMatches matches(search_->Match(mol, true));
  unsigned count = 0;
  for (; matches->IsValid(); matches->Next()) ++count;
  return count;
}

// A match touching an undefined element does not end the walk, as a later one may lie wholly on
// definite atoms.
bool QvScreenPatternBase::MatchesQuery(const QvQMolBase& query) const {
  bool ruledOut = false;
  if (QvScreenTarget* target = TargetOf(query, ruledOut))
    return !ruledOut && compiled_->ExistsInQuery(*target);
  OwnedMatches matches(search_->Match(query, true));
  for (; matches->IsValid(); matches->Next())
    if (!QvMatchTouchesUndefinedElement(query, *matches->Target())) return true;
  return false;
}

// With five unique matches, two of them touching an undefined element, the fallback walk returns
// 3.
unsigned QvScreenPatternBase::CountQueryMatches(const QvQMolBase& query) const {
  bool ruledOut = false;
  if (QvScreenTarget* target = TargetOf(query, ruledOut))
    return ruledOut ? 0 : compiled_->CountUniqueInQuery(*target);
  OwnedMatches matches(search_->Match(query, true));
  unsigned count = 0;
  for (; matches->IsValid(); matches->Next())
    if (!QvMatchTouchesUndefinedElement(query, *matches->Target())) ++count;
  return count;
}

bool QvScreenPattern::SetAnswered(QvSystem::QvBitVector& bits, const QvMolBase& mol,
                                  QvScreenTarget* answering) const {
  const bool found = MatchesAnswered(mol, answering);
  // A pattern without a bit (-1) still reports whether it matched, but must not reach the cast,
  // which would make it a huge position.
  if (bit_ >= 0) QvSetScreenBitIf(bits, static_cast<unsigned>(bit_), found);
  return found;
}

// A count of 3 with pairs (10, 1), (11, 2), (12, 4) sets bits 10 and 11. Bits must not be negative
// here, since -1 has no special meaning for thresholds.
bool QvMultiScreenPattern::SetAnswered(QvSystem::QvBitVector& bits, const QvMolBase& mol,
                                       QvScreenTarget* answering) const {
  const unsigned count = CountAnswered(mol, answering);
  if (count == 0) return false;
  for (const auto& [bit, minimum] : thresholds_)
    QvSetScreenBitIfAtLeast(bits, static_cast<unsigned>(bit), count,
                            static_cast<unsigned>(minimum));
  return true;
}

void QvAddScreenPatterns(QvScreenPatternList& list, const std::vector<std::string>& smarts) {
  for (const std::string& text : smarts) list.push_back(std::make_unique<QvScreenPattern>(text));
}

// {"C", "N"} becomes "[$(C),$(N)]". The closing bracket is written with the last text, so an empty
// list has to return first or the bracket would stay open.
std::string QvMakeRecursiveOrSmarts(const std::vector<std::string>& texts) {
  if (texts.empty()) return "";
  std::string out = "[";
  for (std::size_t k = 0; k < texts.size(); ++k) {
    out += "$(" + texts[k] + ")";
    out += k + 1 < texts.size() ? "," : "]";
  }
  return out;
}

// A query without atoms gives false.
bool QvQueryHasUndefinedElement(const QvQMolBase& query) {
  for (OwnedIter<QvQAtomBase> atom(query.GetQAtoms()); atom->IsValid(); atom->Next())
    if (!HasDefiniteElement(atom->Target())) return true;
  return false;
}

bool QvMatchTouchesUndefinedElement(const QvQMolBase& query, const QvMatchBase& match) {
  for (OwnedIter<QvAtomBase> atom(match.GetTargetAtoms()); atom->IsValid(); atom->Next()) {
    const QvAtomBase* target = atom->Target();
    // The target atoms are normally the query's own; another molecule's are found by index.
    const QvAtomBase* queryAtom =
        target && target->GetParent() == &query
            ? target
            : query.GetAtom(QvHasIdx<QvAtomBase>(target ? target->GetIdx() : ~0u));
    // An atom that cannot be found in the query counts as undefined, so the callers drop the match
    // rather than rely on it.
    if (!queryAtom || !HasDefiniteElement(queryAtom)) return true;
  }
  return false;
}

namespace {

// With total 5 and pattern counts 2 and 1, the sum 3 is below 5 and the bit is set. A total of 0
// never sets it. An atom set matched by two patterns is counted twice.
template <class Mol, class Count>
void SetRemainderBit(QvSystem::QvBitVector& bits, const Mol& mol, unsigned bit, unsigned total,
                     const QvScreenPatternList& list, Count count) {
  unsigned sum = 0;
  for (const auto& pattern : list) sum += count(*pattern, mol);
  QvSetScreenBitIf(bits, bit, sum < total);
}

// With total 4, a list A sum of 2 sets bit A; if list B adds 2, the sum reaches 4 and bit B stays
// unset. The sum carries over from A to B and only grows, so bit B is set only where bit A is.
template <class Mol, class Count>
void SetPatternRemainderBits(QvSystem::QvBitVector& bits, const Mol& mol,
                             const QvScreenPatternBase& general, unsigned bitA,
                             const QvScreenPatternList& listA, unsigned bitB,
                             const QvScreenPatternList& listB, Count count) {
  const unsigned total = count(general, mol);
  if (total == 0) return;
  unsigned sum = 0;
  for (const auto& pattern : listA) {
    sum += count(*pattern, mol);
    // Once A explains the whole total, neither bit can be set. The equality tests only save
    // searches: a sum that jumps past the total runs on and still fails both comparisons.
    if (sum == total) return;
  }
  QvSetScreenBitIf(bits, bitA, sum < total);
  for (const auto& pattern : listB) {
    if (sum == total) break;
    sum += count(*pattern, mol);
  }
  QvSetScreenBitIf(bits, bitB, sum < total);
}

// A plain function with one signature, because the overloaded CountMatches could not be passed as
// the template's Count argument by name.
unsigned MoleculeCount(const QvScreenPatternBase& pattern, const QvMolBase& mol) {
  return pattern.CountMatches(mol);
}

unsigned QueryCount(const QvScreenPatternBase& pattern, const QvQMolBase& query) {
  return pattern.CountQueryMatches(query);
}

}  // namespace

void QvSetRemainderBit(QvSystem::QvBitVector& bits, const QvMolBase& mol, unsigned bit,
                       unsigned total, const QvScreenPatternList& list) {
  SetRemainderBit(bits, mol, bit, total, list, MoleculeCount);
}

void QvSetQueryRemainderBit(QvSystem::QvBitVector& bits, const QvQMolBase& query, unsigned bit,
                            unsigned total, const QvScreenPatternList& list) {
  // Query counts leave out matches on undefined elements, so the sum could fall short of the
  // caller's total and set the bit without a real remainder.
  if (QvQueryHasUndefinedElement(query)) return;
  SetRemainderBit(bits, query, bit, total, list, QueryCount);
}

void QvSetPatternRemainderBits(QvSystem::QvBitVector& bits, const QvMolBase& mol,
                               const QvScreenPatternBase& general, unsigned bitA,
                               const QvScreenPatternList& listA, unsigned bitB,
                               const QvScreenPatternList& listB) {
  SetPatternRemainderBits(bits, mol, general, bitA, listA, bitB, listB, MoleculeCount);
}

// Needs no check for undefined elements: the total and the sums both come from QueryCount, which
// filters them alike.
void QvSetQueryPatternRemainderBits(QvSystem::QvBitVector& bits, const QvQMolBase& query,
                                    const QvScreenPatternBase& general, unsigned bitA,
                                    const QvScreenPatternList& listA, unsigned bitB,
                                    const QvScreenPatternList& listB) {
  SetPatternRemainderBits(bits, query, general, bitA, listA, bitB, listB, QueryCount);
}

// "[#6]-[#17]" becomes "C-Cl" and "[#9,#17]" becomes "[F,Cl]", while "[#8;X2]" stays as it is. The
// bracketed form of a halogen must precede its bare form in the table, or "[#9]" would end as
// "[F]". Descriptions are registry keys, so changing the table can merge features or shift bits.
std::string QvMakeScreenPatternDescription(const std::string& smarts) {
  static const std::pair<const char*, const char*> kReplacements[] = {
      {"[#6]", "C"},  {"[#7]", "N"},   {"[#8]", "O"},  {"[#9]", "F"},   {"#9", "F"},
      {"[#15]", "P"}, {"[#16]", "S"},  {"[#17]", "Cl"}, {"#17", "Cl"}, {"[#35]", "Br"},
      {"#35", "Br"},  {"[#53]", "I"},  {"#53", "I"},
  };
  std::string out = smarts;
  for (const auto& [find, replace] : kReplacements) {
    const std::string from(find);
    // Resuming one character on is enough: no replacement contains "#" or "[", so replaced text
    // cannot match again and the loop ends.
    for (std::size_t at = out.find(from); at != std::string::npos; at = out.find(from, at + 1))
      out.replace(at, from.size(), replace);
  }
  return out;
}

}  // namespace QvChem
