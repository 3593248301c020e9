/*
 * Prints the generics of a derive's input in the forms an impl needs: the full parameter list, the
 * bare names, and the full list with an extra 'de lifetime in front. All three go through
 * print_params, which reads the parameters and their comma slots side by side. The split functions
 * return views that point into the caller's Generics, and printing happens later from those views.
 * Where clauses are printed and extended separately, with the same scheme of one comma slot per
 * predicate.
 */
#include "utils/de_generics.hpp"

#include <utility>
#include <variant>

#include "syntax/print.hpp"

namespace calyxo::utils {

namespace {

using host::TokenTree;
using syntax::ConstParam;
using syntax::Generics;
using syntax::LifetimeParam;
using syntax::TypeParam;

void print_attrs(const std::vector<syntax::Attribute>& attrs, TokenStream& out) {
  for (const syntax::Attribute& a : attrs) syntax::print(a, out);
}

void push_opt(const std::optional<TokenTree>& t, TokenStream& out) {
  if (t) out.push_back(*t);
}

void push_or_call_site(const std::optional<TokenTree>& t, char c, TokenStream& out) {
  // A token from the input keeps its own span; a made-up one gets the call site.
  out.push_back(t ? *t : host::make_punct(c));
}

// `:` and the bounds, only when there is at least one bound.
void print_bounds(const std::optional<TokenTree>& colon, const TokenStream& bounds, TokenStream& out) {
  // A colon without bounds is dropped as well, so "T:" prints as T.
  if (bounds.empty()) return;
  push_or_call_site(colon, ':', out);
  out.insert(out.end(), bounds.begin(), bounds.end());
}

// The comma that followed parameter `i` (the parser keeps one slot per
// parameter; a shorter list just means no comma).
const TokenTree* comma_after(const Generics& g, std::size_t i) {
  return i < g.commas.size() && g.commas[i] ? &*g.commas[i] : nullptr;
}

void push_opt(const TokenTree* t, TokenStream& out) {
  if (t) out.push_back(*t);
}

void print_lifetime(const syntax::Lifetime& l, TokenStream& out) { syntax::print(l, out); }

// Both forms print lifetimes first, then type and const parameters, each
// with the comma that followed it; `full` prints the impl form (attributes,
// bounds, const types), otherwise only the names.
void print_params(const Generics& g, bool full, TokenStream& out) {
  // An empty list prints nothing, not even the angle brackets.
  if (g.params.empty()) return;
  push_or_call_site(g.lt, '<', out);
  bool any_lifetime = false;
  bool last_had_comma = false;
  for (std::size_t i = 0; i < g.params.size(); ++i) {
    const auto* lp = std::get_if<LifetimeParam>(&g.params[i].v);
    if (!lp) continue;
    if (full) print_attrs(lp->attrs, out);
    print_lifetime(lp->lifetime, out);
    if (full) print_bounds(lp->colon, lp->bounds, out);
    push_opt(comma_after(g, i), out);
    any_lifetime = true;
    // Overwritten on each pass, so it ends up describing the last lifetime printed.
    last_had_comma = comma_after(g, i) != nullptr;
  }
  bool first_other = true;
  for (std::size_t i = 0; i < g.params.size(); ++i) {
    const syntax::GenericParam& p = g.params[i];
    if (std::holds_alternative<LifetimeParam>(p.v)) continue;
    // Reordering can leave the last lifetime without a comma. For <T, 'a> the first loop prints 'a
    // alone, this adds the comma, and T then brings its own: <'a, T,>.
    if (first_other && any_lifetime && !last_had_comma) out.push_back(host::make_punct(','));
    first_other = false;
    if (const auto* tp = std::get_if<TypeParam>(&p.v)) {
      if (full) print_attrs(tp->attrs, out);
      out.push_back(tp->ident);
      if (full) print_bounds(tp->colon, tp->bounds, out);
    } else {
      const auto& cp = std::get<ConstParam>(p.v);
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
    push_opt(comma_after(g, i), out);
  }
  push_or_call_site(g.gt, '>', out);
}

}  // namespace

void print(const ImplGenerics& g, TokenStream& out) { print_params(*g.generics, true, out); }

void print(const TypeGenerics& g, TokenStream& out) { print_params(*g.generics, false, out); }

// Prints from a temporary copy, so the input's generics stay as they are. <'a, T> becomes <'de,
// 'a, T>, and an empty list becomes <'de>.
void DeImplGenerics::print(TokenStream& out) const {
  Generics copy;
  copy.lt = generics_->lt;
  copy.gt = generics_->gt;
  LifetimeParam de;
  // Joint, so that the apostrophe and the name form one lifetime.
  de.lifetime.apostrophe = host::make_punct('\'', true);
  de.lifetime.ident = host::make_ident("de");
  copy.params.reserve(generics_->params.size() + 1);
  copy.params.push_back(syntax::GenericParam{std::move(de)});
  copy.params.insert(copy.params.end(), generics_->params.begin(), generics_->params.end());
  // Fresh commas between neighbours and none after the last; the input's
  // own commas (a trailing one included) are not carried over.
  copy.commas.assign(copy.params.size(), host::make_punct(','));
  // The list holds at least 'de, so there is a last slot to clear.
  copy.commas.back().reset();
  print_params(copy, true, out);
}

void print(const DeImplGenerics& g, TokenStream& out) { g.print(out); }

void print_where_clause(const syntax::WhereClause& w, TokenStream& out) {
  if (w.predicates.empty()) return;
  out.push_back(w.where_kw);
  for (std::size_t i = 0; i < w.predicates.size(); ++i) {
    out.insert(out.end(), w.predicates[i].begin(), w.predicates[i].end());
    // The comma list may be shorter than the predicates; a missing slot prints no comma.
    if (i < w.commas.size()) push_opt(w.commas[i], out);
  }
}

SplitForImpl split_for_impl(const Generics& g) {
  // The views borrow g, which must outlive them. The where clause pointer is null when there is
  // none.
  return SplitForImpl{ImplGenerics{&g}, TypeGenerics{&g}, g.where_clause ? &*g.where_clause : nullptr};
}

SplitWithDe split_with_de_lifetime(const Generics& g) {
  // Only the impl side gains 'de; the type keeps the parameters it was declared with.
  return SplitWithDe{DeImplGenerics(g), TypeGenerics{&g}, g.where_clause ? &*g.where_clause : nullptr};
}

void append_where_predicate(Generics& g, TokenStream predicate) {
  if (!g.where_clause) {
    g.where_clause.emplace();
    g.where_clause->where_kw = host::make_ident("where");
  }
  syntax::WhereClause& w = *g.where_clause;
  // Gives each existing predicate a slot, so that back() below belongs to the last one.
  w.commas.resize(w.predicates.size());
  // A trailing comma from the input is reused: both "where A" and "where A," become "where A, B".
  if (!w.predicates.empty() && !w.commas.back()) w.commas.back() = host::make_punct(',');
  w.predicates.push_back(std::move(predicate));
  // An empty slot for the new predicate keeps both lists the same length for the next append.
  w.commas.emplace_back();
}

}  // namespace calyxo::utils
