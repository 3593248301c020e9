/*
 * Turns the macro's argument tokens into rules and runs them over the fields of a struct or enum.
 * The entry point parses the arguments, reads the options, then hands the rules to a per-field
 * step that the walker calls. A failure in parsing, options or walking is returned as tokens
 * written from the error.
 */
#include "apply/apply.hpp"

#include <memory>
#include <utility>
#include <vector>

#include "apply/apply_options.hpp"
#include "apply/matching.hpp"
#include "lib/entry.hpp"
#include "lib/macro_error.hpp"
#include "lib/queries.hpp"
#include "utils/crate_path.hpp"

namespace calyxo::apply {

lib::AccumulatingFieldStep prepare_apply_attribute_to_field(ApplyInput input) {
  // Shared so that copies of the step do not copy every rule.
  auto rules = std::make_shared<const std::vector<AddAttributesRule>>(std::move(input.rules));
  return [rules](syntax::Field& field) -> lib::Status {
    if (lib::field_has_attribute(field, "calyxo", "skip_apply")) return lib::ok_status();
    for (const AddAttributesRule& rule : *rules) {
      // Matching does not stop at the first hit: a field matched by two rules gets both sets of
      // attributes, in rule order, after those it already had.
      if (ty_pattern_matches_ty(rule.ty, field.ty))
        field.attrs.insert(field.attrs.end(), rule.attrs.begin(), rule.attrs.end());
    }
    return lib::ok_status();
  };
}

}  // namespace calyxo::apply

namespace calyxo::lib {

host::TokenStream apply(const host::TokenStream& args, const host::TokenStream& item) {
  syntax::PResult<calyxo::apply::ApplyInput> input = calyxo::apply::parse_apply_input(args);
  if (!input) return MacroError::from_parse(input.error()).write();

  Result<calyxo::apply::SerdeContainerOptions> options =
      calyxo::apply::SerdeContainerOptions::from_list(input->options);
  if (!options) return options.error().write();
  const syntax::Path crate_path = options->crate_path ? std::move(*options->crate_path) : utils::default_crate_path();

  // The options are read before this, because take() gives up the input that holds them.
  AccumulatingFieldStep step = calyxo::apply::prepare_apply_attribute_to_field(input.take());
  Result<TokenStream> out = apply_function_to_struct_and_enum_fields_accumulating(item, crate_path, step);
  if (!out) return out.error().write();
  return out.take();
}

}  // namespace calyxo::lib
