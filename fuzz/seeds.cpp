// Writes the seed corpora from the test fixtures: Rust items found in the
// Rust tests, and Rust snippets held in the C++ tests' string literals.
//
//   seeds OUT_DIR FILE...
//
// Each target gets OUT_DIR/<target>/<hash>: text for the lexer and parser
// targets, operation programs (token_gen.hpp) for the macro targets.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "options/nested_meta.hpp"
#include "syntax/lexer.hpp"
#include "syntax/parse.hpp"
#include "syntax/print.hpp"
#include "token_gen.hpp"
#include "tokens/token.hpp"

namespace {

namespace tokens = calyxo::tokens;
namespace syntax = calyxo::syntax;
namespace fs = std::filesystem;

// Seeds per target: enough to reach every path, small enough to commit.
constexpr std::size_t kMaxSeeds = 400;

// Target name to its seeds. Both containers are sorted, so main writes directories and files in
// the same order on each run over the same inputs.
std::map<std::string, std::set<std::string>> g_seeds;

// The set drops duplicates, so a repeated seed does not use up the cap. Once a target is full, new
// data is ignored and the files named first on the command line win.
void add(const std::string& target, const std::string& data) {
  if (data.empty() || data.size() > 4096) return;
  auto& s = g_seeds[target];
  if (s.size() < kMaxSeeds) s.insert(data);
}

std::string read_file(const fs::path& p) {
  // A file that cannot be opened yields an empty string here, not an error.
  std::ifstream f(p, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

bool is_word(const tokens::TokenTree& t, const char* w) { return t.is_ident() && t.text == w; }

// Struct, enum and union definitions anywhere in `s` (also inside function
// bodies and modules), with their attributes and visibility.
void find_items(const tokens::TokenStream& s, std::vector<tokens::TokenStream>& out) {
  // After a match the scan goes on at i + 1 rather than at end, so the item's own body is still
  // searched for nested definitions.
  for (std::size_t i = 0; i < s.size(); ++i) {
    const tokens::TokenTree& t = s[i];
    if (t.is_group()) {
      find_items(t.contents(), out);
      continue;
    }
    if (!(is_word(t, "struct") || is_word(t, "enum") || is_word(t, "union"))) continue;
    // begin walks back from the keyword, over the visibility first and then over each `#` and
    // bracket pair. In `#[a] pub(crate) struct S;` the keyword is tree 4, the visibility moves
    // begin to 2 and the attribute moves it to 0.
    std::size_t begin = i;
    if (begin >= 1 && s[begin - 1].is_group(tokens::Delimiter::Parenthesis) && begin >= 2 && is_word(s[begin - 2], "pub"))
      begin -= 2;
    else if (begin >= 1 && is_word(s[begin - 1], "pub"))
      begin -= 1;
    while (begin >= 2 && s[begin - 1].is_group(tokens::Delimiter::Bracket) && s[begin - 2].is_punct('#')) begin -= 2;
    // A group is a single tree, so a semicolon inside a tuple struct's parentheses does not end
    // the search. A keyword with neither a semicolon nor a brace group after it gives no item.
    std::size_t end = i + 1;
    while (end < s.size() && !s[end].is_punct(';') && !s[end].is_group(tokens::Delimiter::Brace)) ++end;
    if (end >= s.size()) continue;
    out.emplace_back(s.begin() + static_cast<std::ptrdiff_t>(begin), s.begin() + static_cast<std::ptrdiff_t>(end + 1));
  }
}

// String literals of a C++ file: raw strings and runs of adjacent plain ones.
std::vector<std::string> cpp_strings(const std::string& src) {
  std::vector<std::string> out;
  std::size_t i = 0;
  while (i < src.size()) {
    if (src.compare(i, 2, "//") == 0) {
      i = src.find('\n', i);
      if (i == std::string::npos) break;
      continue;
    }
    if (src[i] == 'R' && i + 1 < src.size() && src[i + 1] == '"') {
      std::size_t open = src.find('(', i);
      if (open == std::string::npos) break;
      // The closing mark is rebuilt from the opening one: for R"x(abc)x" it is )x" and the value
      // is abc, taken without decoding escapes.
      std::string delim = ")" + src.substr(i + 2, open - i - 2) + "\"";
      std::size_t close = src.find(delim, open);
      if (close == std::string::npos) break;
      out.push_back(src.substr(open + 1, close - open - 1));
      i = close + delim.size();
      continue;
    }
    if (src[i] == '\'') {  // skip character literals such as '"'
      // j stands on the character, or on the one after a backslash, and two more steps pass it and
      // the closing quote. A plain literal advances i by 3, an escaped one by 4. Without this, the
      // quote in '"' would open a string.
      std::size_t j = i + 1;
      if (j < src.size() && src[j] == '\\') ++j;
      i = j + 2;
      continue;
    }
    if (src[i] != '"') {
      ++i;
      continue;
    }
    std::string value;
    while (i < src.size() && src[i] == '"') {
      ++i;
      while (i < src.size() && src[i] != '"') {
        if (src[i] == '\\' && i + 1 < src.size()) {
          char e = src[++i];
          // Just \n and \t are translated. Other escapes give the character after the backslash,
          // which is right for \" and \\.
          value.push_back(e == 'n' ? '\n' : e == 't' ? '\t' : e);
        } else {
          value.push_back(src[i]);
        }
        ++i;
      }
      ++i;
      // Looks past spaces and newlines for another quote and, if there is one, continues the same
      // value, so "a" "b" becomes ab. Otherwise i stays right behind the closing quote.
      std::size_t j = i;
      while (j < src.size() && (src[j] == ' ' || src[j] == '\n')) ++j;
      if (j < src.size() && src[j] == '"') i = j;
    }
    out.push_back(value);
  }
  return out;
}

std::string text(const tokens::TokenStream& s) { return tokens::to_string(s); }

void add_program(const std::string& target, const std::string& args, const std::string& item, bool derive) {
  std::string prog;
  // Nothing is added when args or item does not lex.
  if (calyxo::fuzz::encode_program(args, item, derive, prog)) add(target, prog);
}

// The attribute macro `name` as the item's first attribute (`#[name]`,
// `#[calyxo::name(...)]`): its arguments, and the item without it.
bool split_macro(const syntax::Item& item, const char* name, std::string& args, std::string& rest) {
  for (std::size_t k = 0; k < item.attrs.size(); ++k) {
    const syntax::Attribute& a = item.attrs[k];
    // The last path segment alone is compared, so any path in front of the name matches too.
    if (a.path.segments.empty() || !a.path.segments.back().ident.is_ident(name)) continue;
    args = a.list() ? text(a.list()->contents()) : "";
    // The caller's item is const and is split again for the next macro name, so the attribute is
    // removed from a copy.
    syntax::Item copy = item;
    copy.attrs.erase(copy.attrs.begin() + static_cast<std::ptrdiff_t>(k));
    rest = text(syntax::to_tokens(copy));
    return true;
  }
  return false;
}

void visit_attr(const syntax::Attribute& a) {
  add("parse_attr", text(syntax::to_tokens(a)));
  if (a.list()) add("parse_meta", text(a.list()->contents()));
}

void visit_fields(const syntax::Fields& f) {
  for (const syntax::Field& field : f.fields) {
    add("parse_type", text(syntax::to_tokens(field.ty)));
    for (const syntax::Attribute& a : field.attrs) visit_attr(a);
  }
}

void visit_item(const std::string& item_text) {
  // Added before lexing, so the lexer target also gets text that fails below. The other targets
  // get seeds only from an item that parses.
  add("lex", item_text);
  syntax::LexResult lexed = syntax::lex(item_text, 1);
  if (lexed.error) return;
  auto parsed = syntax::parse_item(lexed.tokens);
  if (!parsed) return;
  add("parse_item", item_text);
  const syntax::Item& item = *parsed;
  for (const syntax::Attribute& a : item.attrs) visit_attr(a);
  visit_fields(item.fields);
  for (const syntax::Variant& v : item.variants) {
    for (const syntax::Attribute& a : v.attrs) visit_attr(a);
    visit_fields(v.fields);
  }
  static constexpr const char* kAttributeMacros[][2] = {
      {"skip_serializing_none", "abi_skip_serializing_none"}, {"serde_as", "abi_serde_as"}, {"apply", "abi_apply"}};
  // An item without the attribute still seeds the macro, with empty arguments and the whole item.
  // The exception is apply, which is seeded only by items that carry it.
  for (const auto& m : kAttributeMacros) {
    std::string args, rest;
    if (split_macro(item, m[0], args, rest))
      add_program(m[1], args, rest, false);
    else if (std::string(m[0]) != "apply")
      add_program(m[1], "", item_text, false);
  }
  add_program("abi_deserialize_fromstr", "", item_text, true);
  add_program("abi_serialize_display", "", item_text, true);
  // Stops at 20 distinct programs, well below kMaxSeeds.
  if (g_seeds["abi_consume"].size() < 20) add_program("abi_consume", "", item_text, true);
}

void visit_snippet(const std::string& s) {
  syntax::LexResult lexed = syntax::lex(s, 1);
  if (lexed.error) {
    if (s.size() < 200) add("lex", s);  // text the lexer must refuse
    return;
  }
  // A snippet of one token, or of none, is left out of every target.
  if (lexed.tokens.size() < 2) return;
  add("lex", s);
  if (syntax::parse_item(lexed.tokens)) {
    visit_item(s);
    return;
  }
  // These three tests are independent, so one snippet can seed several targets.
  if (syntax::parse_type(lexed.tokens)) add("parse_type", s);
  if (syntax::parse_outer_attribute(lexed.tokens)) add("parse_attr", s);
  if (calyxo::options::parse_nested_meta_list(lexed.tokens)) add("parse_meta", s);
}

std::string hash_name(const std::string& data) {
  // Xor and multiply for each byte, with unsigned wraparound. The name depends on the content
  // alone, so writing the same seed again overwrites its file instead of adding another.
  std::uint64_t h = 1469598103934665603ull;
  for (unsigned char c : data) h = (h ^ c) * 1099511628211ull;
  // Sixteen hex digits and the terminating NUL fill the buffer exactly.
  char buf[17];
  std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(h));
  return buf;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: seeds OUT_DIR FILE...\n");
    return 2;
  }
  fs::path out = argv[1];
  for (int i = 2; i < argc; ++i) {
    fs::path p = argv[i];
    std::string src = read_file(p);
    // A .rs file is lexed whole and skipped if that fails. Any other extension is read as C++
    // source.
    if (p.extension() == ".rs") {
      syntax::LexResult lexed = syntax::lex(src, 1);
      if (lexed.error) continue;
      std::vector<tokens::TokenStream> items;
      find_items(lexed.tokens, items);
      for (const tokens::TokenStream& item : items) visit_item(text(item));
    } else {
      for (const std::string& s : cpp_strings(src)) visit_snippet(s);
    }
  }
  // A few shapes that no fixture holds: empty input and deep nesting.
  add("lex", "/* /* nested */ */ r#\"raw\"# b'x' c\"c\" 1e5 1. 'a '\\u{1F600}'");
  add("parse_type", "((((((((u8))))))))");
  add("parse_type", "Vec<Vec<Vec<Vec<Option<_>>>>>");
  add("parse_type", "[[[u8; 1]; (2)]; {3}]");
  add("parse_type", "<T as Trait<'a>>::Assoc<X = u8, Y: Bound, 3, { 4 }>");
  add("parse_type", "for<'a> unsafe extern \"C\" fn(&'a u8, ...) -> !");
  // add refuses empty data, so the input without tokens is seeded as a single space.
  for (const char* t : {"lex", "parse_item", "parse_type", "parse_meta", "parse_attr"}) add(t, " ");
  for (const auto& [target, seeds] : g_seeds) {
    // Files already in the directory stay there; seeds that are no longer produced are not
    // removed.
    fs::create_directories(out / target);
    for (const std::string& s : seeds) {
      std::ofstream f(out / target / hash_name(s), std::ios::binary);
      f << s;
    }
    std::printf("%-28s %zu seeds\n", target.c_str(), seeds.size());
  }
  return 0;
}
