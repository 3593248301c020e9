/*
 * Runs the stages in order and returns at the first failure with that error written as tokens, so
 * the generator only sees a parsed item and accepted options.
 */
#include "macros/derives/derive_frame.hpp"

#include <utility>

#include "diagnostics/macro_error.hpp"
#include "macros/common/crate_path.hpp"
#include "syntax/parse.hpp"

namespace calyxo::macros::derives {

tokens::TokenStream run_derive_frame(const tokens::TokenStream& input, DeriveGenerator generator) {
  syntax::PResult<syntax::Item> item = syntax::parse_item(input);
  if (!item) return diagnostics::MacroError::from_parse(item.error()).write();
  diagnostics::Result<DeriveOptions> options = DeriveOptions::read(*item);
  if (!options) return options.error().write();
  syntax::Path crate_path = options->crate_path_or_default();
  // The item is given away here, so its options have to be read before this.
  return generator(item.take(), std::move(crate_path));
}

}  // namespace calyxo::macros::derives
