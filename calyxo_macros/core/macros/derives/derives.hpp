// The string-conversion derives. Each generator takes the parsed derive
// input and the crate path by value and returns the one generated impl.
#pragma once

#include "syntax/ast.hpp"
#include "tokens/token.hpp"

namespace calyxo::macros::derives {

// `#[derive(SerializeDisplay)]` and `#[derive(DeserializeFromStr)]`.
tokens::TokenStream derive_serialize_display(const tokens::TokenStream& item);
tokens::TokenStream derive_deserialize_fromstr(const tokens::TokenStream& item);

// `impl Serialize` through the type's `Display`.
[[nodiscard]] tokens::TokenStream serialize_display(syntax::Item input, syntax::Path crate_path);
// `impl Deserialize<'de>` through the type's `FromStr`.
[[nodiscard]] tokens::TokenStream deserialize_fromstr(syntax::Item input, syntax::Path crate_path);

}  // namespace calyxo::macros::derives
