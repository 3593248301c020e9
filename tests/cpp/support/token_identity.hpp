// Exact token comparison for printer tests: unlike host::tokens_equal, spans,
// spacing and origins count too.
#pragma once

#include <string>

#include "host/token.hpp"

namespace calyxo::test {

// "" when `a` and `b` are the same tokens with the same spans, spacing,
// group spans and origins; else a description of the first difference.
inline std::string token_difference(const host::TokenStream& a, const host::TokenStream& b,
                                    const std::string& where = "") {
  if (a.size() != b.size()) return where + "length " + std::to_string(a.size()) + " vs " + std::to_string(b.size());
  for (std::size_t i = 0; i < a.size(); ++i) {
    const host::TokenTree& x = a[i];
    const host::TokenTree& y = b[i];
    std::string at = where + "[" + std::to_string(i) + "] ";
    if (x.kind != y.kind || x.delim != y.delim || x.text != y.text || x.raw != y.raw)
      return at + "token `" + host::to_string(x) + "` vs `" + host::to_string(y) + "`";
    if (x.span != y.span || x.group_span != y.group_span) return at + "span of `" + host::to_string(x) + "`";
    if (x.joint != y.joint) return at + "spacing of `" + x.text + "`";
    if (x.origin != y.origin) return at + "origin of `" + host::to_string(x) + "`";
    if (x.is_group() && x.stream != y.stream) {
      std::string d = token_difference(x.contents(), y.contents(), at);
      if (!d.empty()) return d;
    }
  }
  return "";
}

// Gives every tree of `s` its preorder index as origin, the way the compiler
// host marks input tokens.
inline void mark_origins(host::TokenStream& s, std::int32_t& next) {
  for (host::TokenTree& t : s) {
    t.origin = next++;
    if (t.is_group()) {
      host::TokenStream inner = t.contents();
      mark_origins(inner, next);
      t.stream = std::make_shared<const host::TokenStream>(std::move(inner));
    }
  }
}

inline host::TokenStream with_origins(host::TokenStream s) {
  std::int32_t next = 0;
  mark_origins(s, next);
  return s;
}

}  // namespace calyxo::test
