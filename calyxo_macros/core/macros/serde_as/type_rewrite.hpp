// Placeholder replacement and embedded-type search over one type. Both walk
// the same positions: element types of arrays, slices, pointers, references,
// parenthesized and invisible groups, tuple elements, and the type arguments
// of a path's last segment (angle-bracketed type arguments, or the inputs
// and output of `Fn(A) -> R`). Everything else is kept and not searched.
#pragma once

#include <string_view>

#include "syntax/ast.hpp"

namespace calyxo::macros::serde_as {

// Every `_` in a searched position becomes a copy of `replacement`.
syntax::Type replace_infer_type_with_type(syntax::Type ty, const syntax::Type& replacement);

// Whether a searched position holds a path whose last segment is `ident`.
bool has_type_embedded(const syntax::Type& ty, std::string_view ident);

}  // namespace calyxo::macros::serde_as
