#include "macros/common/queries.hpp"

#include <variant>
#include <vector>

#include "options/nested_meta.hpp"
#include "syntax/cursor.hpp"
#include "syntax/ident.hpp"
#include "syntax/parse.hpp"
#include "macros/common/symbols.hpp"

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

// Whether the contents of an `ns(...)` list hold `name` or `name = ...`.
// Contents that do not read as meta items do not carry the key.
bool list_has_key(const tokens::TokenTree& list, std::string_view name) {
  syntax::PResult<std::vector<options::Meta>> items =
      options::parse_meta_list_strict_paths(syntax::Cursor::enter(list));
  if (!items) return false;
  for (const options::Meta& m : *items) {
    if (m.form != options::MetaForm::List && m.path.is_ident(name)) return true;
  }
  return false;
}

// The contents of `cfg_attr(predicate, attr, ...)`: each attribute after the
// predicate is read on its own, so that one that is not a meta item (any
// attribute may stand there) hides nothing from the others.
bool cfg_attr_has_key(const tokens::TokenTree& list, std::string_view ns, std::string_view name, int depth) {
  if (depth > 64) return false;
  const tokens::TokenStream& s = list.contents();
  std::size_t start = 0;
  bool predicate = true;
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
    if (syntax::ident_is(path, ns) && list_has_key(args, name)) return true;
    if (syntax::ident_is(path, sym::kCfgAttr) && cfg_attr_has_key(args, ns, name, depth + 1)) return true;
  }
  return false;
}

bool is_list_attribute(const syntax::Attribute& attr, std::string_view ns) {
  return attr.path_is(ns) && attr.list() != nullptr;
}

}  // namespace

bool field_has_conditional_attribute(const syntax::Field& field, std::string_view ns, std::string_view name) {
  for (const syntax::Attribute& attr : field.attrs) {
    if (is_list_attribute(attr, sym::kCfgAttr) && cfg_attr_has_key(*attr.list(), ns, name, 0)) return true;
  }
  return false;
}

bool field_has_attribute(const syntax::Field& field, std::string_view ns, std::string_view name) {
  for (const syntax::Attribute& attr : field.attrs) {
    if (is_list_attribute(attr, ns) && list_has_key(*attr.list(), name)) return true;
  }
  return field_has_conditional_attribute(field, ns, name);
}

}  // namespace calyxo::macros
