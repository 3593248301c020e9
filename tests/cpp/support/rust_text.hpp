// Helpers for tests that feed Rust source text to the core.
#pragma once

#include <string>
#include <string_view>

#include "host/token.hpp"

namespace calyxo::test {

// Lexes `text` with span = byte offset + 1, so every span maps back to a
// line and column of `text`. A lex error fails the current test (and yields
// an empty stream).
host::TokenStream lex_text(std::string_view text);

// "LINE:COL" (both 1-based, the column counted in characters) of the
// character that `span` points at in `text`; "call-site" for span 0.
std::string line_col(std::string_view text, host::SpanId span);

// The host's printing of a stream.
std::string print_tokens(const host::TokenStream& tokens);

}  // namespace calyxo::test

// Tests may call the helpers unqualified.
using calyxo::test::lex_text;
using calyxo::test::line_col;
using calyxo::test::print_tokens;
