// Keyword lookup on the parser's hot path: every identifier of a path, field
// name or expression is checked, so the test dispatches on the length and the
// first byte and compares against at most three candidates.
#pragma once

#include <cstddef>
#include <cstring>
#include <string_view>

namespace calyxo::syntax {

namespace detail {
// Tests whether a word is a Rust keyword. The switch in is_rust_keyword first fixes the length,
// then the first byte, and word_is settles the few words left by comparing bytes. word_is has no
// length check of its own: N counts the literal's terminating null, so "self" gives N = 5 and
// compares 4 bytes, and a shorter word would be read past its end. A new keyword therefore belongs
// under the case for its exact length and first letter.
template <std::size_t N>
inline bool word_is(std::string_view w, const char (&k)[N]) {
  // The caller has matched the length already.
  return std::memcmp(w.data(), k, N - 1) == 0;
}
}  // namespace detail

// Rust's strict and reserved keywords (2018+ edition), `_` excluded.
inline bool is_rust_keyword(std::string_view w) {
  using detail::word_is;
  // An empty word has size 0 and lands in the outer default, so w[0] is not read for it. A word
  // such as `r` or `union` falls through to false in the same way, by its length or its first
  // byte.
  switch (w.size()) {
    case 2:
      switch (w[0]) {
        case 'a': return word_is(w, "as");
        case 'd': return word_is(w, "do");
        case 'f': return word_is(w, "fn");
        // With the length and the `i` already known, the second byte alone separates `if` and `in`
        // from other words.
        case 'i': return w[1] == 'f' || w[1] == 'n';
        default: return false;
      }
    case 3:
      switch (w[0]) {
        case 'b': return word_is(w, "box");
        case 'd': return word_is(w, "dyn");
        case 'f': return word_is(w, "for");
        case 'l': return word_is(w, "let");
        case 'm': return word_is(w, "mod") || word_is(w, "mut");
        case 'p': return word_is(w, "pub");
        case 'r': return word_is(w, "ref");
        case 't': return word_is(w, "try");
        case 'u': return word_is(w, "use");
        default: return false;
      }
    case 4:
      switch (w[0]) {
        case 'e': return word_is(w, "else") || word_is(w, "enum");
        case 'i': return word_is(w, "impl");
        case 'l': return word_is(w, "loop");
        case 'm': return word_is(w, "move");
        case 'p': return word_is(w, "priv");
        // The comparison is case-sensitive, so `Self` and `self` need separate cases, and `SELF`
        // is no keyword.
        case 'S': return word_is(w, "Self");
        case 's': return word_is(w, "self");
        case 't': return word_is(w, "true") || word_is(w, "type");
        default: return false;
      }
    case 5:
      switch (w[0]) {
        case 'a': return word_is(w, "async") || word_is(w, "await");
        case 'b': return word_is(w, "break");
        case 'c': return word_is(w, "const") || word_is(w, "crate");
        case 'f': return word_is(w, "false") || word_is(w, "final");
        case 'm': return word_is(w, "macro") || word_is(w, "match");
        case 's': return word_is(w, "super");
        case 't': return word_is(w, "trait");
        case 'w': return word_is(w, "where") || word_is(w, "while");
        case 'y': return word_is(w, "yield");
        default: return false;
      }
    case 6:
      switch (w[0]) {
        case 'b': return word_is(w, "become");
        case 'e': return word_is(w, "extern");
        case 'r': return word_is(w, "return");
        case 's': return word_is(w, "static") || word_is(w, "struct");
        case 't': return word_is(w, "typeof");
        case 'u': return word_is(w, "unsafe");
        default: return false;
      }
    case 7:
      switch (w[0]) {
        case 'u': return word_is(w, "unsized");
        case 'v': return word_is(w, "virtual");
        default: return false;
      }
    case 8:
      switch (w[0]) {
        case 'a': return word_is(w, "abstract");
        case 'c': return word_is(w, "continue");
        case 'o': return word_is(w, "override");
        default: return false;
      }
    default:
      return false;
  }
}

}  // namespace calyxo::syntax
