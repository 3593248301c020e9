// `serde_as` and its per-field rewriting.
#pragma once

#include "macros/common/names.hpp"
#include "macros/serde_as/field_options.hpp"
#include "syntax/ast.hpp"
#include "tokens/token.hpp"

namespace calyxo::macros::serde_as {

// `#[serde_as]` on a struct or enum.
tokens::TokenStream serde_as(const tokens::TokenStream& args, const tokens::TokenStream& item);
// The inert helper derive that keeps the `serde_as` field attributes legal:
// it generates nothing.
tokens::TokenStream __private_consume_serde_as_attributes(const tokens::TokenStream& item);

// Rewrites one field's `serde_as` annotations into serde annotations that go
// through `<crate_path>::As`. Fields without a `serde_as` attribute keep
// everything they have.
[[nodiscard]] Status serde_as_add_attr_to_field(syntax::Field& field, const syntax::Path& crate_path);
// Appends `#[serde(borrow)]` when `ty` mentions `BorrowCow` and the field
// has no `borrow` of its own.
void emit_borrow_annotation(const SerdeOptions& serde_options, const syntax::Type& ty, syntax::Field& field);
// Appends `#[serde(default)]` when both the field and `ty` are spelled as
// `Option`, unless `no_default` or an own `default` says otherwise.
void emit_default_annotation(const SerdeAsOptions& serde_as_options, const SerdeOptions& serde_options,
                             const syntax::Type& ty, syntax::Field& field);

}  // namespace calyxo::macros::serde_as
