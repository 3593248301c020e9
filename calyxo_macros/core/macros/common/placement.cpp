#include "macros/common/placement.hpp"

#include <string>

#include "macros/common/symbols.hpp"
#include "messages/messages.hpp"
#include "syntax/ident.hpp"
#include "syntax/print.hpp"
#include "syntax/quote.hpp"

namespace calyxo::macros {

namespace {

using tokens::TokenStream;
using tokens::TokenTree;

constexpr int kMaxCfgAttrDepth = 64;

// The pieces of a list between top-level commas.
template <class F>
void for_each_piece(const TokenStream& s, F&& f) {
  std::size_t start = 0;
  for (std::size_t i = 0; i <= s.size(); ++i) {
    if (i < s.size() && !s[i].is_punct(',')) continue;
    if (i > start) f(start, i);
    start = i + 1;
  }
}

// `derive(a::Serialize, Deserialize)`: each path's last identifier.
void read_derive_list(const TokenStream& s, bool conditional, SerdeDerives& out) {
  for_each_piece(s, [&](std::size_t, std::size_t end) {
    const TokenTree& last = s[end - 1];
    const bool ser = syntax::ident_is(last, sym::kSerialize);
    const bool de = syntax::ident_is(last, sym::kDeserialize);
    if (!ser && !de) return;
    if (conditional) {
      out.conditional = true;
    } else {
      (ser ? out.serialize : out.deserialize) = true;
    }
  });
}

// `cfg_attr(predicate, attr, ...)`: the attributes after the predicate.
void read_cfg_attr(const TokenStream& s, int depth, SerdeDerives& out) {
  if (depth > kMaxCfgAttrDepth) return;
  bool predicate = true;
  for_each_piece(s, [&](std::size_t first, std::size_t end) {
    if (predicate) {
      predicate = false;
      return;
    }
    if (end - first != 2 || !s[first + 1].is_group(tokens::Delimiter::Parenthesis)) return;
    if (syntax::ident_is(s[first], sym::kDerive)) read_derive_list(s[first + 1].contents(), true, out);
    if (syntax::ident_is(s[first], sym::kCfgAttr)) read_cfg_attr(s[first + 1].contents(), depth + 1, out);
  });
}

}  // namespace

SerdeDerives serde_derives(const std::vector<syntax::Attribute>& attrs) {
  SerdeDerives found;
  for (const syntax::Attribute& a : attrs) {
    if (a.form != syntax::MetaForm::List || !a.list()) continue;
    if (a.path_is(sym::kDerive)) read_derive_list(a.list()->contents(), false, found);
    if (a.path_is(sym::kCfgAttr)) read_cfg_attr(a.list()->contents(), 0, found);
  }
  return found;
}

TokenStream cfg_attributes(const std::vector<syntax::Attribute>& attrs) {
  TokenStream out;
  for (const syntax::Attribute& a : attrs)
    if (a.path_is(sym::kCfg)) syntax::print(a, out);
  return out;
}

void append_placement_warning(std::string_view macro_name, const syntax::Item& item, TokenStream& out) {
  const std::string note = messages::format(messages::Message::MacroBelowDerive, {macro_name});
  syntax::quote_into(out,
                     R"(#cfg const _: () = {
                          #[deprecated(note = #note)]
                          const fn #name() {}
                          #name()
                      };)",
                     {{"cfg", cfg_attributes(item.attrs)},
                      {"note", tokens::make_string_literal(note)},
                      {"name", tokens::make_ident(macro_name)}});
}

}  // namespace calyxo::macros
