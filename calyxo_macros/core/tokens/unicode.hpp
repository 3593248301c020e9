// Characters of Rust source text: UTF-8 decoding and encoding, the
// identifier classes (XID_Start / XID_Continue) and the characters that
// `char::escape_debug` writes escaped. The Unicode tables are in unicode.cpp.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace calyxo::tokens {

inline constexpr char32_t kEof = 0x110000;  // not a code point

// 0: neither, 1: XID_Continue only, 2: XID_Start (and XID_Continue).
int xid_class(char32_t cp);

// Characters that `char::escape_debug` writes as `\u{..}`: controls,
// format, separator and private-use characters and grapheme extenders
// (unassigned code points below plane 15 are not tracked).
bool needs_unicode_escape(char32_t c);

inline std::size_t utf8_width(unsigned char b) {
  if (b < 0x80) return 1;
  if (b >= 0xF0) return 4;
  if (b >= 0xE0) return 3;
  return 2;
}

// Offset of the first byte that is not part of valid UTF-8, or npos.
inline std::size_t invalid_utf8_at(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    unsigned char b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) {
      ++i;
      continue;
    }
    std::size_t n = 0;
    char32_t cp = 0;
    if (b >= 0xC2 && b <= 0xDF) {
      n = 2;
      cp = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
      n = 3;
      cp = b & 0x0F;
    } else if (b >= 0xF0 && b <= 0xF4) {
      n = 4;
      cp = b & 0x07;
    } else {
      return i;
    }
    if (i + n > s.size()) return i;
    for (std::size_t k = 1; k < n; ++k) {
      unsigned char c = static_cast<unsigned char>(s[i + k]);
      if ((c & 0xC0) != 0x80) return i;
      cp = (cp << 6) | (c & 0x3F);
    }
    if ((n == 3 && cp < 0x800) || (n == 4 && (cp < 0x10000 || cp > 0x10FFFF)) || (cp >= 0xD800 && cp <= 0xDFFF))
      return i;
    i += n;
  }
  return std::string_view::npos;
}

// Decodes the code point at `i` of valid UTF-8 text; kEof past the end.
inline char32_t cp_at(std::string_view s, std::size_t i) {
  if (i >= s.size()) return kEof;
  unsigned char b = static_cast<unsigned char>(s[i]);
  if (b < 0x80) return b;
  std::size_t n = utf8_width(b);
  char32_t cp = b & (n == 2 ? 0x1F : n == 3 ? 0x0F : 0x07);
  for (std::size_t k = 1; k < n && i + k < s.size(); ++k)
    cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
  return cp;
}

inline std::size_t next_at(std::string_view s, std::size_t i) {
  if (i >= s.size()) return i;
  return i + utf8_width(static_cast<unsigned char>(s[i]));
}

inline unsigned char byte_at(std::string_view s, std::size_t i) {
  return i < s.size() ? static_cast<unsigned char>(s[i]) : 0;
}

inline bool is_ascii_digit(char32_t c) { return c >= '0' && c <= '9'; }
inline bool is_ascii_alpha(char32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
inline int hex_value(char32_t c) {
  if (c >= '0' && c <= '9') return static_cast<int>(c - '0');
  if (c >= 'a' && c <= 'f') return static_cast<int>(c - 'a' + 10);
  if (c >= 'A' && c <= 'F') return static_cast<int>(c - 'A' + 10);
  return -1;
}

inline bool is_id_start(char32_t c) {
  if (c < 0x80) return is_ascii_alpha(c) || c == '_';
  return c != kEof && xid_class(c) == 2;
}

inline bool is_id_continue(char32_t c) {
  if (c < 0x80) return is_ascii_alpha(c) || is_ascii_digit(c) || c == '_';
  return c != kEof && xid_class(c) >= 1;
}

// Appends the UTF-8 encoding of `cp`.
void append_utf8(std::string& out, char32_t cp);
void append_unicode_escape(std::string& out, char32_t cp);

// A character as error messages show it.
std::string show_char(char32_t c);

}  // namespace calyxo::tokens
