// Container options of `#[serde_as(...)]`: `crate` and `schemars`.
#pragma once

#include <optional>
#include <vector>

#include "macros/common/crate_path.hpp"
#include "macros/common/names.hpp"
#include "options/nested_meta.hpp"
#include "syntax/ast.hpp"

namespace calyxo::macros::serde_as {

struct SerdeAsContainerOptions : CrateOption {
  // `schemars`, `schemars = bool`: accepted, without further effect.
  std::optional<bool> schemars;

  // Reads the macro's arguments; unknown keys are rejected.
  static Result<SerdeAsContainerOptions> from_list(const std::vector<options::NestedMeta>& items);
};

}  // namespace calyxo::macros::serde_as
