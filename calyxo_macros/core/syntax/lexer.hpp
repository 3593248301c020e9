// Lexer from Rust source text to token trees (literal decoding is in
// tokens/literal.hpp).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "tokens/literal.hpp"
#include "tokens/token.hpp"

namespace calyxo::syntax {

struct LexError {
  std::size_t offset = 0;  // byte offset of the fault in the text
  std::string message;
};

struct LexResult {
  tokens::TokenStream tokens;
  std::optional<LexError> error;
};

// Lexes `text`. Each token's span is `span_base + byte offset of the token`
// when `span_base` is nonzero (calyxo-expand uses 1), or `fixed_span` for
// every token when `span_base` is 0 (string-literal contents). Doc comments
// become `#[doc = "..."]` / `#![doc = "..."]` attributes; other comments and
// whitespace are dropped. Rejects what the compiler's lexer rejects.
LexResult lex(std::string_view text, tokens::SpanId span_base, tokens::SpanId fixed_span = tokens::kCallSite);

}  // namespace calyxo::syntax
