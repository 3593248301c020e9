// Container options of `#[apply(...)]`, the options in front of its rules.
#pragma once

#include <optional>
#include <vector>

#include "macros/common/crate_path.hpp"
#include "macros/common/names.hpp"
#include "options/nested_meta.hpp"
#include "syntax/ast.hpp"

namespace calyxo::macros::apply {

// `crate` only.
struct ApplyOptions : CrateOption {
  // Unknown keys are rejected.
  static diagnostics::Result<ApplyOptions> from_list(const std::vector<options::NestedMeta>& items);
};

}  // namespace calyxo::macros::apply
