/*
 * Goes through a field's `#[calyxo(...)]` lists and collects an error for each item that is not an
 * accepted form of the one known key. Errors gather in one collector and are returned together at
 * the end, so a single run reports them all.
 */
#include "macros/common/calyxo_keys.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "diagnostics/collector.hpp"
#include "macros/common/symbols.hpp"
#include "messages/messages.hpp"
#include "options/nested_meta.hpp"
#include "options/suggest.hpp"

namespace calyxo::macros {

using messages::Message;

Status check_calyxo_keys(const syntax::Field& field) {
  diagnostics::ErrorCollector errors;
  static constexpr std::string_view kKeys[] = {sym::kSkipApply};
  for (const syntax::Attribute& attr : field.attrs) {
    // Attributes of another name or without a list are passed over; the list test also guards the
    // dereference below.
    if (!attr.path_is(sym::kCalyxo) || attr.form != syntax::MetaForm::List || !attr.list()) continue;
    syntax::PResult<std::vector<options::NestedMeta>> items = options::parse_nested_meta_list(attr.list()->contents());
    if (!items) {
      errors.add(MacroError::from_parse(items.error()));
      // Unreadable contents cost this attribute only; the field's later ones are still checked.
      continue;
    }
    for (const options::NestedMeta& item : *items) {
      const options::Meta* meta = item.meta();
      if (!meta) {
        errors.add(
            MacroError::from_span(item.span(), messages::format(Message::UnexpectedMetaItemFormat, {"literal"})));
        continue;
      }
      const std::string key = meta->key_text();
      // `r#skip_apply` is the same name.
      if (key == sym::kSkipApply || meta->path.is_ident(sym::kSkipApply)) {
        if (meta->form == options::MetaForm::List)
          errors.add(
              MacroError::from_span(meta->span(), messages::format(Message::UnexpectedMetaItemFormat, {"list"})));
        // Leaves here for every form of the known key, so `skip_apply(x)` gets the format error
        // alone and not an unknown-key error as well.
        continue;
      }
      // Without a close enough known key there is no suggestion, and the shorter message is used.
      std::optional<std::string_view> suggestion = options::did_you_mean(key, kKeys);
      errors.add(MacroError::from_span(
          meta->span(), suggestion ? messages::format(Message::UnknownFieldDidYouMean, {key, *suggestion})
                                   : messages::format(Message::UnknownField, {key})));
    }
  }
  return std::move(errors).finish();
}

}  // namespace calyxo::macros
