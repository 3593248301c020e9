#include "macros/serde_as/field_check.hpp"

#include <algorithm>
#include <string>
#include <unordered_set>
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

// The runtime's traits under short names, and `Same` as `__S`: a check is
// paid on every adapted field of every build, so each predicate is kept to a
// few tokens (`A: __s<T>,`).
struct Import {
  std::string_view name;   // under the crate path
  std::string_view alias;  // in the check's block
};
constexpr Import kSerialize{"SerializeAs", "__s"};
constexpr Import kDeserialize{"DeserializeAs", "__d"};
constexpr Import kSame{"Same", "__S"};

// Writes the checks as where-clause predicates `A: __s<T> + __d<'static, T>,`
// of a function without parameters: the compiler proves a predicate that
// names no parameter where it is written, so a misfit adapter is reported at
// the predicate, and there is no body to type-check. The adapter and the
// bound carry the annotation's span, so the predicate's span is the
// annotation's; the field's type between them is handed back as the input
// had it, where it can be.
class CheckWriter {
 public:
  CheckWriter(const Path& crate_path, std::vector<TokenTree> unknown, std::vector<TokenTree> lifetimes,
              TokenStream self_type)
      : same_(to_tokens(crate_path)),
        unknown_(std::move(unknown)),
        lifetimes_(std::move(lifetimes)),
        self_type_(std::move(self_type)) {
    tokens::push_colon2(same_);
    same_.push_back(make_ident(sym::kSame));
  }

  // The checks of one field; false when it has none.
  bool write(const Field& field, const FieldAdapters& adapters, Directions d, TokenStream& out) {
    if (is_conditional(field.attrs)) return false;
    d = used_directions(field.attrs, d, false);
    if (!d.serialize && !d.deserialize) return false;
    TokenStream ty = to_tokens(field.ty);
    if (mentions(ty, unknown_)) return false;
    ty = concrete(ty);
    bool any = false;
    for (const AdapterUse& use : adapters.uses) {
      TokenStream adapter = to_tokens(use.adapter);
      if (mentions(adapter, unknown_)) continue;
      const bool ser = use.serialize && d.serialize;
      const bool de = use.deserialize && d.deserialize;
      if (!ser && !de) continue;
      adapter = concrete(adapter);
      // A predicate the item already has is proven once: each costs the
      // compiler as much as a field's own tokens, and a struct often adapts
      // several fields of one type alike. A misfit is then reported at the
      // first of them.
      if (!written_.insert(key(adapter, ty, ser, de)).second) continue;
      predicate(adapter, ser, de, use.span, ty, out);
      any = true;
    }
    return any;
  }

  // `use <crate>::SerializeAs as __s;` for each name used.
  TokenStream imports(const Path& crate_path) const {
    TokenStream out;
    const Import* imports[] = {&kSerialize, &kDeserialize, &kSame};
    for (std::size_t i = 0; i < 3; ++i) {
      if (!used_[i]) continue;
      syntax::quote_into(out, "use #P::#name as #alias;",
                         {{"P", to_tokens(crate_path)},
                          {"name", make_ident(imports[i]->name)},
                          {"alias", make_ident(imports[i]->alias)}});
    }
    return out;
  }

 private:
  static std::string key(const TokenStream& adapter, const TokenStream& ty, bool ser, bool de) {
    std::string k = tokens::to_string(adapter);
    k += ser ? (de ? " : sd " : " : s ") : " : d ";
    k += tokens::to_string(ty);
    return k;
  }

  // `A: __s<T> + __d<'static, T>,`, every token at `span` but the type's
  // and the `,`.
  void predicate(const TokenStream& adapter, bool ser, bool de, SpanId span, const TokenStream& ty, TokenStream& out) {
    short_same(adapter, span, out);
    out.push_back(make_punct(':', false, span));
    if (ser) bound(kSerialize, span, ty, out);
    if (ser && de) out.push_back(make_punct('+', false, span));
    if (de) bound(kDeserialize, span, ty, out);
    out.push_back(make_punct(','));
  }

  void bound(const Import& trait, SpanId span, const TokenStream& ty, TokenStream& out) {
    used_[&trait == &kSerialize ? 0 : 1] = true;
    out.push_back(make_ident(trait.alias, span));
    out.push_back(make_punct('<', false, span));
    if (&trait == &kDeserialize) {
      // `'static` outlives every lifetime, so it meets any bound an
      // adapter puts on the input's lifetime.
      out.push_back(make_punct('\'', true, span));
      out.push_back(make_ident("static", span));
      out.push_back(make_punct(',', false, span));
    }
    out.insert(out.end(), ty.begin(), ty.end());
    out.push_back(make_punct('>', false, span));
  }

  // `s` with the item's lifetimes as `'static` and `Self` as the item, so
  // that the predicate names no parameter. Trees without either stay as
  // they are (and keep their origin).
  TokenStream concrete(const TokenStream& s) const {
    if (lifetimes_.empty() && self_type_.empty()) return s;
    TokenStream out;
    bool changed = false;
    concrete_into(s, out, changed);
    return changed ? out : s;
  }

  // Recursion follows the groups of a type that has parsed already.
  void concrete_into(const TokenStream& s, TokenStream& out, bool& changed) const {
    for (std::size_t i = 0; i < s.size(); ++i) {
      const TokenTree& t = s[i];
      if (t.is_group()) {
        TokenStream inner;
        bool inner_changed = false;
        concrete_into(t.contents(), inner, inner_changed);
        if (inner_changed) {
          out.push_back(tokens::make_group(t.delim, std::move(inner), t.group_span));
          changed = true;
        } else {
          out.push_back(t);
        }
      } else if (t.is_punct('\'') && i + 1 < s.size() && is_lifetime_param(s[i + 1])) {
        out.push_back(make_punct('\'', true));
        out.push_back(make_ident("static"));
        ++i;
        changed = true;
      } else if (!self_type_.empty() && t.is_ident("Self")) {
        out.insert(out.end(), self_type_.begin(), self_type_.end());
        changed = true;
      } else {
        out.push_back(t);
      }
    }
  }

  bool is_lifetime_param(const TokenTree& t) const {
    for (const TokenTree& l : lifetimes_)
      if (same_ident(t, l)) return true;
    return false;
  }

  // `s` at `span`, every `<crate>::Same` in it written `__S`.
  void short_same(const TokenStream& s, SpanId span, TokenStream& out) {
    for (std::size_t i = 0; i < s.size(); ++i) {
      if (i + same_.size() <= s.size() &&
          std::equal(
              same_.begin(), same_.end(), s.begin() + static_cast<std::ptrdiff_t>(i),
              [](const TokenTree& a, const TokenTree& b) { return !a.is_group() && tokens::tokens_equal(a, b); })) {
        used_[2] = true;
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

  TokenStream same_;                      // `<crate>::Same`
  std::vector<TokenTree> unknown_;        // the type and const parameters, and `Self` in a generic item
  std::vector<TokenTree> lifetimes_;      // the lifetime parameters' names
  TokenStream self_type_;                 // `Item<'static, ..>`, when `Self` can be written out
  bool used_[3] = {false, false, false};  // serialize, deserialize, `Same`
  std::unordered_set<std::string> written_;  // the predicates so far, as text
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

void fields_checks(const std::vector<Field>& fields, AdapterCursor& cursor, CheckWriter& w, Directions d, bool skip,
                   TokenStream& out) {
  for (const Field& f : fields) {
    const FieldAdapters* adapters = cursor.take(f);
    if (adapters && !skip) w.write(f, *adapters, d, out);
  }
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
  // serde's derive reaches a packed struct's fields its own way: left to it.
  if (has_list_word(item.attrs, "repr", "packed")) return;
  if (has_param_attributes(item.generics)) return;

  // A predicate that names a type or const parameter would only be proven
  // where the function is used, which is never: such fields are left to
  // serde's derive. Lifetimes become `'static`, which changes no adapter's
  // fit.
  std::vector<TokenTree> unknown;
  std::vector<TokenTree> lifetimes;
  TokenStream self_args;
  for (const GenericParam& p : item.generics.params) {
    if (const auto* tp = get_if<TypeParam>(&p.v)) unknown.push_back(tp->ident);
    if (const auto* cp = get_if<ConstParam>(&p.v)) unknown.push_back(cp->ident);
    if (const auto* lp = get_if<LifetimeParam>(&p.v)) {
      TokenStream l;
      print(lp->lifetime, l);
      if (!l.empty()) lifetimes.push_back(l.back());
      if (!self_args.empty()) self_args.push_back(make_punct(','));
      self_args.push_back(make_punct('\'', true));
      self_args.push_back(make_ident("static"));
    }
  }
  TokenStream self_type;
  if (unknown.empty()) {
    self_type.push_back(item.ident);
    if (!self_args.empty()) {
      self_type.push_back(make_punct('<'));
      self_type.insert(self_type.end(), self_args.begin(), self_args.end());
      self_type.push_back(make_punct('>'));
    }
  } else {
    unknown.push_back(make_ident("Self"));
  }
  CheckWriter writer(crate_path, std::move(unknown), std::move(lifetimes), std::move(self_type));
  AdapterCursor cursor(adapters);
  TokenStream predicates;
  if (item.kind == ItemKind::Enum) {
    for (const Variant& v : item.variants)
      fields_checks(v.fields.fields, cursor, writer, used_directions(v.attrs, d, true), is_conditional(v.attrs),
                    predicates);
  } else {
    fields_checks(item.fields.fields, cursor, writer, d, false, predicates);
  }
  if (predicates.empty()) return;
  syntax::quote_into(out, "#cfg const _: () = { #imports fn __calyxo_check() where #predicates {} };",
                     {{"cfg", cfg_attributes(item.attrs)},
                      {"imports", writer.imports(crate_path)},
                      {"predicates", std::move(predicates)}});
}

}  // namespace calyxo::macros::serde_as
