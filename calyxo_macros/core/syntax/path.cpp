// Paths, generic arguments and trait bounds.
#include <memory>

#include "messages/messages.hpp"
#include "syntax/parse_internal.hpp"

namespace calyxo::syntax {

using messages::Message;
namespace detail {
namespace {

// Reads one identifier and whatever arguments belong to it. `::<` opens arguments in both styles.
// With expr_style set, a bare `<` or `(` is left unread, so in `a < b` the cursor stops on the
// `<`.
CALYXO_NOINLINE bool read_segment(Ctx& cx, Cursor& c, PathSegment& seg, bool expr_style) {
  const TokenTree* t = c.peek();
  if (!t || !is_path_segment_ident(*t)) return cx.expected(c, "identifier");
  seg.ident = c.next();
  // The `<` is looked for at offset 2, past the two colons. In `a::b` that test fails and the `::`
  // stays unread, so read_path can take it as a separator.
  if (c.peek_punct2(':', ':') && c.peek_punct('<', 2)) {
    AngleBracketedArgs& a = seg.args.emplace<AngleBracketedArgs>();
    a.turbofish = take_colon2(c);
    return read_angle_args(cx, c, a);
  }
  if (expr_style) return true;
  if (c.peek_punct('<') && !c.peek_punct2('<', '='))
    return read_angle_args(cx, c, seg.args.emplace<AngleBracketedArgs>());
  if (peek_group(c, Delimiter::Parenthesis)) return read_paren_args(cx, c, seg.args.emplace<ParenthesizedArgs>());
  return true;
}

// A type argument followed by `=` or `:` was the name of a binding or
// constraint: `Item = T`, `Item<'a> = T`, `N = 3`, `Item: Bound`. Reading it as
// a type first and converting keeps the parse linear.
CALYXO_NOINLINE bool finish_binding(Ctx& cx, Cursor& c, GenericArgument& arg) {
  // The argument must already hold a GenericArgType, with the cursor on the `:` or `=`;
  // read_generic_arg checks both before calling.
  auto& ty = get<GenericArgType>(arg.v);
  auto* tp = get_if<TypePath>(&ty.ty.v);
  // Only a lone segment can serve as a name: `Item` and `Item<'a>` pass, while `a::Item`,
  // `::Item`, `<T as X>::Item` and `Fn(A)` are refused. The segment has to be moved out before any
  // emplace on arg.v below, because emplace destroys the type that owns it.
  if (!tp || tp->qself || tp->path.leading_colon || tp->path.segments.size() != 1 ||
      holds_alternative<ParenthesizedArgs>(tp->path.segments[0].args))
    return cx.expected(c, "`,` or `>`");
  // Kept on the heap: this frame sits on the recursion path of nested
  // constraints.
  auto seg = std::make_unique<PathSegment>(std::move(tp->path.segments[0]));
  // Hands over the `<..>` of the name, if there was one, and frees the segment. Call it once, and
  // after the identifier has been moved out, since seg is null afterwards.
  auto take_generics = [&seg](std::optional<AngleBracketedArgs>& g) {
    if (auto* a = get_if<AngleBracketedArgs>(&seg->args)) g = std::move(*a);
    seg.reset();
  };
  if (peek_colon(c)) {
    GenericArgConstraint& k = arg.v.emplace<GenericArgConstraint>();
    k.ident = std::move(seg->ident);
    take_generics(k.generics);
    k.colon = c.next();
    // read_bounds moves the cursor but returns no tree, so the start is remembered and the bounds
    // are kept as tokens.
    std::size_t start = c.pos();
    if (!read_bounds(cx, c, true)) return false;
    k.bounds = verbatim(cx, c, start);
    return true;
  }
  // Looks past the `=` on a copy of the cursor, because what follows decides which node to build:
  // `N = 3` becomes an associated constant, `Item = T` an associated type.
  Cursor after_eq = c;
  after_eq.advance();
  if (starts_const_value(after_eq)) {
    GenericArgAssocConst& k = arg.v.emplace<GenericArgAssocConst>();
    k.ident = std::move(seg->ident);
    take_generics(k.generics);
    k.eq = c.next();
    return read_const_value(cx, c, *k.value, false);
  }
  GenericArgAssocType& k = arg.v.emplace<GenericArgAssocType>();
  k.ident = std::move(seg->ident);
  take_generics(k.generics);
  k.eq = c.next();
  return read_type(cx, c, k.ty, true);
}

CALYXO_NOINLINE bool read_generic_arg(Ctx& cx, Cursor& c, GenericArgument& arg) {
  if (peek_lifetime(c)) return read_lifetime(cx, c, arg.v.emplace<GenericArgLifetime>().lifetime);
  if (starts_const_value(c)) return read_const_value(cx, c, *arg.v.emplace<GenericArgConst>().expr, false);
  const TokenTree* t = c.peek();
  if (t && t->is_group(Delimiter::None)) {
    // An expression fragment `$n` arrives as an invisible group.
    Cursor in = Cursor::enter(*t);
    // The group is inspected through a second cursor, so c has not moved if the contents turn out
    // to be no constant and the type reader below has to take the group.
    if (starts_const_value(in)) {
      Expr& e = *arg.v.emplace<GenericArgConst>().expr;
      e.kind = ExprKind::Group;
      // The outer group token is what goes into tokens, so printing returns the group as it came;
      // the parsed value is kept apart in inner.
      e.tokens.push_back(c.next());
      Box<Expr> inner;
      if (!read_const_value(cx, in, *inner, false)) return false;
      // The value must fill the whole group: `3` passes, while `3 + 1` stops at the `+` and fails
      // there.
      if (!in.eof()) return cx.fail(in.span(), messages::format(Message::UnexpectedToken));
      e.inner = std::move(inner);
      return true;
    }
  }
  // Noted before read_type moves past the first token. With `&T = U` this is false, so the `=`
  // stays unread and read_angle_args reports it.
  bool may_bind = t && is_plain_ident(*t);
  if (!read_type(cx, c, arg.v.emplace<GenericArgType>().ty, true)) return false;
  if (may_bind && (peek_colon(c) || peek_eq(c))) return finish_binding(cx, c, arg);
  return true;
}

// One bound: a lifetime, a parenthesized bound, `use<..>`, or a trait path
// with its modifiers (`?`, `~const`, `[const]`, `const`, `async`, `!`) and
// `for<..>`. Consumes nothing when no bound starts here.
CALYXO_NOINLINE bool read_bound(Ctx& cx, Cursor& c) {
  Skim skim(cx);
  const TokenTree* t = c.peek();
  if (!t) return true;
  if (peek_lifetime(c)) {
    skip_lifetime(c);
    return true;
  }
  if (t->is_group(Delimiter::Parenthesis) || t->is_group(Delimiter::None)) {
    c.advance();
    return true;
  }
  if (t->is_ident("use") && c.peek_punct('<', 1)) {
    c.advance();
    auto a = std::make_unique<AngleBracketedArgs>();
    return read_angle_args(cx, c, *a);
  }
  // Tells a missing bound from an unfinished one. At `,` nothing is consumed and the result is
  // true; at `?,` the modifier has moved the cursor, so the missing path is an error.
  std::size_t start = c.pos();
  if (c.peek_punct('~') && c.peek_ident("const", 1))
    c.advance(2);
  else if (t->is_group(Delimiter::Bracket))
    c.advance();
  else if (c.peek_ident("const"))
    c.advance();
  if (c.peek_ident("async")) c.advance();
  if (c.peek_punct('?') || c.peek_punct('!')) c.advance();
  if (c.peek_ident("for") && !skip_bound_lifetimes(cx, c)) return false;
  const TokenTree* p = c.peek();
  if (p && (is_path_segment_ident(*p) || c.peek_punct2(':', ':'))) {
    // The path is parsed to check it and to move the cursor, then dropped on return; callers that
    // need the bound keep its tokens.
    auto path = std::make_unique<Path>();
    return read_path(cx, c, *path, false);
  }
  if (c.pos() != start) return cx.expected(c, "trait bound");
  return true;
}

}  // namespace

namespace {
// Growing the vectors moves their elements; out of line, that code stays out
// of the recursive frames.
CALYXO_NOINLINE PathSegment& new_segment(Path& p) { return p.segments.emplace_back(); }
CALYXO_NOINLINE void add_separator(Path& p, Cursor& c) { p.separators.push_back(take_colon2(c)); }
CALYXO_NOINLINE void add_leading_colon(Path& p, Cursor& c) { p.leading_colon = take_colon2(c); }
CALYXO_NOINLINE GenericArgument& new_arg(AngleBracketedArgs& a) { return a.args.emplace_back(); }
// Pushes one slot per argument, empty when no comma followed, so that commas[i] belongs to
// args[i].
CALYXO_NOINLINE void add_comma(std::vector<std::optional<TokenTree>>& commas, const TokenTree* t) {
  if (t)
    commas.emplace_back(*t);
  else
    commas.emplace_back();
}
}  // namespace

namespace {
// The segments of a plain `a::b::c` ahead (arguments end the count), so
// that the vectors are sized once; a longer path only grows them again.
CALYXO_NOINLINE void reserve_segments(Path& p, const Cursor& c) {
  // Each further segment adds three tokens. In `a::b::c` the identifiers sit at offsets 0, 3 and
  // 6, and the colons before offset 3*n start at 3*n - 2. The count ends at 3, which reserves
  // three segments and two separators.
  std::size_t n = 1;
  while (c.peek(3 * n) && c.peek(3 * n)->is_ident() && c.peek_punct2(':', ':', 3 * n - 2)) ++n;
  if (n > 1) {
    p.segments.reserve(n);
    p.separators.reserve(n - 1);
  }
}
}  // namespace

// Reads segments joined by `::`, leaving one separator fewer than segments. Arguments can hold
// types and those hold paths again, hence the stack check on entry. After a separator another
// segment is required, so `a::` fails with a missing identifier.
CALYXO_NOINLINE bool read_path(Ctx& cx, Cursor& c, Path& out, bool expr_style) {
  if (!check_stack(cx, c)) return false;
  if (c.peek_punct2(':', ':')) add_leading_colon(out, c);
  reserve_segments(out, c);
  for (;;) {
    if (!read_segment(cx, c, new_segment(out), expr_style)) return false;
    if (!c.peek_punct2(':', ':')) return true;
    add_separator(out, c);
  }
}

// The cursor must stand on `<`, which is taken without a check. On success the closing `>` has
// been consumed and commas has as many entries as args.
CALYXO_NOINLINE bool read_angle_args(Ctx& cx, Cursor& c, AngleBracketedArgs& out) {
  out.lt = c.next();
  for (;;) {
    // Covers both the empty list `<>` and a trailing comma as in `<A,>`.
    if (c.peek_punct('>')) {
      out.gt = c.next();
      return true;
    }
    if (c.eof()) return cx.expected(c, "`>`");
    if (!read_generic_arg(cx, c, new_arg(out))) return false;
    if (c.peek_punct(',')) {
      add_comma(out.commas, &c.next());
    } else if (c.peek_punct('>')) {
      add_comma(out.commas, nullptr);
      out.gt = c.next();
      return true;
    } else {
      return cx.expected(c, "`,` or `>`");
    }
  }
}

// Parses the inputs with a cursor of their own inside the group, while c already stands behind it,
// ready for an optional `->`. The cursor must be on the parenthesis group.
CALYXO_NOINLINE bool read_paren_args(Ctx& cx, Cursor& c, ParenthesizedArgs& out) {
  out.paren = c.next();
  Cursor in = Cursor::enter(out.paren);
  while (!in.eof()) {
    out.inputs.emplace_back();
    if (!read_type(cx, in, out.inputs.back(), true)) return false;
    if (in.eof()) {
      out.commas.emplace_back();
      break;
    }
    if (!in.peek_punct(',')) return cx.expected(in, "`,` or `)`");
    out.commas.emplace_back(in.next());
  }
  if (c.peek_punct2('-', '>')) {
    ReturnType& r = out.output.emplace();
    r.arrow_minus = c.next();
    r.arrow_gt = c.next();
    return read_type(cx, c, r.ty, false);
  }
  return true;
}

// Reads bounds joined by `+` until one pass consumes nothing or no `+` follows. An empty list and
// a trailing plus, as in `A +`, both succeed. Without allow_plus it stops after one bound and
// leaves the `+` unread.
CALYXO_NOINLINE bool read_bounds(Ctx& cx, Cursor& c, bool allow_plus) {
  if (!check_stack(cx, c)) return false;
  for (;;) {
    std::size_t before = c.pos();
    if (!read_bound(cx, c)) return false;
    if (c.pos() == before || !allow_plus || !c.peek_punct('+')) return true;
    c.advance();
  }
}

void skip_lifetime_bounds(Cursor& c) {
  while (peek_lifetime(c)) {
    skip_lifetime(c);
    if (!c.peek_punct('+')) return;
    c.advance();
  }
}

// Expects the cursor on `for`. The lifetimes are parsed into a scratch node that is thrown away;
// only the cursor movement and any error matter.
bool skip_bound_lifetimes(Ctx& cx, Cursor& c) {
  c.advance();  // `for`
  if (!c.peek_punct('<')) return cx.expected(c, "`<`");
  auto g = std::make_unique<Generics>();
  return read_generics(cx, c, *g);
}

// Looks ahead without consuming. A `-` counts only with a literal behind it. A plain identifier is
// not accepted, since `N` in argument position could equally be a type.
bool starts_const_value(const Cursor& c) {
  const TokenTree* t = c.peek();
  if (!t) return false;
  if (t->is_literal() || t->is_group(Delimiter::Brace) || t->is_ident("true") || t->is_ident("false")) return true;
  const TokenTree* u = c.peek(1);
  return t->is_punct('-') && u && u->is_literal();
}

// Accepts the same forms as starts_const_value, plus a plain identifier when allow_ident is set;
// keep the two in step. Tokens are appended, so out should be a fresh node.
bool read_const_value(Ctx& cx, Cursor& c, Expr& out, bool allow_ident) {
  const TokenTree* t = c.peek();
  if (t && (t->is_literal() || t->is_ident("true") || t->is_ident("false"))) {
    out.kind = ExprKind::Lit;
    out.lit = *t;
    out.tokens.push_back(c.next());
    return true;
  }
  if (t && t->is_punct('-') && c.peek(1) && c.peek(1)->is_literal()) {
    out.kind = ExprKind::Lit;
    // For `-3` the sign goes into negative and lit holds just `3`, while tokens keeps both in
    // source order for printing.
    out.negative = true;
    out.tokens.push_back(c.next());
    out.lit = c.next();
    out.tokens.push_back(*out.lit);
    return true;
  }
  if (t && t->is_group(Delimiter::Brace)) {
    out.kind = ExprKind::Block;
    out.tokens.push_back(c.next());
    return true;
  }
  if (allow_ident && t && is_plain_ident(*t)) {
    out.kind = ExprKind::Path;
    Path p;
    p.segments.emplace_back();
    p.segments.back().ident = *t;
    out.path = std::move(p);
    out.tokens.push_back(c.next());
    return true;
  }
  return cx.expected(c, allow_ident ? "literal, block or identifier" : "literal or block");
}

}  // namespace detail

// Reads a path from the front and leaves the rest of the input to the caller, who must check for
// leftovers if none are allowed.
PResult<Path> parse_path(Cursor& c, bool expr_style) {
  detail::StackBase base;
  detail::Ctx cx;
  Path p;
  if (!detail::read_path(cx, c, p, expr_style)) return cx.take_error();
  return p;
}

PResult<Path> parse_path(const TokenStream& s) {
  Cursor c(s);
  PResult<Path> p = parse_path(c, false);
  // The whole stream has to be one path: `a::b c` is reported at `c`. A parse error from above is
  // returned as it is.
  if (p && !c.eof()) return ParseError{c.span(), messages::format(Message::UnexpectedToken)};
  return p;
}

}  // namespace calyxo::syntax
