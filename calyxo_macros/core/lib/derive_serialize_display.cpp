/*
 * Generates a `Serialize` impl that writes the type's `Display` output as a string. The bound is
 * added first, then the generics are split and the template is filled with the pieces.
 */
#include <string>
#include <utility>

#include "lib/derive_generators.hpp"
#include "lib/entry.hpp"
#include "syntax/print.hpp"
#include "syntax/quote.hpp"
#include "utils/de_generics.hpp"
#include "utils/derive_frame.hpp"

namespace calyxo::lib {

using syntax::quote;
using syntax::to_tokens;

host::TokenStream serialize_display(syntax::Item input, syntax::Path crate_path) {
  host::TokenStream p = to_tokens(crate_path);
  // Must precede the split, so that the printed where clause holds this bound; it also ensures
  // there is a clause to dereference below.
  utils::append_where_predicate(input.generics, quote("Self: #P::__private__::Display", {{"P", p}}));
  utils::SplitForImpl split = utils::split_for_impl(input.generics);
  host::TokenStream where_clause;
  utils::print_where_clause(*split.where_clause, where_clause);
  // The method's own parameter must differ from the type's.
  std::string serializer = utils::fresh_generic_name(input.generics, "__S", false);
  // `collect_str` formats through `Display`, so the generated code needs no temporary string of
  // its own. Only `__S` is renamed, before the user's tokens are inserted.
  std::string tmpl = utils::rename_words(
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

// Parsing the item and finding the crate path are left to the frame.
host::TokenStream derive_serialize_display(const host::TokenStream& item) {
  return utils::run_derive_frame(item, &serialize_display);
}

}  // namespace calyxo::lib
