#include "macros/common/queries.hpp"

#include <variant>
#include <vector>

#include "macros/common/cfg_attr.hpp"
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

bool is_list_attribute(const syntax::Attribute& attr, std::string_view ns) {
  return attr.path_is(ns) && attr.list() != nullptr;
}

unsigned conditional_keys(const std::vector<syntax::Attribute>& attrs, std::string_view ns, KeyNames names) {
  unsigned found = 0;
  for (const syntax::Attribute& attr : attrs) {
    if (!is_list_attribute(attr, sym::kCfgAttr)) continue;
    // Each attribute is read on its own, so that one that is not a meta
    // item (any attribute may stand there) hides nothing from the others.
    for_each_conditional_list(attr.list()->contents(),
                              [&](const tokens::TokenTree& name, const tokens::TokenTree& args) {
                                if (syntax::ident_is(name, ns)) found |= list_keys(args, names);
                              });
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
