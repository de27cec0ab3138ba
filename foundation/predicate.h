// Polymorphic one- and two-argument function objects and predicates, the and/or/not
// combinators over them and the constant predicates. Read-only after construction.

#ifndef QV_FOUNDATION_PREDICATE_H
#define QV_FOUNDATION_PREDICATE_H

#include <utility>  // std::swap for the combinators' assignment

namespace QvSystem {

// The trailing arguments are always 1 and 1; they are kept so either spelling names one type.
template <class A, class R, unsigned = 1, unsigned = 1>
class QvUnaryFunction {
 public:
  using ArgumentType = A;
  using ResultType = R;

  virtual ~QvUnaryFunction() = default;
  virtual R operator()(const A& arg) const = 0;
  // A new object of the same dynamic type and state, owned by the caller.
  virtual QvUnaryFunction* CreateCopy() const = 0;
};

template <class T>
class QvUnaryPredicate : public QvUnaryFunction<T, bool, 1, 1> {
 public:
  QvUnaryPredicate* CreateCopy() const override = 0;
};

template <class A, class B, class R, unsigned = 1, unsigned = 1>
class QvBinaryFunction {
 public:
  using FirstArgumentType = A;
  using SecondArgumentType = B;
  using ResultType = R;

  virtual ~QvBinaryFunction() = default;
  virtual R operator()(const A& first, const B& second) const = 0;
  virtual QvBinaryFunction* CreateCopy() const = 0;
};

template <class A, class B>
class QvBinaryPredicate : public QvBinaryFunction<A, B, bool, 1, 1> {
 public:
  QvBinaryPredicate* CreateCopy() const override = 0;
};

// Combinators own deep copies of their operands and evaluate left to right with
// short-circuit, so a cheap first test (such as not-deleted) guards the second.
template <class T>
class QvAnd : public QvUnaryPredicate<T> {
 public:
  QvAnd(const QvUnaryPredicate<T>& first, const QvUnaryPredicate<T>& second)
      : first_(first.CreateCopy()), second_(second.CreateCopy()) {}
  QvAnd(const QvAnd& other) : first_(CopyOf(other.first_)), second_(CopyOf(other.second_)) {}
  QvAnd& operator=(QvAnd other) {
    std::swap(first_, other.first_);
    std::swap(second_, other.second_);
    return *this;
  }
  ~QvAnd() override {
    delete first_;
    delete second_;
  }

  bool operator()(const T& arg) const override { return (*first_)(arg) && (*second_)(arg); }
  QvAnd* CreateCopy() const override { return new QvAnd(*this); }

 private:
  static QvUnaryPredicate<T>* CopyOf(const QvUnaryPredicate<T>* p) {
    return p ? p->CreateCopy() : nullptr;
  }
  QvUnaryPredicate<T>* first_;
  QvUnaryPredicate<T>* second_;
};

template <class T>
class QvOr : public QvUnaryPredicate<T> {
 public:
  QvOr(const QvUnaryPredicate<T>& first, const QvUnaryPredicate<T>& second)
      : first_(first.CreateCopy()), second_(second.CreateCopy()) {}
  QvOr(const QvOr& other) : first_(CopyOf(other.first_)), second_(CopyOf(other.second_)) {}
  QvOr& operator=(QvOr other) {
    std::swap(first_, other.first_);
    std::swap(second_, other.second_);
    return *this;
  }
  ~QvOr() override {
    delete first_;
    delete second_;
  }

  bool operator()(const T& arg) const override { return (*first_)(arg) || (*second_)(arg); }
  QvOr* CreateCopy() const override { return new QvOr(*this); }

 private:
  static QvUnaryPredicate<T>* CopyOf(const QvUnaryPredicate<T>* p) {
    return p ? p->CreateCopy() : nullptr;
  }
  QvUnaryPredicate<T>* first_;
  QvUnaryPredicate<T>* second_;
};

// Copying is private: otherwise QvNot<T>(aQvNot) would silently copy instead of negating.
// Negate a negation through its predicate interface; copy through CreateCopy.
template <class T>
class QvNot : public QvUnaryPredicate<T> {
 public:
  explicit QvNot(const QvUnaryPredicate<T>& operand) : operand_(operand.CreateCopy()) {}
  QvNot& operator=(const QvNot&) = delete;
  ~QvNot() override { delete operand_; }

  bool operator()(const T& arg) const override { return !(*operand_)(arg); }
  QvNot* CreateCopy() const override { return new QvNot(*this); }

 private:
  QvNot(const QvNot& other) : operand_(other.operand_ ? other.operand_->CreateCopy() : nullptr) {}
  QvUnaryPredicate<T>* operand_;
};

template <class T>
class QvIsTrue : public QvUnaryPredicate<T> {
 public:
  bool operator()(const T&) const override { return true; }
  QvIsTrue* CreateCopy() const override { return new QvIsTrue; }
};

// Copies of the Unary forms are of the plain constant class, which accepts the same.
template <class T>
class QvUnaryTrue : public QvIsTrue<T> {};

template <class T>
class QvIsFalse : public QvUnaryPredicate<T> {
 public:
  bool operator()(const T&) const override { return false; }
  QvIsFalse* CreateCopy() const override { return new QvIsFalse; }
};

template <class T>
class QvUnaryFalse : public QvIsFalse<T> {};

}  // namespace QvSystem

#endif
