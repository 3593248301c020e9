/*
 * Parses the macro's arguments, reads the options, turns the rules into a per-field step and hands
 * that step to the accumulating walker. A failure at any stage is written out as tokens and
 * returned in place of the item.
 */
#include "macros/apply/apply.hpp"

#include <memory>
#include <utility>
#include <vector>

#include "diagnostics/macro_error.hpp"
#include "macros/apply/apply_options.hpp"
#include "macros/apply/matching.hpp"
#include "macros/common/crate_path.hpp"
#include "macros/common/queries.hpp"
#include "macros/common/symbols.hpp"

namespace calyxo::macros::apply {

macros::FieldStep prepare_apply_attribute_to_field(ApplyInput input) {
  // Shared so that copies of the step do not copy every rule.
  auto rules = std::make_shared<const std::vector<AddAttributesRule>>(std::move(input.rules));
  return [rules](syntax::Field& field) -> diagnostics::Status {
    if (macros::field_has_attribute(field, sym::kCalyxo, sym::kSkipApply)) return diagnostics::ok_status();
    // Rules add up, and a match does not end the loop. With `_ => #[a], Option => #[b]`, a field
    // of type `Option<u8>` gains `#[a] #[b]`, in rule order and behind its own attributes.
    for (const AddAttributesRule& rule : *rules) {
      Result<bool> matches = ty_pattern_matches_ty(rule.ty, field.ty);
      if (!matches) return std::move(matches.error());
      if (*matches) field.attrs.insert(field.attrs.end(), rule.attrs.begin(), rule.attrs.end());
    }
    return diagnostics::ok_status();
  };
}

}  // namespace calyxo::macros::apply

namespace calyxo::macros::apply {

tokens::TokenStream apply(const tokens::TokenStream& args, const tokens::TokenStream& item) {
  syntax::PResult<calyxo::macros::apply::ApplyInput> input = calyxo::macros::apply::parse_apply_input(args);
  if (!input) return MacroError::from_parse(input.error()).write();

  // Options must be read, and the crate path copied out, before input.take() below moves the
  // parsed arguments away.
  Result<ApplyOptions> options = ApplyOptions::from_list(input->options);
  if (!options) return options.error().write();
  const syntax::Path crate_path = options->crate_path_or_default();

  FieldStep step = calyxo::macros::apply::prepare_apply_attribute_to_field(input.take());
  Result<TokenStream> out = apply_function_to_struct_and_enum_fields_accumulating(item, crate_path, step);
  if (!out) return out.error().write();
  return out.take();
}

}  // namespace calyxo::macros::apply
