// Attributes `#[path]`, `#[path(...)]`, `#[path = value]` and their inner
// form `#![...]`.
#include "messages/messages.hpp"
#include "syntax/parse_internal.hpp"

namespace calyxo::syntax {

using messages::Message;
namespace detail {
namespace {

// Attribute paths are plain `::`-separated words; keywords such as `unsafe`
// in `#[unsafe(no_mangle)]` are accepted.
bool read_attr_path(Ctx& cx, Cursor& c, Path& out) {
  if (c.peek_punct2(':', ':')) out.leading_colon = take_colon2(c);
  for (;;) {
    const TokenTree* t = c.peek();
    if (!t || !t->is_ident()) return cx.expected(c, "identifier");
    out.segments.emplace_back();
    out.segments.back().ident = c.next();
    // A segment must follow each `::`, so `a::` fails with "identifier" expected. On success
    // `separators` is one shorter than `segments`.
    if (!c.peek_punct2(':', ':')) return true;
    out.separators.push_back(take_colon2(c));
  }
}

}  // namespace

// `c` steps over `#`, the optional `!` and the whole bracket group; the contents are read through
// a separate cursor. On failure `c` stays where reading stopped, so a caller that wants to try
// something else must keep a copy.
bool read_attribute(Ctx& cx, Cursor& c, Attribute& out, bool inner) {
  if (!c.peek_punct('#')) return cx.expected(c, "`#`");
  out.pound = c.next();
  if (inner) {
    if (!c.peek_punct('!')) return cx.expected(c, "`!`");
    out.bang = c.next();
  }
  if (!peek_group(c, Delimiter::Bracket)) return cx.expected(c, "`[`");
  out.bracket = c.next();
  Cursor in = Cursor::enter(out.bracket);
  // `#[$meta]` from a declarative macro: the meta sits in an invisible group.
  while (in.remaining() == 1 && in.peek()->is_group(Delimiter::None)) in = Cursor::enter(*in.peek());
  if (!read_attr_path(cx, in, out.path)) return false;
  if (in.eof()) {
    out.form = MetaForm::Path;
    return true;
  }
  const TokenTree* t = in.peek();
  if (t->is_group() && !t->is_group(Delimiter::None)) {
    out.form = MetaForm::List;
    // `meta_pos` is an index into the stream that `in` walks, which is the innermost invisible
    // group if the loop above unwrapped one. In `#[a::b(x)]` the tokens are `a`, `:`, `:`, `b` and
    // the group, so it is 4.
    out.meta_pos = static_cast<std::uint32_t>(in.pos());
    in.advance();
    if (!in.eof()) return cx.fail(in.span(), messages::format(Message::UnexpectedToken));
    return true;
  }
  if (peek_eq(in)) {
    out.form = MetaForm::NameValue;
    out.meta_pos = static_cast<std::uint32_t>(in.pos());
    in.advance();
    // The value's presence is all that is checked here; its tokens are not parsed.
    if (in.eof()) return cx.expected(in, "expression");
    return true;
  }
  return cx.expected(in, "`(`, `[`, `{`, `=` or `]`");
}

bool read_outer_attributes(Ctx& cx, Cursor& c, std::vector<Attribute>& out) {
  // Counts the attributes ahead without moving `c`. An attribute is two tokens, so number n starts
  // at offset 2 * n; `#[a] #[b]` gives n = 2.
  std::size_t n = 0;
  while (c.peek_punct('#', 2 * n) && peek_group(c, Delimiter::Bracket, 2 * n + 1)) ++n;
  // One spare slot: the macros often add an attribute to what they read.
  if (n > 0) out.reserve(out.size() + n + 1);
  // A `#` with no bracket group right after it, as in `#![...]`, ends the list without an error
  // and stays unread.
  while (c.peek_punct('#') && peek_group(c, Delimiter::Bracket, 1)) {
    out.emplace_back();
    if (!read_attribute(cx, c, out.back(), false)) return false;
  }
  return true;
}

}  // namespace detail

PResult<Attribute> parse_outer_attribute(Cursor& c) {
  detail::Ctx cx;
  Attribute a;
  if (!detail::read_attribute(cx, c, a, false)) return cx.take_error();
  return a;
}

PResult<Attribute> parse_outer_attribute(const TokenStream& s) {
  Cursor c(s);
  detail::Ctx cx;
  Attribute a;
  if (!detail::read_attribute(cx, c, a, false)) return cx.take_error();
  if (!c.eof()) return ParseError{c.span(), messages::format(Message::UnexpectedToken)};
  return a;
}

PResult<std::vector<Attribute>> parse_outer_attributes(Cursor& c) {
  detail::Ctx cx;
  std::vector<Attribute> v;
  if (!detail::read_outer_attributes(cx, c, v)) return cx.take_error();
  return v;
}

}  // namespace calyxo::syntax
