// The terms of query match expressions: the combinators and every primitive a SMARTS pattern
// or a molecule-derived query can hold, each testing one molecule atom or bond, with the
// kind numbers that deduction, rewriting, walkers and screens read them by.

#ifndef QV_CHEM_SMILES_QUERY_EXPR_H
#define QV_CHEM_SMILES_QUERY_EXPR_H

#include <cstdint>
#include <memory>  // the recursive term owns its search object
#include <string>
#include <vector>

#include "chem/model/query_expr_base.h"
#include "foundation/bit_vector.h"

namespace QvChem {

class QvSubSearch;

// Kind numbers of the term classes (GetExprType). Kind 13 is shared by two classes.
namespace QvExprKind {
enum : unsigned {
  And = 1,
  Or = 2,
  Not = 3,
  Const = 4,
  Element = 5,
  AromElem = 6,
  Aromatic = 7,
  Mass = 8,
  HCount = 9,
  MinHCount = 10,
  Charge = 11,
  Connect = 12,
  Degree = 13,
  MinDegree = 14,
  Implicit = 15,
  Ring = 16,
  Size = 17,
  RingBondCount = 18,
  Valence = 19,
  Hyb = 20,
  Recurs = 21,
  Stereo = 22,
  DefaultEdge = 23,
  BondOrder = 24,
  Metal = 25,
  Halogen = 26,
  IntType = 27,
  StringType = 28,
  SymClass = 29,
  AllowedElements = 31,
  NeighbourElement = 32,
  RingElem = 40,
  AromRingElem = 41,
  ElemMinHCount = 42,
  ElemCharge = 43,
  ElemMinDegree = 44,
  AromElemMinDegree = 45,
  RingBondOrder = 50,
  AromBondOrder = 51,
  AromOrBondOrder = 52,
  RingDefaultEdge = 53,
  AromRingBondOrder = 54,
  HCountChange = 55,
  FormalChargeChange = 56,
  AtomParityChange = 57,
};
}

#define QV_EXPR_TERM_OPERATIONS                                              \
  const QvExprTriState& IsEquivalent(const QvBondBase* bond) const override; \
  const QvExprTriState& IsEquivalent(const QvAtomBase* atom) const override; \
  QvExprBase* CreateCopy() const override;                                   \
  unsigned GetExprType() const override

// Combinators own their children; a missing child stays missing in copies.
class QvAndExpr : public QvExprBase {
 public:
  QvAndExpr(QvExprBase* left, QvExprBase* right) : left_(left), right_(right) {}
  QvAndExpr(const QvAndExpr&) = delete;
  QvAndExpr& operator=(const QvAndExpr&) = delete;
  ~QvAndExpr() override;
  QV_EXPR_TERM_OPERATIONS;
  QvExprBase* GetLeft() const { return left_; }
  QvExprBase* GetRight() const { return right_; }
  // Replace one child, deleting the old one.
  void SetLeft(QvExprBase* expr);
  void SetRight(QvExprBase* expr);

 private:
  QvExprBase* left_;
  QvExprBase* right_;
};

class QvOrExpr : public QvExprBase {
 public:
  QvOrExpr(QvExprBase* left, QvExprBase* right) : left_(left), right_(right) {}
  QvOrExpr(const QvOrExpr&) = delete;
  QvOrExpr& operator=(const QvOrExpr&) = delete;
  ~QvOrExpr() override;
  QV_EXPR_TERM_OPERATIONS;
  QvExprBase* GetLeft() const { return left_; }
  QvExprBase* GetRight() const { return right_; }

 private:
  QvExprBase* left_;
  QvExprBase* right_;
};

class QvNotExpr : public QvExprBase {
 public:
  explicit QvNotExpr(QvExprBase* child) : child_(child) {}
  QvNotExpr(const QvNotExpr&) = delete;
  QvNotExpr& operator=(const QvNotExpr&) = delete;
  ~QvNotExpr() override;
  QV_EXPR_TERM_OPERATIONS;
  QvExprBase* GetChild() const { return child_; }

 private:
  QvExprBase* child_;
};

// Matches every atom and every bond.
class QvConstExpr : public QvExprBase {
 public:
  QV_EXPR_TERM_OPERATIONS;
};

class QvElementExpr : public QvExprBase {
 public:
  explicit QvElementExpr(int elem) : elem_(elem) {}
  QV_EXPR_TERM_OPERATIONS;
  int GetElem() const { return elem_; }

 private:
  int elem_;
};

class QvAromElemExpr : public QvExprBase {
 public:
  QvAromElemExpr(bool aromatic, int elem) : aromatic_(aromatic), elem_(elem) {}
  QV_EXPR_TERM_OPERATIONS;
  bool GetAromatic() const { return aromatic_; }
  int GetElem() const { return elem_; }

 private:
  bool aromatic_;
  int elem_;
};

// Atom or bond aromaticity.
class QvAromaticExpr : public QvExprBase {
 public:
  explicit QvAromaticExpr(bool aromatic) : aromatic_(aromatic) {}
  QV_EXPR_TERM_OPERATIONS;
  bool GetAromatic() const { return aromatic_; }

 private:
  bool aromatic_;
};

// A negative mass also accepts atoms without an isotope.
class QvMassExpr : public QvExprBase {
 public:
  explicit QvMassExpr(int mass) : mass_(mass) {}
  QV_EXPR_TERM_OPERATIONS;
  int GetMass() const { return mass_; }

 private:
  int mass_;
};

// A range of total hydrogens; -1 leaves a bound open, both open mean exactly one.
class QvHCountExpr : public QvExprBase {
 public:
  QvHCountExpr(int low, int high) : low_(low), high_(high) {}
  QV_EXPR_TERM_OPERATIONS;
  int GetLow() const { return low_; }
  int GetHigh() const { return high_; }

 private:
  int low_;
  int high_;
};

class QvMinHCountExpr : public QvExprBase {
 public:
  explicit QvMinHCountExpr(unsigned minimum) : minimum_(minimum) {}
  QV_EXPR_TERM_OPERATIONS;
  unsigned GetMinimum() const { return minimum_; }

 private:
  unsigned minimum_;
};

class QvChargeExpr : public QvExprBase {
 public:
  explicit QvChargeExpr(int charge) : charge_(charge) {}
  QV_EXPR_TERM_OPERATIONS;
  int GetCharge() const { return charge_; }

 private:
  int charge_;
};

// Explicit bonds plus implicit hydrogens.
class QvConnectExpr : public QvExprBase {
 public:
  explicit QvConnectExpr(int count) : count_(count) {}
  QV_EXPR_TERM_OPERATIONS;
  int GetCount() const { return count_; }

 private:
  int count_;
};

// Explicit bonds, explicit hydrogens included.
class QvDegreeExpr : public QvExprBase {
 public:
  explicit QvDegreeExpr(int count) : count_(count) {}
  QV_EXPR_TERM_OPERATIONS;
  int GetCount() const { return count_; }

 private:
  int count_;
};

// Shares kind 13 with QvDegreeExpr: tell them apart by class.
class QvHvyDegreeExpr : public QvExprBase {
 public:
  explicit QvHvyDegreeExpr(int count) : count_(count) {}
  QV_EXPR_TERM_OPERATIONS;
  int GetCount() const { return count_; }

 private:
  int count_;
};

class QvMinDegreeExpr : public QvExprBase {
 public:
  explicit QvMinDegreeExpr(unsigned minimum) : minimum_(minimum) {}
  QV_EXPR_TERM_OPERATIONS;
  unsigned GetMinimum() const { return minimum_; }

 private:
  unsigned minimum_;
};

class QvImplicitExpr : public QvExprBase {
 public:
  explicit QvImplicitExpr(int count) : count_(count) {}
  QV_EXPR_TERM_OPERATIONS;
  int GetCount() const { return count_; }

 private:
  int count_;
};

// Ring membership of an atom or a bond.
class QvRingExpr : public QvExprBase {
 public:
  explicit QvRingExpr(bool inRing) : inRing_(inRing) {}
  QV_EXPR_TERM_OPERATIONS;
  bool GetRing() const { return inRing_; }

 private:
  bool inRing_;
};

// -1 any ring, 0 no ring; otherwise the smallest ring (flag set) or some ring of the size.
class QvSizeExpr : public QvExprBase {
 public:
  QvSizeExpr(int size, bool smallest) : size_(size), smallest_(smallest) {}
  QV_EXPR_TERM_OPERATIONS;
  int GetSize() const { return size_; }
  bool GetSmallest() const { return smallest_; }
  void SetSmallest(bool smallest) { smallest_ = smallest; }

 private:
  int size_;
  bool smallest_;
};

class QvRingBondCountExpr : public QvExprBase {
 public:
  explicit QvRingBondCountExpr(unsigned count) : count_(count) {}
  QV_EXPR_TERM_OPERATIONS;
  unsigned GetCount() const { return count_; }

 private:
  unsigned count_;
};

class QvValenceExpr : public QvExprBase {
 public:
  explicit QvValenceExpr(int valence) : valence_(valence) {}
  QV_EXPR_TERM_OPERATIONS;
  int GetValence() const { return valence_; }

 private:
  int valence_;
};

class QvHybExpr : public QvExprBase {
 public:
  explicit QvHybExpr(int hyb) : hyb_(hyb) {}
  QV_EXPR_TERM_OPERATIONS;
  int GetHyb() const { return hyb_; }

 private:
  int hyb_;
};

// A recursive pattern that must match with its first atom on the atom tested.
class QvRecursExpr : public QvExprBase {
 public:
  // Takes ownership of search.
  explicit QvRecursExpr(QvSubSearch* search);
  QvRecursExpr(const QvRecursExpr&) = delete;
  QvRecursExpr& operator=(const QvRecursExpr&) = delete;
  ~QvRecursExpr() override;
  QV_EXPR_TERM_OPERATIONS;
  const QvSubSearch* GetSearch() const { return search_.get(); }
  QvSubSearch* GetSearch() { return search_.get(); }

 private:
  std::unique_ptr<QvSubSearch> search_;
};

// Atoms: 2 "@@", 3 "@". Bonds: 1 "\", 2 "/", 3 cis, 4 trans, 5 "\?", 6 "/?", 7 cis or
// unspecified, 8 trans or unspecified. Decided with the mapping, never alone.
class QvStereoExpr : public QvExprBase {
 public:
  explicit QvStereoExpr(int stereo) : stereo_(stereo) {}
  QV_EXPR_TERM_OPERATIONS;
  int GetStereo() const { return stereo_; }
  void SetStereo(int stereo) { stereo_ = stereo; }

 private:
  int stereo_;
};

// The bond written without a symbol: single or aromatic.
class QvDefaultEdgeExpr : public QvExprBase {
 public:
  QV_EXPR_TERM_OPERATIONS;
};

class QvBondOrderExpr : public QvExprBase {
 public:
  explicit QvBondOrderExpr(int order) : order_(order) {}
  QV_EXPR_TERM_OPERATIONS;
  int GetOrder() const { return order_; }

 private:
  int order_;
};

class QvMetalExpr : public QvExprBase {
 public:
  QV_EXPR_TERM_OPERATIONS;
};

class QvHalogenExpr : public QvExprBase {
 public:
  QV_EXPR_TERM_OPERATIONS;
};

class QvIntTypeExpr : public QvExprBase {
 public:
  explicit QvIntTypeExpr(int type) : type_(type) {}
  QV_EXPR_TERM_OPERATIONS;
  int GetIntType() const { return type_; }

 private:
  int type_;
};

class QvStringTypeExpr : public QvExprBase {
 public:
  explicit QvStringTypeExpr(std::string type) : type_(std::move(type)) {}
  QV_EXPR_TERM_OPERATIONS;
  const std::string& GetTypeName() const { return type_; }

 private:
  std::string type_;
};

// An atom-only term; asking it about a bond is reported.
class QvSymClassExpr : public QvExprBase {
 public:
  explicit QvSymClassExpr(unsigned symmetryClass) : class_(symmetryClass) {}
  QV_EXPR_TERM_OPERATIONS;
  unsigned GetSymClass() const { return class_; }

 private:
  unsigned class_;
};

// Bit n allows atomic number n. Read by deduction; nothing here builds one.
class QvAllowedElementsExpr : public QvExprBase {
 public:
  explicit QvAllowedElementsExpr(const QvSystem::QvBitVector& elements)
      : elements_(elements) {}
  QV_EXPR_TERM_OPERATIONS;
  const QvSystem::QvBitVector& GetElements() const { return elements_; }

 private:
  QvSystem::QvBitVector elements_;
};

class QvRingElemExpr : public QvExprBase {
 public:
  QvRingElemExpr(int elem, bool inRing) : elem_(elem), inRing_(inRing) {}
  QV_EXPR_TERM_OPERATIONS;
  int GetElem() const { return elem_; }
  bool GetRing() const { return inRing_; }

 private:
  int elem_;
  bool inRing_;
};

class QvAromRingElemExpr : public QvExprBase {
 public:
  QvAromRingElemExpr(int elem, bool aromatic, bool inRing)
      : elem_(elem), aromatic_(aromatic), inRing_(inRing) {}
  QV_EXPR_TERM_OPERATIONS;
  int GetElem() const { return elem_; }
  bool GetAromatic() const { return aromatic_; }
  bool GetRing() const { return inRing_; }

 private:
  int elem_;
  bool aromatic_;
  bool inRing_;
};

class QvElemMinHCountExpr : public QvExprBase {
 public:
  QvElemMinHCountExpr(int elem, unsigned minimum) : elem_(elem), minimum_(minimum) {}
  QV_EXPR_TERM_OPERATIONS;
  int GetElem() const { return elem_; }
  unsigned GetMinimum() const { return minimum_; }

 private:
  int elem_;
  unsigned minimum_;
};

class QvElemChargeExpr : public QvExprBase {
 public:
  QvElemChargeExpr(int elem, int charge) : elem_(elem), charge_(charge) {}
  QV_EXPR_TERM_OPERATIONS;
  int GetElem() const { return elem_; }
  int GetCharge() const { return charge_; }

 private:
  int elem_;
  int charge_;
};

class QvElemMinDegreeExpr : public QvExprBase {
 public:
  QvElemMinDegreeExpr(int elem, unsigned minimum) : elem_(elem), minimum_(minimum) {}
  QV_EXPR_TERM_OPERATIONS;
  int GetElem() const { return elem_; }
  unsigned GetMinimum() const { return minimum_; }

 private:
  int elem_;
  unsigned minimum_;
};

class QvAromElemMinDegreeExpr : public QvExprBase {
 public:
  QvAromElemMinDegreeExpr(int elem, bool aromatic, unsigned minimum)
      : elem_(elem), aromatic_(aromatic), minimum_(minimum) {}
  QV_EXPR_TERM_OPERATIONS;
  int GetElem() const { return elem_; }
  bool GetAromatic() const { return aromatic_; }
  unsigned GetMinimum() const { return minimum_; }

 private:
  int elem_;
  bool aromatic_;
  unsigned minimum_;
};

class QvRingBondOrderExpr : public QvExprBase {
 public:
  QvRingBondOrderExpr(int order, bool inRing) : order_(order), inRing_(inRing) {}
  QV_EXPR_TERM_OPERATIONS;
  int GetOrder() const { return order_; }
  bool GetRing() const { return inRing_; }

 private:
  int order_;
  bool inRing_;
};

class QvAromBondOrderExpr : public QvExprBase {
 public:
  QvAromBondOrderExpr(int order, bool aromatic) : order_(order), aromatic_(aromatic) {}
  QV_EXPR_TERM_OPERATIONS;
  int GetOrder() const { return order_; }
  bool GetAromatic() const { return aromatic_; }

 private:
  int order_;
  bool aromatic_;
};

// The bond has the order or the aromaticity. Read by deduction; nothing here builds one.
class QvAromOrBondOrderExpr : public QvExprBase {
 public:
  QvAromOrBondOrderExpr(int order, bool aromatic) : order_(order), aromatic_(aromatic) {}
  QV_EXPR_TERM_OPERATIONS;
  int GetOrder() const { return order_; }
  bool GetAromatic() const { return aromatic_; }

 private:
  int order_;
  bool aromatic_;
};

// Every aromatic bond, or a single bond of the ring membership.
class QvRingDefaultEdgeExpr : public QvExprBase {
 public:
  explicit QvRingDefaultEdgeExpr(bool inRing) : inRing_(inRing) {}
  QV_EXPR_TERM_OPERATIONS;
  bool GetRing() const { return inRing_; }

 private:
  bool inRing_;
};

class QvAromRingBondOrderExpr : public QvExprBase {
 public:
  QvAromRingBondOrderExpr(int order, bool aromatic, bool inRing)
      : order_(order), aromatic_(aromatic), inRing_(inRing) {}
  QV_EXPR_TERM_OPERATIONS;
  int GetOrder() const { return order_; }
  bool GetAromatic() const { return aromatic_; }
  bool GetRing() const { return inRing_; }

 private:
  int order_;
  bool aromatic_;
  bool inRing_;
};

// Reaction product annotations; only the hydrogen change with a known count can reject.
class QvHCountChangeExpr : public QvExprBase {
 public:
  QvHCountChangeExpr(int current, int change) : current_(current), change_(change) {}
  QV_EXPR_TERM_OPERATIONS;
  int GetCurrent() const { return current_; }
  int GetChange() const { return change_; }

 private:
  int current_;
  int change_;
};

class QvFormalChargeChangeExpr : public QvExprBase {
 public:
  explicit QvFormalChargeChangeExpr(int change) : change_(change) {}
  QV_EXPR_TERM_OPERATIONS;
  int GetChange() const { return change_; }

 private:
  int change_;
};

class QvAtomParityChangeExpr : public QvExprBase {
 public:
  explicit QvAtomParityChangeExpr(int parity) : parity_(parity) {}
  QV_EXPR_TERM_OPERATIONS;
  int GetParity() const { return parity_; }

 private:
  int parity_;
};

#undef QV_EXPR_TERM_OPERATIONS

// Appends a serial form of the expression to out: two expressions with equal forms test
// the same thing. False (out then undefined) for terms without one (recursive SMARTS,
// stereo, symmetry classes, type names and the rarer terms), which are never called equal.
bool QvSerialiseExpr(const QvExprBase* expr, std::vector<int64_t>& out);

// True for atomic numbers that count as metals (everything above 86 does).
bool QvIsMetalAtomicNum(unsigned atomicNum);

// Predicates on stereo terms for the walkers.
bool QvStereoExprIsSpecified(const QvExprBase& expr);
bool QvStereoExprIsDoubleBondStereo(const QvExprBase& expr);

}  // namespace QvChem

#endif
