// The arguments of `#[apply(...)]`: options (`crate = "..."`) followed by
// rules `TypePattern => #[attr]*`, separated by commas.
#pragma once

#include <optional>
#include <vector>

#include "options/nested_meta.hpp"
#include "syntax/ast.hpp"
#include "syntax/cursor.hpp"
#include "syntax/parse.hpp"
#include "tokens/token.hpp"

namespace calyxo::macros::apply {

// `Pattern => #[a] #[b]`: the attributes to add to every field whose type
// matches the pattern. The attribute list may be empty.
struct AddAttributesRule {
  syntax::Type ty;
  tokens::TokenTree arrow_eq;  // `=` (joint)
  tokens::TokenTree arrow_gt;  // `>`
  std::vector<syntax::Attribute> attrs;
};

struct ApplyInput {
  // Read later as ApplyOptions; not interpreted here.
  std::vector<options::NestedMeta> options;
  std::vector<AddAttributesRule> rules;
  std::vector<std::optional<tokens::TokenTree>> rule_commas;  // one per rule
};

// Reads one rule at the cursor and advances past it (not past a following
// comma). Fails with the type parser's message, or "expected `=>`".
[[nodiscard]] syntax::PResult<AddAttributesRule> parse_add_attributes_rule(syntax::Cursor& c);

// Reads the whole argument list; stops at the first syntax error.
[[nodiscard]] syntax::PResult<ApplyInput> parse_apply_input(syntax::Cursor c);
[[nodiscard]] syntax::PResult<ApplyInput> parse_apply_input(const tokens::TokenStream& args);

}  // namespace calyxo::macros::apply
