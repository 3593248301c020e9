// `serde_as`: reads the container options, then rewrites every field's
// `#[serde_as(...)]` annotation into serde's `with` / `deserialize_with` /
// `serialize_with` annotations routed through `<crate>::As`.
#include "macros/serde_as/serde_as.hpp"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "macros/common/cfg_attr.hpp"
#include "macros/common/crate_path.hpp"
#include "macros/common/generated_attribute.hpp"
#include "macros/common/placement.hpp"
#include "macros/common/queries.hpp"
#include "macros/common/symbols.hpp"
#include "macros/common/walkers.hpp"
#include "macros/serde_as/field_check.hpp"
#include "macros/serde_as/field_options.hpp"
#include "macros/serde_as/serde_as_options.hpp"
#include "macros/serde_as/type_rewrite.hpp"
#include "messages/messages.hpp"
#include "options/nested_meta.hpp"
#include "syntax/parse.hpp"
#include "syntax/print.hpp"

namespace calyxo::macros::serde_as {

using messages::Message;

using namespace syntax;

namespace {


// `as` directly inside the list becomes `r#as` (same span), so that the
// option reader sees a plain key.
void respell_as(Attribute& attr) {
  // Other forms, such as a bare `#[serde_as]`, have no list to respell and are left for the option
  // reader to judge.
  if (attr.form != MetaForm::List || !attr.list()) return;
  const TokenStream& contents = attr.list()->contents();
  auto is_as = [](const TokenTree& t) { return t.is_ident(sym::kAs); };
  if (std::none_of(contents.begin(), contents.end(), is_as)) return;
  TokenStream rewritten;
  rewritten.reserve(contents.size());
  // Only the list's own tokens are compared; a group is copied whole, so an `as` nested inside one
  // keeps its spelling.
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
  // Serde's `with` appends `::serialize` and `::deserialize` to its path itself, so that key takes
  // the text without a method. `deserialize_with` and `serialize_with` need the full function
  // path.
  if (method) {
    colon2();
    w.ident(method);
  }
  return text;
}

}  // namespace

namespace {

// A `borrow` that is already there, even under `cfg_attr`, rules out a generated one, because
// serde rejects a repeated key.
bool borrow_due(const SerdeOptions& serde_options, const Type& ty) {
  return !serde_options.has_borrow() && has_type_embedded(ty, sym::kBorrowCow);
}

// Serde lets a missing `Option` field be `None`, but loses that once the field has a custom
// deserializer; `default` restores it. Both types must be an `Option`: a field `Option<u8>`
// annotated `Option<X>` qualifies, while the same field annotated `_` does not, as the annotation
// is tested as written.
bool default_due(const SerdeAsOptions& serde_as_options, const SerdeOptions& serde_options, const Type& ty,
                 const Field& field) {
  return !serde_as_options.no_default && !serde_options.has_default() && is_std_option(ty) && is_std_option(field.ty);
}

}  // namespace

// Applies the same test as the rewriter, but appends straight to the field.
void emit_borrow_annotation(const SerdeOptions& serde_options, const Type& ty, Field& field) {
  if (borrow_due(serde_options, ty)) field.attrs.push_back(serde_attribute(sym::kBorrow));
}

void emit_default_annotation(const SerdeAsOptions& serde_as_options, const SerdeOptions& serde_options, const Type& ty,
                             Field& field) {
  if (default_due(serde_as_options, serde_options, ty, field)) field.attrs.push_back(serde_attribute(sym::kDefault));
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

// Turns annotations into serde attributes for one field at a time. It only refers to the crate
// path and the `Same` type, so both must outlive it, and its methods are const: results and errors
// travel through the parameters.
struct Rewriter {
  const Path& crate_path;
  const Type& same;

  // Checks one annotation's options (a field's written `serde_as`
  // attributes, or one inside `cfg_attr`) and appends the serde attributes
  // they stand for to `out`. `adapters`, when given, receives the adapters.
  Status annotate(SerdeAsOptions& as_opts, const SerdeOptions& serde_opts, const Field& field,
                  std::vector<Attribute>& out, FieldAdapters* adapters) const {
    // Conflicts are collected so that one build shows them together. A field with `as` and
    // `serialize_as` next to serde's `with` yields two errors.
    diagnostics::ErrorCollector failures;
    if (!as_opts.has_any_set()) failures.add(MacroError::from_message(messages::format(Message::EmptySerdeAs)));
    if (as_opts.has_any_set() && serde_opts.has_any_set())
      failures.add(MacroError::from_message(messages::format(Message::SerdeAsWithSerdeWith)));
    // When all three keys are given, only the clash with `deserialize_as` is reported.
    // `deserialize_as` and `serialize_as` without `as` are a valid pair.
    if (as_opts.as && as_opts.deserialize_as) {
      failures.add(MacroError::from_message(messages::format(Message::AsWithDeserializeAs)));
    } else if (as_opts.as && as_opts.serialize_as) {
      failures.add(MacroError::from_message(messages::format(Message::AsWithSerializeAs)));
    }
    // Nothing has been appended to `out` up to here, so a rejected annotation leaves no generated
    // attributes behind.
    if (!failures.empty()) return std::move(failures).finish();

    // Each annotated type is moved into its rewriting once the checks that
    // need it as written are done (deep types are costly to copy); the
    // rewritten type goes on to the field check.
    auto adapt = [&](Type& written, const char* method, std::string_view key, bool ser, bool de) {
      // The span must be read before the move on the next line; the field check places its
      // predicates at it.
      const SpanId span = written.span();
      Type rewritten = replace_infer_type_with_type(std::move(written), same);
      out.push_back(serde_attribute(key, adapter_text(crate_path, rewritten, method)));
      if (adapters) adapters->uses.push_back(AdapterUse{std::move(rewritten), span, ser, de});
    };
    auto borrow_and_default = [&](const Type& ty) {
      if (borrow_due(serde_opts, ty)) out.push_back(serde_attribute(sym::kBorrow));
      if (default_due(as_opts, serde_opts, ty, field)) out.push_back(serde_attribute(sym::kDefault));
    };
    if (as_opts.as) {
      // This must run before `adapt`, which moves the type out of the options.
      borrow_and_default(*as_opts.as);
      adapt(*as_opts.as, nullptr, sym::kWith, true, true);
    }
    if (as_opts.deserialize_as) {
      borrow_and_default(*as_opts.deserialize_as);
      adapt(*as_opts.deserialize_as, "deserialize", sym::kDeserializeWith, false, true);
    }
    // `borrow` and `default` affect only deserializing, so this side skips them.
    if (as_opts.serialize_as) adapt(*as_opts.serialize_as, "serialize", sym::kSerializeWith, true, false);
    return ok_status();
  }

  // `serde_as(...)` as one item of a `cfg_attr` list (the tokens
  // [first, end) of `s`): respelled, and followed by the serde attributes it
  // stands for, all under the same predicate.
  void conditional_annotation(const TokenStream& s, std::size_t first, std::size_t end, const SerdeOptions& serde_opts,
                              const Field& field, TokenStream& out, diagnostics::ErrorCollector& errors) const {
    // The item is wrapped as `#[...]` again so that the ordinary attribute parser and option
    // reader can handle it.
    TokenStream bracket(s.begin() + static_cast<std::ptrdiff_t>(first), s.begin() + static_cast<std::ptrdiff_t>(end));
    TokenStream tokens{tokens::make_punct('#'), tokens::make_group(tokens::Delimiter::Bracket, std::move(bracket))};
    PResult<Attribute> parsed = parse_outer_attribute(tokens);
    if (!parsed) {
      errors.add(MacroError::from_parse(parsed.error()));
      return;
    }
    std::vector<Attribute> attrs{parsed.take()};
    respell_as(attrs[0]);
    // The respelled item stays in the list ahead of what it generates: `p, serde_as(as = "T")`
    // becomes `p, serde_as(r#as = "T"), serde(with = "...")`. It is written before the options are
    // read, so it remains even if they fail.
    const TokenStream& respelled = attrs[0].bracket.contents();
    out.insert(out.end(), respelled.begin(), respelled.end());
    Result<SerdeAsOptions> as_read = SerdeAsOptions::from_attributes(attrs);
    if (!errors.check(std::move(as_read))) return;
    std::vector<Attribute> generated;
    if (!errors.check(annotate(*as_read, serde_opts, field, generated, nullptr))) return;
    // Inside a `cfg_attr` list an attribute stands without its `#[ ]`, so only the bracket's
    // contents are copied, each after a comma.
    for (const Attribute& a : generated) {
      out.push_back(tokens::make_punct(','));
      const TokenStream& inner = a.bracket.contents();
      out.insert(out.end(), inner.begin(), inner.end());
    }
  }

  // The contents of `cfg_attr(predicate, attr, ...)` with every `serde_as`
  // item rewritten, nested `cfg_attr` too; `changed` tells whether any was.
  TokenStream rewrite_cfg_attr(const TokenStream& s, const SerdeOptions& serde_opts, const Field& field,
                               diagnostics::ErrorCollector& errors, bool& changed, int depth) const {
    TokenStream out;
    out.reserve(s.size());
    std::size_t start = 0;
    bool predicate = true;
    // The loop runs one step past the end to close the last item, which has no comma after it. For
    // the four tokens `p , serde_as (..)`, i = 1 closes [0, 1), the predicate, and i = 4 closes
    // [2, 4). Commas within parentheses belong to a group token and split nothing.
    for (std::size_t i = 0; i <= s.size(); ++i) {
      if (i < s.size() && !s[i].is_punct(',')) continue;
      const std::size_t first = start;
      start = i + 1;
      // The predicate is skipped because a configuration flag may itself be called `serde_as`. The
      // length test comes before the look at the second token, which a bare `serde_as` does not
      // have. A longer path starting with `serde_as` matches none of the forms.
      const bool is_serde_as = !predicate && first < i && s[first].is_ident(sym::kSerdeAs) &&
                               (i - first == 1 || s[first + 1].is_group() || s[first + 1].is_punct('='));
      // The depth limit bounds the recursion; a `cfg_attr` nested deeper is copied as it stands.
      const bool nested = !predicate && i - first == 2 && s[first].is_ident(sym::kCfgAttr) &&
                          s[first + 1].is_group(tokens::Delimiter::Parenthesis) && depth < kMaxCfgAttrDepth;
      predicate = false;
      if (is_serde_as) {
        conditional_annotation(s, first, i, serde_opts, field, out, errors);
        changed = true;
      } else if (nested) {
        bool inner_changed = false;
        TokenStream inner =
            rewrite_cfg_attr(s[first + 1].contents(), serde_opts, field, errors, inner_changed, depth + 1);
        out.push_back(s[first]);
        // The group is rebuilt only if something inside changed; otherwise the original token goes
        // back.
        if (inner_changed) {
          out.push_back(tokens::make_group(tokens::Delimiter::Parenthesis, std::move(inner), s[first + 1].span));
          changed = true;
        } else {
          out.push_back(s[first + 1]);
        }
      } else {
        out.insert(out.end(), s.begin() + static_cast<std::ptrdiff_t>(first),
                   s.begin() + static_cast<std::ptrdiff_t>(i));
      }
      if (i < s.size()) out.push_back(s[i]);
    }
    return out;
  }

  // `uses`, when given, receives the adapters the field ends up with.
  Status rewrite_field(Field& field, AdapterUses* uses) const {
    bool seen = false;
    bool conditional = false;
    for (Attribute& attr : field.attrs) {
      // This notes any `cfg_attr` list, whatever it holds; `rewrite_conditional` sorts out those
      // without `serde_as`.
      if (attr.path_is(sym::kCfgAttr) && attr.list()) conditional = true;
      if (!attr.path_is(sym::kSerdeAs)) continue;
      seen = true;
      respell_as(attr);
    }
    if (!seen && !conditional) return ok_status();

    if (seen) {
      Result<SerdeAsOptions> as_read = SerdeAsOptions::from_field(field);
      if (!as_read) return std::move(as_read.error());
      // Serde's options have to be read before `annotate` runs: it appends a `with` or similar key
      // to this same field, which a later read would take for a conflict with `serde_as`.
      Result<SerdeOptions> serde_read = SerdeOptions::from_field(field);
      if (!serde_read) return std::move(serde_read.error());
      // The field's address is kept, and the field check later matches fields by that address and
      // in this order. The item must therefore hold its fields in place until the check has run.
      FieldAdapters adapters{&field, {}};
      Status st = annotate(*as_read, *serde_read, field, field.attrs, uses ? &adapters : nullptr);
      if (!st) return st;
      if (uses) uses->push_back(std::move(adapters));
      // The options read before the annotation are passed on, so the attributes just generated do
      // not count against the conditional ones.
      if (conditional) return rewrite_conditional(field, *serde_read);
      return ok_status();
    }
    return rewrite_conditional(field, std::nullopt);
  }

  // Rewrites each `cfg_attr` that holds a `serde_as` item, in place.
  Status rewrite_conditional(Field& field, std::optional<SerdeOptions> serde_opts) const {
    diagnostics::ErrorCollector errors;
    for (std::size_t i = 0; i < field.attrs.size(); ++i) {
      Attribute& attr = field.attrs[i];
      if (!attr.path_is(sym::kCfgAttr) || !attr.list() || !holds_serde_as(attr.list()->contents())) continue;
      // The options are read at most once, on the first `cfg_attr` that needs them and before it
      // is rewritten. With one annotation under `a` and another under `not(a)`, a fresh read for
      // the second would find the `with` generated for the first and report a conflict.
      if (!serde_opts) {
        Result<SerdeOptions> serde_read = SerdeOptions::from_field(field);
        if (!serde_read) return std::move(serde_read.error());
        serde_opts = serde_read.take();
      }
      bool changed = false;
      TokenStream rewritten = rewrite_cfg_attr(attr.list()->contents(), *serde_opts, field, errors, changed, 0);
      // The test above also accepts a `serde_as` that is no item of its own, such as one in the
      // predicate; `changed` then stays false and the attribute is untouched.
      if (changed) field.attrs[i].set_list_tokens(std::move(rewritten));
    }
    return std::move(errors).finish();
  }

  // Whether a `serde_as` identifier stands anywhere in the tokens: the
  // cheap test before a `cfg_attr` is taken apart.
  static bool holds_serde_as(const TokenStream& s, int depth = 0) {
    for (std::size_t i = 0; i < s.size(); ++i) {
      if (s[i].is_ident(sym::kSerdeAs)) return true;
      // Only the parentheses after a nested `cfg_attr` are searched, to the same depth as the
      // rewriting, so other groups cannot trigger it.
      if (s[i].is_ident(sym::kCfgAttr) && i + 1 < s.size() && s[i + 1].is_group(tokens::Delimiter::Parenthesis) &&
          depth < kMaxCfgAttrDepth && holds_serde_as(s[i + 1].contents(), depth + 1))
        return true;
    }
    return false;
  }
};

}  // namespace

Status serde_as_add_attr_to_field(Field& field, const Path& crate_path) {
  Result<Type> same = same_type(crate_path);
  if (!same) return std::move(same.error());
  // Without a list to fill, no adapters are recorded and this path makes no compile-time checks.
  return Rewriter{crate_path, *same}.rewrite_field(field, nullptr);
}

TokenStream serde_as(const TokenStream& args, const TokenStream& item) {
  PResult<std::vector<options::NestedMeta>> list = options::parse_nested_meta_list(args);
  // The macro can only answer with tokens, so this and each later failure is written out as the
  // result.
  if (!list) return MacroError::from_parse(list.error()).write();
  Result<SerdeAsContainerOptions> opts = SerdeAsContainerOptions::from_list(*list);
  if (!opts) return opts.error().write();
  // `schemars` is accepted and validated; it changes nothing here.
  Path crate_path = opts->crate_path_or_default();
  Result<Type> same = same_type(crate_path);
  if (!same) return same.error().write();
  // The field callback fills this list and the tail callback reads it, so the checks depend on the
  // fields being rewritten first.
  AdapterUses uses;
  const Rewriter rewriter{crate_path, *same};
  Result<TokenStream> out = apply_function_to_struct_and_enum_fields_accumulating(
      item, crate_path, [&](Field& field) { return rewriter.rewrite_field(field, &uses); },
      [&](const Item& rewritten, TokenStream& tail) {
        const SerdeDerives derives = serde_derives(rewritten.attrs);
        // Without a serde derive nothing would use the adapters, so the item gets a placement
        // warning in place of the checks.
        if (!derives.any()) return append_placement_warning(sym::kSerdeAs, rewritten, tail);
        append_field_checks(rewritten, derives, uses, crate_path, tail);
      });
  if (!out) return out.error().write();
  return out.take();
}

// The result is empty whatever the input. Rewriting only adds attributes, so `serde_as(...)` is
// still on the fields afterwards.
TokenStream __private_consume_serde_as_attributes(const TokenStream&) { return {}; }

}  // namespace calyxo::macros::serde_as
