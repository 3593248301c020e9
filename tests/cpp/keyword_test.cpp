// The keyword switch against the plain keyword list, on every keyword and on
// words one edit away from one (the cases a dispatch on length and first byte
// could get wrong).
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "syntax/keyword.hpp"

namespace calyxo::syntax {
namespace {

constexpr std::string_view kKeywords[] = {
    "abstract", "as",      "async", "await",   "become", "box",   "break", "const",    "continue", "crate", "do",
    "dyn",      "else",    "enum",  "extern",  "false",  "final", "fn",    "for",      "if",       "impl",  "in",
    "let",      "loop",    "macro", "match",   "mod",    "move",  "mut",   "override", "priv",     "pub",   "ref",
    "return",   "Self",    "self",  "static",  "struct", "super", "trait", "true",     "try",      "type",  "typeof",
    "unsafe",   "unsized", "use",   "virtual", "where",  "while", "yield"};

TEST(KeywordTest, EveryKeywordIsOne) {
  for (std::string_view k : kKeywords) {
    EXPECT_TRUE(is_rust_keyword(k)) << k;
  }
}

TEST(KeywordTest, NearMissesAgreeWithTheList) {
  std::vector<std::string> words = {"", "_", "a", "i", "union", "macro_rules", "r#as", "SELF", "Crate", "asy",
                                    "abstracts", "continuE", "ff", "ii", "selF", "Self_"};
  for (std::string_view k : kKeywords) {
    std::string w(k);
    words.push_back(w.substr(0, w.size() - 1));           // a prefix
    words.push_back(w + "x");                             // one longer
    words.push_back(w.substr(1));                         // first byte dropped
    words.push_back(std::string(1, 'X') + w.substr(1));   // first byte changed
    std::string last = w;
    last.back() = last.back() == 'z' ? 'y' : 'z';
    words.push_back(last);                                // last byte changed
    std::string middle = w;
    middle[w.size() / 2] = '0';
    words.push_back(middle);                              // a middle byte changed
  }
  for (const std::string& w : words) {
    bool listed = false;
    for (std::string_view k : kKeywords) listed = listed || k == w;
    EXPECT_EQ(is_rust_keyword(w), listed) << "`" << w << "`";
  }
}

}  // namespace
}  // namespace calyxo::syntax
