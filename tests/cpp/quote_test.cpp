#include "syntax/quote.hpp"

#include <gtest/gtest.h>

#include <string>

#include "diagnostics/internal_error.hpp"
#include "support/rust_text.hpp"

namespace {

namespace tokens = calyxo::tokens;
using calyxo::syntax::quote;

std::string printed(std::string_view text) { return tokens::to_string(lex_text(text)); }

TEST(Quote, SplicesAtAnyDepthAndKeepsEveryOtherHash) {
  const std::string user = "Vec<u8> name";
  tokens::TokenStream pieces = lex_text(user);
  tokens::TokenStream ty(pieces.begin(), pieces.begin() + 4);
  tokens::TokenTree name = pieces.back();

  tokens::TokenStream out =
      quote("#[doc(hidden)] fn #f(x: #T) -> [#T; 1] { [x] } #! #", {{"f", name}, {"T", ty}});
  EXPECT_EQ(tokens::to_string(out), printed("#[doc(hidden)] fn name(x: Vec<u8>) -> [Vec<u8>; 1] { [x] } #! #"));

  // Spliced tokens keep their spans, template tokens are at the call site.
  ASSERT_TRUE(out[3].is_ident("name"));
  EXPECT_EQ(out[3].span, user.find("name") + 1);
  const tokens::TokenStream& params = out[4].contents();
  EXPECT_EQ(params[0].span, tokens::kCallSite);
  EXPECT_EQ(params[2].span, 1u);  // `Vec`
  EXPECT_EQ(out[4].span, tokens::kCallSite);

  // An empty binding splices nothing.
  EXPECT_EQ(tokens::to_string(quote("a #x b", {{"x", tokens::TokenStream{}}})), printed("a b"));
}

// A broken template is the core's own fault: it fails the call as an
// internal error in every build type, never yielding half-expanded code.
TEST(Quote, BrokenTemplatesAreInternalErrors) {
  struct Case {
    const char* tmpl;
    const char* message;
  };
  const Case cases[] = {
      {"fn #f() {}", "quote: placeholder `#f` without a binding"},
      {"a { #inner }", "quote: placeholder `#inner` without a binding"},
      {"\"open", "quote: template does not lex: unterminated double quote string"},
  };
  for (const Case& c : cases) {
    try {
      (void)quote(c.tmpl, {{"g", tokens::TokenStream{}}});
      ADD_FAILURE() << c.tmpl << ": no error";
    } catch (const calyxo::diagnostics::InternalError& e) {
      EXPECT_EQ(std::string(e.what()), c.message) << c.tmpl;
    }
  }
}

}  // namespace
