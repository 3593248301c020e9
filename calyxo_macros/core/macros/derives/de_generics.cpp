/*
 * Prints a type's generics in the forms an impl needs, and helps generated code pick names that do
 * not clash with them. The view types hold pointers to the generics, and their print functions
 * meet in `print_params`, which differs only by a flag and an optional extra lifetime. A split
 * gathers the views for one impl header. `fresh_generic_name` chooses a free name and
 * `rename_words` carries such a choice into a code template.
 */
#include "macros/derives/de_generics.hpp"

#include <utility>
#include <variant>

#include "syntax/ident.hpp"
#include "syntax/print.hpp"

namespace calyxo::macros::derives {

namespace {

using tokens::TokenTree;
using syntax::ConstParam;
using syntax::Generics;
using syntax::LifetimeParam;
using syntax::TypeParam;

void print_attrs(const std::vector<syntax::Attribute>& attrs, TokenStream& out) {
  for (const syntax::Attribute& a : attrs) syntax::print(a, out);
}

// The input's own token is preferred since it keeps its span; a new one is made only where the
// input had none, such as the `<` of `<'de>` on a type without generics.
void push_or_call_site(const std::optional<TokenTree>& t, char c, TokenStream& out) {
  out.push_back(t ? *t : tokens::make_punct(c));
}

// `:` and the bounds, only when there is at least one bound.
void print_bounds(const std::optional<TokenTree>& colon, const TokenStream& bounds, TokenStream& out) {
  if (bounds.empty()) return;
  push_or_call_site(colon, ':', out);
  out.insert(out.end(), bounds.begin(), bounds.end());
}

void push_opt(const TokenTree* t, TokenStream& out) {
  if (t) out.push_back(*t);
}

// Both forms print lifetimes first, then type and const parameters, each
// with the comma that followed it; `full` prints the impl form (attributes,
// bounds, const types), otherwise only the names. `with_de` puts `'de` in
// front; fresh commas then separate the parameters and none follows the
// last, the input's own commas (a trailing one included) are not carried
// over.
void print_params(const Generics& g, bool full, const std::string* de, TokenStream& out) {
  const bool with_de = de != nullptr;
  // Nothing at all is printed here, not even `<>`; with the extra lifetime the brackets are still
  // needed.
  if (g.params.empty() && !with_de) return;
  const std::size_t n = g.params.size();
  const TokenTree fresh_comma = tokens::make_punct(',');
  // The comma after parameter `i` (the parser keeps one slot per parameter;
  // a shorter list just means no comma).
  auto comma_after = [&](std::size_t i) -> const TokenTree* {
    if (with_de) return i + 1 < n ? &fresh_comma : nullptr;
    return i < g.commas.size() && g.commas[i] ? &*g.commas[i] : nullptr;
  };
  push_or_call_site(g.lt, '<', out);
  bool any_lifetime = false;
  bool last_had_comma = false;
  if (with_de) {
    out.push_back(tokens::make_punct('\'', true));
    out.push_back(tokens::make_ident(*de));
    if (n > 0) out.push_back(fresh_comma);
    any_lifetime = true;
    last_had_comma = n > 0;
  }
  // Lifetimes get a pass of their own because Rust wants them before other parameters, whatever
  // order `g.params` has. `i` stays the index in the full list, so it also finds the right comma
  // slot.
  for (std::size_t i = 0; i < n; ++i) {
    const auto* lp = get_if<LifetimeParam>(&g.params[i].v);
    if (!lp) continue;
    if (full) print_attrs(lp->attrs, out);
    syntax::print(lp->lifetime, out);
    if (full) print_bounds(lp->colon, lp->bounds, out);
    const TokenTree* comma = comma_after(i);
    push_opt(comma, out);
    any_lifetime = true;
    last_had_comma = comma != nullptr;
  }
  bool first_other = true;
  for (std::size_t i = 0; i < n; ++i) {
    const syntax::GenericParam& p = g.params[i];
    if (holds_alternative<LifetimeParam>(p.v)) continue;
    // Reordering can leave the last lifetime without a comma. For `<T, 'a>` printed without an
    // extra lifetime, `'a` has none, so one is added here and the result is `<'a, T,>`. Only the
    // first non-lifetime parameter needs this check.
    if (first_other && any_lifetime && !last_had_comma) out.push_back(tokens::make_punct(','));
    first_other = false;
    if (const auto* tp = get_if<TypeParam>(&p.v)) {
      if (full) print_attrs(tp->attrs, out);
      out.push_back(tp->ident);
      if (full) print_bounds(tp->colon, tp->bounds, out);
    } else {
      const auto& cp = get<ConstParam>(p.v);
      if (full) {
        print_attrs(cp.attrs, out);
        out.push_back(cp.const_kw);
      }
      out.push_back(cp.ident);
      if (full) {
        out.push_back(cp.colon);
        syntax::print(cp.ty, out);
      }
    }
    push_opt(comma_after(i), out);
  }
  push_or_call_site(g.gt, '>', out);
}

// Lifetimes and other parameters are separate namespaces in Rust, so a type parameter `de` does
// not block the lifetime `'de`.
bool declares(const Generics& g, std::string_view name, bool lifetime) {
  for (const syntax::GenericParam& p : g.params) {
    const TokenTree* ident = nullptr;
    if (const auto* lp = get_if<LifetimeParam>(&p.v)) {
      if (lifetime) ident = &lp->lifetime.ident;
    } else if (!lifetime) {
      const auto* tp = get_if<TypeParam>(&p.v);
      ident = tp ? &tp->ident : &get<ConstParam>(p.v).ident;
    }
    if (ident && syntax::ident_is(*ident, name)) return true;
  }
  return false;
}

}  // namespace

std::string fresh_generic_name(const Generics& g, std::string_view base, bool lifetime) {
  std::string name(base);
  // The loop ends because the parameter list is finite. With `'de` and `'de1` declared, base `de`
  // fails twice and gives `de2`.
  for (std::size_t n = 1; declares(g, name, lifetime); ++n) name = std::string(base) + std::to_string(n);
  return name;
}

namespace {
bool is_word_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}
}  // namespace

std::string rename_words(std::string_view tmpl, std::initializer_list<Rename> renames) {
  // Nearly every type leaves the template as it is: no scan then.
  bool any = false;
  for (const Rename& r : renames) any = any || r.from != r.to;
  if (!any) return std::string(tmpl);
  std::string out;
  out.reserve(tmpl.size() + 16);
  std::size_t i = 0;
  while (i < tmpl.size()) {
    const Rename* hit = nullptr;
    // A match may start only where the previous character is not part of a word, and must end the
    // same way: `'de` is replaced in `&'de str` but not in `'de1`. The first matching rename in
    // the list wins.
    if (i == 0 || !is_word_char(tmpl[i - 1])) {
      for (const Rename& r : renames) {
        if (r.from == r.to || tmpl.substr(i, r.from.size()) != r.from) continue;
        std::size_t end = i + r.from.size();
        if (end < tmpl.size() && is_word_char(tmpl[end])) continue;
        hit = &r;
        break;
      }
    }
    if (hit) {
      // The replacement goes straight to the output and is not scanned again, so renaming `'de` to
      // `'de1` cannot trigger a second rename.
      out += hit->to;
      i += hit->from.size();
    } else {
      out += tmpl[i++];
    }
  }
  return out;
}

// The name is chosen once, at construction, so `lifetime()` and the printed header agree. The
// generics are only pointed to and must outlive this object.
DeImplGenerics::DeImplGenerics(const Generics& g) : generics_(&g), de_(fresh_generic_name(g, "de", true)) {}

void print(const ImplGenerics& g, TokenStream& out) { print_params(*g.generics, true, nullptr, out); }

void print(const TypeGenerics& g, TokenStream& out) { print_params(*g.generics, false, nullptr, out); }

void DeImplGenerics::print(TokenStream& out) const { print_params(*generics_, true, &de_, out); }

void print(const DeImplGenerics& g, TokenStream& out) { g.print(out); }

SplitForImpl split_for_impl(const Generics& g) {
  // The where clause pointer is taken now. If the generics have no clause yet, it stays null even
  // when one is created later, so predicates must be appended before the split.
  return SplitForImpl{ImplGenerics{&g}, TypeGenerics{&g}, g.where_clause ? &*g.where_clause : nullptr};
}

SplitWithDe split_with_de_lifetime(const Generics& g) {
  return SplitWithDe{DeImplGenerics(g), TypeGenerics{&g}, g.where_clause ? &*g.where_clause : nullptr};
}

void append_where_predicate(Generics& g, TokenStream predicate) {
  if (!g.where_clause) {
    g.where_clause.emplace();
    g.where_clause->where_kw = tokens::make_ident("where");
  }
  syntax::WhereClause& w = *g.where_clause;
  // Brings the list to one comma slot per predicate, so that `back()` below belongs to the last
  // predicate. Appending to `where T: A` fills that slot with a comma, then adds the new predicate
  // with an empty slot.
  w.commas.resize(w.predicates.size());
  if (!w.predicates.empty() && !w.commas.back()) w.commas.back() = tokens::make_punct(',');
  w.predicates.push_back(std::move(predicate));
  w.commas.emplace_back();
}

}  // namespace calyxo::macros::derives
