// Storage of the result types (syntax::PResult, diagnostics::Result): a value or an
// error in a plain union.
//
// std::variant<T, E> would do, but every result type would then instantiate
// the variant's visitation tables and layered special members, for dozens of
// T across the core; this is one branch per operation.
#pragma once

#include <memory>
#include <type_traits>
#include <utility>
#include <variant>

namespace calyxo::diagnostics::detail {

// What std::get does on the wrong alternative; kept out of the callers' way.
[[noreturn, gnu::cold, gnu::noinline]] inline void bad_result_access() { throw std::bad_variant_access(); }

template <class T, class E>
class ValueOrError {
 public:
  ValueOrError(T value) : value_(std::move(value)), ok_(true) {}  // NOLINT(google-explicit-constructor)
  ValueOrError(E err) : err_(std::move(err)), ok_(false) {}       // NOLINT(google-explicit-constructor)
  ValueOrError(const ValueOrError& o) : ok_(o.ok_) {
    if (ok_)
      std::construct_at(&value_, o.value_);
    else
      std::construct_at(&err_, o.err_);
  }
  ValueOrError(ValueOrError&& o) noexcept(std::is_nothrow_move_constructible_v<T>) : ok_(o.ok_) {
    if (ok_)
      std::construct_at(&value_, std::move(o.value_));
    else
      std::construct_at(&err_, std::move(o.err_));
  }
  // Copy first, so that a failing copy leaves this one untouched.
  ValueOrError& operator=(const ValueOrError& o) {
    if (this != &o) *this = ValueOrError(o);
    return *this;
  }
  ValueOrError& operator=(ValueOrError&& o) noexcept(std::is_nothrow_move_constructible_v<T>) {
    if (this == &o) return *this;
    if (ok_ && o.ok_) {
      value_ = std::move(o.value_);
    } else if (!ok_ && !o.ok_) {
      err_ = std::move(o.err_);
    } else {
      destroy();
      ok_ = o.ok_;
      if (ok_)
        std::construct_at(&value_, std::move(o.value_));
      else
        std::construct_at(&err_, std::move(o.err_));
    }
    return *this;
  }
  ~ValueOrError() { destroy(); }

  bool ok() const { return ok_; }
  explicit operator bool() const { return ok_; }
  T& value() {
    if (!ok_) bad_result_access();
    return value_;
  }
  const T& value() const {
    if (!ok_) bad_result_access();
    return value_;
  }
  T& operator*() { return value(); }
  const T& operator*() const { return value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  E& error() {
    if (ok_) bad_result_access();
    return err_;
  }
  const E& error() const {
    if (ok_) bad_result_access();
    return err_;
  }
  T take() { return std::move(value()); }

 private:
  void destroy() {
    if (ok_)
      std::destroy_at(&value_);
    else
      std::destroy_at(&err_);
  }

  union {
    T value_;
    E err_;
  };
  bool ok_;
};

}  // namespace calyxo::diagnostics::detail
