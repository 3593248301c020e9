// Joining the failures of a sequence of results without stopping early, so
// that users see every fault of one pass at once.
#pragma once

#include <utility>
#include <vector>

#include "diagnostics/macro_error.hpp"

namespace calyxo::diagnostics {

// Calls `f` on every element (each call runs, whatever the earlier ones
// returned) and joins the failures in element order.
template <class Range, class F>
[[nodiscard]] diagnostics::Status collect_error(Range&& range, F&& f) {
  std::vector<diagnostics::MacroError> errors;
  for (auto&& elem : range) {
    auto r = f(elem);
    if (!r.ok()) errors.push_back(std::move(r.error()));
  }
  if (errors.empty()) return diagnostics::ok_status();
  return diagnostics::MacroError::join(std::move(errors));
}

}  // namespace calyxo::diagnostics
