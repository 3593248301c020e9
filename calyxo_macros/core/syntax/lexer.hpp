// Lexer from Rust source text to token trees, and literal decoding.
#pragma once

#include <optional>
#include <string>
#include <string_view>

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

enum class LiteralKind { Str, RawStr, ByteStr, RawByteStr, CStr, RawCStr, Byte, Char, Int, Float, Bool, Other };
// Classifies a literal token's text (`true`/`false` are identifiers, not
// literals, in the token model; Bool is returned by callers that see them).
LiteralKind classify_literal(std::string_view text);
// The suffix of a literal (`u8` in `1u8`, `x` in `"a"x`), empty if none.
std::string_view literal_suffix(std::string_view text);
// The value of a string or raw string literal (escapes resolved), or nullopt
// if `text` is not a (raw) string literal or holds an invalid escape. The
// suffix, if any, is not part of the value.
std::optional<std::string> string_literal_value(std::string_view text);

}  // namespace calyxo::syntax
