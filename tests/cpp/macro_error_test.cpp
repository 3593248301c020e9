// MacroError: placing a value at a node and writing it as
// `::core::compile_error!{"..."}` invocations.
#include "diagnostics/macro_error.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "syntax/lexer.hpp"
#include "tokens/token.hpp"

namespace {

namespace tokens = calyxo::tokens;
using calyxo::diagnostics::MacroError;
using tokens::SpanId;
using tokens::TokenStream;

// One written invocation: the text of its literal and its two spans.
struct Written {
  // Holds the decoded literal, or its raw token text when decoding fails, so a mismatch still
  // shows what was written.
  std::string text;
  // Shared by the seven tokens before the brace group; `end` is the span of the group and of the
  // literal inside it.
  SpanId start;
  SpanId end;
  bool operator==(const Written&) const = default;
};

// Lets gtest print a readable value when two lists of invocations differ.
std::ostream& operator<<(std::ostream& os, const Written& w) {
  return os << '"' << w.text << "\" " << w.start << ".." << w.end;
}

// Decodes the output, checking the exact token layout of every invocation.
std::vector<Written> invocations(const TokenStream& out) {
  std::vector<Written> result;
  // An invocation is eight trees: two colons, `core`, two colons, `compile_error`, `!` and one
  // brace group. The loop below skips a shorter tail, so only this check reports leftover tokens.
  EXPECT_EQ(out.size() % 8, 0u);
  for (std::size_t i = 0; i + 8 <= out.size(); i += 8) {
    const SpanId start = out[i].span;
    const char* expected[] = {":", ":", "core", ":", ":", "compile_error", "!"};
    // The first colon of each `::` must be joined to the second. The entries for the two
    // identifiers are fillers, as only punctuation is compared.
    const bool joint[] = {true, false, false, true, false, false, false};
    for (std::size_t k = 0; k < 7; ++k) {
      EXPECT_EQ(out[i + k].text, expected[k]);
      EXPECT_EQ(out[i + k].span, start);
      if (out[i + k].is_punct()) {
        EXPECT_EQ(out[i + k].joint, joint[k]) << k;
      }
    }
    const tokens::TokenTree& body = out[i + 7];
    EXPECT_TRUE(body.is_group(tokens::Delimiter::Brace));
    EXPECT_EQ(body.contents().size(), 1u);
    // The expectation above does not stop the function, so this keeps `contents()[0]` from reading
    // an empty group. The invocation is then absent from the result.
    if (body.contents().size() != 1) continue;
    const tokens::TokenTree& lit = body.contents()[0];
    EXPECT_EQ(lit.span, body.span);
    std::optional<std::string> value = calyxo::tokens::string_literal_value(lit.text);
    EXPECT_TRUE(value) << lit.text;
    result.push_back(Written{value.value_or(lit.text), start, body.span});
  }
  return result;
}

MacroError with_location(MacroError e, std::vector<std::string> names) {
  // Each call puts a name in front, so the names go in backwards: `b`, then `a`, gives `a/b`.
  for (auto n = names.rbegin(); n != names.rend(); ++n) e.prepend_location(*n);
  return e;
}

TEST(MacroError, WritesOneInvocationPerDiagnostic) {
  struct Case {
    const char* what;
    MacroError error;
    std::vector<Written> expected;
  };
  MacroError two = MacroError::from_span(3, "first");
  // The appended diagnostic keeps its own missing span and its location; it takes nothing from the
  // first one's span 3.
  two.append(with_location(MacroError::from_message("second"), {"a", "b"}));
  const Case cases[] = {
      {"no span", MacroError::from_message("m"), {{"m", tokens::kCallSite, tokens::kCallSite}}},
      {"span", MacroError::from_span(7, "m"), {{"m", 7, 7}}},
      {"start and end", MacroError::from_spans(4, 9, "m"), {{"m", 4, 9}}},
      // The location shows only without a span.
      {"location, no span", with_location(MacroError::from_message("m"), {"a", "b"}),
       {{"m at a/b", tokens::kCallSite, tokens::kCallSite}}},
      {"location and span", with_location(MacroError::from_span(5, "m"), {"a", "b"}), {{"m", 5, 5}}},
      {"quotes and backslashes", MacroError::from_span(2, R"(Unknown literal value `a\b "c"`)"),
       {{R"(Unknown literal value `a\b "c"`)", 2, 2}}},
      {"in order", two, {{"first", 3, 3}, {"second at a/b", tokens::kCallSite, tokens::kCallSite}}},
  };
  for (const Case& c : cases) EXPECT_EQ(invocations(c.error.write()), c.expected) << c.what;
}

TEST(MacroError, AttachesASpanOnlyToOneUnplacedDiagnostic) {
  MacroError one = MacroError::from_message("m");
  one.attach_span(8);
  EXPECT_EQ(invocations(one.write()), (std::vector<Written>{{"m", 8, 8}}));

  MacroError placed = MacroError::from_span(2, "m");
  // A span set at construction wins, so the output stays at 2 and not 8.
  placed.attach_span(8);
  EXPECT_EQ(invocations(placed.write()), (std::vector<Written>{{"m", 2, 2}}));

  MacroError two = MacroError::join({MacroError::from_message("x"), MacroError::from_message("y")});
  // With two diagnostics the span goes to neither, although both lack one.
  two.attach_span(8);
  EXPECT_EQ(invocations(two.write()),
            (std::vector<Written>{{"x", tokens::kCallSite, tokens::kCallSite}, {"y", tokens::kCallSite, tokens::kCallSite}}));
}

}  // namespace
