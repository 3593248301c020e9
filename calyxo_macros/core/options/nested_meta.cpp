#include "options/nested_meta.hpp"

#include <string_view>
#include <utility>
#include <vector>

#include "syntax/lexer.hpp"

namespace calyxo::options {
namespace {

using syntax::Cursor;
using syntax::ParseError;
using syntax::PResult;

// Words that are not plain identifiers in a meta path (`_` and the keywords).
bool is_refused_word(std::string_view w) {
  static constexpr std::string_view kWords[] = {
      "_",        "abstract", "as",      "async",  "await",  "become", "box",     "break",
      "const",    "continue", "crate",   "do",     "dyn",    "else",   "enum",    "extern",
      "false",    "final",    "fn",      "for",    "if",     "impl",   "in",      "let",
      "loop",     "macro",    "match",   "mod",    "move",   "mut",    "override", "priv",
      "pub",      "ref",      "return",  "Self",   "self",   "static", "struct",  "super",
      "trait",    "true",     "try",     "type",   "typeof", "unsafe", "unsized", "use",
      "virtual",  "where",    "while",   "yield",
  };
  for (std::string_view k : kWords)
    if (k == w) return true;
  return false;
}

bool is_path_keyword(std::string_view w) { return w == "crate" || w == "self" || w == "super" || w == "Self"; }

// An identifier token that may stand as a path segment.
bool is_segment(const TokenTree& t) {
  return t.is_ident() && (t.raw || !is_refused_word(t.text) || is_path_keyword(t.text));
}

// `nested`: the grammar of nested meta items (`unsafe` may form a whole
// path). Otherwise every refused word fails.
PResult<syntax::Path> parse_meta_path(Cursor& c, bool nested) {
  syntax::Path p;
  if (c.peek_punct2(':', ':')) {
    TokenTree first = c.next();
    TokenTree second = c.next();
    p.leading_colon = syntax::Colon2{std::move(first), std::move(second)};
  }
  const TokenTree* t = c.peek();
  if (!t || !t->is_ident()) return ParseError{c.span(), "expected identifier"};
  if (!is_segment(*t)) {
    if (nested && !p.leading_colon && t->text == "unsafe") {
      p.segments.push_back(syntax::PathSegment{c.next(), {}});
      return p;
    }
    return ParseError{t->span, "expected identifier, found keyword `" + t->text + "`"};
  }
  p.segments.push_back(syntax::PathSegment{c.next(), {}});
  while (c.peek_punct2(':', ':')) {
    TokenTree first = c.next();
    TokenTree second = c.next();
    const TokenTree* seg = c.peek();
    if (!seg || !is_segment(*seg)) return ParseError{c.span(), "expected path segment after `::`"};
    p.separators.push_back(syntax::Colon2{std::move(first), std::move(second)});
    p.segments.push_back(syntax::PathSegment{c.next(), {}});
  }
  return p;
}

PResult<Meta> parse_meta(Cursor& c, bool nested) {
  PResult<syntax::Path> path = parse_meta_path(c, nested);
  if (!path) return path.error();
  Meta m;
  m.path = path.take();
  const TokenTree* t = c.peek();
  if (t && t->is_group() && t->delim != host::Delimiter::None) {
    m.form = MetaForm::List;
    m.list = c.next();
  } else if (t && t->is_punct('=')) {
    m.form = MetaForm::NameValue;
    m.eq = c.next();
    PResult<syntax::Expr> value = syntax::parse_expr(c);
    if (!value) return value.error();
    m.value = value.take();
  }
  return m;
}

bool starts_literal_item(const Cursor& c) {
  const TokenTree* t = c.peek();
  if (!t) return false;
  if (t->is_literal()) return true;
  if ((t->is_ident("true") || t->is_ident("false")) && !c.peek_punct('=', 1)) return true;
  if (t->is_punct('-')) {
    const TokenTree* u = c.peek(1);
    if (u && u->is_literal()) {
      const syntax::LiteralKind k = syntax::classify_literal(u->text);
      return k == syntax::LiteralKind::Int || k == syntax::LiteralKind::Float;
    }
  }
  return false;
}

bool starts_meta_item(const Cursor& c) {
  const TokenTree* t = c.peek();
  if (t && t->is_ident()) return true;
  if (c.peek_punct2(':', ':')) {
    const TokenTree* u = c.peek(2);
    return u && u->is_ident();
  }
  return false;
}

// Items separated by commas, a trailing comma allowed, to the end.
template <class Item, class ParseOne>
PResult<std::vector<Item>> parse_comma_list(Cursor c, ParseOne parse_one) {
  std::vector<Item> items;
  while (!c.eof()) {
    PResult<Item> item = parse_one(c);
    if (!item) return item.error();
    items.push_back(item.take());
    if (c.eof()) break;
    if (!c.peek_punct(',')) return ParseError{c.span(), "expected `,`"};
    c.advance();
  }
  return items;
}

}  // namespace

std::string Meta::key_text() const {
  std::string out;
  for (std::size_t i = 0; i < path.segments.size(); ++i) {
    if (i) out += "::";
    const TokenTree& ident = path.segments[i].ident;
    if (ident.raw) out += "r#";
    out += ident.text;
  }
  return out;
}

SpanId Meta::span() const {
  if (path.leading_colon) return path.leading_colon->first.span;
  return path.segments.empty() ? host::kCallSite : path.segments.front().ident.span;
}

SpanId NestedMeta::span() const {
  if (const LitItem* l = lit()) return l->span();
  return std::get<Meta>(v).span();
}

namespace {

bool at_invisible_group(const Cursor& c) {
  const TokenTree* t = c.peek();
  return t && t->is_group(host::Delimiter::None);
}

// A `$m:meta` fragment arrives as an invisible group holding one whole item;
// passed on through further macros, it arrives in several. They are
// unwrapped in a loop: nesting is bounded only by the input.
template <class Item, class ParseOne>
PResult<Item> parse_grouped_item(Cursor& c, ParseOne parse_one) {
  std::vector<Cursor> levels;
  levels.push_back(Cursor::enter(c.next()));
  while (at_invisible_group(levels.back())) levels.push_back(Cursor::enter(levels.back().next()));
  PResult<Item> item = parse_one(levels.back());
  if (!item) return item.error();
  for (auto level = levels.rbegin(); level != levels.rend(); ++level)
    if (!level->eof()) return ParseError{level->span(), "expected `,`"};
  return item;
}

PResult<Meta> parse_meta_item(Cursor& c, bool nested) {
  if (at_invisible_group(c))
    return parse_grouped_item<Meta>(c, [nested](Cursor& cur) { return parse_meta_item(cur, nested); });
  return parse_meta(c, nested);
}

}  // namespace

PResult<NestedMeta> parse_nested_meta(Cursor& c) {
  if (at_invisible_group(c)) return parse_grouped_item<NestedMeta>(c, [](Cursor& cur) { return parse_nested_meta(cur); });
  if (starts_literal_item(c)) {
    LitItem item;
    if (c.peek_punct('-')) item.minus = c.next();
    item.lit = c.next();
    return NestedMeta{std::move(item)};
  }
  if (!starts_meta_item(c)) return ParseError{c.span(), "expected identifier or literal"};
  PResult<Meta> m = parse_meta(c, true);
  if (!m) return m.error();
  return NestedMeta{m.take()};
}

PResult<std::vector<NestedMeta>> parse_nested_meta_list(Cursor c) {
  return parse_comma_list<NestedMeta>(c, [](Cursor& cur) { return parse_nested_meta(cur); });
}

PResult<std::vector<NestedMeta>> parse_nested_meta_list(const TokenStream& s) {
  return parse_nested_meta_list(Cursor(s));
}

PResult<std::vector<Meta>> parse_meta_list_strict_paths(Cursor c) {
  return parse_comma_list<Meta>(c, [](Cursor& cur) { return parse_meta_item(cur, false); });
}

PResult<std::vector<Meta>> parse_meta_list_strict_paths(const TokenStream& s) {
  return parse_meta_list_strict_paths(Cursor(s));
}

}  // namespace calyxo::options
