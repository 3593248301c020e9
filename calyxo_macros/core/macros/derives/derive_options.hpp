// Container options of the string-conversion derives, from `#[calyxo(...)]`.
#pragma once

#include <optional>

#include "macros/common/crate_path.hpp"
#include "macros/common/names.hpp"
#include "syntax/ast.hpp"

namespace calyxo::macros::derives {

// `crate` only.
struct DeriveOptions : CrateOption {
  // Reads every `#[calyxo(...)]` on the item itself (fields and variants are
  // not looked at); unknown keys are rejected.
  [[nodiscard]] static diagnostics::Result<DeriveOptions> read(const syntax::Item& item);
};

}  // namespace calyxo::macros::derives
