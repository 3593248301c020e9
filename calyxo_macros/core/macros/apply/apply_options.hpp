// Container options of `#[apply(...)]`, the options in front of its rules.
#pragma once

#include <optional>
#include <vector>

#include "macros/common/names.hpp"
#include "options/nested_meta.hpp"
#include "syntax/ast.hpp"

namespace calyxo::macros::apply {

struct SerdeContainerOptions {
  // `crate = "::path"` or `crate = ::path`: where the companion library is.
  std::optional<syntax::Path> crate_path;

  // Unknown keys are rejected.
  static diagnostics::Result<SerdeContainerOptions> from_list(const std::vector<options::NestedMeta>& items);
};

}  // namespace calyxo::macros::apply
