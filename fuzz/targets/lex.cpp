// The lexer on arbitrary bytes: never a crash, and what lexes prints back
// to text that lexes to the same tokens.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string_view>

#include "syntax/lexer.hpp"
#include "tokens/token.hpp"

namespace {

namespace tokens = calyxo::tokens;
namespace syntax = calyxo::syntax;

void visit_literals(const tokens::TokenStream& s) {
  for (const tokens::TokenTree& t : s) {
    if (t.is_group()) {
      visit_literals(t.contents());
    } else if (t.is_literal()) {
      (void)tokens::classify_literal(t.text);
      (void)tokens::literal_suffix(t.text);
      (void)tokens::string_literal_value(t.text);
    }
  }
}

[[noreturn]] void finding(const char* what) {
  std::fprintf(stderr, "finding: %s\n", what);
  __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  syntax::LexResult r = syntax::lex(text, 1);
  if (r.error) {
    if (r.error->offset > size) finding("error offset past the end of the text");
    return 0;
  }
  visit_literals(r.tokens);
  std::string printed = tokens::to_string(r.tokens);
  syntax::LexResult again = syntax::lex(printed, 1);
  if (again.error) finding("printed tokens do not lex");
  if (!tokens::tokens_equal(r.tokens, again.tokens)) finding("printed tokens lex to different tokens");
  // Contents of string literals are lexed with one fixed span.
  syntax::LexResult fixed = syntax::lex(text, 0, 7);
  if (fixed.error || !tokens::tokens_equal(r.tokens, fixed.tokens)) finding("fixed-span lexing differs");
  return 0;
}
