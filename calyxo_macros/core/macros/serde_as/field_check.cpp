#include "macros/serde_as/field_check.hpp"

#include <algorithm>
#include <string>
#include <variant>

#include "macros/common/queries.hpp"
#include "macros/common/symbols.hpp"
#include "syntax/ident.hpp"
#include "syntax/print.hpp"
#include "syntax/quote.hpp"

namespace calyxo::macros::serde_as {

namespace {

using namespace syntax;
using tokens::Delimiter;
using tokens::make_ident;
using tokens::make_punct;
using tokens::TokenStream;
using tokens::TokenTree;

// Whether `s` holds one of the identifiers `names`, at any depth (without
// recursion: types nest as deep as the compiler lets them).
bool mentions(const TokenStream& s, const std::vector<TokenTree>& names) {
  std::vector<const TokenStream*> todo{&s};
  while (!todo.empty()) {
    const TokenStream* cur = todo.back();
    todo.pop_back();
    for (const TokenTree& t : *cur) {
      if (t.is_group()) {
        todo.push_back(&t.contents());
        continue;
      }
      for (const TokenTree& n : names)
        if (same_ident(t, n)) return true;
    }
  }
  return false;
}

bool has_list_word(const std::vector<Attribute>& attrs, std::string_view path, std::string_view word) {
  const std::vector<TokenTree> words{make_ident(word)};
  for (const Attribute& a : attrs)
    if (a.path_is(path) && a.list() && mentions(a.list()->contents(), words)) return true;
  return false;
}

// A field or variant that exists only in some configurations: its adapter
// may exist only there too.
bool is_conditional(const std::vector<Attribute>& attrs) {
  for (const Attribute& a : attrs)
    if (a.path_is(sym::kCfg)) return true;
  return has_list_word(attrs, sym::kCfgAttr, sym::kCfg);
}

// The directions in which serde's derives call a field's adapters.
struct Directions {
  bool serialize;
  bool deserialize;
};

Directions used_directions(const std::vector<Attribute>& attrs, Directions d, bool variant) {
  auto key = [&attrs](std::string_view k) { return attrs_have_key(attrs, sym::kSerde, k); };
  if (key("skip")) return {false, false};
  if (key("skip_serializing")) d.serialize = false;
  if (key("skip_deserializing")) d.deserialize = false;
  if (variant) {
    // A variant's own `with` replaces its fields' adapters.
    if (key(sym::kWith)) return {false, false};
    if (key(sym::kSerializeWith)) d.serialize = false;
    if (key(sym::kDeserializeWith)) d.deserialize = false;
  }
  return d;
}

// `<'a: 'b, T: Bound, const N: usize>`, defaults dropped (a function takes
// none), and `<'a, T, N>`.
void print_generics(const Generics& g, TokenStream& params, TokenStream& args) {
  if (g.params.empty()) return;
  params.push_back(make_punct('<'));
  args.push_back(make_punct('<'));
  bool first = true;
  for (const GenericParam& p : g.params) {
    if (!first) {
      params.push_back(make_punct(','));
      args.push_back(make_punct(','));
    }
    first = false;
    if (const auto* lp = get_if<LifetimeParam>(&p.v)) {
      print(lp->lifetime, params);
      print(lp->lifetime, args);
      if (!lp->bounds.empty()) {
        params.push_back(make_punct(':'));
        params.insert(params.end(), lp->bounds.begin(), lp->bounds.end());
      }
    } else if (const auto* tp = get_if<TypeParam>(&p.v)) {
      params.push_back(tp->ident);
      args.push_back(tp->ident);
      if (!tp->bounds.empty()) {
        params.push_back(make_punct(':'));
        params.insert(params.end(), tp->bounds.begin(), tp->bounds.end());
      }
    } else if (const auto* cp = get_if<ConstParam>(&p.v)) {
      params.push_back(cp->const_kw);
      params.push_back(cp->ident);
      params.push_back(cp->colon);
      print(cp->ty, params);
      args.push_back(cp->ident);
    }
  }
  params.push_back(make_punct('>'));
  args.push_back(make_punct('>'));
}

// The three checks, imported under short names, and `Same` as `__S`: a
// check is paid on every adapted field of every build, so each call is kept
// to a few tokens (`__b::<A>(&this.f);`).
struct Import {
  std::string_view name;   // under the crate path
  std::string_view alias;  // in the generated function
};
constexpr Import kSerialize{"__private__::check_serialize", "__s"};
constexpr Import kDeserialize{"__private__::check_deserialize", "__d"};
constexpr Import kBoth{"__private__::check_both", "__b"};
constexpr Import kSame{"Same", "__S"};

class CheckWriter {
 public:
  CheckWriter(const Path& crate_path, std::vector<TokenTree> unknown)
      : same_(to_tokens(crate_path)), unknown_(std::move(unknown)) {
    tokens::push_colon2(same_);
    same_.push_back(make_ident(sym::kSame));
  }

  // The checks of one field, each called with `arg`; false when it has none.
  bool write(const Field& field, const FieldAdapters& adapters, Directions d, const TokenStream& arg,
             TokenStream& out) {
    if (is_conditional(field.attrs)) return false;
    d = used_directions(field.attrs, d, false);
    if (!d.serialize && !d.deserialize) return false;
    // `Self` in the field's type is the item itself, which `this` is.
    if (unknown_.size() > 1 && mentions(to_tokens(field.ty), unknown_)) return false;
    bool any = false;
    for (const AdapterUse& use : adapters.uses) {
      TokenStream adapter = to_tokens(use.adapter);
      if (mentions(adapter, unknown_)) continue;
      const bool ser = use.serialize && d.serialize;
      const bool de = use.deserialize && d.deserialize;
      if (!ser && !de) continue;
      used_[ser && de ? 2 : ser ? 0 : 1] = true;
      call(ser && de ? kBoth : ser ? kSerialize : kDeserialize, adapter, use.span, arg, out);
      any = true;
    }
    return any;
  }

  // `use <crate>::__private__::check_serialize as __s;` for each name used.
  TokenStream imports(const Path& crate_path) const {
    TokenStream out;
    const Import* imports[] = {&kSerialize, &kDeserialize, &kBoth, &kSame};
    for (std::size_t i = 0; i < 4; ++i) {
      if (!used_[i]) continue;
      syntax::quote_into(out, "use #P::#name as #alias;",
                         {{"P", to_tokens(crate_path)},
                          {"name", syntax::quote(imports[i]->name)},
                          {"alias", make_ident(imports[i]->alias)}});
    }
    return out;
  }

 private:
  // `__s::<A>(arg);`, every token at `span` but the `;`: whether the
  // compiler reports at the path or at the argument, it is the annotation.
  void call(const Import& check, const TokenStream& adapter, SpanId span, const TokenStream& arg, TokenStream& out) {
    out.push_back(make_ident(check.alias, span));
    tokens::push_colon2(out, span);
    out.push_back(make_punct('<', false, span));
    short_same(adapter, span, out);
    out.push_back(make_punct('>', false, span));
    out.push_back(tokens::make_group(Delimiter::Parenthesis, tokens::respan(arg, span), span));
    out.push_back(make_punct(';'));
  }

  // `s` at `span`, every `<crate>::Same` in it written `__S`. Recursion
  // follows the groups of a type that has parsed and printed already.
  void short_same(const TokenStream& s, SpanId span, TokenStream& out) {
    for (std::size_t i = 0; i < s.size(); ++i) {
      if (i + same_.size() <= s.size() &&
          std::equal(
              same_.begin(), same_.end(), s.begin() + static_cast<std::ptrdiff_t>(i),
              [](const TokenTree& a, const TokenTree& b) { return !a.is_group() && tokens::tokens_equal(a, b); })) {
        used_[3] = true;
        out.push_back(make_ident(kSame.alias, span));
        i += same_.size() - 1;
      } else if (s[i].is_group()) {
        TokenStream inner;
        short_same(s[i].contents(), span, inner);
        out.push_back(tokens::make_group(s[i].delim, std::move(inner), span));
      } else {
        out.push_back(tokens::respan(s[i], span));
      }
    }
  }

  TokenStream same_;                             // `<crate>::Same`
  std::vector<TokenTree> unknown_;               // the type parameters and `Self`
  bool used_[4] = {false, false, false, false};  // serialize, deserialize, both, `Same`
};

// Hands out the recorded adapters of each field in turn.
class AdapterCursor {
 public:
  explicit AdapterCursor(const AdapterUses& a) : a_(a) {}
  const FieldAdapters* take(const Field& f) {
    if (next_ < a_.size() && a_[next_].field == &f) return &a_[next_++];
    return nullptr;
  }

 private:
  const AdapterUses& a_;
  std::size_t next_ = 0;
};

TokenStream struct_body(const Item& item, AdapterCursor& cursor, CheckWriter& w, Directions d) {
  TokenStream body;
  const std::vector<Field>& fields = item.fields.fields;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    const FieldAdapters* adapters = cursor.take(fields[i]);
    if (!adapters) continue;
    TokenStream arg{make_punct('&'), make_ident("this"), make_punct('.')};
    arg.push_back(fields[i].ident ? *fields[i].ident : tokens::make_literal(std::to_string(i)));
    w.write(fields[i], *adapters, d, arg, body);
  }
  return body;
}

// `match this { Item::V { a: __v0, .. } => { .. } _ => {} }`, the catch-all
// arm only when a variant has no checks (it would be unreachable else).
TokenStream enum_body(const Item& item, AdapterCursor& cursor, CheckWriter& w, Directions item_d) {
  TokenStream arms;
  bool every_variant = true;
  for (const Variant& v : item.variants) {
    const std::vector<Field>& fields = v.fields.fields;
    const bool named = v.fields.kind == FieldsKind::Named;
    const bool skip = is_conditional(v.attrs);
    const Directions d = used_directions(v.attrs, item_d, true);
    TokenStream pattern;
    TokenStream calls;
    for (std::size_t i = 0; i < fields.size(); ++i) {
      const FieldAdapters* adapters = cursor.take(fields[i]);
      const TokenTree binding = make_ident("__v" + std::to_string(i));
      const bool used = adapters && !skip && w.write(fields[i], *adapters, d, {binding}, calls);
      if (named && used) {
        pattern.insert(pattern.end(), {*fields[i].ident, make_punct(':'), binding, make_punct(',')});
      } else if (!named) {
        pattern.push_back(used ? binding : make_ident("_"));
        pattern.push_back(make_punct(','));
      }
    }
    if (calls.empty()) {
      every_variant = false;
      continue;
    }
    if (named) {
      pattern.insert(pattern.end(), {make_punct('.', true), make_punct('.')});
    }
    syntax::quote_into(arms, "#name::#variant #pattern => { #calls }",
                       {{"name", item.ident},
                        {"variant", v.ident},
                        {"pattern", tokens::make_group(named ? Delimiter::Brace : Delimiter::Parenthesis, pattern)},
                        {"calls", std::move(calls)}});
  }
  if (arms.empty()) return {};
  if (!every_variant) syntax::quote_into(arms, "_ => {}");
  return syntax::quote("match this { #arms }", {{"arms", std::move(arms)}});
}

bool has_param_attributes(const Generics& g) {
  for (const GenericParam& p : g.params) {
    if (const auto* lp = get_if<LifetimeParam>(&p.v); lp && !lp->attrs.empty()) return true;
    if (const auto* tp = get_if<TypeParam>(&p.v); tp && !tp->attrs.empty()) return true;
    if (const auto* cp = get_if<ConstParam>(&p.v); cp && !cp->attrs.empty()) return true;
  }
  return false;
}

}  // namespace

void append_field_checks(const Item& item, const SerdeDerives& derives, const AdapterUses& adapters,
                         const Path& crate_path, TokenStream& out) {
  if (adapters.empty()) return;
  // A derive under `cfg_attr` may be absent: its direction is not checked.
  Directions d{derives.serialize, derives.deserialize};
  // Conversions through another type leave the fields' adapters unused.
  if (attrs_have_key(item.attrs, sym::kSerde, "into")) d.serialize = false;
  if (attrs_have_key(item.attrs, sym::kSerde, "from") || attrs_have_key(item.attrs, sym::kSerde, "try_from"))
    d.deserialize = false;
  if (!d.serialize && !d.deserialize) return;
  // Fields of a packed struct cannot be borrowed.
  if (has_list_word(item.attrs, "repr", "packed")) return;
  if (has_param_attributes(item.generics)) return;

  TokenStream params;
  TokenStream args;
  print_generics(item.generics, params, args);
  TokenStream where_clause;
  if (item.generics.where_clause) print(*item.generics.where_clause, where_clause);
  const std::vector<TokenTree> self_type{make_ident("Self")};
  if (mentions(params, self_type) || mentions(where_clause, self_type)) return;

  std::vector<TokenTree> unknown = self_type;
  for (const GenericParam& p : item.generics.params)
    if (const auto* tp = get_if<TypeParam>(&p.v)) unknown.push_back(tp->ident);
  CheckWriter writer(crate_path, std::move(unknown));
  AdapterCursor cursor(adapters);
  TokenStream body =
      item.kind == ItemKind::Enum ? enum_body(item, cursor, writer, d) : struct_body(item, cursor, writer, d);
  if (body.empty()) return;
  syntax::quote_into(out,
                     R"(#cfg const _: () = {
                          fn __calyxo_check #params (this: &#name #args) #where_clause { #imports #body }
                      };)",
                     {{"cfg", cfg_attributes(item.attrs)},
                      {"params", std::move(params)},
                      {"name", item.ident},
                      {"args", std::move(args)},
                      {"where_clause", std::move(where_clause)},
                      {"imports", writer.imports(crate_path)},
                      {"body", std::move(body)}});
}

}  // namespace calyxo::macros::serde_as
