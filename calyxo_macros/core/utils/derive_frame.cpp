/*
 * Takes a derive from input tokens to output tokens: parse the item, read its options, settle the
 * crate path, then call the generator. A failure in either of the first two steps returns its
 * error tokens at once, so the generator runs only on accepted input.
 */
#include "utils/derive_frame.hpp"

#include <utility>
#include <variant>

#include "lib/macro_error.hpp"
#include "syntax/parse.hpp"
#include "utils/crate_path.hpp"

namespace calyxo::utils {

std::variant<DeriveOptions, host::TokenStream> DeriveOptions::from_derive_input(const syntax::Item& input) {
  lib::Result<DeriveOptions> options = read(input);
  if (!options) return options.error().write();
  return options.take();
}

syntax::Path get_calyxo_path(const DeriveOptions& options) {
  return options.crate_path ? *options.crate_path : default_crate_path();
}

host::TokenStream run_derive_frame(const host::TokenStream& input, DeriveGenerator generator) {
  syntax::PResult<syntax::Item> item = syntax::parse_item(input);
  if (!item) return lib::MacroError::from_parse(item.error()).write();
  auto options = DeriveOptions::from_derive_input(*item);
  // The variant holds either options or error tokens already written out, which become the whole
  // result.
  if (auto* failure = std::get_if<host::TokenStream>(&options)) return std::move(*failure);
  syntax::Path crate_path = get_calyxo_path(std::get<DeriveOptions>(options));
  return generator(item.take(), std::move(crate_path));
}

}  // namespace calyxo::utils
