#include "support/rust_text.hpp"

#include <gtest/gtest.h>

#include "syntax/lexer.hpp"

namespace calyxo::test {

host::TokenStream lex_text(std::string_view text) {
  syntax::LexResult r = syntax::lex(text, 1);
  if (r.error) {
    ADD_FAILURE() << "lex error at " << line_col(text, static_cast<host::SpanId>(r.error->offset + 1)) << ": "
                  << r.error->message << "\nin: " << text;
    return {};
  }
  return std::move(r.tokens);
}

std::string line_col(std::string_view text, host::SpanId span) {
  if (span == host::kCallSite) return "call-site";
  std::size_t offset = span - 1;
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

std::string print_tokens(const host::TokenStream& tokens) { return host::to_string(tokens); }

}  // namespace calyxo::test
