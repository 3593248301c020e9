/*
 * Adds a skip annotation to optional fields, leaving the walk over structs and enums to a shared
 * helper that calls the per-field step. That step settles `serialize_always` and an existing skip
 * first; a failure from the walk comes back as error tokens instead of the item.
 */
#include "macros/skip_serializing_none/skip_serializing_none.hpp"

#include <algorithm>

#include "diagnostics/macro_error.hpp"
#include "macros/common/generated_attribute.hpp"
#include "macros/common/placement.hpp"
#include "macros/common/queries.hpp"
#include "macros/common/symbols.hpp"
#include "macros/common/walkers.hpp"
#include "messages/messages.hpp"

namespace calyxo::macros::skip_serializing_none {

using messages::Message;

namespace {

bool is_serialize_always(const syntax::Attribute& a) { return a.path_is(sym::kSerializeAlways); }

// Tuple fields have no identifier, so they get the wording without a name; a raw `type` is shown
// as `r#type`.
std::string conflict_message(const syntax::Field& field) {
  if (!field.ident) return messages::format(Message::SerializeAlwaysWithSkip);
  return messages::format(Message::SerializeAlwaysWithSkipNamed,
                          {(field.ident->raw ? "r#" : "") + field.ident->text});
}

void warn_when_misplaced(const syntax::Item& item, TokenStream& out) {
  if (!serde_derives(item.attrs).any()) append_placement_warning(sym::kSkipSerializingNone, item, out);
}

}  // namespace

Status skip_serializing_none_add_attr_to_field(syntax::Field& field) {
  auto& attrs = field.attrs;
  if (!is_std_option(field.ty)) {
    if (std::any_of(attrs.begin(), attrs.end(), is_serialize_always))
      return MacroError::from_message(messages::format(Message::SerializeAlwaysNotOption));
    return ok_status();
  }
  const bool has_skip = field_has_attribute(field, sym::kSerde, sym::kSkipSerializingIf);
  const auto removed_from = std::remove_if(attrs.begin(), attrs.end(), is_serialize_always);
  // Has to be read before erase(), which can invalidate `removed_from`.
  const bool always = removed_from != attrs.end();
  attrs.erase(removed_from, attrs.end());
  // Runs after the attribute is removed, so the field is changed even on this error.
  if (always && has_skip) return MacroError::from_message(conflict_message(field));
  // Either one alone leaves the field without a generated annotation.
  if (always || has_skip) return ok_status();
  attrs.push_back(serde_attribute(sym::kSkipSerializingIf, sym::kOptionIsNone));
  return ok_status();
}

tokens::TokenStream skip_serializing_none(const tokens::TokenStream& /*args*/, const tokens::TokenStream& item) {
  Result<TokenStream> out =
      apply_function_to_struct_and_enum_fields(item, skip_serializing_none_add_attr_to_field, warn_when_misplaced);
  if (!out) return out.error().write();
  return out.take();
}

}  // namespace calyxo::macros::skip_serializing_none
