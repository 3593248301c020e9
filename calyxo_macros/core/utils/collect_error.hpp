// Joining the failures of a sequence of results without stopping early, so
// that users see every fault of one pass at once.
#pragma once

#include <utility>
#include <vector>

#include "lib/macro_error.hpp"

namespace calyxo::utils {

// Calls `f` on every element (each call runs, whatever the earlier ones
// returned) and joins the failures in element order.
template <class Range, class F>
[[nodiscard]] lib::Status collect_error(Range&& range, F&& f) {
  std::vector<lib::MacroError> errors;
  for (auto&& elem : range) {
    auto r = f(elem);
    if (!r.ok()) errors.push_back(std::move(r.error()));
  }
  if (errors.empty()) return lib::ok_status();
  return lib::MacroError::join(std::move(errors));
}

}  // namespace calyxo::utils
