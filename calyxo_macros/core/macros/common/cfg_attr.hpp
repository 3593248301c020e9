// The attributes a `cfg_attr(predicate, attr, ...)` holds, read whatever the
// predicate: the compiler hands attribute macros the `cfg_attr`s of fields
// (and of later attributes) unexpanded.
#pragma once

#include <cstddef>

#include "macros/common/symbols.hpp"
#include "syntax/ident.hpp"
#include "tokens/token.hpp"

namespace calyxo::macros {

// How deep nested `cfg_attr`s are looked through.
inline constexpr int kMaxCfgAttrDepth = 64;

// Calls `f(name, args)` for each `name(args)` attribute in the contents `s`
// of a `cfg_attr` list, after its predicate, looking through nested
// `cfg_attr`s. Any other attribute there (a path alone, `name = value`,
// anything that is not one) is passed over.
template <class F>
void for_each_conditional_list(const tokens::TokenStream& s, F&& f, int depth = 0) {
  if (depth > kMaxCfgAttrDepth) return;
  std::size_t start = 0;
  bool predicate = true;
  for (std::size_t i = 0; i <= s.size(); ++i) {
    if (i < s.size() && !s[i].is_punct(',')) continue;
    const std::size_t first = start;
    start = i + 1;
    if (predicate) {
      predicate = false;
      continue;
    }
    if (i - first != 2 || !s[first + 1].is_group(tokens::Delimiter::Parenthesis)) continue;
    if (syntax::ident_is(s[first], sym::kCfgAttr)) {
      for_each_conditional_list(s[first + 1].contents(), f, depth + 1);
    } else {
      f(s[first], s[first + 1]);
    }
  }
}

}  // namespace calyxo::macros
