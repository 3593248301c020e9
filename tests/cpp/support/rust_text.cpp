/*
 * Carries tests from Rust text to tokens and back to text they can compare. lex_text makes the
 * spans that line_col later turns into positions, so both depend on the same offset-plus-one
 * encoding. For macro output, written_errors does the matching behind both error helpers and is
 * all or nothing: one group of trees that does not fit rejects the whole output.
 */
#include "support/rust_text.hpp"

#include <gtest/gtest.h>

#include <utility>

#include "syntax/lexer.hpp"

namespace calyxo::test {

tokens::TokenStream lex_text(std::string_view text) {
  syntax::LexResult r = syntax::lex(text, 1);
  if (r.error) {
    // The lexer reports a plain byte offset; adding one makes it a span that line_col can read.
    ADD_FAILURE() << "lex error at " << line_col(text, static_cast<tokens::SpanId>(r.error->offset + 1)) << ": "
                  << r.error->message << "\nin: " << text;
    return {};
  }
  return std::move(r.tokens);
}

std::string line_col(std::string_view text, tokens::SpanId span) {
  if (span == tokens::kCallSite) return "call-site";
  std::size_t offset = span - 1;
  // An offset equal to the text's length is accepted, as it marks the end of input.
  if (offset > text.size()) return "out-of-range(" + std::to_string(span) + ")";
  std::size_t line = 1;
  std::size_t col = 1;
  for (std::size_t i = 0; i < offset; ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '\n') {
      ++line;
      col = 1;
    } else if ((c & 0xC0) != 0x80) {
      ++col;  // count characters, not UTF-8 continuation bytes
    }
  }
  return std::to_string(line) + ":" + std::to_string(col);
}

std::string print_tokens(const tokens::TokenStream& tokens) { return tokens::to_string(tokens); }

// The count must not be negative, since the cast would turn it into a huge size to reserve; zero
// gives an empty string.
std::string repeat(std::string_view s, int n) {
  std::string out;
  out.reserve(s.size() * static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

std::string nest(std::string_view open, std::string_view inner, std::string_view close, int n) {
  return repeat(open, n) + std::string(inner) + repeat(close, n);
}

namespace {

struct WrittenError {
  std::string message;
  tokens::SpanId span;
};

// Each compile error is the 8 trees `:: core :: compile_error ! { "..." }`.
std::optional<std::vector<WrittenError>> written_errors(const tokens::TokenStream& out) {
  // Zero passes this test, so an empty output yields an empty list and not nullopt.
  if (out.size() % 8 != 0) return std::nullopt;
  std::vector<WrittenError> errors;
  for (std::size_t i = 0; i < out.size(); i += 8) {
    // Each `::` is two punctuation trees, which puts core at 2, compile_error at 5 and the braces
    // at 7.
    const tokens::TokenTree& body = out[i + 7];
    if (!out[i + 2].is_ident("core") || !out[i + 5].is_ident("compile_error") ||
        !body.is_group(tokens::Delimiter::Brace) || body.contents().size() != 1)
      return std::nullopt;
    std::optional<std::string> message = tokens::string_literal_value(body.contents()[0].text);
    if (!message) return std::nullopt;
    errors.push_back({std::move(*message), out[i].span});
  }
  return errors;
}

}  // namespace

std::optional<std::vector<std::string>> compile_error_messages(const tokens::TokenStream& out) {
  auto errors = written_errors(out);
  if (!errors) return std::nullopt;
  std::vector<std::string> messages;
  for (WrittenError& e : *errors) messages.push_back(std::move(e.message));
  return messages;
}

std::vector<std::string> compile_errors(std::string_view text, const tokens::TokenStream& out) {
  std::vector<std::string> result;
  // An output that is no list of errors and an empty output both end as an empty result here;
  // compile_error_messages tells them apart.
  if (auto errors = written_errors(out))
    for (const WrittenError& e : *errors) result.push_back(e.message + " @ " + line_col(text, e.span));
  return result;
}

std::string placement_warning(std::string_view macro) {
  const std::string name(macro);
  // The call at the end matters: using a deprecated function is what makes rustc print the note.
  return " const _: () = { #[deprecated(note = \"`" + name +
         "` has no effect here: it must come before `#[derive(Serialize, Deserialize)]`\")] const fn " + name +
         "() {} " + name + "() };";
}

}  // namespace calyxo::test
