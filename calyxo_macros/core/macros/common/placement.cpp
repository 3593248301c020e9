/*
 * Finds serde derives by looking at the raw tokens of an item's attributes, and builds the warning
 * for a macro that ran too late. Plain `derive` lists and those inside `cfg_attr` go through the
 * same list reader, which adds to one shared result. The warning is an anonymous const whose body
 * calls a deprecated function declared inside it, so no name leaks into the user's module.
 */
#include "macros/common/placement.hpp"

#include <string>

#include "macros/common/cfg_attr.hpp"
#include "macros/common/symbols.hpp"
#include "messages/messages.hpp"
#include "syntax/ident.hpp"
#include "syntax/print.hpp"
#include "syntax/quote.hpp"

namespace calyxo::macros {

namespace {

using tokens::TokenStream;
using tokens::TokenTree;

// The pieces of a list between top-level commas.
template <class F>
void for_each_piece(const TokenStream& s, F&& f) {
  // `i` runs one past the last token so that the end closes a piece just as a comma does. Empty
  // pieces are dropped: the four tokens `A , B ,` give [0, 1) and [2, 3) and nothing after the
  // trailing comma. A reported piece therefore has at least one token, which makes `s[end - 1]`
  // valid in the callback.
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

}  // namespace

SerdeDerives serde_derives(const std::vector<syntax::Attribute>& attrs) {
  SerdeDerives found;
  for (const syntax::Attribute& a : attrs) {
    if (a.form != syntax::MetaForm::List || !a.list()) continue;
    if (a.path_is(sym::kDerive)) read_derive_list(a.list()->contents(), false, found);
    if (a.path_is(sym::kCfgAttr))
      for_each_conditional_list(a.list()->contents(), [&](const TokenTree& name, const TokenTree& args) {
        if (syntax::ident_is(name, sym::kDerive)) read_derive_list(args.contents(), true, found);
      });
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
  // The note becomes a string literal token, so quotes in the message cannot break the template.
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
