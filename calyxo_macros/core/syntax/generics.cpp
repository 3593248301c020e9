// Generic parameters, where clauses and lifetimes.
#include <memory>

#include "syntax/parse_internal.hpp"

namespace calyxo::syntax {
namespace detail {
namespace {

// Reads generic parameter lists, where clauses and single lifetimes from a token cursor into
// syntax nodes. The public functions create a Ctx, run the matching reader and turn a false return
// into the error taken from that Ctx. Readers consume tokens as they go and do not rewind when
// they fail. Bounds and where predicates are walked only to find where they end, then kept as
// token ranges, while const parameter types and defaults are read into nodes.
CALYXO_NOINLINE bool read_generic_param(Ctx& cx, Cursor& c, GenericParam& out) {
  std::vector<Attribute> attrs;
  if (!read_outer_attributes(cx, c, attrs)) return false;
  if (peek_lifetime(c)) {
    LifetimeParam& p = out.v.emplace<LifetimeParam>();
    p.attrs = std::move(attrs);
    if (!read_lifetime(cx, c, p.lifetime)) return false;
    if (peek_colon(c)) {
      p.colon = c.next();
      // The start is taken after the colon, so for `'a: 'b + 'c` the bounds cover `'b + 'c`
      // without the colon.
      std::size_t start = c.pos();
      skip_lifetime_bounds(c);
      p.bounds = verbatim(cx, c, start);
    }
    return true;
  }
  if (c.peek_ident("const")) {
    ConstParam& p = out.v.emplace<ConstParam>();
    p.attrs = std::move(attrs);
    p.const_kw = c.next();
    if (!c.peek() || !is_plain_ident(*c.peek())) return cx.expected(c, "identifier");
    p.ident = c.next();
    if (!peek_colon(c)) return cx.expected(c, "`:`");
    p.colon = c.next();
    if (!read_type(cx, c, p.ty, true)) return false;
    if (peek_eq(c)) {
      p.eq = c.next();
      return read_const_value(cx, c, p.default_value.emplace(), true);
    }
    return true;
  }
  const TokenTree* t = c.peek();
  if (!t || !is_plain_ident(*t)) return cx.expected(c, "generic parameter");
  TypeParam& p = out.v.emplace<TypeParam>();
  p.attrs = std::move(attrs);
  p.ident = c.next();
  if (peek_colon(c)) {
    p.colon = c.next();
    std::size_t start = c.pos();
    if (!read_bounds(cx, c, true)) return false;
    p.bounds = verbatim(cx, c, start);
  }
  if (peek_eq(c)) {
    p.eq = c.next();
    return read_type(cx, c, p.default_type.emplace(), true);
  }
  return true;
}

// A trailing comma is allowed because the caller tests this again before each predicate.
bool at_where_end(const Cursor& c) { return c.eof() || c.peek_punct(';') || peek_group(c, Delimiter::Brace); }

CALYXO_NOINLINE bool read_where_predicate(Ctx& cx, Cursor& c) {
  if (peek_lifetime(c)) {
    skip_lifetime(c);
    if (!peek_colon(c)) return cx.expected(c, "`:`");
    c.advance();
    skip_lifetime_bounds(c);
    return true;
  }
  Skim skim(cx);
  if (c.peek_ident("for") && !skip_bound_lifetimes(cx, c)) return false;
  // The type is read only to move the cursor to the colon and is then dropped; read_where_clause
  // slices the predicate's tokens itself.
  Box<Type> bounded;
  if (!read_type(cx, c, *bounded, true)) return false;
  if (!peek_colon(c)) return cx.expected(c, "`:`");
  c.advance();
  return read_bounds(cx, c, true);
}

}  // namespace

bool read_lifetime(Ctx& cx, Cursor& c, Lifetime& out) {
  if (!peek_lifetime(c)) return cx.expected(c, "lifetime");
  // A lifetime may arrive wrapped in a group: both inner tokens are copied out and the wrapping
  // token is kept too.
  if (const TokenStream* in = grouped_lifetime(*c.peek())) {
    out.apostrophe = (*in)[0];
    out.ident = (*in)[1];
    out.group = c.next();
    return true;
  }
  out.apostrophe = c.next();
  out.ident = c.next();
  return true;
}

bool read_generics(Ctx& cx, Cursor& c, Generics& out) {
  // A missing list is a success that consumes nothing and leaves `lt` unset.
  if (!c.peek_punct('<')) return true;
  out.lt = c.next();
  for (;;) {
    // Reached for `<>` and after a trailing comma, as in `<T,>`.
    if (c.peek_punct('>')) {
      out.gt = c.next();
      return true;
    }
    if (c.eof()) return cx.expected(c, "`>`");
    out.params.emplace_back();
    if (!read_generic_param(cx, c, out.params.back())) return false;
    if (c.peek_punct(',')) {
      out.commas.emplace_back(c.next());
    } else if (c.peek_punct('>')) {
      // An empty entry keeps one comma slot per parameter: `<T, U>` gives two parameters and the
      // commas `,` and empty.
      out.commas.emplace_back();
      out.gt = c.next();
      return true;
    } else {
      return cx.expected(c, "`,` or `>`");
    }
  }
}

bool read_where_clause(Ctx& cx, Cursor& c, WhereClause& out) {
  // Taken without a check, so callers must already have seen `where`.
  out.where_kw = c.next();
  while (!at_where_end(c)) {
    std::size_t start = c.pos();
    if (!read_where_predicate(cx, c)) return false;
    out.predicates.push_back(c.slice(start, c.pos()));
    if (c.peek_punct(',')) {
      out.commas.emplace_back(c.next());
      continue;
    }
    out.commas.emplace_back();
    // A predicate without a comma has to be the last one.
    if (!at_where_end(c)) return cx.expected(c, "`,`");
  }
  return true;
}

}  // namespace detail

PResult<Lifetime> parse_lifetime(Cursor& c) {
  detail::Ctx cx;
  Lifetime l;
  if (!detail::read_lifetime(cx, c, l)) return cx.take_error();
  return l;
}

PResult<Generics> parse_generics(Cursor& c) {
  detail::StackBase base;
  detail::Ctx cx;
  Generics g;
  if (!detail::read_generics(cx, c, g)) return cx.take_error();
  return g;
}

PResult<WhereClause> parse_where_clause(Cursor& c) {
  WhereClause w;
  // Without a clause the result is a made-up `where` token with no predicates, and the cursor
  // stays put.
  if (!c.peek_ident("where")) {
    w.where_kw = tokens::make_ident("where");
    return w;
  }
  detail::StackBase base;
  detail::Ctx cx;
  if (!detail::read_where_clause(cx, c, w)) return cx.take_error();
  return w;
}

}  // namespace calyxo::syntax
