/*
 * Generates an `impl Deserialize<'de>` that asks serde for a string and turns it into the type
 * with `str::parse`. The derive entry passes its tokens and the generator to a shared frame; the
 * generator adds its bounds to the type's generics, splits them around a `'de` lifetime, adapts
 * the template's names and fills the template in. Order matters: the bounds go in before the
 * split, and the names change before the type's own tokens enter the template.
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

tokens::TokenStream deserialize_fromstr(syntax::Item input, syntax::Path crate_path) {
  tokens::TokenStream p = to_tokens(crate_path);
  macros::derives::append_where_predicate(input.generics, quote("Self: #P::__private__::FromStr", {{"P", p}}));
  // `visit_str` hands the parse error to serde's `Error::custom`, which takes a `Display`, so the
  // error type needs a bound of its own.
  macros::derives::append_where_predicate(
      input.generics,
      quote("<Self as #P::__private__::FromStr>::Err: #P::__private__::Display", {{"P", p}}));
  macros::derives::SplitWithDe split = macros::derives::split_with_de_lifetime(input.generics);
  tokens::TokenStream where_clause;
  // The clause is dereferenced without a test. This relies on the predicates appended above, which
  // give even a type written without `where` a clause to print.
  syntax::print(*split.where_clause, where_clause);
  // `Helper` is the visitor; its type parameter stands for the target type
  // and is inferred from `deserialize`'s result type.
  // Generic names of the generated code that the type declares itself are
  // replaced by free ones (`impl<'de, 'de>` would not compile).
  const syntax::Generics& g = input.generics;
  // Only the template's text is renamed here, while `#impl_generics` and the other slots are still
  // unfilled. For `struct W<__D>` the method's parameter gets a free name, and the `__D` spliced
  // in later keeps its own.
  std::string tmpl = macros::derives::rename_words(
      R"(#[automatically_derived]
      impl #impl_generics #P::serde::Deserialize<'de> for #name #type_generics #where_clause {
          fn deserialize<__D>(deserializer: __D) -> #P::__private__::Result<Self, __D::Error>
          where __D: #P::serde::Deserializer<'de>,
          {
              struct Helper<__S>(#P::__private__::PhantomData<__S>);

              impl<'de, __S> #P::serde::de::Visitor<'de> for Helper<__S>
              where __S: #P::__private__::FromStr,
                    <__S as #P::__private__::FromStr>::Err: #P::__private__::Display,
              {
                  type Value = __S;

                  fn expecting(&self, formatter: &mut #P::core::fmt::Formatter<'_>) -> #P::core::fmt::Result {
                      #P::__private__::Display::fmt("a string", formatter)
                  }

                  fn visit_str<__E>(self, value: &str) -> #P::__private__::Result<Self::Value, __E>
                  where __E: #P::serde::de::Error,
                  {
                      value.parse::<Self::Value>().map_err(#P::serde::de::Error::custom)
                  }

                  fn visit_bytes<__E>(self, value: &[u8]) -> #P::__private__::Result<Self::Value, __E>
                  where __E: #P::serde::de::Error,
                  {
                      let utf8 = #P::core::str::from_utf8(value).map_err(#P::serde::de::Error::custom)?;
                      self.visit_str(utf8)
                  }
              }

              deserializer.deserialize_str(Helper(#P::__private__::PhantomData))
          }
      })",
      {{"'de", "'" + split.impl_generics.lifetime()},
       {"__D", macros::derives::fresh_generic_name(g, "__D", false)},
       {"__S", macros::derives::fresh_generic_name(g, "__S", false)},
       {"__E", macros::derives::fresh_generic_name(g, "__E", false)}});
  return quote(
      tmpl,
      {{"P", p},
       {"impl_generics", to_tokens(split.impl_generics)},
       {"name", input.ident},
       {"type_generics", to_tokens(split.type_generics)},
       {"where_clause", std::move(where_clause)}});
}

tokens::TokenStream derive_deserialize_fromstr(const tokens::TokenStream& item) {
  return macros::derives::run_derive_frame(item, &deserialize_fromstr);
}

}  // namespace calyxo::macros::derives
