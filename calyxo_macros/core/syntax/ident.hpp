// How the core compares identifiers: by name. The raw and plain spellings of
// one identifier are the same name (`r#Option` is `Option`, as it is to the
// compiler), while a raw identifier never equals the keyword of the same
// text (`r#as` is an identifier, `as` is not). Every comparison of an
// identifier with a name or with another identifier goes through here.
#pragma once

#include <string_view>

#include "syntax/keyword.hpp"
#include "tokens/token.hpp"

namespace calyxo::syntax {

// Whether `t` is the identifier spelled `spelling`: a name (`Option`) or a
// raw spelling (`r#as`).
inline bool ident_is(const tokens::TokenTree& t, std::string_view spelling) {
  if (!t.is_ident()) return false;
  bool raw = spelling.size() > 2 && spelling[0] == 'r' && spelling[1] == '#';
  if (raw) spelling.remove_prefix(2);
  if (t.text != spelling) return false;
  return t.raw == raw || !is_rust_keyword(spelling);
}

// Whether two identifier tokens are the same name.
inline bool same_ident(const tokens::TokenTree& a, const tokens::TokenTree& b) {
  if (!a.is_ident() || !b.is_ident() || a.text != b.text) return false;
  return a.raw == b.raw || !is_rust_keyword(a.text);
}

}  // namespace calyxo::syntax
