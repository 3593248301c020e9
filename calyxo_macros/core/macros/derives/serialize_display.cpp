/*
 * Generates an `impl Serialize` that writes the type as a string through serde's `collect_str`,
 * which formats with `Display` and so needs no string built by the generated code. The derive
 * entry passes its tokens and the generator to a shared frame. The `Display` bound joins the
 * generics before they are split into the pieces the template takes.
 */
#include <string>
#include <utility>

#include "macros/derives/de_generics.hpp"
#include "macros/derives/derive_frame.hpp"
#include "macros/derives/derives.hpp"
#include "syntax/print.hpp"
#include "syntax/quote.hpp"

namespace calyxo::macros::derives {

using syntax::quote;
using syntax::to_tokens;

tokens::TokenStream serialize_display(syntax::Item input, syntax::Path crate_path) {
  tokens::TokenStream p = to_tokens(crate_path);
  macros::derives::append_where_predicate(input.generics, quote("Self: #P::__private__::Display", {{"P", p}}));
  macros::derives::SplitForImpl split = macros::derives::split_for_impl(input.generics);
  tokens::TokenStream where_clause;
  // Dereferencing relies on the predicate appended before the split, since the type itself may
  // have no `where`.
  syntax::print(*split.where_clause, where_clause);
  // The method's own parameter must differ from the type's.
  std::string serializer = macros::derives::fresh_generic_name(input.generics, "__S", false);
  // Renaming precedes the filling of the slots, so a `__S` the type declares itself stays as it
  // is.
  std::string tmpl = macros::derives::rename_words(
      R"(#[automatically_derived]
      impl #impl_generics #P::serde::Serialize for #name #type_generics #where_clause {
          fn serialize<__S>(&self, serializer: __S) -> #P::__private__::Result<__S::Ok, __S::Error>
          where __S: #P::serde::Serializer,
          {
              serializer.collect_str(&self)
          }
      })",
      {{"__S", serializer}});
  return quote(
      tmpl,
      {{"P", p},
       {"impl_generics", to_tokens(split.impl_generics)},
       {"name", input.ident},
       {"type_generics", to_tokens(split.type_generics)},
       {"where_clause", std::move(where_clause)}});
}

tokens::TokenStream derive_serialize_display(const tokens::TokenStream& item) {
  return macros::derives::run_derive_frame(item, &serialize_display);
}

}  // namespace calyxo::macros::derives
