// `serde_as`: reads the container options, then rewrites every field's
// `#[serde_as(...)]` annotation into serde's `with` / `deserialize_with` /
// `serialize_with` annotations routed through `<crate>::As`.
#include "macros/serde_as/serde_as.hpp"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "macros/common/crate_path.hpp"
#include "macros/common/generated_attribute.hpp"
#include "macros/common/queries.hpp"
#include "macros/common/walkers.hpp"
#include "macros/serde_as/field_options.hpp"
#include "macros/serde_as/serde_as_options.hpp"
#include "macros/serde_as/type_rewrite.hpp"
#include "messages/messages.hpp"
#include "options/nested_meta.hpp"
#include "syntax/parse.hpp"
#include "syntax/print.hpp"
#include "macros/common/symbols.hpp"

namespace calyxo::macros::serde_as {

using messages::Message;

using namespace syntax;

namespace {


// `as` directly inside the list becomes `r#as` (same span), so that the
// option reader sees a plain key.
void respell_as(Attribute& attr) {
  if (attr.form != MetaForm::List || !attr.list()) return;
  const TokenStream& contents = attr.list()->contents();
  auto is_as = [](const TokenTree& t) { return t.is_ident(sym::kAs); };
  if (std::none_of(contents.begin(), contents.end(), is_as)) return;
  TokenStream rewritten;
  rewritten.reserve(contents.size());
  for (const TokenTree& t : contents)
    rewritten.push_back(is_as(t) ? tokens::make_ident(sym::kAs, t.span, /*raw=*/true) : t);
  attr.set_list_tokens(std::move(rewritten));
}

// The host's printing of `<crate>::As::<T'>` (+ `::deserialize` / `::serialize`),
// written straight from the nodes.
std::string adapter_text(const Path& crate_path, const Type& ty, const char* method) {
  std::string text;
  text.reserve(96);
  TextWriter w(text);
  auto colon2 = [&w] {
    w.punct(':', true);
    w.punct(':');
  };
  w.print(crate_path);
  colon2();
  w.ident(sym::kAsAdapter);
  colon2();
  w.punct('<');
  w.print(ty);
  w.punct('>');
  if (method) {
    colon2();
    w.ident(method);
  }
  return text;
}

}  // namespace

void emit_borrow_annotation(const SerdeOptions& serde_options, const Type& ty, Field& field) {
  if (serde_options.has_borrow()) return;
  if (has_type_embedded(ty, sym::kBorrowCow)) field.attrs.push_back(serde_attribute(sym::kBorrow));
}

void emit_default_annotation(const SerdeAsOptions& serde_as_options, const SerdeOptions& serde_options, const Type& ty,
                             Field& field) {
  if (serde_as_options.no_default) return;
  if (serde_options.has_default()) return;
  if (!is_std_option(ty)) return;
  if (!is_std_option(field.ty)) return;
  field.attrs.push_back(serde_attribute(sym::kDefault));
}

namespace {

// `<crate path>::Same`, the type every `_` becomes. Built once per call.
Result<Type> same_type(const Path& crate_path) {
  TokenStream same_tokens = to_tokens(crate_path);
  tokens::push_colon2(same_tokens);
  same_tokens.push_back(tokens::make_ident(sym::kSame));
  PResult<Type> same = parse_type(same_tokens);
  if (!same) return MacroError::from_parse(same.error());
  return same.take();
}

Status rewrite_field(Field& field, const Path& crate_path, const Type& same) {
  bool seen = false;
  for (Attribute& attr : field.attrs) {
    if (!attr.path_is(sym::kSerdeAs)) continue;
    seen = true;
    respell_as(attr);
  }
  if (!seen) return ok_status();

  Result<SerdeAsOptions> as_read = SerdeAsOptions::from_field(field);
  if (!as_read) return std::move(as_read.error());
  // Mutable: each annotated type is moved into its rewriting once the
  // checks that need it as written are done (deep types are costly to copy).
  SerdeAsOptions& as_opts = *as_read;
  Result<SerdeOptions> serde_read = SerdeOptions::from_field(field);
  if (!serde_read) return std::move(serde_read.error());
  const SerdeOptions& serde_opts = *serde_read;

  diagnostics::ErrorCollector failures;
  if (!as_opts.has_any_set()) failures.add(MacroError::from_message(messages::format(Message::EmptySerdeAs)));
  if (as_opts.has_any_set() && serde_opts.has_any_set())
    failures.add(MacroError::from_message(messages::format(Message::SerdeAsWithSerdeWith)));
  if (as_opts.as && as_opts.deserialize_as) {
    failures.add(MacroError::from_message(messages::format(Message::AsWithDeserializeAs)));
  } else if (as_opts.as && as_opts.serialize_as) {
    failures.add(MacroError::from_message(messages::format(Message::AsWithSerializeAs)));
  }
  if (!failures.empty()) return std::move(failures).finish();

  if (as_opts.as) {
    emit_borrow_annotation(serde_opts, *as_opts.as, field);
    emit_default_annotation(as_opts, serde_opts, *as_opts.as, field);
    Type rewritten = replace_infer_type_with_type(std::move(*as_opts.as), same);
    std::string text = adapter_text(crate_path, rewritten, nullptr);
    field.attrs.push_back(serde_attribute(sym::kWith, text));
  }
  if (as_opts.deserialize_as) {
    emit_borrow_annotation(serde_opts, *as_opts.deserialize_as, field);
    emit_default_annotation(as_opts, serde_opts, *as_opts.deserialize_as, field);
    Type rewritten = replace_infer_type_with_type(std::move(*as_opts.deserialize_as), same);
    std::string text = adapter_text(crate_path, rewritten, "deserialize");
    field.attrs.push_back(serde_attribute(sym::kDeserializeWith, text));
  }
  if (as_opts.serialize_as) {
    Type rewritten = replace_infer_type_with_type(std::move(*as_opts.serialize_as), same);
    std::string text = adapter_text(crate_path, rewritten, "serialize");
    field.attrs.push_back(serde_attribute(sym::kSerializeWith, text));
  }
  return ok_status();
}

}  // namespace

Status serde_as_add_attr_to_field(Field& field, const Path& crate_path) {
  Result<Type> same = same_type(crate_path);
  if (!same) return std::move(same.error());
  return rewrite_field(field, crate_path, *same);
}

TokenStream serde_as(const TokenStream& args, const TokenStream& item) {
  PResult<std::vector<options::NestedMeta>> list = options::parse_nested_meta_list(args);
  if (!list) return MacroError::from_parse_first(list.error()).write();
  Result<SerdeAsContainerOptions> opts = SerdeAsContainerOptions::from_list(*list);
  if (!opts) return opts.error().write();
  // `schemars` is accepted and validated; it changes nothing here.
  Path crate_path = opts->crate_path_or_default();
  Result<Type> same = same_type(crate_path);
  if (!same) return same.error().write();
  Result<TokenStream> out = apply_function_to_struct_and_enum_fields_accumulating(
      item, crate_path, [&](Field& field) { return rewrite_field(field, crate_path, *same); });
  if (!out) return out.error().write();
  return out.take();
}

TokenStream __private_consume_serde_as_attributes(const TokenStream&) { return {}; }

}  // namespace calyxo::macros::serde_as
