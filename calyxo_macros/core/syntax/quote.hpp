// A quote-like builder for generated code.
//
// The template is Rust source text, lexed at call time with every token at
// the call site (nothing is cached between calls). `#name`, where `name` is
// an identifier, is a placeholder: it is replaced by the tokens bound to that
// name, which keep their own spans. Placeholders work at any depth inside the
// template's groups. A `#` not followed by an identifier (as in `#[attr]`)
// is an ordinary token.
#pragma once

#include <initializer_list>
#include <string_view>
#include <utility>

#include "tokens/token.hpp"

namespace calyxo::syntax {

struct QuoteArg {
  std::string_view name;
  tokens::TokenStream tokens;

  QuoteArg(std::string_view n, tokens::TokenStream t) : name(n), tokens(std::move(t)) {}
  QuoteArg(std::string_view n, tokens::TokenTree t) : name(n), tokens{std::move(t)} {}
};

// Appends the expanded template to `out`. A template that does not lex and a
// placeholder without a binding are bugs of the caller: both throw
// diagnostics::InternalError, which ends the macro call as an internal error.
void quote_into(tokens::TokenStream& out, std::string_view tmpl, std::initializer_list<QuoteArg> args = {});

[[nodiscard]] tokens::TokenStream quote(std::string_view tmpl, std::initializer_list<QuoteArg> args = {});

}  // namespace calyxo::syntax
