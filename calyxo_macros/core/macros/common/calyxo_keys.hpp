// The field attribute `#[calyxo(...)]`, our own namespace: only
// `skip_apply` (also `skip_apply = value`) may stand in it, so that a
// misspelt key is an error instead of a silently ignored opt-out.
#pragma once

#include "macros/common/names.hpp"
#include "syntax/ast.hpp"

namespace calyxo::macros {

// Every other key of the field's `#[calyxo(...)]` attributes, at the key,
// with the option reader's "Did you mean" suggestion; a literal item, a
// list form of `skip_apply` and contents that do not read as meta items are
// reported the option reader's way too.
[[nodiscard]] Status check_calyxo_keys(const syntax::Field& field);

}  // namespace calyxo::macros
