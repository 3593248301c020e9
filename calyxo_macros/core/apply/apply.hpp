// The `apply` attribute macro: adds the attributes of every rule whose type
// pattern matches a field's type to that field. The entry point itself is
// calyxo::lib::apply (lib/entry.hpp).
#pragma once

#include "apply/apply_input.hpp"
#include "lib/walkers.hpp"

namespace calyxo::apply {

// Keeps the rules of `input` (its options are dropped: they have been read
// already) and returns the per-field step of the accumulating walker. The
// step never fails.
[[nodiscard]] lib::AccumulatingFieldStep prepare_apply_attribute_to_field(ApplyInput input);

}  // namespace calyxo::apply
