/*
 * Walks the fields of a struct or enum given as tokens, runs a caller's step on each, and prints
 * the changed item back to tokens. Both entry points try the item as a struct first and as an enum
 * second, and on failure they return errors in place of the item. The plain one takes a step that
 * answers with an optional message. The accumulating one takes a step with a full Status, checks
 * variant attributes too, and appends a marker derive once everything has succeeded.
 */
#include "lib/walkers.hpp"

#include <utility>
#include <vector>

#include "syntax/parse.hpp"
#include "syntax/print.hpp"
#include "utils/collect_error.hpp"

namespace calyxo::lib {

namespace {

// Runs `on_field` on every field in source order; failures joined in field
// order. Unit fields call nothing.
template <class OnField>
Status visit_fields(syntax::Fields& fields, OnField& on_field) {
  if (fields.kind == syntax::FieldsKind::Unit) return ok_status();
  return utils::collect_error(fields.fields, on_field);
}

// Takes the variants in source order, so for an enum the step sees the fields of the first variant
// before those of the second.
template <class OnField>
Status visit_variants(std::vector<syntax::Variant>& variants, OnField& on_field) {
  return utils::collect_error(variants, [&](syntax::Variant& v) { return visit_fields(v.fields, on_field); });
}

// An item nested deeper than the stack allows is still a struct or an enum:
// that failure is reported where the parser gave up.
MacroError not_struct_or_enum(const syntax::ParseError& as_struct, const syntax::ParseError& as_enum) {
  // The struct attempt's error is looked at first, so its position wins when both attempts ran too
  // deep. Any other parse message is dropped for the one general message at the call site.
  for (const syntax::ParseError* e : {&as_struct, &as_enum})
    if (e->message == syntax::kNestingTooDeep) return MacroError::from_parse(*e);
  return MacroError::from_span(host::kCallSite, kNotStructOrEnumMessage);
}

}  // namespace

// Built from the inside out: a crate path `::a` gives
// `#[derive(::a::__private_consume_serde_as_attributes)]`. The tokens then go through the
// attribute parser, because callers push a syntax node onto the item's attribute list.
Result<syntax::Attribute> consume_serde_as_marker(const syntax::Path& crate_path) {
  TokenStream paren = syntax::to_tokens(crate_path);
  host::push_colon2(paren);
  paren.push_back(host::make_ident("__private_consume_serde_as_attributes"));
  TokenStream bracket;
  bracket.push_back(host::make_ident("derive"));
  bracket.push_back(host::make_group(host::Delimiter::Parenthesis, std::move(paren)));
  TokenStream attr;
  attr.push_back(host::make_punct('#'));
  attr.push_back(host::make_group(host::Delimiter::Bracket, std::move(bracket)));
  syntax::PResult<syntax::Attribute> parsed = syntax::parse_outer_attribute(attr);
  if (!parsed) return MacroError::from_parse(parsed.error());
  return parsed.take();
}

Result<TokenStream> apply_function_to_struct_and_enum_fields(const TokenStream& item, const FieldStep& step) {
  auto on_field = [&](syntax::Field& field) -> Status {
    std::optional<std::string> message = step(field);
    if (!message) return ok_status();
    return MacroError::from_span(field.span(), std::move(*message));
  };

  // The input is const and stays whole, so the enum attempt below reads the same tokens again. The
  // struct error is kept for not_struct_or_enum.
  syntax::PResult<syntax::Item> as_struct = syntax::parse_item_struct(item);
  if (as_struct) {
    syntax::Item s = as_struct.take();
    Status st = visit_fields(s.fields, on_field);
    if (!st) return std::move(st.error());
    return syntax::to_tokens(s);
  }
  syntax::PResult<syntax::Item> parsed = syntax::parse_item_enum(item);
  if (!parsed) return not_struct_or_enum(as_struct.error(), parsed.error());
  syntax::Item e = parsed.take();
  Status st = visit_variants(e.variants, on_field);
  if (!st) return std::move(st.error());
  return syntax::to_tokens(e);
}

Result<TokenStream> apply_function_to_struct_and_enum_fields_accumulating(const TokenStream& item,
                                                                          const syntax::Path& crate_path,
                                                                          const AccumulatingFieldStep& step) {
  // Made before the item is parsed: if it fails, no step has run.
  Result<syntax::Attribute> marker = consume_serde_as_marker(crate_path);
  if (!marker) return std::move(marker.error());

  auto on_field = [&](syntax::Field& field) -> Status {
    Status st = step(field);
    if (!st) st.error().attach_span(field.span());
    return st;
  };

  syntax::PResult<syntax::Item> as_struct = syntax::parse_item_struct(item);
  if (as_struct) {
    syntax::Item s = as_struct.take();
    Status st = visit_fields(s.fields, on_field);
    if (!st) return std::move(st.error());
    // Reached only when every field succeeded; the marker goes behind the item's own attributes.
    s.attrs.push_back(marker.take());
    return syntax::to_tokens(s);
  }
  syntax::PResult<syntax::Item> parsed = syntax::parse_item_enum(item);
  if (!parsed) return not_struct_or_enum(as_struct.error(), parsed.error());
  syntax::Item e = parsed.take();

  // Variant-attribute faults come first, then field faults, each in source
  // order.
  std::vector<MacroError> errors;
  // Faults are collected without returning, so the field steps below still run and one expansion
  // reports both kinds. A fault on the second variant's attributes thus precedes a field fault in
  // the first variant.
  for (const syntax::Variant& v : e.variants) {
    for (const syntax::Attribute& a : v.attrs) {
      if (a.path_is("serde_as")) errors.push_back(MacroError::from_span(a.pound.span, kSerdeAsOnVariantMessage));
    }
  }
  // Calls visit_fields per variant instead of visit_variants, so that field errors land in the
  // same list as the attribute faults.
  for (syntax::Variant& v : e.variants) {
    Status st = visit_fields(v.fields, on_field);
    if (!st) errors.push_back(std::move(st.error()));
  }
  if (!errors.empty()) return MacroError::join(std::move(errors));
  e.attrs.push_back(marker.take());
  return syntax::to_tokens(e);
}

}  // namespace calyxo::lib
