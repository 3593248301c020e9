// Helpers for tests that feed Rust source text to the core.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tokens/token.hpp"

namespace calyxo::test {

// Lexes `text` with span = byte offset + 1, so every span maps back to a
// line and column of `text`. A lex error fails the current test (and yields
// an empty stream).
tokens::TokenStream lex_text(std::string_view text);

// "LINE:COL" (both 1-based, the column counted in characters) of the
// character that `span` points at in `text`; "call-site" for span 0.
std::string line_col(std::string_view text, tokens::SpanId span);

// The host's printing of a stream.
std::string print_tokens(const tokens::TokenStream& tokens);

// `s` written `n` times; `open` n times, `inner`, `close` n times.
std::string repeat(std::string_view s, int n);
std::string nest(std::string_view open, std::string_view inner, std::string_view close, int n);

// The messages of an output made only of `::core::compile_error!{"..."}`
// invocations; nullopt when it holds anything else.
std::optional<std::vector<std::string>> compile_error_messages(const tokens::TokenStream& out);
// The same as "message @ line:col" of the span in `text` ("@ call-site"
// without one); empty when the output holds anything else.
std::vector<std::string> compile_errors(std::string_view text, const tokens::TokenStream& out);

// What `serde_as` and `skip_serializing_none` put after an item that no
// serde derive is left on: the warning that the macro came too late.
std::string placement_warning(std::string_view macro);

}  // namespace calyxo::test

// Tests may call the helpers unqualified.
using calyxo::test::compile_error_messages;
using calyxo::test::compile_errors;
using calyxo::test::lex_text;
using calyxo::test::line_col;
using calyxo::test::nest;
using calyxo::test::placement_warning;
using calyxo::test::print_tokens;
using calyxo::test::repeat;
