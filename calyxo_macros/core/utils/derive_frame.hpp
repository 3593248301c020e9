// The frame shared by the string-conversion derives: parse the input, read
// its `#[calyxo(...)]` options, settle the crate path, run the generator.
#pragma once

#include "host/token.hpp"
#include "syntax/ast.hpp"
#include "utils/derive_options.hpp"

namespace calyxo::utils {

// The crate path of the generated code: the `crate` option when given (a
// copy, spans as read), else `::calyxo` at the call site.
[[nodiscard]] syntax::Path get_calyxo_path(const DeriveOptions& options);

using DeriveGenerator = host::TokenStream (*)(syntax::Item input, syntax::Path crate_path);

// The derive's whole output: the generator's impl, or only compile errors
// when the input does not parse or its options are rejected.
[[nodiscard]] host::TokenStream run_derive_frame(const host::TokenStream& input, DeriveGenerator generator);

}  // namespace calyxo::utils
