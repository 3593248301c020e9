/*
 * Generates a `Deserialize` impl that reads a string and parses it with the type's `FromStr`. The
 * generator adds its bounds to the generics, splits them for the impl header, then fills a source
 * template. In the generated code a visitor accepts text directly and bytes after a UTF-8 check,
 * and turns a failure of either step into a serde error.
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

// `input` is an own copy, so its generics can be extended in place.
host::TokenStream deserialize_fromstr(syntax::Item input, syntax::Path crate_path) {
  host::TokenStream p = to_tokens(crate_path);
  // Both predicates must be added before the split, whose where clause is printed into the impl
  // header. The second is needed because `Error::custom` takes a `Display` value.
  utils::append_where_predicate(input.generics, quote("Self: #P::__private__::FromStr", {{"P", p}}));
  utils::append_where_predicate(
      input.generics,
      quote("<Self as #P::__private__::FromStr>::Err: #P::__private__::Display", {{"P", p}}));
  utils::SplitWithDe split = utils::split_with_de_lifetime(input.generics);
  host::TokenStream where_clause;
  utils::print_where_clause(*split.where_clause, where_clause);
  // `Helper` is the visitor; its type parameter stands for the target type
  // and is inferred from `deserialize`'s result type.
  // Generic names of the generated code that the type declares itself are
  // replaced by free ones (`impl<'de, 'de>` would not compile).
  const syntax::Generics& g = input.generics;
  // Renaming works on the template text before quote() inserts any of the user's tokens, so only
  // the template's own names change. If the type already has a parameter `__D`, the method gets
  // another name and the type keeps its own.
  std::string tmpl = utils::rename_words(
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
       {"__D", utils::fresh_generic_name(g, "__D", false)},
       {"__S", utils::fresh_generic_name(g, "__S", false)},
       {"__E", utils::fresh_generic_name(g, "__E", false)}});
  // `p` is copied because the template uses the path throughout; the where clause is moved, as
  // this is its last use.
  return quote(
      tmpl,
      {{"P", p},
       {"impl_generics", to_tokens(split.impl_generics)},
       {"name", input.ident},
       {"type_generics", to_tokens(split.type_generics)},
       {"where_clause", std::move(where_clause)}});
}

// The frame calls the generator with the parsed item and the crate path, and its result is
// returned as it is.
host::TokenStream derive_deserialize_fromstr(const host::TokenStream& item) {
  return utils::run_derive_frame(item, &deserialize_fromstr);
}

}  // namespace calyxo::lib
