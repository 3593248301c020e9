#include "macros/common/queries.hpp"

#include <variant>
#include <vector>

#include "macros/common/symbols.hpp"
#include "options/nested_meta.hpp"
#include "syntax/cursor.hpp"
#include "syntax/ident.hpp"
#include "syntax/parse.hpp"

namespace calyxo::macros {

namespace {

bool is_option_path(const syntax::Path& p) {
  const auto& segs = p.segments;
  using syntax::ident_is;
  if (!p.leading_colon && segs.size() == 1) return ident_is(segs[0].ident, sym::kOption);
  return segs.size() == 3 && (ident_is(segs[0].ident, sym::kStd) || ident_is(segs[0].ident, sym::kCore)) &&
         ident_is(segs[1].ident, sym::kOptionModule) && ident_is(segs[2].ident, sym::kOption);
}

}  // namespace

bool is_std_option(const syntax::Type& type) {
  const syntax::Type* t = &type;
  for (;;) {
    if (const auto* paren = get_if<syntax::TypeParen>(&t->v)) {
      t = &paren->elem;
    } else if (const auto* group = get_if<syntax::TypeGroup>(&t->v)) {
      t = &group->elem;
    } else if (const auto* path = get_if<syntax::TypePath>(&t->v)) {
      // `<Option<u8> as Tr>::Assoc` names whatever `Assoc` is, never the
      // optional type itself.
      return !path->qself && is_option_path(path->path);
    } else {
      return false;
    }
  }
}

namespace {

// Which of `names` the contents of an `ns(...)` list hold, as `name` or
// `name = ...`: bit i for names[i]. Contents that do not read as meta items
// carry no key.
unsigned list_keys(const tokens::TokenTree& list, KeyNames names) {
  // Most lists hold none of the names (a generated `with = "..."`): those
  // are passed over without reading the list. A `meta` fragment of a
  // `macro_rules!` arrives as an invisible group, which the reader reads
  // through: such a list is read.
  bool named = false;
  for (const tokens::TokenTree& t : list.contents()) {
    if (t.is_group(tokens::Delimiter::None)) named = true;
    if (!t.is_ident()) continue;
    for (std::string_view n : names) named = named || t.text == n;
  }
  if (!named) return 0;
  syntax::PResult<std::vector<options::Meta>> items =
      options::parse_meta_list_strict_paths(syntax::Cursor::enter(list));
  if (!items) return 0;
  unsigned found = 0;
  for (const options::Meta& m : *items) {
    if (m.form == options::MetaForm::List) continue;
    for (std::size_t i = 0; i < names.size(); ++i)
      if (m.path.is_ident(names.begin()[i])) found |= 1u << i;
  }
  return found;
}

// The contents of `cfg_attr(predicate, attr, ...)`: each attribute after the
// predicate is read on its own, so that one that is not a meta item (any
// attribute may stand there) hides nothing from the others.
unsigned cfg_attr_keys(const tokens::TokenTree& list, std::string_view ns, KeyNames names, int depth) {
  if (depth > 64) return 0;
  const tokens::TokenStream& s = list.contents();
  std::size_t start = 0;
  bool predicate = true;
  unsigned found = 0;
  for (std::size_t i = 0; i <= s.size(); ++i) {
    if (i < s.size() && !s[i].is_punct(',')) continue;
    // The piece is s[first, i): an attribute of interest is a path and a list.
    std::size_t first = start;
    start = i + 1;
    if (predicate) {
      predicate = false;
      continue;
    }
    if (i - first != 2 || !s[first + 1].is_group(tokens::Delimiter::Parenthesis)) continue;
    const tokens::TokenTree& path = s[first];
    const tokens::TokenTree& args = s[first + 1];
    if (syntax::ident_is(path, ns)) found |= list_keys(args, names);
    if (syntax::ident_is(path, sym::kCfgAttr)) found |= cfg_attr_keys(args, ns, names, depth + 1);
  }
  return found;
}

bool is_list_attribute(const syntax::Attribute& attr, std::string_view ns) {
  return attr.path_is(ns) && attr.list() != nullptr;
}

unsigned conditional_keys(const std::vector<syntax::Attribute>& attrs, std::string_view ns, KeyNames names) {
  unsigned found = 0;
  for (const syntax::Attribute& attr : attrs) {
    if (is_list_attribute(attr, sym::kCfgAttr)) found |= cfg_attr_keys(*attr.list(), ns, names, 0);
  }
  return found;
}

}  // namespace

bool field_has_conditional_attribute(const syntax::Field& field, std::string_view ns, std::string_view name) {
  return conditional_keys(field.attrs, ns, {name}) != 0;
}

unsigned attrs_keys(const std::vector<syntax::Attribute>& attrs, std::string_view ns, KeyNames names) {
  unsigned found = 0;
  for (const syntax::Attribute& attr : attrs) {
    if (is_list_attribute(attr, ns)) found |= list_keys(*attr.list(), names);
  }
  return found | conditional_keys(attrs, ns, names);
}

bool attrs_have_key(const std::vector<syntax::Attribute>& attrs, std::string_view ns, std::string_view name) {
  return attrs_keys(attrs, ns, {name}) != 0;
}

bool field_has_attribute(const syntax::Field& field, std::string_view ns, std::string_view name) {
  return attrs_have_key(field.attrs, ns, name);
}

}  // namespace calyxo::macros
