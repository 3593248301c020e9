// Purely syntactic matching of `apply`'s type patterns against field types.
// `_` is a wildcard wherever a type may stand; nothing is resolved, no alias
// is expanded.
#pragma once

#include "macros/common/names.hpp"
#include "syntax/ast.hpp"

namespace calyxo::macros::apply {

// Whether the type pattern `pattern` matches the field type `ty`; an error
// ("nesting too deep", without a span) when the types nest deeper than the
// stack allows.
[[nodiscard]] Result<bool> ty_pattern_matches_ty(const syntax::Type& pattern, const syntax::Type& ty);

// Whether the path pattern matches the path: the same leading `::`, the same
// number of segments, equal identifiers, and arguments that match segment by
// segment (a pattern segment without arguments accepts any arguments).
[[nodiscard]] Result<bool> path_pattern_matches_path(const syntax::Path& pattern, const syntax::Path& path);

}  // namespace calyxo::macros::apply
