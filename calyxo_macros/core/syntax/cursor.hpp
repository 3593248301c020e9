// A cheap, copyable cursor over one level of a token stream. A fork is a copy.
// Groups are entered explicitly with `enter`.
#pragma once

#include <cstddef>
#include <string_view>

#include "tokens/token.hpp"

namespace calyxo::syntax {

class Cursor {
 public:
  // `end_span` is where "unexpected end of input" is reported: the group's
  // span for group contents, the call site for a top-level stream.
  explicit Cursor(const tokens::TokenStream& s, tokens::SpanId end_span = tokens::kCallSite)
      : s_(&s), i_(0), end_span_(end_span) {}

  bool eof() const { return i_ >= s_->size(); }
  std::size_t remaining() const { return s_->size() - i_; }
  // The token n ahead, or nullptr past the end.
  const tokens::TokenTree* peek(std::size_t n = 0) const {
    return i_ + n < s_->size() ? &(*s_)[i_ + n] : nullptr;
  }
  bool peek_punct(char c, std::size_t n = 0) const {
    const tokens::TokenTree* t = peek(n);
    return t && t->is_punct(c);
  }
  // A two-character operator such as `::`, `=>` or `->` (first char joint).
  bool peek_punct2(char a, char b, std::size_t n = 0) const {
    const tokens::TokenTree* t = peek(n);
    const tokens::TokenTree* u = peek(n + 1);
    return t && u && t->is_punct(a) && t->joint && u->is_punct(b);
  }
  bool peek_ident(std::string_view text, std::size_t n = 0) const {
    const tokens::TokenTree* t = peek(n);
    return t && t->is_ident(text);
  }
  const tokens::TokenTree& next() { return (*s_)[i_++]; }
  void advance(std::size_t n = 1) { i_ += n; }
  // Span of the current token, or the end span at the end.
  tokens::SpanId span() const { return eof() ? end_span_ : (*s_)[i_].span; }
  tokens::SpanId end_span() const { return end_span_; }
  std::size_t pos() const { return i_; }
  const tokens::TokenStream& stream() const { return *s_; }
  // Tokens between two positions of this stream.
  tokens::TokenStream slice(std::size_t from, std::size_t to) const {
    return tokens::TokenStream(s_->begin() + static_cast<std::ptrdiff_t>(from),
                             s_->begin() + static_cast<std::ptrdiff_t>(to));
  }
  // A cursor over the contents of `group`.
  static Cursor enter(const tokens::TokenTree& group) { return Cursor(group.contents(), group.group_span); }

 private:
  const tokens::TokenStream* s_;
  std::size_t i_;
  tokens::SpanId end_span_;
};

}  // namespace calyxo::syntax
