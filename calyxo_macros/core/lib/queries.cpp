#include "lib/queries.hpp"

#include <variant>

#include "syntax/cursor.hpp"
#include "syntax/parse.hpp"

namespace calyxo::lib {

namespace {

using syntax::Cursor;

bool is_option_path(const syntax::Path& p) {
  const auto& segs = p.segments;
  if (!p.leading_colon && segs.size() == 1) return segs[0].ident.is_ident("Option");
  return segs.size() == 3 && (segs[0].ident.is_ident("std") || segs[0].ident.is_ident("core")) &&
         segs[1].ident.is_ident("option") && segs[2].ident.is_ident("Option");
}

// An identifier allowed as a meta path segment: not `_`, and not a keyword
// unless it is one that may start or continue a path.
bool is_meta_ident(const host::TokenTree& t) {
  if (!t.is_ident()) return false;
  if (t.raw) return true;
  if (t.text == "_") return false;
  if (t.text == "crate" || t.text == "self" || t.text == "super" || t.text == "Self") return true;
  return !syntax::is_keyword(t.text);
}

// One meta item: `path`, `path(...)` (any delimiter) or `path = expr`.
// Sets `matches` when it is `name` or `name = ...` with `name` a lone
// identifier. False when the item does not parse.
bool read_meta_item(Cursor& c, std::string_view name, bool& matches) {
  bool single = true;
  if (c.peek_punct2(':', ':')) {
    single = false;
    c.advance(2);
  }
  const host::TokenTree* first = c.peek();
  if (!first || !is_meta_ident(*first)) return false;
  c.advance();
  while (c.peek_punct2(':', ':')) {
    single = false;
    c.advance(2);
    const host::TokenTree* seg = c.peek();
    if (!seg || !is_meta_ident(*seg)) return false;
    c.advance();
  }
  const bool is_name = single && first->is_ident(name);
  const host::TokenTree* next = c.peek();
  if (next && next->is_group() && next->delim != host::Delimiter::None) {
    c.advance();  // a nested list never matches
    return true;
  }
  if (next && next->is_punct('=')) {
    c.advance();
    syntax::PResult<syntax::Expr> value = syntax::parse_expr(c);
    if (!value) return false;
    matches = matches || is_name;
    return true;
  }
  matches = matches || is_name;
  return true;
}

// Reads the whole list as comma-separated meta items (trailing comma
// allowed). Returns whether some item matches `name`; false also when the
// contents do not parse, since then the attribute is not read at all.
bool meta_list_has(const host::TokenTree& list, std::string_view name) {
  Cursor c = Cursor::enter(list);
  bool matches = false;
  while (!c.eof()) {
    if (!read_meta_item(c, name, matches)) return false;
    if (c.eof()) break;
    if (!c.peek_punct(',')) return false;
    c.advance();
  }
  return matches;
}

}  // namespace

bool is_std_option(const syntax::Type& type) {
  const syntax::Type* t = &type;
  for (;;) {
    if (const auto* paren = std::get_if<syntax::TypeParen>(&t->v)) {
      t = &*paren->elem;
    } else if (const auto* group = std::get_if<syntax::TypeGroup>(&t->v)) {
      t = &*group->elem;
    } else if (const auto* path = std::get_if<syntax::TypePath>(&t->v)) {
      if (!path->qself) return is_option_path(path->path);
      t = &*path->qself->ty;
    } else {
      return false;
    }
  }
}

bool field_has_attribute(const syntax::Field& field, std::string_view ns, std::string_view name) {
  for (const syntax::Attribute& attr : field.attrs) {
    if (!attr.path_is(ns) || attr.form != syntax::MetaForm::List || !attr.list) continue;
    if (meta_list_has(*attr.list, name)) return true;
  }
  return false;
}

}  // namespace calyxo::lib
