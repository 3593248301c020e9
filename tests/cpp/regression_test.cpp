// Inputs that once crashed the core or made it misbehave (found by the
// fuzzers in fuzz/ and by the limit tests), each with the expected outcome.
#include <pthread.h>

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "host/stack_guard.hpp"
#include "host/token.hpp"
#include "lib/entry.hpp"
#include "support/rust_text.hpp"
#include "syntax/lexer.hpp"
#include "syntax/parse.hpp"

namespace {

namespace host = calyxo::host;
namespace lib = calyxo::lib;
namespace syntax = calyxo::syntax;
using host::TokenStream;

// Runs `work` under the stack guard on a thread with rustc's 8 MiB stack
// (larger under the sanitizers, whose frames are several times larger).
void on_compiler_thread(const std::function<void()>& work) {
#if defined(__SANITIZE_ADDRESS__)
  constexpr std::size_t kStack = std::size_t{128} << 20;
#else
  constexpr std::size_t kStack = std::size_t{8} << 20;
#endif
  pthread_attr_t attr;
  ASSERT_EQ(pthread_attr_init(&attr), 0);
  ASSERT_EQ(pthread_attr_setstacksize(&attr, kStack), 0);
  pthread_t thread;
  auto run = [](void* p) -> void* {
    host::StackGuardScope guard;
    (*static_cast<const std::function<void()>*>(p))();
    return nullptr;
  };
  ASSERT_EQ(pthread_create(&thread, &attr, run, const_cast<std::function<void()>*>(&work)), 0);
  pthread_attr_destroy(&attr);
  pthread_join(thread, nullptr);
}

std::string repeat(std::string_view s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// The messages of an output made only of compile errors, with the text each
// points at; nullopt when the output holds anything else.
std::optional<std::vector<std::string>> compile_errors(const TokenStream& out) {
  std::vector<std::string> messages;
  if (out.size() % 8 != 0) return std::nullopt;
  for (std::size_t i = 0; i < out.size(); i += 8) {
    const host::TokenTree& body = out[i + 7];
    if (!out[i + 5].is_ident("compile_error") || !body.is_group(host::Delimiter::Brace) ||
        body.contents().size() != 1)
      return std::nullopt;
    std::optional<std::string> m = syntax::string_literal_value(body.contents()[0].text);
    if (!m) return std::nullopt;
    messages.push_back(*m);
  }
  return messages;
}

// host::to_string printed `r #x` as `r#x` (a raw identifier), `a #[b]` as
// the reserved prefix `a#`, and `1 .2` as the float `1.2`; an invisible
// group's contents ran into their neighbours. The text generated string
// literals hold must lex back to the same tokens.
TEST(Regression, PrintedTokensLexBackToThemselves) {
  for (const char* text : {"r #x", "Option #[a]", "a /** doc */ b", "x 1 .2", "1 .a", "m!(a #b c)"}) {
    TokenStream tokens = lex_text(text);
    syntax::LexResult again = syntax::lex(host::to_string(tokens), 1);
    ASSERT_FALSE(again.error) << text << " printed as " << host::to_string(tokens);
    EXPECT_TRUE(host::tokens_equal(tokens, again.tokens)) << text << " printed as " << host::to_string(tokens);
  }
  TokenStream grouped = lex_text("a");
  grouped.push_back(host::make_group(host::Delimiter::None, lex_text("b")));
  grouped.push_back(host::make_group(host::Delimiter::None, lex_text("1")));
  grouped.push_back(host::make_ident("c"));
  EXPECT_EQ(syntax::lex(host::to_string(grouped), 1).tokens.size(), 4u) << host::to_string(grouped);
}

// to_string recursed once per group level and overflowed the stack on
// deeply nested groups (an apply pattern whose array length is 60,000
// parentheses: the wildcard test prints the length).
TEST(Regression, PrintingDeepGroupsDoesNotRecurse) {
  on_compiler_thread([] {
    TokenStream tokens = lex_text(repeat("(", 100000) + "1" + repeat(")", 100000));
    EXPECT_EQ(host::to_string(tokens).size(), 200001u);
    const std::string len = repeat("(", 60000) + "1" + repeat(")", 60000);
    TokenStream out = lib::apply(lex_text("[_; " + len + "] => #[x]"), lex_text("struct S { a: [u8; " + len + "] }"));
    EXPECT_FALSE(compile_errors(out));
    EXPECT_NE(host::to_string(out).find("#[x]a"), std::string::npos);
  });
}

// `& & & ... u8` was parsed by tail calls, so the parser's stack check never
// fired, and copying or dropping the type then overflowed the stack. Now the
// chain is limited like any other nesting.
TEST(Regression, ReferenceChainsCountAgainstTheStack) {
  on_compiler_thread([] {
    for (const char* prefix : {"&'a mut ", "*const "}) {
      TokenStream out = lib::serde_as(
          {}, lex_text("struct S<'a> { #[serde_as(as = \"" + repeat(prefix, 300000) + "_\")] a: u8 }"));
      auto errors = compile_errors(out);
      ASSERT_TRUE(errors) << prefix;
      ASSERT_EQ(errors->size(), 1u);
      EXPECT_EQ((*errors)[0], "nesting too deep");
    }
  });
}

// A struct nested deeper than the stack allows was reported as "The
// attribute can only be applied to struct or enum definitions." at the call
// site, and a too deeply nested `as` type as "Unknown literal value" with
// the whole text: both are now "nesting too deep" at the offending token.
TEST(Regression, NestingErrorsAreReportedWhereTheyHappen) {
  on_compiler_thread([] {
    const std::string deep = repeat("Vec<", 100000) + "u8" + repeat(">", 100000);
    const std::string deep_as = repeat("Vec<", 100000) + "_" + repeat(">", 100000);
    const std::string items[] = {
        "struct S { a: " + deep + " }",
        "enum E { A(" + deep + ") }",
    };
    for (const std::string& item : items) {
      for (auto* macro : {&lib::skip_serializing_none, &lib::serde_as}) {
        TokenStream out = (*macro)({}, lex_text(item));
        auto errors = compile_errors(out);
        ASSERT_TRUE(errors);
        ASSERT_EQ(errors->size(), 1u);
        EXPECT_EQ((*errors)[0], "nesting too deep");
        EXPECT_NE(out[0].span, host::kCallSite);
      }
    }
    const std::string text = "struct S { #[serde_as(as = \"" + deep_as + "\")] a: u8 }";
    TokenStream out = lib::serde_as({}, lex_text(text));
    auto errors = compile_errors(out);
    ASSERT_TRUE(errors);
    ASSERT_EQ(errors->size(), 1u);
    EXPECT_EQ((*errors)[0], "nesting too deep");
    EXPECT_EQ(line_col(text, out[0].span), "1:28");  // the string literal
  });
}

}  // namespace
