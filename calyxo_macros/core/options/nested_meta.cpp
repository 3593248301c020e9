#include "options/nested_meta.hpp"

#include <string_view>
#include <utility>
#include <vector>

#include "messages/messages.hpp"
#include "syntax/keyword.hpp"
#include "syntax/lexer.hpp"

namespace calyxo::options {

using messages::Message;
namespace {

using syntax::Cursor;
using syntax::ParseError;
using syntax::PResult;

// Words that are not plain identifiers in a meta path (`_` and the keywords).
bool is_refused_word(std::string_view w) { return w == "_" || syntax::is_rust_keyword(w); }

bool is_path_keyword(std::string_view w) { return w == "crate" || w == "self" || w == "super" || w == "Self"; }

// An identifier token that may stand as a path segment.
bool is_segment(const TokenTree& t) {
  return t.is_ident() && (t.raw || !is_refused_word(t.text) || is_path_keyword(t.text));
}

// The readers fill a node the caller owns (an element already in its
// vector) and report a failure in `err`: meta items are read into place
// instead of being moved through a chain of results.

// `nested`: the grammar of nested meta items (`unsafe` may form a whole
// path). Otherwise every refused word fails.
bool read_meta_path(Cursor& c, bool nested, syntax::Path& p, ParseError& err) {
  if (c.peek_punct2(':', ':')) {
    syntax::Colon2& colon = p.leading_colon.emplace();
    colon.first = c.next();
    colon.second = c.next();
  }
  const TokenTree* t = c.peek();
  if (!t || !t->is_ident()) {
    err = ParseError{c.span(), messages::format(Message::ExpectedIdentifier)};
    return false;
  }
  if (!is_segment(*t)) {
    if (nested && !p.leading_colon && t->text == "unsafe") {
      p.segments.emplace_back().ident = c.next();
      return true;
    }
    err = ParseError{t->span, messages::format(Message::ExpectedIdentifierFoundKeyword, {t->text})};
    return false;
  }
  p.segments.emplace_back().ident = c.next();
  while (c.peek_punct2(':', ':')) {
    const TokenTree& first = c.next();
    const TokenTree& second = c.next();
    const TokenTree* seg = c.peek();
    if (!seg || !is_segment(*seg)) {
      err = ParseError{c.span(), messages::format(Message::ExpectedPathSegment)};
      return false;
    }
    syntax::Colon2& sep = p.separators.emplace_back();
    sep.first = first;
    sep.second = second;
    p.segments.emplace_back().ident = c.next();
  }
  return true;
}

bool read_meta(Cursor& c, bool nested, Meta& m, ParseError& err) {
  if (!read_meta_path(c, nested, m.path, err)) return false;
  const TokenTree* t = c.peek();
  if (t && t->is_group() && t->delim != tokens::Delimiter::None) {
    m.form = MetaForm::List;
    m.list = c.next();
  } else if (t && t->is_punct('=')) {
    m.form = MetaForm::NameValue;
    m.eq = c.next();
    const TokenTree* v = c.peek();
    if (v && v->is_literal() && (c.remaining() == 1 || c.peek_punct(',', 1))) {
      // A lone literal, the usual value: the node the expression parser
      // would give, without running it.
      syntax::Expr& e = m.value.emplace();
      e.kind = syntax::ExprKind::Lit;
      e.lit = *v;
      e.tokens.push_back(c.next());
      return true;
    }
    PResult<syntax::Expr> value = syntax::parse_expr(c);
    if (!value) {
      err = value.error();
      return false;
    }
    m.value = value.take();
  }
  return true;
}

bool starts_literal_item(const Cursor& c) {
  const TokenTree* t = c.peek();
  if (!t) return false;
  if (t->is_literal()) return true;
  if ((t->is_ident("true") || t->is_ident("false")) && !c.peek_punct('=', 1)) return true;
  if (t->is_punct('-')) {
    const TokenTree* u = c.peek(1);
    if (u && u->is_literal()) {
      const tokens::LiteralKind k = tokens::classify_literal(u->text);
      return k == tokens::LiteralKind::Int || k == tokens::LiteralKind::Float;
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
template <class Item, class ReadOne>
PResult<std::vector<Item>> parse_comma_list(Cursor c, ReadOne read_one) {
  std::vector<Item> items;
  std::size_t commas = 0;
  for (std::size_t i = c.pos(); i < c.stream().size(); ++i) commas += c.stream()[i].is_punct(',') ? 1 : 0;
  items.reserve(commas + 1);
  ParseError err;
  while (!c.eof()) {
    if (!read_one(c, items.emplace_back(), err)) return err;
    if (c.eof()) break;
    if (!c.peek_punct(',')) return ParseError{c.span(), messages::format(Message::ExpectedComma)};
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
  return path.segments.empty() ? tokens::kCallSite : path.segments.front().ident.span;
}

SpanId NestedMeta::span() const {
  if (const LitItem* l = lit()) return l->span();
  return std::get<Meta>(v).span();
}

namespace {

bool at_invisible_group(const Cursor& c) {
  const TokenTree* t = c.peek();
  return t && t->is_group(tokens::Delimiter::None);
}

// A `$m:meta` fragment arrives as an invisible group holding one whole item;
// passed on through further macros, it arrives in several. They are
// unwrapped in a loop: nesting is bounded only by the input.
template <class Item, class ReadOne>
bool read_grouped_item(Cursor& c, Item& out, ParseError& err, ReadOne read_one) {
  std::vector<Cursor> levels;
  levels.push_back(Cursor::enter(c.next()));
  while (at_invisible_group(levels.back())) levels.push_back(Cursor::enter(levels.back().next()));
  if (!read_one(levels.back(), out, err)) return false;
  for (auto level = levels.rbegin(); level != levels.rend(); ++level) {
    if (!level->eof()) {
      err = ParseError{level->span(), messages::format(Message::ExpectedComma)};
      return false;
    }
  }
  return true;
}

bool read_meta_item(Cursor& c, bool nested, Meta& out, ParseError& err) {
  if (at_invisible_group(c))
    return read_grouped_item(c, out, err, [nested](Cursor& cur, Meta& m, ParseError& e) {
      return read_meta_item(cur, nested, m, e);
    });
  return read_meta(c, nested, out, err);
}

bool read_nested_meta(Cursor& c, NestedMeta& out, ParseError& err) {
  if (at_invisible_group(c)) return read_grouped_item(c, out, err, read_nested_meta);
  if (starts_literal_item(c)) {
    LitItem& item = out.v.emplace<LitItem>();
    if (c.peek_punct('-')) item.minus = c.next();
    item.lit = c.next();
    return true;
  }
  if (!starts_meta_item(c)) {
    err = ParseError{c.span(), messages::format(Message::ExpectedIdentifierOrLiteral)};
    return false;
  }
  return read_meta(c, true, out.v.emplace<Meta>(), err);
}

}  // namespace

PResult<NestedMeta> parse_nested_meta(Cursor& c) {
  NestedMeta item;
  ParseError err;
  if (!read_nested_meta(c, item, err)) return err;
  return item;
}

PResult<std::vector<NestedMeta>> parse_nested_meta_list(Cursor c) {
  return parse_comma_list<NestedMeta>(c, read_nested_meta);
}

PResult<std::vector<NestedMeta>> parse_nested_meta_list(const TokenStream& s) {
  return parse_nested_meta_list(Cursor(s));
}

PResult<std::vector<Meta>> parse_meta_list_strict_paths(Cursor c) {
  return parse_comma_list<Meta>(
      c, [](Cursor& cur, Meta& m, ParseError& err) { return read_meta_item(cur, false, m, err); });
}

PResult<std::vector<Meta>> parse_meta_list_strict_paths(const TokenStream& s) {
  return parse_meta_list_strict_paths(Cursor(s));
}

}  // namespace calyxo::options
