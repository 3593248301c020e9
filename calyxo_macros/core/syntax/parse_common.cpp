// Error reporting, the stack budget and token tests shared by the grammar
// files.
#include <cstdint>

#include "diagnostics/stack_guard.hpp"
#include "messages/messages.hpp"
#include "syntax/parse_internal.hpp"

namespace calyxo::syntax::detail {

using messages::Message;

// Shared support for the grammar code: recording errors in the Ctx, guarding the stack, and
// looking at tokens ahead of the cursor. A failing reader calls one of the Ctx methods and passes
// the false it returns up the call chain; take_error then hands the stored error over. The first
// error wins, so an outer level that fails again on the way out cannot replace the more precise
// inner one. The peek functions leave the cursor in place, while skip_lifetime and take_colon2
// advance it and rely on the caller having looked first.
bool Ctx::fail(SpanId span, std::string message) {
  if (!err) err = ParseError{span, std::move(message)};
  return false;
}

bool Ctx::expected(const Cursor& c, std::string_view what) {
  if (c.eof()) return fail(c.end_span(), messages::format(Message::ExpectedAtEnd, {what}));
  return fail(c.span(), messages::format(Message::Expected, {what, describe(*c.peek())}));
}

bool Ctx::fail_from(const ParseError& e) {
  if (!err) err = e;
  return false;
}

// The generic syntax error covers a failure for which nothing was recorded.
ParseError Ctx::take_error() {
  if (err) return std::move(*err);
  return ParseError{tokens::kCallSite, messages::format(Message::SyntaxError)};
}

TokenStream verbatim(const Ctx& cx, const Cursor& c, std::size_t from) {
  if (cx.skim > 0) return {};
  return c.slice(from, c.pos());
}

std::string describe(const TokenTree& t) {
  switch (t.kind) {
    case TokenKind::Ident:
      // Raw comes before the keyword test, since `r#type` is stored with the text `type` and would
      // be called a keyword.
      if (t.raw) return "`r#" + t.text + "`";
      if (is_rust_keyword(t.text)) return "keyword `" + t.text + "`";
      return "`" + t.text + "`";
    case TokenKind::Punct:
    case TokenKind::Literal:
      return "`" + t.text + "`";
    case TokenKind::Group:
      switch (t.delim) {
        case Delimiter::Parenthesis:
          return "`(`";
        case Delimiter::Bracket:
          return "`[`";
        case Delimiter::Brace:
          return "`{`";
        case Delimiter::None:
          break;
      }
      return "invisible group";
  }
  return "token";
}

bool check_stack(Ctx& cx, const Cursor& c) {
  if (!diagnostics::stack_exhausted()) return true;
  return cx.fail(c.span(), std::string(kNestingTooDeep));
}

// Unwraps groups one at a time in a loop: a group holding a single token leads to that token, and
// one holding `'` and an identifier is the answer. Any other content gives null, as does a bare
// `'` outside a group.
const TokenStream* grouped_lifetime(const TokenTree& t) {
  const TokenTree* g = &t;
  while (g->is_group(Delimiter::None)) {
    const TokenStream& in = g->contents();
    if (in.size() == 2 && in[0].is_punct('\'') && in[1].is_ident()) return &in;
    if (in.size() != 1) return nullptr;
    g = &in[0];
  }
  return nullptr;
}

bool peek_lifetime(const Cursor& c, std::size_t n) {
  const TokenTree* a = c.peek(n);
  if (a && grouped_lifetime(*a)) return true;
  const TokenTree* b = c.peek(n + 1);
  return a && b && a->is_punct('\'') && b->is_ident();
}

// A wrapped lifetime is one token at the cursor and a plain one is two.
void skip_lifetime(Cursor& c) { c.advance(c.peek() && grouped_lifetime(*c.peek()) ? 1 : 2); }

bool peek_colon(const Cursor& c) { return c.peek_punct(':') && !c.peek_punct2(':', ':'); }

bool peek_eq(const Cursor& c) { return c.peek_punct('=') && !c.peek_punct2('=', '=') && !c.peek_punct2('=', '>'); }

bool peek_group(const Cursor& c, Delimiter d, std::size_t n) {
  const TokenTree* t = c.peek(n);
  return t && t->is_group(d);
}

bool is_path_segment_ident(const TokenTree& t) {
  if (!t.is_ident()) return false;
  if (t.raw) return true;
  // `_` arrives as an identifier and is_rust_keyword does not list it, so it needs its own test.
  if (t.text == "_") return false;
  if (!is_rust_keyword(t.text)) return true;
  return t.text == "crate" || t.text == "self" || t.text == "super" || t.text == "Self";
}

// Unlike a path segment, a declared name may not be `self`, `super`, `crate` or `Self`, but
// `r#type` passes.
bool is_plain_ident(const TokenTree& t) {
  if (!t.is_ident()) return false;
  if (t.raw) return true;
  return t.text != "_" && !is_rust_keyword(t.text);
}

// Takes two tokens without testing them, so the caller must already have seen `::`.
Colon2 take_colon2(Cursor& c) {
  Colon2 r;
  r.first = c.next();
  r.second = c.next();
  return r;
}

}  // namespace calyxo::syntax::detail
