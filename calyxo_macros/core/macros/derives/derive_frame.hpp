// The frame shared by the string-conversion derives: parse the input, read
// its `#[calyxo(...)]` options, settle the crate path, run the generator.
#pragma once

#include "macros/derives/derive_options.hpp"
#include "syntax/ast.hpp"
#include "tokens/token.hpp"

namespace calyxo::macros::derives {

using DeriveGenerator = tokens::TokenStream (*)(syntax::Item input, syntax::Path crate_path);

// The derive's whole output: the generator's impl, or only compile errors
// when the input does not parse or its options are rejected.
[[nodiscard]] tokens::TokenStream run_derive_frame(const tokens::TokenStream& input, DeriveGenerator generator);

}  // namespace calyxo::macros::derives
