// apply's type patterns against field types: every kind, the wildcard `_`,
// lifetimes, `mut`, array lengths, qualified self parts and invisible groups.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <string_view>

#include "macros/apply/matching.hpp"
#include "support/compiler_thread.hpp"
#include "support/rust_text.hpp"
#include "syntax/ast.hpp"
#include "syntax/parse.hpp"
#include "tokens/token.hpp"

namespace calyxo::macros::apply {
namespace {

using tokens::Delimiter;
using tokens::TokenStream;

// A parse failure is recorded with EXPECT, since ASSERT cannot be used in a function that returns
// a value. The caller then goes on with a default type, so the parse failure is the one to read
// first and later mismatches may just follow from it.
syntax::Type type_of(const TokenStream& tokens) {
  syntax::PResult<syntax::Type> t = syntax::parse_type(tokens);
  EXPECT_TRUE(t.ok()) << print_tokens(tokens) << ": " << (t.ok() ? "" : t.error().message);
  return t.ok() ? t.take() : syntax::Type{};
}

// Handy for types that can be written as text. Invisible groups have no spelling, so tests that
// need them build the tokens and call the overload above.
syntax::Type type_of(std::string_view text) { return type_of(lex_text(text)); }

// The answer of a match that must not fail.
bool matches(const syntax::Type& pattern, const syntax::Type& ty) {
  // The matcher has three outcomes: match, no match and error. An error is recorded as a failure
  // before it is turned into false, so a case that expects false cannot pass because matching
  // broke off.
  Result<bool> r = ty_pattern_matches_ty(pattern, ty);
  EXPECT_TRUE(r.ok()) << r.error().diagnostics()[0].message;
  return r.ok() && *r;
}

bool path_matches(const syntax::Path& pattern, const syntax::Path& path) {
  // Errors are kept apart from a plain false here in the same way as for types.
  Result<bool> r = path_pattern_matches_path(pattern, path);
  EXPECT_TRUE(r.ok()) << r.error().diagnostics()[0].message;
  return r.ok() && *r;
}

// The two sides are not interchangeable: `_` is a wildcard only in the pattern, and a pattern may
// leave out parts that the type has.
struct MatchCase {
  std::string_view pattern;
  std::string_view type;
  bool matches;
};

void PrintTo(const MatchCase& c, std::ostream* os) { *os << "`" << c.pattern << "` against `" << c.type << "`"; }

// A path pattern without arguments accepts whatever arguments the type has, so `Option` takes
// `Option<u8>`; once written, arguments must agree in number, so `Option<_>` refuses a bare
// `Option`. Lengths and const arguments are compared as written, not by value: `32` and `0x20`
// differ although both are 32. `<T as a::b>::C` and `<T as a>::b::C` both spell the path
// `a::b::C`, but the trait ends after two segments in one and after one in the other, so they do
// not match.
const MatchCase kCases[] = {
    // The wildcard takes every kind.
    {"_", "u8", true},
    {"_", "[u8; 4]", true},
    {"_", "&'a str", true},
    {"_", "fn()", true},
    {"_", "(u8, String)", true},
    {"_", "()", true},
    {"_", "!", true},
    {"_", "impl Trait", true},
    {"_", "dyn Trait", true},
    {"_", "m!()", true},
    {"_", "<T as Trait>::Assoc", true},

    // Paths: segment count, leading `::`, identifiers.
    {"Option", "Option<u8>", true},
    {"Option", "Option", true},
    {"Option", "std::option::Option<u8>", false},
    {"Option", "::Option<u8>", false},
    {"Option", "Optional<u8>", false},
    {"::Option", "::Option<u8>", true},
    {"std::option::Option", "std::option::Option<u8>", true},
    {"std::option::Option", "::std::option::Option<u8>", false},
    {"std::option::Option", "Option<u8>", false},
    {"Option", "&Option<u8>", false},
    {"Option", "(Option<u8>)", false},

    // Angle-bracketed arguments: count, type wildcards, exact non-types.
    {"Option<_>", "Option<u8>", true},
    {"Option<_>", "Option", false},
    {"Option<u8>", "Option<u16>", false},
    {"Option<Vec<_>>", "Option<Vec<String>>", true},
    {"BTreeMap<String, _>", "BTreeMap<String, u32>", true},
    {"BTreeMap<String, _>", "BTreeMap<&'static str, u32>", false},
    {"BTreeMap<String, _>", "BTreeMap<String>", false},
    {"Vec::<u8>", "Vec<u8>", true},
    {"Vec<u8>", "Vec::<u8>", true},
    {"Cow<'a, str>", "Cow<'a, str>", true},
    {"Cow<'a, str>", "Cow<'b, str>", false},
    {"Cow<'_, str>", "Cow<'_, str>", true},
    {"Cow<'_, str>", "Cow<'a, str>", false},
    {"Cow", "Cow<'a, str>", true},
    {"Cow<_, str>", "Cow<'a, str>", false},
    {"Buf<{ N }>", "Buf<{ N }>", true},
    {"Buf<{ 32 }>", "Buf<{ 0x20 }>", false},
    {"Buf<-1>", "Buf<-1>", true},
    {"Iter<Item = u8>", "Iter<Item = u8>", true},
    {"Iter<Item = _>", "Iter<Item = u8>", false},
    {"Iter<Item: Copy>", "Iter<Item: Copy>", true},
    {"Iter<Item: Copy>", "Iter<Item: Clone>", false},

    // Parenthesized arguments are compared exactly.
    {"Box<Fn(u8) -> u8>", "Box<Fn(u8) -> u8>", true},
    {"Box<Fn(_) -> u8>", "Box<Fn(u8) -> u8>", false},
    {"Box<Fn(u8)>", "Box<Fn(u8) -> u8>", false},
    {"Box<Fn>", "Box<Fn(u8) -> u8>", true},
    {"Box<Fn(u8)>", "Box<Fn<u8>>", false},

    // Qualified self parts.
    {"<Vec<u8> as IntoIterator>::Item", "<Vec<u8> as IntoIterator>::Item", true},
    {"<Vec<u8> as IntoIterator>::Item", "<Vec<u16> as IntoIterator>::Item", false},
    {"<_ as IntoIterator>::Item", "<Vec<u8> as IntoIterator>::Item", false},
    {"<Vec<u8> as IntoIterator>::Item", "<Vec<u8>>::Item", false},
    {"<Vec<u8>>::Item", "<Vec<u8>>::Item", true},
    {"<T as Trait>::Assoc", "T::Assoc", false},
    {"T::Assoc", "<T as Trait>::Assoc", false},
    {"<T as Trait<_>>::Assoc", "<T as Trait<u8>>::Assoc", true},
    {"<T as Trait>::Assoc", "<T as Trait>::Assoc<u8>", true},
    {"<T as ::Trait>::Assoc", "<T as Trait>::Assoc", false},
    {"<T as a::Trait>::Assoc", "<T as a::Trait>::Assoc", true},
    // The same full path, split differently between trait and rest.
    {"<T as a::b>::C", "<T as a>::b::C", false},

    // Arrays: element pattern and length.
    {"[u8; _]", "[u8; 1]", true},
    {"[u8; _]", "[u8; N]", true},
    {"[u8; _]", "[u16; 1]", false},
    {"[u8; 2]", "[u8; 2]", true},
    {"[u8; 2]", "[u8; 0x2]", false},
    {"[u8; 32]", "[u8; 0x20]", false},
    {"[_; 4]", "[u8; 4]", true},
    {"[_; 4]", "[String; 4]", true},
    {"[_; 4]", "[u8; 2 + 2]", false},
    {"[u8; N]", "[u8; N]", true},
    {"[u8; N]", "[u8; M]", false},
    {"[u8; _]", "[u8]", false},

    // Slices.
    {"[_]", "[u8]", true},
    {"[u8]", "[u16]", false},
    {"[u8]", "[u8; 1]", false},

    // References: lifetime by name when the pattern has one; `mut` ignored.
    {"&str", "&'a str", true},
    {"&str", "&'a mut str", true},
    {"&str", "&str", true},
    {"&mut _", "&u8", true},
    {"&'a str", "&'a str", true},
    {"&'a str", "&'b str", false},
    {"&'a str", "&str", false},
    {"&'static _", "&'static [u8]", true},
    {"&str", "*const str", false},

    // Raw pointers: `const` and `mut` must agree.
    {"*const u8", "*const u8", true},
    {"*const u8", "*mut u8", false},
    {"*mut _", "*mut String", true},
    {"*mut u8", "*const u8", false},

    // Tuples: same length, element by element; parentheses are not tuples.
    {"(u8, _)", "(u8, String)", true},
    {"(u8, _)", "(u8,)", false},
    {"(u8, _)", "(u8, u8, u8)", false},
    {"(u8, _)", "(u16, u8)", false},
    {"()", "()", true},
    {"()", "(u8,)", false},
    {"(u8,)", "(u8,)", true},
    {"(u8)", "(u8)", true},
    {"(u8)", "u8", false},
    {"u8", "(u8)", false},
    {"(_)", "(Vec<u8>)", true},
    {"(u8,)", "(u8)", false},

    // Never.
    {"!", "!", true},
    {"!", "u8", false},
    {"u8", "!", false},

    // Bare functions and impl-trait types: exact, no wildcards.
    {"fn(u8)", "fn(u8)", true},
    {"fn(_)", "fn(u8)", false},
    {"fn()", "unsafe fn()", false},
    {"fn() -> u8", "fn() -> u8", true},
    {"fn(u8)", "u8", false},
    {"impl Display", "impl Display", true},
    {"impl Display", "impl Debug", false},
    {"impl Display", "impl Display + Send", false},

    // Trait objects and macros: exact.
    {"dyn Display", "dyn Display", true},
    {"dyn Display", "dyn Display + Send", false},
    {"Box<dyn Display>", "Box<dyn Display>", true},
    {"dyn Display", "impl Display", false},
    {"m!(u8)", "m!(u8)", true},
    {"m!(u8)", "m!(u16)", false},
    {"m!(u8)", "m![u8]", false},
    {"m!(u8)", "n!(u8)", false},

    // Kinds that only match themselves do not cross over.
    {"u8", "[u8]", false},
    {"[u8]", "u8", false},
    {"Vec<u8>", "impl Trait", false},
};

class ApplyMatch : public testing::TestWithParam<MatchCase> {};

TEST_P(ApplyMatch, PatternAgainstType) {
  const MatchCase& c = GetParam();
  // The pattern goes first; swapping the arguments would turn cases such as `Option` against
  // `Option<u8>` around.
  EXPECT_EQ(matches(type_of(c.pattern), type_of(c.type)), c.matches)
      << "pattern `" << c.pattern << "` against `" << c.type << "`";
}

INSTANTIATE_TEST_SUITE_P(Cases, ApplyMatch, testing::ValuesIn(kCases));

// `macro_rules!` substitutions arrive as invisible groups, on either side and
// at any depth; they are looked through.
TEST(ApplyMatchGroups, InvisibleGroupsAreLookedThrough) {
  // The group is built by hand because lexing text cannot produce a delimiter that has no
  // characters.
  auto group = [](std::string_view text) { return tokens::make_group(Delimiter::None, lex_text(text)); };
  // Puts one invisible group between two pieces of text. Each piece is lexed on its own, which
  // works for `Option<` and `>` because angle brackets are plain punctuation to the lexer; a lone
  // parenthesis, brace or bracket would not be balanced.
  auto with_group = [&](std::string_view before, std::string_view inner, std::string_view after) {
    TokenStream s = lex_text(before);
    s.push_back(group(inner));
    TokenStream rest = lex_text(after);
    s.insert(s.end(), rest.begin(), rest.end());
    return type_of(s);
  };
  // The four types put the group in different places: around the whole type, around a generic
  // argument, behind a reference, and around another group.
  const syntax::Type grouped_option = type_of(TokenStream{group("Option<u8>")});
  const syntax::Type option_of_grouped = with_group("Option<", "u8", ">");
  const syntax::Type ref_to_grouped = with_group("&'a ", "str", "");
  const syntax::Type nested = type_of(TokenStream{tokens::make_group(Delimiter::None, {group("Vec<u8>")})});

  // Guards the checks below: if the parser dropped the group itself, they would still pass but
  // would no longer show that the matcher looks through it.
  ASSERT_TRUE(holds_alternative<syntax::TypeGroup>(grouped_option.v));
  EXPECT_TRUE(matches(type_of("Option<u8>"), grouped_option));
  EXPECT_TRUE(matches(type_of("Option"), grouped_option));
  // Looking through a group does not make it a wildcard; the type inside still has to match.
  EXPECT_FALSE(matches(type_of("Vec"), grouped_option));
  EXPECT_TRUE(matches(type_of("Option<u8>"), option_of_grouped));
  EXPECT_FALSE(matches(type_of("Option<u16>"), option_of_grouped));
  EXPECT_TRUE(matches(type_of("&str"), ref_to_grouped));
  EXPECT_TRUE(matches(type_of("Vec<_>"), nested));
  // A group is not a pair of parentheses.
  EXPECT_FALSE(matches(type_of("(Option<u8>)"), grouped_option));

  // Patterns may be grouped too.
  EXPECT_TRUE(matches(grouped_option, type_of("Option<u8>")));
  // A grouped `_` is still a wildcard and takes an array, a kind that shares nothing with a path.
  EXPECT_TRUE(matches(type_of(TokenStream{group("_")}), type_of("[u8; 3]")));
  // The groups sit at different depths, the whole type on one side and only the argument on the
  // other, so the matcher has to unwrap each side separately and at every level.
  EXPECT_TRUE(matches(grouped_option, option_of_grouped));
  EXPECT_FALSE(matches(grouped_option, type_of("Option<u16>")));
}

TEST(ApplyMatchPaths, PathPatternAgainstPath) {
  // Like the type helper, this records a parse failure and carries on with an empty path.
  auto path = [](std::string_view text) {
    syntax::PResult<syntax::Path> p = syntax::parse_path(lex_text(text));
    EXPECT_TRUE(p.ok()) << text;
    return p.ok() ? p.take() : syntax::Path{};
  };
  // The rules for arguments are those seen with types: left out in the pattern they are not
  // compared, but `b<_>` needs the path to have one.
  EXPECT_TRUE(path_matches(path("a::b"), path("a::b<c>")));
  EXPECT_TRUE(path_matches(path("a::b<_>"), path("a::b<c>")));
  EXPECT_FALSE(path_matches(path("a::b<_>"), path("a::b")));
  EXPECT_FALSE(path_matches(path("::a::b"), path("a::b")));
  // Segment counts must be equal; a shorter pattern does not match as a prefix, nor as a suffix.
  EXPECT_FALSE(path_matches(path("a"), path("a::b")));
  EXPECT_FALSE(path_matches(path("a::c"), path("a::b")));
  // Raw and plain spellings are one identifier.
  EXPECT_TRUE(path_matches(path("r#a"), path("a")));
  // The raw spelling is ignored in each segment, not just the first, and the argument `<c>` is
  // still left uncompared.
  EXPECT_TRUE(path_matches(path("a::b"), path("r#a::r#b<c>")));
  EXPECT_TRUE(path_matches(path("r#a"), path("r#a")));
  EXPECT_FALSE(path_matches(path("r#a"), path("r#b")));
}

// Types nested deeper than the stack allows are an error, never a quiet
// "does not match": the rule's attributes would silently go missing.
TEST(ApplyMatchLimits, RunningOutOfStackIsAnErrorNotANoMatch) {
  // The outer thread does the work that needs a deep stack: parsing the nested type and matching
  // it once in full. That first match shows that the error further down comes from the smaller
  // stack and not from the type itself.
  on_compiler_thread([] {
    // Makes `u8` wrapped in 10000 pairs of parentheses. Without a comma these are parenthesized
    // types and not tuples, so the matcher has to descend one level for each pair.
    const std::string text = std::string(10000, '(') + "u8" + std::string(10000, ')');
    const syntax::Type deep = type_of(text);
    // With room to spare the pattern matches itself.
    EXPECT_TRUE(matches(deep, deep));
    // The same match runs again with a size of 1 << 20, or 1048576 bytes, which is too small for
    // 10000 levels. The type is captured by reference and not parsed again, so the matcher is the
    // only deep recursion that starts on the small stack.
    on_compiler_thread(
        [&] {
          // Called directly and not through `matches`, which would record the expected error as a
          // test failure.
          Result<bool> r = ty_pattern_matches_ty(deep, deep);
          ASSERT_FALSE(r.ok()) << "matched: " << *r;
          // Exactly one diagnostic: the error must not be repeated or extended by each level as
          // the recursion unwinds. The size is asserted because the next line reads the first
          // entry.
          ASSERT_EQ(r.error().diagnostics().size(), 1u);
          EXPECT_EQ(r.error().diagnostics()[0].message, "nesting too deep");
        },
        std::size_t{1} << 20);
  });
}

}  // namespace
}  // namespace calyxo::macros::apply
