// The `apply` attribute macro: adds the attributes of every rule whose type
// pattern matches a field's type to that field.
#pragma once

#include "macros/apply/apply_input.hpp"
#include "macros/common/walkers.hpp"

namespace calyxo::macros::apply {

// `#[apply(...)]` on a struct or enum.
tokens::TokenStream apply(const tokens::TokenStream& args, const tokens::TokenStream& item);

// Keeps the rules of `input` (its options are dropped: they have been read
// already) and returns the per-field step of
// apply_function_to_struct_and_enum_fields_accumulating. The step never
// fails.
[[nodiscard]] macros::FieldStep prepare_apply_attribute_to_field(ApplyInput input);

}  // namespace calyxo::macros::apply
