// Container options of the string-conversion derives, from `#[calyxo(...)]`.
#pragma once

#include <optional>

#include "macros/common/names.hpp"
#include "syntax/ast.hpp"

namespace calyxo::macros::derives {

struct DeriveOptions {
  // `crate = "::path"` or `crate = ::path`: where the companion library is.
  std::optional<syntax::Path> crate_path;

  // Reads every `#[calyxo(...)]` on the item itself (fields and variants are
  // not looked at); unknown keys are rejected.
  [[nodiscard]] static diagnostics::Result<DeriveOptions> read(const syntax::Item& item);
};

}  // namespace calyxo::macros::derives
