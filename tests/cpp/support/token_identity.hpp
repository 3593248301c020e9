// Exact token comparison for printer tests: unlike tokens::tokens_equal, spans,
// spacing and origins count too.
#pragma once

#include <string>

#include "tokens/token.hpp"

namespace calyxo::test {

// "" when `a` and `b` are the same tokens with the same spans, spacing,
// group spans and origins; else a description of the first difference.
inline std::string token_difference(const tokens::TokenStream& a, const tokens::TokenStream& b,
                                    const std::string& where = "") {
  if (a.size() != b.size()) return where + "length " + std::to_string(a.size()) + " vs " + std::to_string(b.size());
  for (std::size_t i = 0; i < a.size(); ++i) {
    const tokens::TokenTree& x = a[i];
    const tokens::TokenTree& y = b[i];
    std::string at = where + "[" + std::to_string(i) + "] ";
    if (x.kind != y.kind || x.delim != y.delim || x.text != y.text || x.raw != y.raw)
      return at + "token `" + tokens::to_string(x) + "` vs `" + tokens::to_string(y) + "`";
    if (x.span != y.span || x.group_span != y.group_span) return at + "span of `" + tokens::to_string(x) + "`";
    if (x.joint != y.joint) return at + "spacing of `" + x.text + "`";
    if (x.origin != y.origin) return at + "origin of `" + tokens::to_string(x) + "`";
    if (x.is_group() && x.stream != y.stream) {
      std::string d = token_difference(x.contents(), y.contents(), at);
      if (!d.empty()) return d;
    }
  }
  return "";
}

// Gives every tree of `s` its preorder index as origin, the way the compiler
// host marks input tokens.
inline void mark_origins(tokens::TokenStream& s, std::int32_t& next) {
  for (tokens::TokenTree& t : s) {
    t.origin = next++;
    if (t.is_group()) {
      tokens::TokenStream inner = t.contents();
      mark_origins(inner, next);
      t.stream = std::make_shared<const tokens::TokenStream>(std::move(inner));
    }
  }
}

inline tokens::TokenStream with_origins(tokens::TokenStream s) {
  std::int32_t next = 0;
  mark_origins(s, next);
  return s;
}

}  // namespace calyxo::test
