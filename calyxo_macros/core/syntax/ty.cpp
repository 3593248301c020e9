// Types: the fifteen kinds, with bare function types, impl trait, trait
// objects and macros kept as the tokens they span.
#include <memory>

#include "messages/messages.hpp"
#include "syntax/parse_internal.hpp"

namespace calyxo::syntax {

using messages::Message;
namespace detail {
namespace {

// At most one element more than the commas at the group's level that are
// not trailing (commas of generic arguments count too, which only
// over-reserves).
CALYXO_NOINLINE void reserve_elements(TypeTuple& t, const TokenStream& contents) {
  // `(A, B,)` gives 1 + 2 - 1 = 2 and `(A, B)` gives 1 + 1 = 2. `commas` gets the same capacity
  // because the tuple loop ends with one entry in it per element.
  std::size_t n = 1;
  for (const TokenTree& tok : contents) n += tok.is_punct(',') ? 1 : 0;
  if (!contents.empty() && contents.back().is_punct(',')) --n;
  t.elems.reserve(n);
  t.commas.reserve(n);
}

// A form kept as the tokens it spans. Out of line: the node it builds stays
// off the frames of the recursion path.
CALYXO_NOINLINE void set_verbatim(Type& out, TypeKind kind, TokenStream tokens) {
  // The emplace replaces whatever `out` held, such as a path already parsed into it, so the tokens
  // have to be complete before this call.
  switch (kind) {
    case TypeKind::BareFn:
      out.v.emplace<TypeBareFn>().tokens = std::move(tokens);
      return;
    case TypeKind::ImplTrait:
      out.v.emplace<TypeImplTrait>().tokens = std::move(tokens);
      return;
    case TypeKind::Macro:
      out.v.emplace<TypeMacro>().tokens = std::move(tokens);
      return;
    case TypeKind::TraitObject:
      out.v.emplace<TypeTraitObject>().tokens = std::move(tokens);
      return;
    default:
      out.v.emplace<TypeVerbatim>().tokens = std::move(tokens);
      return;
  }
}

// The wrappers move the element already read into `out` into a new node
// around it. Out of line: the nodes they build stay off the frames of the
// recursion path.
CALYXO_NOINLINE void wrap_paren(Type& out, const TokenTree& g) {
  // The element has to leave `out` first: the emplace on the next line replaces the very value
  // that holds it.
  Type elem = std::move(out);
  TypeParen& p = out.v.emplace<TypeParen>();
  p.paren = g;
  p.elem = std::move(elem);
}

// The returned reference points into `out`, so it is good only until `out.v` is given another
// value. The caller goes on filling the tuple through it.
CALYXO_NOINLINE TypeTuple& wrap_tuple(Type& out, const TokenTree& g) {
  Type first = std::move(out);
  TypeTuple& t = out.v.emplace<TypeTuple>();
  t.paren = g;
  reserve_elements(t, g.contents());
  t.elems.push_back(std::move(first));
  return t;
}

CALYXO_NOINLINE void wrap_slice(Type& out, const TokenTree& g) {
  Type elem = std::move(out);
  TypeSlice& s = out.v.emplace<TypeSlice>();
  s.bracket = g;
  s.elem = std::move(elem);
}

// Fills in all but the length, which the caller reads through the returned reference.
CALYXO_NOINLINE TypeArray& wrap_array(Type& out, const TokenTree& g, const TokenTree& semi) {
  Type elem = std::move(out);
  TypeArray& a = out.v.emplace<TypeArray>();
  a.bracket = g;
  a.elem = std::move(elem);
  a.semi = semi;
  return a;
}

// Only what follows the first type tells a parenthesised type from a tuple, so that type is read
// straight into `out` and wrapped afterwards: `()` is an empty tuple, `(T)` a paren node, `(T,)` a
// tuple of one.
CALYXO_NOINLINE bool type_paren_or_tuple(Ctx& cx, Cursor& c, Type& out) {
  const TokenTree& g = c.next();
  Cursor in = Cursor::enter(g);
  if (in.eof()) {
    out.v.emplace<TypeTuple>().paren = g;
    return true;
  }
  // A `+` is allowed whatever the caller said, because the closing parenthesis bounds the type.
  if (!read_type(cx, in, out, true)) return false;
  if (in.eof()) {
    wrap_paren(out, g);
    return true;
  }
  TypeTuple& t = wrap_tuple(out, g);
  // At the top of each turn `elems` is one longer than `commas`; both ways out with success leave
  // them equal in length.
  for (;;) {
    if (!in.peek_punct(',')) return cx.expected(in, "`,` or `)`");
    t.commas.emplace_back(in.next());
    // A trailing comma belongs to the element before it and opens no new one.
    if (in.eof()) return true;
    t.elems.emplace_back();
    if (!read_type(cx, in, t.elems.back(), true)) return false;
    if (in.eof()) {
      // The last element has no comma, so an entry without a token keeps the lists parallel: `(A,
      // B)` ends with two elements and two entries.
      t.commas.emplace_back();
      return true;
    }
  }
}

// Like the parenthesis case, the element goes into `out` first and is wrapped once it is known
// whether a `;` follows: `[T]` is a slice, `[T; N]` an array.
CALYXO_NOINLINE bool type_array_or_slice(Ctx& cx, Cursor& c, Type& out) {
  const TokenTree& g = c.next();
  Cursor in = Cursor::enter(g);
  if (!read_type(cx, in, out, true)) return false;
  if (in.eof()) {
    wrap_slice(out, g);
    return true;
  }
  if (!in.peek_punct(';')) return cx.expected(in, "`;` or `]`");
  TypeArray& a = wrap_array(out, g, in.next());
  if (!read_expr(cx, in, *a.len)) return false;
  // The length must use up the rest of the brackets; `[T; N M]` fails at `M`.
  if (!in.eof()) return cx.fail(in.span(), messages::format(Message::UnexpectedToken));
  return true;
}

// Handles a group without visible delimiters, such as the compiler puts around a type substituted
// by a macro. The group is kept as a node of its own, and it must hold exactly one type.
CALYXO_NOINLINE bool type_group(Ctx& cx, Cursor& c, Type& out) {
  const TokenTree& g = c.next();
  Cursor in = Cursor::enter(g);
  TypeGroup& t = out.v.emplace<TypeGroup>();
  t.group = g;
  if (!read_type(cx, in, t.elem, true)) return false;
  if (!in.eof()) return cx.fail(in.span(), messages::format(Message::UnexpectedToken));
  return true;
}

// The type after `&` or `*`. Not a tail call: a chain `& & & T` must use a
// frame per level, or it escapes the stack check and overflows later, when
// the result is copied or dropped.
CALYXO_NOINLINE bool read_pointee(Ctx& cx, Cursor& c, Type& out) {
  Box<Type> elem;
  // No `+` is taken here: in `&A + Send` the reference ends after `A`, and the `+` is left to the
  // caller. If the read fails, `out` stays as it was.
  if (!read_type(cx, c, *elem, false)) return false;
  out = std::move(*elem);
  return true;
}

CALYXO_NOINLINE bool type_ptr(Ctx& cx, Cursor& c, Type& out) {
  TypePtr& p = out.v.emplace<TypePtr>();
  p.star = c.next();
  if (c.peek_ident("const"))
    p.const_kw = c.next();
  else if (c.peek_ident("mut"))
    p.mut_kw = c.next();
  else
    return cx.expected(c, "`const` or `mut`");
  return read_pointee(cx, c, p.elem);
}

CALYXO_NOINLINE bool type_reference(Ctx& cx, Cursor& c, Type& out) {
  TypeReference& r = out.v.emplace<TypeReference>();
  r.amp = c.next();
  // The lifetime is emplaced only once one has been seen, so an empty `r.lifetime` means that none
  // was written.
  if (peek_lifetime(c) && !read_lifetime(cx, c, r.lifetime.emplace())) return false;
  if (c.peek_ident("mut")) r.mut_kw = c.next();
  return read_pointee(cx, c, r.elem);
}

// `<Q as Trait>::rest` or `<Q>::rest`.
CALYXO_NOINLINE bool type_qpath(Ctx& cx, Cursor& c, Type& out) {
  TypePath& tp = out.v.emplace<TypePath>();
  QSelf& q = tp.qself.emplace();
  q.lt = c.next();
  if (!read_type(cx, c, q.ty, true)) return false;
  if (c.peek_ident("as")) {
    q.as_kw = c.next();
    if (!read_path(cx, c, q.trait_path, false)) return false;
  }
  if (!c.peek_punct('>')) return cx.expected(c, q.as_kw ? "`>`" : "`as` or `>`");
  q.gt = c.next();
  // The `::` is checked but not consumed, so `tp.path` is read starting from it.
  if (!c.peek_punct2(':', ':')) return cx.expected(c, "`::`");
  return read_path(cx, c, tp.path, false);
}

CALYXO_NOINLINE bool type_path(Ctx& cx, Cursor& c, Type& out, bool allow_plus) {
  // The start position lets the macro and trait object forms below be taken again as tokens after
  // the path has been parsed.
  std::size_t start = c.pos();
  TypePath& tp = out.v.emplace<TypePath>();
  if (!read_path(cx, c, tp.path, false)) return false;
  // A `!` makes a macro call only with a visible group right after it. Otherwise it stays unread,
  // as does the `!` of a `!=`.
  if (c.peek_punct('!') && !c.peek_punct2('!', '=') && c.peek(1) && c.peek(1)->is_group() &&
      !c.peek(1)->is_group(Delimiter::None)) {
    // A path with arguments on one of its segments is not taken as a macro name; its `!` is left
    // for the caller.
    bool plain = true;
    for (const PathSegment& s : tp.path.segments) plain = plain && !s.has_args();
    if (plain) {
      c.advance(2);
      set_verbatim(out, TypeKind::Macro, verbatim(cx, c, start));
      return true;
    }
  }
  if (allow_plus && c.peek_punct('+')) {
    // A trait object written without `dyn` (2015 edition): `Error + Send`.
    c.advance();
    if (!read_bounds(cx, c, true)) return false;
    set_verbatim(out, TypeKind::TraitObject, verbatim(cx, c, start));
  }
  return true;
}

// `for<'a>`, `unsafe`, `extern "C"`, `fn(..)` and the return type.
CALYXO_NOINLINE bool type_bare_fn(Ctx& cx, Cursor& c, Type& out, bool allow_plus) {
  std::size_t start = c.pos();
  if (c.peek_ident("for")) {
    bool is_fn;
    {
      // What is parsed in this block is thrown away; only how far the cursor moves matters, since
      // the tokens are collected from `start` afterwards.
      Skim skim(cx);
      if (!skip_bound_lifetimes(cx, c)) return false;
      // After `for<..>` these three words can begin a function type; anything else must be the
      // path of a trait.
      is_fn = c.peek_ident("fn") || c.peek_ident("unsafe") || c.peek_ident("extern");
      if (!is_fn) {
        // `for<'a> Trait<'a>`: a trait object without `dyn`.
        auto trait = std::make_unique<Path>();
        if (!read_path(cx, c, *trait, false)) return false;
        if (allow_plus && c.peek_punct('+')) {
          c.advance();
          if (!read_bounds(cx, c, true)) return false;
        }
      }
    }
    if (!is_fn) {
      set_verbatim(out, TypeKind::TraitObject, verbatim(cx, c, start));
      return true;
    }
  }
  if (c.peek_ident("unsafe")) c.advance();
  if (c.peek_ident("extern")) {
    c.advance();
    if (c.peek() && c.peek()->is_literal()) c.advance();
  }
  if (!c.peek_ident("fn")) return cx.expected(c, "`fn`");
  c.advance();
  if (!peek_group(c, Delimiter::Parenthesis)) return cx.expected(c, "`(`");
  // The parameter list is one group token and is stepped over without parsing its contents, which
  // stay in the verbatim tokens.
  c.advance();
  if (c.peek_punct2('-', '>')) {
    c.advance(2);
    Skim skim(cx);
    Box<Type> ret;
    // The return type is read just to find its end. In `fn() -> A + Send` the `+` is not part of
    // it.
    if (!read_type(cx, c, *ret, false)) return false;
  }
  set_verbatim(out, TypeKind::BareFn, verbatim(cx, c, start));
  return true;
}

// `impl Bounds` or `dyn Bounds`.
CALYXO_NOINLINE bool type_bounds(Ctx& cx, Cursor& c, Type& out, bool allow_plus, bool is_impl) {
  std::size_t start = c.pos();
  c.advance();
  std::size_t after_kw = c.pos();
  if (!read_bounds(cx, c, allow_plus)) return false;
  // A successful read that did not move the cursor found no bounds, so a bare `impl` or `dyn` is
  // rejected here.
  if (c.pos() == after_kw) return cx.expected(c, "trait bound");
  if (is_impl)
    set_verbatim(out, TypeKind::ImplTrait, verbatim(cx, c, start));
  else
    set_verbatim(out, TypeKind::TraitObject, verbatim(cx, c, start));
  return true;
}

}  // namespace

// Chooses the form from the first token or two without consuming them; the chosen helper reads
// from the start. Nested types come back through this function, so the stack check on entry covers
// each level of nesting.
bool read_type(Ctx& cx, Cursor& c, Type& out, bool allow_plus) {
  if (!check_stack(cx, c)) return false;
  const TokenTree* t = c.peek();
  if (!t) return cx.expected(c, "type");
  switch (t->kind) {
    case TokenKind::Group:
      switch (t->delim) {
        case Delimiter::Parenthesis:
          return type_paren_or_tuple(cx, c, out);
        case Delimiter::Bracket:
          return type_array_or_slice(cx, c, out);
        case Delimiter::None:
          return type_group(cx, c, out);
        case Delimiter::Brace:
          break;
      }
      break;
    case TokenKind::Punct:
      if (t->is_punct('!')) {
        out.v.emplace<TypeNever>().bang = c.next();
        return true;
      }
      if (t->is_punct('*')) return type_ptr(cx, c, out);
      if (t->is_punct('&')) return type_reference(cx, c, out);
      if (t->is_punct('<')) return type_qpath(cx, c, out);
      if (c.peek_punct2(':', ':')) return type_path(cx, c, out, allow_plus);
      // Without `allow_plus`, a leading `?` falls through to the "type" error.
      if (t->is_punct('?') && allow_plus) {
        // `?Sized + Trait` without `dyn`.
        std::size_t start = c.pos();
        if (!read_bounds(cx, c, true)) return false;
        set_verbatim(out, TypeKind::TraitObject, verbatim(cx, c, start));
        return true;
      }
      break;
    case TokenKind::Ident:
      // Raw identifiers are tested before the keywords, so `r#dyn` is read as a path and not as
      // the start of a trait object.
      if (t->raw) return type_path(cx, c, out, allow_plus);
      if (t->text == "_") {
        out.v.emplace<TypeInfer>().underscore = c.next();
        return true;
      }
      if (t->text == "fn" || t->text == "unsafe" || t->text == "extern" || t->text == "for")
        return type_bare_fn(cx, c, out, allow_plus);
      if (t->text == "impl") return type_bounds(cx, c, out, allow_plus, true);
      // `dyn` is a keyword: `dyn ::core::any::Any` is a trait object.
      if (t->text == "dyn") return type_bounds(cx, c, out, allow_plus, false);
      if (is_path_segment_ident(*t)) return type_path(cx, c, out, allow_plus);
      break;
    case TokenKind::Literal:
      break;
  }
  return cx.expected(c, "type");
}

}  // namespace detail

// Reads one type and leaves the cursor behind it, so the caller can go on from there. The readers
// only return false on failure; the error itself is held in `cx` and taken out here.
PResult<Type> parse_type(Cursor& c, bool allow_plus) {
  detail::StackBase base;
  detail::Ctx cx;
  Type t;
  if (!detail::read_type(cx, c, t, allow_plus)) return cx.take_error();
  return t;
}

// Here the whole stream must be one type: for `A B` the type `A` is read and the error points at
// `B`.
PResult<Type> parse_type(const TokenStream& s) {
  Cursor c(s);
  PResult<Type> t = parse_type(c);
  if (t && !c.eof()) return ParseError{c.span(), messages::format(Message::UnexpectedToken)};
  return t;
}

}  // namespace calyxo::syntax
