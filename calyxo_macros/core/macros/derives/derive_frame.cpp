#include "macros/derives/derive_frame.hpp"

#include <utility>
#include <variant>

#include "diagnostics/macro_error.hpp"
#include "macros/common/crate_path.hpp"
#include "syntax/parse.hpp"

namespace calyxo::macros::derives {

std::variant<DeriveOptions, tokens::TokenStream> DeriveOptions::from_derive_input(const syntax::Item& input) {
  diagnostics::Result<DeriveOptions> options = read(input);
  if (!options) return options.error().write();
  return options.take();
}

syntax::Path get_calyxo_path(const DeriveOptions& options) {
  return options.crate_path ? *options.crate_path : default_crate_path();
}

tokens::TokenStream run_derive_frame(const tokens::TokenStream& input, DeriveGenerator generator) {
  syntax::PResult<syntax::Item> item = syntax::parse_item(input);
  if (!item) return diagnostics::MacroError::from_parse(item.error()).write();
  auto options = DeriveOptions::from_derive_input(*item);
  if (auto* failure = std::get_if<tokens::TokenStream>(&options)) return std::move(*failure);
  syntax::Path crate_path = get_calyxo_path(std::get<DeriveOptions>(options));
  return generator(item.take(), std::move(crate_path));
}

}  // namespace calyxo::macros::derives
