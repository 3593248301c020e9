// Generators of the string-conversion derives. Each takes the parsed derive
// input and the crate path by value and returns the one generated impl.
#pragma once

#include "host/token.hpp"
#include "syntax/ast.hpp"

namespace calyxo::lib {

// `impl Serialize` through the type's `Display`.
[[nodiscard]] host::TokenStream serialize_display(syntax::Item input, syntax::Path crate_path);
// `impl Deserialize<'de>` through the type's `FromStr`.
[[nodiscard]] host::TokenStream deserialize_fromstr(syntax::Item input, syntax::Path crate_path);

}  // namespace calyxo::lib
