// The path of the companion library that generated code starts from when
// the macro is not told otherwise.
#pragma once

#include "syntax/ast.hpp"

namespace calyxo::macros {

// `::calyxo`, at the call site.
[[nodiscard]] syntax::Path default_crate_path();

}  // namespace calyxo::macros
