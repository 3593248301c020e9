// The syntax layer's parsers on lexed text. CALYXO_FUZZ_PARSER selects one:
// 0 item, 1 type, 2 nested meta list, 3 outer attribute. What parses must
// print back to the very tokens it was parsed from.
#include "syntax/parse.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string_view>

#include "diagnostics/stack_guard.hpp"
#include "options/nested_meta.hpp"
#include "syntax/equal.hpp"
#include "syntax/lexer.hpp"
#include "syntax/print.hpp"
#include "tokens/token.hpp"

#ifndef CALYXO_FUZZ_PARSER
#error "define CALYXO_FUZZ_PARSER"
#endif

namespace {

namespace tokens = calyxo::tokens;
namespace syntax = calyxo::syntax;

[[noreturn]] void finding(const char* what) {
  std::fprintf(stderr, "finding: %s\n", what);
  __builtin_trap();
}

template <class T>
void check_round_trip(const syntax::PResult<T>& r, const tokens::TokenStream& input) {
  // A refused input is no finding; the round trip is required only of what parses.
  if (!r) return;
  tokens::TokenStream printed = syntax::to_tokens(*r);
  if (!tokens::tokens_equal(printed, input)) finding("printing does not give back the input tokens");
  // Printing a copy as well shows a copy constructor of T that loses or changes a part of the
  // tree.
  T copy = *r;
  if (!tokens::tokens_equal(syntax::to_tokens(copy), input)) finding("a copy prints differently");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  syntax::LexResult lexed = syntax::lex(text, 1);
  if (lexed.error) return 0;
  // Created before the first parser call and kept until return, so it spans parsing, printing and
  // comparing.
  calyxo::diagnostics::StackGuardScope guard;
  const tokens::TokenStream& tokens = lexed.tokens;
#if CALYXO_FUZZ_PARSER == 0
  auto r = syntax::parse_item(tokens);
  check_round_trip(r, tokens);
  (void)syntax::parse_item_struct(tokens);
  (void)syntax::parse_item_enum(tokens);
#elif CALYXO_FUZZ_PARSER == 1
  auto r = syntax::parse_type(tokens);
  check_round_trip(r, tokens);
  if (r && !syntax::syntactic_eq(*r, *r)) finding("a type is not equal to itself");
  (void)syntax::parse_path(tokens);
  (void)syntax::parse_expr(tokens);
#elif CALYXO_FUZZ_PARSER == 2
  auto r = calyxo::options::parse_nested_meta_list(tokens);
  // A nested meta list is not printed back. Its spans and key texts are computed just to run that
  // code, and the results are dropped.
  if (r) {
    for (const auto& m : *r) {
      (void)m.span();
      if (const auto* meta = m.meta()) (void)meta->key_text();
    }
  }
#elif CALYXO_FUZZ_PARSER == 3
  auto r = syntax::parse_outer_attribute(tokens);
  check_round_trip(r, tokens);
#endif
  // r comes from the branch selected above, so each branch must declare it. Lexing numbers
  // positions from 1, so a text of 10 bytes allows spans up to 11, just past its end.
  if (!r && r.error().span > size + 1) finding("error span outside the text");
  return 0;
}
