#include "macros/common/walkers.hpp"

#include <utility>
#include <vector>

#include "diagnostics/collector.hpp"
#include "macros/common/calyxo_keys.hpp"
#include "macros/common/generated_attribute.hpp"
#include "macros/common/symbols.hpp"
#include "messages/messages.hpp"
#include "syntax/parse.hpp"
#include "syntax/print.hpp"

namespace calyxo::macros {

using messages::Message;

namespace {

// One parse for every item; a union is refused like any other item. An item
// nested deeper than the stack allows may still be a struct or an enum:
// that failure is reported where the parser gave up.
Result<syntax::Item> parse_struct_or_enum(const TokenStream& item) {
  syntax::PResult<syntax::Item> parsed = syntax::parse_item(item);
  if (parsed && parsed->kind != syntax::ItemKind::Union) return parsed.take();
  if (!parsed && parsed.error().message == syntax::kNestingTooDeep) return MacroError::from_parse(parsed.error());
  return MacroError::from_span(tokens::kCallSite, messages::format(Message::NotStructOrEnum));
}

// Runs `step` on every field of a struct or of each variant in source
// order; failures joined in field order, a failure without a span placed at
// its field. Unit fields call nothing.
Status visit_item_fields(syntax::Item& item, const FieldStep& step) {
  auto on_field = [&step](syntax::Field& field) -> Status {
    Status st = step(field);
    if (!st) st.error().attach_span(field.span());
    // Our own namespace, as the step left the field: its keys' faults
    // come first.
    Status keys = check_calyxo_keys(field);
    if (keys) return st;
    if (!st) keys.error().append(std::move(st.error()));
    return keys;
  };
  auto visit_fields = [&on_field](syntax::Fields& fields) {
    if (fields.kind == syntax::FieldsKind::Unit) return ok_status();
    return diagnostics::collect_error(fields.fields, on_field);
  };
  if (item.kind == syntax::ItemKind::Struct) return visit_fields(item.fields);
  return diagnostics::collect_error(item.variants, [&](syntax::Variant& v) { return visit_fields(v.fields); });
}

TokenStream print_with_epilogue(const syntax::Item& item, const ItemEpilogue& epilogue) {
  TokenStream out = syntax::to_tokens(item);
  if (epilogue) epilogue(item, out);
  return out;
}

}  // namespace

syntax::Attribute consume_serde_as_marker(const syntax::Path& crate_path) {
  TokenStream derived = syntax::to_tokens(crate_path);
  tokens::push_colon2(derived);
  derived.push_back(tokens::make_ident(sym::kConsumeMarker));
  return list_attribute(sym::kDerive, std::move(derived));
}

Result<TokenStream> apply_function_to_struct_and_enum_fields(const TokenStream& item, const FieldStep& step,
                                                             const ItemEpilogue& epilogue) {
  Result<syntax::Item> parsed = parse_struct_or_enum(item);
  if (!parsed) return std::move(parsed.error());
  Status st = visit_item_fields(*parsed, step);
  if (!st) return std::move(st.error());
  return print_with_epilogue(*parsed, epilogue);
}

Result<TokenStream> apply_function_to_struct_and_enum_fields_accumulating(const TokenStream& item,
                                                                          const syntax::Path& crate_path,
                                                                          const FieldStep& step,
                                                                          const ItemEpilogue& epilogue) {
  Result<syntax::Item> parsed = parse_struct_or_enum(item);
  if (!parsed) return std::move(parsed.error());
  syntax::Item& it = *parsed;

  // Variant-attribute faults come first, then field faults, each in source
  // order.
  diagnostics::ErrorCollector errors;
  for (const syntax::Variant& v : it.variants) {
    for (const syntax::Attribute& a : v.attrs) {
      if (a.path_is(sym::kSerdeAs))
        errors.add(MacroError::from_span(a.pound.span, messages::format(Message::SerdeAsOnVariant)));
    }
  }
  errors.check(visit_item_fields(it, step));
  if (Status st = std::move(errors).finish(); !st) return std::move(st.error());
  it.attrs.push_back(consume_serde_as_marker(crate_path));
  return print_with_epilogue(it, epilogue);
}

}  // namespace calyxo::macros
