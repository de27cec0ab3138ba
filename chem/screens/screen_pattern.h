// Screen patterns: a SMARTS compiled once into a substructure search and tied to the screen
// bit (or the bit and minimum-count pairs) it sets; the remainder-bit functions built on
// pattern counts; the readable form of a SMARTS used in feature descriptions.

#ifndef QV_CHEM_SCREENS_SCREEN_PATTERN_H
#define QV_CHEM_SCREENS_SCREEN_PATTERN_H

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "chem/model/query_molecule.h"
#include "chem/screens/screen_search.h"  // answers inside a screen's target scope
#include "chem/smiles/subsearch.h"
#include "foundation/bit_vector.h"

namespace QvChem {

class QvScreenPatternBase {
 public:
  static constexpr int kMaxMatches = 16384;

  // Throws std::invalid_argument when the text does not parse or holds no atom: every
  // pattern is a fixed text, and an empty pattern would silently set wrong bits.
  explicit QvScreenPatternBase(std::string smarts);
  QvScreenPatternBase(const QvScreenPatternBase&) = delete;
  QvScreenPatternBase& operator=(const QvScreenPatternBase&) = delete;
  virtual ~QvScreenPatternBase();

  // Sets the pattern's bits when the molecule holds it; whether it does.
  bool SetBits(QvSystem::QvBitVector& bits, const QvMolBase& mol) const {
    return SetBits(bits, mol, QvScreenTarget::Find(mol));
  }
  // The same with the molecule's target (QvScreenTarget::Find), found once for a list.
  bool SetBits(QvSystem::QvBitVector& bits, const QvMolBase& mol, QvScreenTarget* target) const {
    bool ruledOut = false;
    QvScreenTarget* answering = TargetOf(target, ruledOut);
    return !ruledOut && SetAnswered(bits, mol, answering);
  }
  // SetBits past the gate: answering is what TargetOf gave where it did not rule the target
  // out, the target the compiled search answers on or null for the QvSubSearch. A list asks
  // the gate once per pattern and comes here, not through SetBits.
  virtual bool SetAnswered(QvSystem::QvBitVector& bits, const QvMolBase& mol,
                           QvScreenTarget* answering) const = 0;

  // True when the gate alone tells that the target holds no match, so that SetBits would set
  // nothing: a list skips the pattern without a call.
  bool IsRuledOut(QvScreenTarget* target) const {
    bool ruledOut = false;
    return TargetOf(target, ruledOut) && ruledOut;
  }
  // The molecule's target when the compiled search answers on it, else null; ruledOut: the
  // target holds no match by the gate alone.
  QvScreenTarget* TargetOf(QvScreenTarget* target, bool& ruledOut) const {
    ruledOut = false;
    if (!gate_.compiled) return nullptr;
    if (!target || QvScreenSearch::NeedsSearch(gate_, *target)) return nullptr;
    ruledOut = QvScreenSearch::RulesOut(gate_, *target);
    return target;
  }

  const std::string& GetSmarts() const { return smarts_; }
  const QvSubSearch& GetSearch() const { return *search_; }

  // Matching keeps no state in the pattern, so one pattern serves many threads. Inside a
  // QvScreenTargetScope of the molecule the compiled search answers.
  bool Matches(const QvMolBase& mol) const { return Matches(mol, QvScreenTarget::Find(mol)); }
  bool Matches(const QvMolBase& mol, QvScreenTarget* found) const;
  // Unique matches (one per set of atoms), at most kMaxMatches.
  unsigned CountMatches(const QvMolBase& mol) const {
    return CountMatches(mol, QvScreenTarget::Find(mol));
  }
  unsigned CountMatches(const QvMolBase& mol, QvScreenTarget* found) const;
  // The same on a query molecule, counting only matches that touch no query atom of
  // undefined element.
  bool MatchesQuery(const QvQMolBase& query) const;
  unsigned CountQueryMatches(const QvQMolBase& query) const;

 protected:
  // Matches and CountMatches past the gate (answering as for SetAnswered).
  bool MatchesAnswered(const QvMolBase& mol, QvScreenTarget* answering) const {
    return answering ? compiled_->Exists(*answering) : search_->SingleMatch(mol);
  }
  unsigned CountAnswered(const QvMolBase& mol, QvScreenTarget* answering) const;

 private:
  QvScreenTarget* TargetOf(const QvMolBase& mol, bool& ruledOut) const {
    return TargetOf(QvScreenTarget::Find(mol), ruledOut);
  }

  // The search of the text and its compiled form, shared by every pattern of the same text
  // (the creators hold many alike).
  struct Compiled;
  static std::shared_ptr<const Compiled> Compile(const std::string& smarts);

  // First, beside the object's table pointer: most molecules are ruled out by it alone.
  QvScreenSearch::Gate gate_;
  std::string smarts_;
  std::shared_ptr<const Compiled> shared_;
  const QvSubSearch* search_;
  const QvScreenSearch* compiled_;
};

class QvScreenPattern : public QvScreenPatternBase {
 public:
  // Without bit (-1): the pattern only serves for counting.
  explicit QvScreenPattern(std::string smarts) : QvScreenPattern(std::move(smarts), -1) {}
  QvScreenPattern(std::string smarts, int bit)
      : QvScreenPatternBase(std::move(smarts)), bit_(bit) {}
  bool SetAnswered(QvSystem::QvBitVector& bits, const QvMolBase& mol,
                   QvScreenTarget* answering) const override;
  int GetBit() const { return bit_; }

 private:
  int bit_;
};

class QvMultiScreenPattern : public QvScreenPatternBase {
 public:
  // (bit, minimum count) pairs, in order.
  using Thresholds = std::vector<std::pair<std::int32_t, std::int32_t>>;
  QvMultiScreenPattern(std::string smarts, Thresholds thresholds)
      : QvScreenPatternBase(std::move(smarts)), thresholds_(std::move(thresholds)) {}
  // False (nothing set) without a match; otherwise sets each bit whose minimum the count
  // reaches.
  bool SetAnswered(QvSystem::QvBitVector& bits, const QvMolBase& mol,
                   QvScreenTarget* answering) const override;
  const Thresholds& GetThresholds() const { return thresholds_; }

 private:
  Thresholds thresholds_;
};

// One threshold of a counted feature.
struct QvScreenBitThreshold {
  std::int32_t bit;
  std::int32_t minimum;
  std::string description;
};
using QvScreenBitThresholds = std::vector<QvScreenBitThreshold>;

using QvScreenPatternList = std::vector<std::unique_ptr<QvScreenPatternBase>>;

// SetBits of every pattern of the list, in order. The objects of the patterns a few places on
// are fetched while one is asked: most are ruled out by their first words alone, so the walk
// over a list waits on memory more than it computes.
inline void QvSetScreenPatternBits(QvSystem::QvBitVector& bits, const QvMolBase& mol,
                                   const QvScreenPatternList& list) {
  constexpr std::size_t kAhead = 4;
  const std::size_t n = list.size();
  QvScreenTarget* target = QvScreenTarget::Find(mol);
  for (std::size_t k = 0; k < n; ++k) {
    if (k + kAhead < n) __builtin_prefetch(list[k + kAhead].get());
    bool ruledOut = false;
    QvScreenTarget* answering = list[k]->TargetOf(target, ruledOut);
    if (!ruledOut) list[k]->SetAnswered(bits, mol, answering);
  }
}

// Appends one pattern without bit per SMARTS.
void QvAddScreenPatterns(QvScreenPatternList& list, const std::vector<std::string>& smarts);
// "[$(t1),...,$(tn)]": the texts as recursive alternatives of one atom; "" for no text.
std::string QvMakeRecursiveOrSmarts(const std::vector<std::string>& texts);

// True when some query atom's expression does not fix one atomic number.
bool QvQueryHasUndefinedElement(const QvQMolBase& query);
// For a match made on the query as target: true when a target atom is not a query atom of
// the query with a definite element.
bool QvMatchTouchesUndefinedElement(const QvQMolBase& query, const QvMatchBase& match);

// Sets the bit when the list's counts sum below total.
void QvSetRemainderBit(QvSystem::QvBitVector& bits, const QvMolBase& mol, unsigned bit,
                       unsigned total, const QvScreenPatternList& list);
// Nothing when the query has an atom of undefined element.
void QvSetQueryRemainderBit(QvSystem::QvBitVector& bits, const QvQMolBase& query, unsigned bit,
                            unsigned total, const QvScreenPatternList& list);
// Bit A when list A explains fewer occurrences than the general pattern has, bit B when
// lists A and B together do.
void QvSetPatternRemainderBits(QvSystem::QvBitVector& bits, const QvMolBase& mol,
                               const QvScreenPatternBase& general, unsigned bitA,
                               const QvScreenPatternList& listA, unsigned bitB,
                               const QvScreenPatternList& listB);
void QvSetQueryPatternRemainderBits(QvSystem::QvBitVector& bits, const QvQMolBase& query,
                                    const QvScreenPatternBase& general, unsigned bitA,
                                    const QvScreenPatternList& listA, unsigned bitB,
                                    const QvScreenPatternList& listB);

// The readable SMARTS of feature descriptions: element numbers of whole bracket atoms (and
// of halogens anywhere) written as symbols.
std::string QvMakeScreenPatternDescription(const std::string& smarts);

}  // namespace QvChem

#endif
