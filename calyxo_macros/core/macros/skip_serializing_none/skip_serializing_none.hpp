// skip_serializing_none: gives every optional field
// `#[serde(skip_serializing_if = "Option::is_none")]`.
#pragma once

#include <optional>
#include <string>

#include "macros/common/names.hpp"
#include "messages/messages.hpp"
#include "syntax/ast.hpp"
#include "tokens/token.hpp"

namespace calyxo::macros::skip_serializing_none {

// `#[skip_serializing_none]` on a struct or enum.
tokens::TokenStream skip_serializing_none(const tokens::TokenStream& args, const tokens::TokenStream& item);


// Per-field step: appends the skip annotation to a field whose type is
// spelled `Option`, unless it opts out with `#[serialize_always]` (which is
// removed) or already has its own `skip_serializing_if`. Fails (without a
// span) on a misused `serialize_always`.
[[nodiscard]] Status skip_serializing_none_add_attr_to_field(syntax::Field& field);

}  // namespace calyxo::macros::skip_serializing_none
