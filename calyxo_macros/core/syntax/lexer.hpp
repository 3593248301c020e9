// Lexer from Rust source text to token trees (literal decoding is in
// tokens/literal.hpp).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "tokens/literal.hpp"
#include "tokens/token.hpp"

namespace calyxo::syntax {

// The edition whose lexing rules apply. From 2021, an identifier or lifetime
// directly followed by `#`, `"` or `'` is a reserved prefix (an error), and
// `c"..."` and `'r#name` are tokens; before it they are separate tokens
// (`a#b` is `a` `#` `b`). From 2024, guarded strings (`#"..."#`) and `##`
// are reserved.
enum class Edition : std::uint8_t { E2015, E2018, E2021, E2024 };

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
// whitespace are dropped. Rejects what the compiler's lexer rejects in
// `edition`.
LexResult lex(std::string_view text, tokens::SpanId span_base, tokens::SpanId fixed_span = tokens::kCallSite,
              Edition edition = Edition::E2021);

}  // namespace calyxo::syntax
