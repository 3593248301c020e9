// Checks, at compile time and at no cost at run time, that each adapter a
// field annotation names handles the field's type. serde reports a `with`
// path's unmet bounds at its derive; these checks make the compiler report
// them at the annotation's string, naming adapter and type.
#pragma once

#include <vector>

#include "macros/common/placement.hpp"
#include "syntax/ast.hpp"
#include "tokens/token.hpp"

namespace calyxo::macros::serde_as {

// One adapter of one field, as the field rewriting produced it.
struct AdapterUse {
  syntax::Type adapter;  // placeholders replaced
  tokens::SpanId span;   // the annotation string's
  bool serialize;
  bool deserialize;
};
struct FieldAdapters {
  const syntax::Field* field;  // in the item the walker holds
  std::vector<AdapterUse> uses;
};
// In field order.
using AdapterUses = std::vector<FieldAdapters>;

// Appends `const _: () = { use ..; fn __calyxo_check() where A: __s<T>, .. {} };`
// with a predicate `A: SerializeAs<T>` (and `DeserializeAs<'static, T>`)
// for each adapter a derive on the item will use, spanned at the
// annotation's string, so the compiler's error lands there. A field whose
// type depends on a type or const parameter is left out: serde infers
// bounds the check cannot know, and it must never fail where serde's code
// compiles.
void append_field_checks(const syntax::Item& item, const SerdeDerives& derives, const AdapterUses& adapters,
                         const syntax::Path& crate_path, tokens::TokenStream& out);

}  // namespace calyxo::macros::serde_as
