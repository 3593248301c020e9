// Collecting the failures of a pass without stopping at the first, so that
// users see every fault of one pass at once. The one way out of a collector
// is `finish`, whose result must be looked at.
#pragma once

#include <optional>
#include <utility>

#include "diagnostics/macro_error.hpp"

namespace calyxo::diagnostics {

class ErrorCollector {
 public:
  void add(MacroError e) {
    if (errors_)
      errors_->append(std::move(e));
    else
      errors_ = std::move(e);
  }
  // Adds the failure of `st`, if it failed; true when it succeeded.
  template <class T>
  bool check(Result<T>&& r) {
    if (r.ok()) return true;
    add(std::move(r.error()));
    return false;
  }
  bool empty() const { return !errors_; }

  // Every failure added, in order, or success when there was none.
  [[nodiscard]] Status finish() && {
    if (errors_) return std::move(*errors_);
    return ok_status();
  }

 private:
  std::optional<MacroError> errors_;
};

// Calls `f` on every element (each call runs, whatever the earlier ones
// returned) and joins the failures in element order.
template <class Range, class F>
[[nodiscard]] Status collect_error(Range&& range, F&& f) {
  ErrorCollector errors;
  for (auto&& elem : range) errors.check(f(elem));
  return std::move(errors).finish();
}

}  // namespace calyxo::diagnostics
