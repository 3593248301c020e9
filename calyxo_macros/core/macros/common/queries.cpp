#include "macros/common/queries.hpp"

#include <variant>
#include <vector>

#include "options/nested_meta.hpp"
#include "syntax/cursor.hpp"
#include "syntax/ident.hpp"
#include "syntax/parse.hpp"

namespace calyxo::macros {

namespace {

bool is_option_path(const syntax::Path& p) {
  const auto& segs = p.segments;
  using syntax::ident_is;
  if (!p.leading_colon && segs.size() == 1) return ident_is(segs[0].ident, "Option");
  return segs.size() == 3 && (ident_is(segs[0].ident, "std") || ident_is(segs[0].ident, "core")) &&
         ident_is(segs[1].ident, "option") && ident_is(segs[2].ident, "Option");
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
      // `<Option<u8> as Tr>::Assoc` names whatever `Assoc` is, never the
      // optional type itself.
      return !path->qself && is_option_path(path->path);
    } else {
      return false;
    }
  }
}

bool field_has_attribute(const syntax::Field& field, std::string_view ns, std::string_view name) {
  for (const syntax::Attribute& attr : field.attrs) {
    if (!attr.path_is(ns) || attr.form != syntax::MetaForm::List || !attr.list) continue;
    // Contents that do not read as meta items do not carry the key.
    syntax::PResult<std::vector<options::Meta>> items =
        options::parse_meta_list_strict_paths(syntax::Cursor::enter(*attr.list));
    if (!items) continue;
    for (const options::Meta& m : *items) {
      if (m.form != options::MetaForm::List && m.path.is_ident(name)) return true;
    }
  }
  return false;
}

}  // namespace calyxo::macros
