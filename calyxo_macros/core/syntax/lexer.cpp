// Rust source text to token trees, shaped as the compiler's proc_macro API
// delivers them, plus decoding of literal tokens.
//
// The lexer keeps an explicit stack of open groups instead of recursing, so
// nesting depth is bounded only by memory. It follows the compiler's lexer
// (edition 2021) in what it accepts and rejects; the messages are the
// compiler's where one exists.
#include "syntax/lexer.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <utility>
#include <vector>

namespace calyxo::syntax {

namespace {

using tokens::Delimiter;
using tokens::SpanId;
using tokens::TokenStream;
using tokens::TokenTree;

constexpr char32_t kEof = 0x110000;  // not a code point

// 0: neither, 1: XID_Continue only, 2: XID_Start (and XID_Continue).
int xid_class(char32_t cp);

// ---------------------------------------------------------------------------
// Characters

std::size_t utf8_width(unsigned char b) {
  if (b < 0x80) return 1;
  if (b >= 0xF0) return 4;
  if (b >= 0xE0) return 3;
  return 2;
}

// Offset of the first byte that is not part of valid UTF-8, or npos.
std::size_t invalid_utf8_at(std::string_view s) {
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
char32_t cp_at(std::string_view s, std::size_t i) {
  if (i >= s.size()) return kEof;
  unsigned char b = static_cast<unsigned char>(s[i]);
  if (b < 0x80) return b;
  std::size_t n = utf8_width(b);
  char32_t cp = b & (n == 2 ? 0x1F : n == 3 ? 0x0F : 0x07);
  for (std::size_t k = 1; k < n && i + k < s.size(); ++k)
    cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
  return cp;
}

std::size_t next_at(std::string_view s, std::size_t i) {
  if (i >= s.size()) return i;
  return i + utf8_width(static_cast<unsigned char>(s[i]));
}

unsigned char byte_at(std::string_view s, std::size_t i) { return i < s.size() ? static_cast<unsigned char>(s[i]) : 0; }

bool is_ascii_digit(char32_t c) { return c >= '0' && c <= '9'; }
bool is_ascii_alpha(char32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
int hex_value(char32_t c) {
  if (c >= '0' && c <= '9') return static_cast<int>(c - '0');
  if (c >= 'a' && c <= 'f') return static_cast<int>(c - 'a' + 10);
  if (c >= 'A' && c <= 'F') return static_cast<int>(c - 'A' + 10);
  return -1;
}

bool is_id_start(char32_t c) {
  if (c < 0x80) return is_ascii_alpha(c) || c == '_';
  return c != kEof && xid_class(c) == 2;
}

bool is_id_continue(char32_t c) {
  if (c < 0x80) return is_ascii_alpha(c) || is_ascii_digit(c) || c == '_';
  return c != kEof && xid_class(c) >= 1;
}

// Pattern_White_Space, what the compiler skips between tokens.
bool is_whitespace(char32_t c) {
  return c == ' ' || (c >= 0x09 && c <= 0x0D) || c == 0x85 || c == 0x200E || c == 0x200F || c == 0x2028 || c == 0x2029;
}

bool is_punct_char(unsigned char c) {
  switch (c) {
    case '=':
    case '<':
    case '>':
    case '!':
    case '~':
    case '+':
    case '-':
    case '*':
    case '/':
    case '%':
    case '^':
    case '&':
    case '|':
    case '@':
    case '.':
    case ',':
    case ';':
    case ':':
    case '#':
    case '$':
    case '?':
      return true;
    default:
      return false;
  }
}

void append_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

void append_unicode_escape(std::string& out, char32_t cp) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "\\u{%x}", static_cast<unsigned>(cp));
  out += buf;
}

// Characters that `char::escape_debug` writes as `\u{..}`: controls,
// format, separator and private-use characters and grapheme extenders
// (unassigned code points below plane 15 are not tracked).
bool needs_unicode_escape(char32_t c);

// The body of a string literal holding `data`, escaped as the compiler does
// for doc comments (`char::escape_debug`).
std::string escape_debug(std::string_view data) {
  std::string out;
  out.reserve(data.size() + 2);
  std::size_t i = 0;
  while (i < data.size()) {
    char32_t c = cp_at(data, i);
    std::size_t n = next_at(data, i);
    switch (c) {
      case '\0':
        out += "\\0";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '"':
        out += "\\\"";
        break;
      case '\'':
        out += "\\'";
        break;
      default:
        if (needs_unicode_escape(c))
          append_unicode_escape(out, c);
        else
          out.append(data.substr(i, n - i));
    }
    i = n;
  }
  return out;
}

// A character as error messages show it.
std::string show_char(char32_t c) {
  std::string out;
  if (c == kEof) return "<end of input>";
  if (needs_unicode_escape(c))
    append_unicode_escape(out, c);
  else
    append_utf8(out, c);
  return out;
}

// ---------------------------------------------------------------------------
// Quoted literal bodies

enum class Quote { Char, Byte, Str, ByteStr, CStr };

bool is_single(Quote q) { return q == Quote::Char || q == Quote::Byte; }
bool is_bytes(Quote q) { return q == Quote::Byte || q == Quote::ByteStr; }

struct EscapeError {
  std::size_t offset;  // within the body
  std::string message;
};

std::optional<EscapeError> escape_error(std::size_t at, std::string message) {
  return EscapeError{at, std::move(message)};
}

// Checks the body of a quoted literal (between the quotes) and, when `out`
// is given, appends its value (UTF-8 for text, raw bytes for byte and C
// strings' `\x` escapes).
std::optional<EscapeError> unescape(std::string_view body, Quote q, std::string* out) {
  if (q == Quote::Str) {
    // Most strings hold plain ASCII without escapes: their value is the body.
    bool plain = true;
    for (char ch : body) {
      const unsigned char u = static_cast<unsigned char>(ch);
      if (u == '\\' || u == '\r' || u == '"' || u >= 0x80) {
        plain = false;
        break;
      }
    }
    if (plain) {
      if (out) out->append(body);
      return std::nullopt;
    }
  }
  std::size_t i = 0;
  std::size_t count = 0;
  while (i < body.size()) {
    const std::size_t at = i;
    char32_t c = cp_at(body, i);
    i = next_at(body, i);
    if (c == '\\') {
      char32_t e = cp_at(body, i);
      if (!is_single(q) && (e == '\n' || (e == '\r' && byte_at(body, i + 1) == '\n'))) {
        // Line continuation: the newline and the whitespace after it vanish.
        while (i < body.size() && (body[i] == ' ' || body[i] == '\t' || body[i] == '\n' || body[i] == '\r')) ++i;
        continue;
      }
      if (e == kEof) return escape_error(at, "invalid trailing slash in literal");
      i = next_at(body, i);
      char32_t v = 0;
      switch (e) {
        case 'n':
          v = '\n';
          break;
        case 'r':
          v = '\r';
          break;
        case 't':
          v = '\t';
          break;
        case '\\':
          v = '\\';
          break;
        case '0':
          v = '\0';
          break;
        case '\'':
          v = '\'';
          break;
        case '"':
          v = '"';
          break;
        case 'x': {
          char32_t h = cp_at(body, i);
          if (h == kEof) return escape_error(at, "numeric character escape is too short");
          if (hex_value(h) < 0)
            return escape_error(i, "invalid character in numeric character escape: `" + show_char(h) + "`");
          i = next_at(body, i);
          char32_t l = cp_at(body, i);
          if (l == kEof) return escape_error(at, "numeric character escape is too short");
          if (hex_value(l) < 0)
            return escape_error(i, "invalid character in numeric character escape: `" + show_char(l) + "`");
          i = next_at(body, i);
          unsigned value = static_cast<unsigned>(hex_value(h) * 16 + hex_value(l));
          if (value > 0x7F && (q == Quote::Char || q == Quote::Str)) return escape_error(at, "out of range hex escape");
          if (value == 0 && q == Quote::CStr)
            return escape_error(at, "null characters in C string literals are not supported");
          ++count;
          if (out) *out += static_cast<char>(value);  // a byte, also above 0x7F
          continue;
        }
        case 'u': {
          if (byte_at(body, i) != '{') return escape_error(at, "incorrect unicode escape sequence");
          ++i;
          char32_t d = cp_at(body, i);
          if (d == kEof) return escape_error(at, "unterminated unicode escape");
          if (d == '_') return escape_error(i, "invalid start of unicode escape: `_`");
          if (d == '}') return escape_error(at, "empty unicode escape");
          std::uint32_t value = 0;
          int digits = 0;
          for (;;) {
            d = cp_at(body, i);
            if (d == kEof) return escape_error(at, "unterminated unicode escape");
            if (d == '}') {
              ++i;
              break;
            }
            if (d != '_') {
              int h = hex_value(d);
              if (h < 0) return escape_error(i, "invalid character in unicode escape: `" + show_char(d) + "`");
              ++digits;
              if (digits <= 6) value = value * 16 + static_cast<std::uint32_t>(h);
            }
            i = next_at(body, i);
          }
          if (digits > 6) return escape_error(at, "overlong unicode escape");
          if (is_bytes(q)) return escape_error(at, "unicode escape in byte string");
          if (value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
            return escape_error(at, "invalid unicode character escape");
          if (value == 0 && q == Quote::CStr)
            return escape_error(at, "null characters in C string literals are not supported");
          v = value;
          break;
        }
        default:
          return escape_error(at, std::string(q == Quote::Byte || q == Quote::ByteStr ? "unknown byte escape: `"
                                                                                      : "unknown character escape: `") +
                                      show_char(e) + "`");
      }
      if (v == 0 && q == Quote::CStr) return escape_error(at, "null characters in C string literals are not supported");
      ++count;
      if (out) append_utf8(*out, v);
      continue;
    }
    if (c == '\r') {
      // CRLF is a newline (the compiler normalises it); a lone CR is not allowed.
      if (!is_single(q) && byte_at(body, i) == '\n') {
        ++i;
        ++count;
        if (out) *out += '\n';
        continue;
      }
      if (is_single(q))
        return escape_error(at,
                            std::string(q == Quote::Byte ? "byte" : "character") + " constant must be escaped: `\\r`");
      return escape_error(at, "bare CR not allowed in string, use `\\r` instead");
    }
    if (is_single(q) && (c == '\n' || c == '\t' || c == '\'')) {
      std::string shown = c == '\n' ? "\\n" : c == '\t' ? "\\t" : "'";
      return escape_error(
          at, std::string(q == Quote::Byte ? "byte" : "character") + " constant must be escaped: `" + shown + "`");
    }
    if (!is_single(q) && c == '"') return escape_error(at, "unescaped double quote in string");
    if (is_bytes(q) && c >= 0x80)
      return escape_error(
          at, q == Quote::Byte ? "non-ASCII character in byte literal" : "non-ASCII character in byte string literal");
    if (q == Quote::CStr && c == 0) return escape_error(at, "null characters in C string literals are not supported");
    ++count;
    if (out) append_utf8(*out, c);
  }
  if (is_single(q)) {
    if (count == 0) return escape_error(0, q == Quote::Byte ? "empty byte literal" : "empty character literal");
    if (count > 1)
      return escape_error(0, q == Quote::Byte ? "byte literal may only contain one byte"
                                              : "character literal may only contain one codepoint");
  }
  return std::nullopt;
}

// Checks a raw string body; with `out`, appends its value (CRLF read as LF).
std::optional<EscapeError> check_raw(std::string_view body, Quote q, std::string* out) {
  for (std::size_t i = 0; i < body.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(body[i]);
    if (c == '\r') {
      if (byte_at(body, i + 1) != '\n') return escape_error(i, "bare CR not allowed in raw string");
      continue;
    }
    if (q == Quote::ByteStr && c >= 0x80) return escape_error(i, "non-ASCII character in raw byte string literal");
    if (q == Quote::CStr && c == 0) return escape_error(i, "null characters in C string literals are not supported");
    if (out) *out += static_cast<char>(c);
  }
  return std::nullopt;
}

// ---------------------------------------------------------------------------
// Literal scanning shared by the lexer and the literal queries

// Past the end of an identifier's continuation characters from `i`.
std::size_t eat_ident(std::string_view s, std::size_t i) {
  while (i < s.size()) {
    unsigned char b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) {
      if (!(is_ascii_alpha(b) || is_ascii_digit(b) || b == '_')) break;
      ++i;
    } else {
      if (!is_id_continue(cp_at(s, i))) break;
      i = next_at(s, i);
    }
  }
  return i;
}

std::size_t eat_suffix(std::string_view s, std::size_t i) {
  if (!is_id_start(cp_at(s, i))) return i;
  return eat_ident(s, next_at(s, i));
}

// Eats digits and underscores; true if a digit was seen.
bool eat_digits(std::string_view s, std::size_t& i, bool hex) {
  bool any = false;
  for (;;) {
    unsigned char c = byte_at(s, i);
    if (c == '_') {
      ++i;
    } else if (is_ascii_digit(c) || (hex && hex_value(c) >= 0)) {
      any = true;
      ++i;
    } else {
      return any;
    }
  }
}

struct NumberScan {
  int base = 10;
  bool empty_int = false;
  bool is_float = false;
  bool empty_exponent = false;
  std::size_t digits_start = 0;
  std::size_t suffix_start = 0;
  std::size_t end = 0;
};

// Scans a number starting with a digit at `start`, as the compiler does: `1.`
// and `1e5` are floats, `1.foo` and `1..2` are an integer and more tokens.
NumberScan scan_number(std::string_view s, std::size_t start) {
  NumberScan r;
  std::size_t i = start + 1;
  r.digits_start = start;
  bool check_fraction = true;
  if (s[start] == '0') {
    unsigned char c = byte_at(s, i);
    if (c == 'b' || c == 'o' || c == 'x') {
      r.base = c == 'b' ? 2 : c == 'o' ? 8 : 16;
      ++i;
      r.digits_start = i;
      if (!eat_digits(s, i, r.base == 16)) {
        r.empty_int = true;
        check_fraction = false;
      }
    } else if (is_ascii_digit(c) || c == '_') {
      eat_digits(s, i, false);
    } else if (c != '.' && c != 'e' && c != 'E') {
      check_fraction = false;
    }
  } else {
    eat_digits(s, i, false);
  }
  if (check_fraction) {
    unsigned char c = byte_at(s, i);
    if (c == '.' && byte_at(s, i + 1) != '.' && !is_id_start(cp_at(s, i + 1))) {
      r.is_float = true;
      ++i;
      if (is_ascii_digit(byte_at(s, i))) {
        eat_digits(s, i, false);
        unsigned char e = byte_at(s, i);
        if (e == 'e' || e == 'E') {
          ++i;
          if (byte_at(s, i) == '+' || byte_at(s, i) == '-') ++i;
          r.empty_exponent = !eat_digits(s, i, false);
        }
      }
    } else if (c == 'e' || c == 'E') {
      r.is_float = true;
      ++i;
      if (byte_at(s, i) == '+' || byte_at(s, i) == '-') ++i;
      r.empty_exponent = !eat_digits(s, i, false);
    }
  }
  r.suffix_start = i;
  r.end = eat_suffix(s, i);
  return r;
}

// Past the closing `"` of a double-quoted body starting after the quote at
// `q`, or npos if unterminated.
std::size_t scan_double_quoted(std::string_view s, std::size_t q) {
  std::size_t i = q + 1;
  while (i < s.size()) {
    char c = s[i++];
    if (c == '"') return i;
    if (c == '\\' && i < s.size() && (s[i] == '\\' || s[i] == '"')) ++i;
  }
  return std::string_view::npos;
}

// Past the closing `'` of a single-quoted body after the quote at `q`, or
// npos if unterminated (the compiler's rules: a `/` or a newline not followed
// by `'` ends the attempt).
std::size_t scan_single_quoted(std::string_view s, std::size_t q) {
  std::size_t i = q + 1;
  char32_t c1 = cp_at(s, i);
  std::size_t after1 = next_at(s, i);
  if (c1 != kEof && c1 != '\\' && byte_at(s, after1) == '\'') return after1 + 1;
  for (;;) {
    char32_t c = cp_at(s, i);
    if (c == '\'') return i + 1;
    if (c == kEof || c == '/') return std::string_view::npos;
    if (c == '\n' && byte_at(s, i + 1) != '\'') return std::string_view::npos;
    if (c == '\\') {
      i = next_at(s, i);
      if (i < s.size()) i = next_at(s, i);
    } else {
      i = next_at(s, i);
    }
  }
}

struct RawScan {
  std::size_t hashes = 0;
  std::size_t body_start = 0;
  std::size_t body_end = 0;
  std::size_t end = 0;                          // past the closing hashes
  std::size_t bad_at = std::string_view::npos;  // invalid starter
  bool terminated = false;
};

// Scans a raw string whose hashes or opening quote start at `h`.
RawScan scan_raw(std::string_view s, std::size_t h) {
  RawScan r;
  std::size_t i = h;
  while (byte_at(s, i) == '#') ++i;
  r.hashes = i - h;
  if (byte_at(s, i) != '"') {
    r.bad_at = i;
    return r;
  }
  r.body_start = ++i;
  while (i < s.size()) {
    if (s[i] == '"') {
      std::size_t k = i + 1;
      std::size_t n = 0;
      while (n < r.hashes && byte_at(s, k) == '#') {
        ++k;
        ++n;
      }
      if (n == r.hashes) {
        r.body_end = i;
        r.end = k;
        r.terminated = true;
        return r;
      }
    }
    ++i;
  }
  return r;
}

bool is_raw_forbidden(std::string_view name) {
  return name == "self" || name == "super" || name == "crate" || name == "Self" || name == "_";
}

// ---------------------------------------------------------------------------
// The lexer

class Lexer {
 public:
  Lexer(std::string_view text, SpanId span_base, SpanId fixed_span) : s_(text), base_(span_base), fixed_(fixed_span) {}

  LexResult run();

 private:
  struct Frame {
    Delimiter delim;
    std::size_t open;  // offset of the opening delimiter
    TokenStream tokens;
  };

  SpanId span(std::size_t offset) const { return base_ ? static_cast<SpanId>(base_ + offset) : fixed_; }
  bool fail(std::size_t offset, std::string message) {
    error_ = LexError{offset, std::move(message)};
    return false;
  }
  void push(TokenTree t) {
    frames_.back().tokens.push_back(std::move(t));
    prev_punct_ = false;
  }
  // A new token at the end of the current group, built in place (the
  // fields tokens::make_ident / make_punct / make_literal set).
  TokenTree& emplace(tokens::TokenKind kind, std::string_view text, SpanId sp) {
    TokenTree& t = frames_.back().tokens.emplace_back();
    t.kind = kind;
    t.text.assign(text.data(), text.size());
    t.span = sp;
    t.group_span = sp;
    return t;
  }
  void push_punct(char c, std::size_t offset) {
    TokenStream& out = frames_.back().tokens;
    if (prev_punct_) out.back().joint = true;
    emplace(tokens::TokenKind::Punct, std::string_view(&c, 1), span(offset));
    prev_punct_ = true;
  }
  void push_literal(std::size_t start, std::size_t end) {
    emplace(tokens::TokenKind::Literal, s_.substr(start, end - start), span(start));
    prev_punct_ = false;
  }
  void push_ident(std::string_view text, SpanId sp, bool raw) {
    emplace(tokens::TokenKind::Ident, text, sp).raw = raw;
    prev_punct_ = false;
  }

  bool line_comment(std::size_t start);
  bool block_comment(std::size_t start);
  void push_doc(std::size_t start, bool inner, std::string_view data);
  bool close_group(std::size_t at, Delimiter d);
  bool ident_or_prefixed(std::size_t start);
  bool raw_ident(std::size_t start);
  bool lifetime_or_char(std::size_t start);
  bool quoted(std::size_t start, std::size_t quote, Quote q);
  bool raw_string(std::size_t start, std::size_t hashes, Quote q);
  bool number(std::size_t start);

  std::string_view s_;
  SpanId base_;
  SpanId fixed_;
  std::size_t pos_ = 0;
  std::vector<Frame> frames_;
  bool prev_punct_ = false;  // the last token is a punct directly before pos_
  std::optional<LexError> error_;
};

LexResult Lexer::run() {
  std::size_t bad = invalid_utf8_at(s_);
  if (bad != std::string_view::npos) return {{}, LexError{bad, "invalid UTF-8 in source text"}};
  frames_.reserve(8);
  frames_.push_back(Frame{Delimiter::None, 0, {}});
  // Type strings are short; a few slots spare the first reallocations.
  frames_.back().tokens.reserve(std::min<std::size_t>(s_.size() / 2 + 1, 32));
  bool ok = true;
  while (ok && pos_ < s_.size()) {
    const std::size_t start = pos_;
    const unsigned char b = static_cast<unsigned char>(s_[pos_]);
    if (b == ' ' || b == '\n' || b == '\t' || b == '\r') {
      // ASCII whitespace, most of it in generated templates: what the
      // general path below does for it, without the classification.
      prev_punct_ = false;
      ++pos_;
      continue;
    }
    if (b == '/' && byte_at(s_, pos_ + 1) == '/') {
      ok = line_comment(start);
      prev_punct_ = false;
      continue;
    }
    if (b == '/' && byte_at(s_, pos_ + 1) == '*') {
      ok = block_comment(start);
      prev_punct_ = false;
      continue;
    }
    switch (b) {
      case '(':
      case '[':
      case '{':
        frames_.push_back(Frame{b == '('   ? Delimiter::Parenthesis
                                : b == '[' ? Delimiter::Bracket
                                           : Delimiter::Brace,
                                start,
                                {}});
        // Room for a typical group's first tokens: fewer reallocations.
        frames_.back().tokens.reserve(8);
        prev_punct_ = false;
        ++pos_;
        continue;
      case ')':
        ok = close_group(start, Delimiter::Parenthesis);
        continue;
      case ']':
        ok = close_group(start, Delimiter::Bracket);
        continue;
      case '}':
        ok = close_group(start, Delimiter::Brace);
        continue;
      case '\'':
        ok = lifetime_or_char(start);
        continue;
      case '"':
        ok = quoted(start, start, Quote::Str);
        continue;
      default:
        break;
    }
    if (is_ascii_digit(b)) {
      ok = number(start);
      continue;
    }
    if (is_punct_char(b)) {
      push_punct(static_cast<char>(b), start);
      ++pos_;
      continue;
    }
    char32_t c = cp_at(s_, pos_);
    if (is_whitespace(c)) {
      prev_punct_ = false;
      pos_ = next_at(s_, pos_);
      continue;
    }
    if (is_id_start(c)) {
      ok = ident_or_prefixed(start);
      continue;
    }
    ok = fail(start, "unknown start of token: " + show_char(c));
  }
  if (!ok) return {{}, std::move(error_)};
  if (frames_.size() > 1) {
    const Frame& f = frames_.back();
    char open = f.delim == Delimiter::Parenthesis ? '(' : f.delim == Delimiter::Bracket ? '[' : '{';
    return {{}, LexError{f.open, std::string("unclosed delimiter `") + open + "`"}};
  }
  return {std::move(frames_.front().tokens), std::nullopt};
}

bool Lexer::close_group(std::size_t at, Delimiter d) {
  const char shown = d == Delimiter::Parenthesis ? ')' : d == Delimiter::Bracket ? ']' : '}';
  if (frames_.size() == 1) return fail(at, std::string("unexpected closing delimiter: `") + shown + "`");
  if (frames_.back().delim != d) return fail(at, std::string("mismatched closing delimiter: `") + shown + "`");
  Frame f = std::move(frames_.back());
  frames_.pop_back();
  TokenTree g = tokens::make_group(f.delim, std::move(f.tokens), span(f.open));
  push(std::move(g));
  pos_ = at + 1;
  return true;
}

bool Lexer::line_comment(std::size_t start) {
  const unsigned char third = byte_at(s_, start + 2);
  const bool inner = third == '!';
  const bool outer = third == '/' && byte_at(s_, start + 3) != '/';
  std::size_t end = s_.find('\n', start);
  if (end == std::string_view::npos) end = s_.size();
  pos_ = end;
  if (!inner && !outer) return true;
  std::string_view data = s_.substr(start + 3, end - (start + 3));
  if (!data.empty() && data.back() == '\r') data.remove_suffix(1);
  std::size_t cr = data.find('\r');
  if (cr != std::string_view::npos) return fail(start + 3 + cr, "bare CR not allowed in doc-comment");
  push_doc(start, inner, data);
  return true;
}

bool Lexer::block_comment(std::size_t start) {
  const unsigned char third = byte_at(s_, start + 2);
  const bool inner = third == '!';
  const unsigned char fourth = byte_at(s_, start + 3);
  const bool outer = third == '*' && fourth != '*' && fourth != '/';
  std::size_t depth = 1;
  std::size_t i = start + 2;
  while (i < s_.size()) {
    if (s_[i] == '/' && byte_at(s_, i + 1) == '*') {
      ++depth;
      i += 2;
    } else if (s_[i] == '*' && byte_at(s_, i + 1) == '/') {
      i += 2;
      if (--depth == 0) break;
    } else {
      ++i;
    }
  }
  if (depth != 0) return fail(start, inner || outer ? "unterminated block doc-comment" : "unterminated block comment");
  pos_ = i;
  if (!inner && !outer) return true;
  std::string_view raw = s_.substr(start + 3, i - 2 - (start + 3));
  std::string data;
  data.reserve(raw.size());
  for (std::size_t k = 0; k < raw.size(); ++k) {
    if (raw[k] == '\r') {
      if (byte_at(raw, k + 1) != '\n') return fail(start + 3 + k, "bare CR not allowed in block doc-comment");
      continue;
    }
    data += raw[k];
  }
  push_doc(start, inner, data);
  return true;
}

void Lexer::push_doc(std::size_t start, bool inner, std::string_view data) {
  const SpanId sp = span(start);
  push(tokens::make_punct('#', false, sp));
  if (inner) push(tokens::make_punct('!', false, sp));
  TokenStream attr;
  attr.push_back(tokens::make_ident("doc", sp));
  attr.push_back(tokens::make_punct('=', false, sp));
  attr.push_back(tokens::make_literal("\"" + escape_debug(data) + "\"", sp));
  push(tokens::make_group(Delimiter::Bracket, std::move(attr), sp));
}

bool Lexer::ident_or_prefixed(std::size_t start) {
  const unsigned char b = static_cast<unsigned char>(s_[start]);
  const unsigned char b1 = byte_at(s_, start + 1);
  const unsigned char b2 = byte_at(s_, start + 2);
  if (b == 'r') {
    if (b1 == '#' && is_id_start(cp_at(s_, start + 2))) return raw_ident(start);
    if (b1 == '#' || b1 == '"') return raw_string(start, start + 1, Quote::Str);
  } else if (b == 'b') {
    if (b1 == '\'') return quoted(start, start + 1, Quote::Byte);
    if (b1 == '"') return quoted(start, start + 1, Quote::ByteStr);
    if (b1 == 'r' && (b2 == '"' || b2 == '#')) return raw_string(start, start + 2, Quote::ByteStr);
  } else if (b == 'c') {
    if (b1 == '"') return quoted(start, start + 1, Quote::CStr);
    if (b1 == 'r' && (b2 == '"' || b2 == '#')) return raw_string(start, start + 2, Quote::CStr);
  }
  const std::size_t end = eat_ident(s_, next_at(s_, start));
  const unsigned char after = byte_at(s_, end);
  if (after == '#' || after == '"' || after == '\'')
    return fail(start, "prefix `" + std::string(s_.substr(start, end - start)) + "` is unknown");
  push_ident(s_.substr(start, end - start), span(start), false);
  pos_ = end;
  return true;
}

bool Lexer::raw_ident(std::size_t start) {
  const std::size_t name = start + 2;
  const std::size_t end = eat_ident(s_, next_at(s_, name));
  std::string_view text = s_.substr(name, end - name);
  if (is_raw_forbidden(text)) return fail(start, "`" + std::string(text) + "` cannot be a raw identifier");
  push_ident(text, span(start), true);
  pos_ = end;
  return true;
}

bool Lexer::lifetime_or_char(std::size_t start) {
  const std::size_t i1 = start + 1;
  const char32_t c1 = cp_at(s_, i1);
  const std::size_t i2 = next_at(s_, i1);
  const char32_t c2 = cp_at(s_, i2);
  const bool can_be_lifetime = c2 != '\'' && (is_id_start(c1) || is_ascii_digit(c1));
  if (!can_be_lifetime) return quoted(start, start, Quote::Char);
  if (c1 == 'r' && c2 == '#' && is_id_start(cp_at(s_, i2 + 1))) {
    const std::size_t name = i2 + 1;
    const std::size_t end = eat_ident(s_, next_at(s_, name));
    std::string_view text = s_.substr(name, end - name);
    if (is_raw_forbidden(text)) return fail(start, "`'" + std::string(text) + "` cannot be a raw lifetime");
    prev_punct_ = false;
    push_punct('\'', start);
    frames_.back().tokens.back().joint = true;
    push_ident(text, span(start), true);
    pos_ = end;
    return true;
  }
  const std::size_t end = eat_ident(s_, i2);
  const unsigned char after = byte_at(s_, end);
  if (after == '\'') return fail(start, "character literal may only contain one codepoint");
  if (is_ascii_digit(c1)) return fail(start, "lifetimes cannot start with a number");
  if (after == '#') return fail(start, "prefix `" + std::string(s_.substr(start, end - start)) + "` is unknown");
  prev_punct_ = false;  // a lifetime is not punctuation for the token before it
  push_punct('\'', start);
  frames_.back().tokens.back().joint = true;
  push_ident(s_.substr(i1, end - i1), span(start), false);
  pos_ = end;
  return true;
}

bool Lexer::quoted(std::size_t start, std::size_t quote, Quote q) {
  const bool single = is_single(q);
  const std::size_t close = single ? scan_single_quoted(s_, quote) : scan_double_quoted(s_, quote);
  if (close == std::string_view::npos) {
    const char* what = q == Quote::Char      ? "unterminated character literal"
                       : q == Quote::Byte    ? "unterminated byte constant"
                       : q == Quote::Str     ? "unterminated double quote string"
                       : q == Quote::ByteStr ? "unterminated double quote byte string"
                                             : "unterminated C string";
    return fail(start, what);
  }
  std::string_view body = s_.substr(quote + 1, close - 1 - (quote + 1));
  if (auto e = unescape(body, q, nullptr)) return fail(quote + 1 + e->offset, std::move(e->message));
  const std::size_t end = eat_suffix(s_, close);
  push_literal(start, end);
  pos_ = end;
  return true;
}

bool Lexer::raw_string(std::size_t start, std::size_t hashes, Quote q) {
  RawScan r = scan_raw(s_, hashes);
  if (r.bad_at != std::string_view::npos) {
    if (r.bad_at >= s_.size()) return fail(start, "unterminated raw string");
    return fail(r.bad_at, "found invalid character; only `#` is allowed in raw string delimitation: " +
                              show_char(cp_at(s_, r.bad_at)));
  }
  if (r.hashes > 255)
    return fail(start, "too many `#` symbols: raw strings may be delimited by up to 255 `#` symbols, but found " +
                           std::to_string(r.hashes));
  if (!r.terminated) return fail(start, "unterminated raw string");
  std::string_view body = s_.substr(r.body_start, r.body_end - r.body_start);
  if (auto e = check_raw(body, q, nullptr)) return fail(r.body_start + e->offset, std::move(e->message));
  const std::size_t end = eat_suffix(s_, r.end);
  push_literal(start, end);
  pos_ = end;
  return true;
}

bool Lexer::number(std::size_t start) {
  NumberScan n = scan_number(s_, start);
  if (n.empty_int) return fail(start, "no valid digits found for number");
  if (n.empty_exponent) return fail(start, "expected at least one digit in exponent");
  const char* base_name = n.base == 2 ? "binary" : n.base == 8 ? "octal" : n.base == 16 ? "hexadecimal" : nullptr;
  if (n.is_float && base_name) return fail(start, std::string(base_name) + " float literal is not supported");
  if (n.base == 2 || n.base == 8) {
    for (std::size_t i = n.digits_start; i < n.suffix_start; ++i) {
      unsigned char c = static_cast<unsigned char>(s_[i]);
      if (c != '_' && static_cast<int>(c - '0') >= n.base)
        return fail(i, "invalid digit for a base " + std::to_string(n.base) + " literal");
    }
  }
  push_literal(start, n.end);
  pos_ = n.end;
  return true;
}

}  // namespace

// ---------------------------------------------------------------------------
// Public interface

LexResult lex(std::string_view text, tokens::SpanId span_base, tokens::SpanId fixed_span) {
  return Lexer(text, span_base, fixed_span).run();
}

namespace {

// Where the suffix of literal text `t` starts (after an optional `-`), or
// npos when `t` is not a literal.
std::size_t suffix_start(std::string_view t) {
  std::size_t i = !t.empty() && t[0] == '-' ? 1 : 0;
  const unsigned char c = byte_at(t, i);
  if (is_ascii_digit(c)) return scan_number(t, i).suffix_start;
  std::size_t quote = i;
  if (c == 'b' || c == 'c' || c == 'r') {
    std::size_t h = i + 1;
    if (c != 'r' && byte_at(t, h) == 'r') ++h;
    if (byte_at(t, h) == '#' || (byte_at(t, h) == '"' && (h > i + 1 || c == 'r'))) {
      RawScan r = scan_raw(t, h);
      return r.terminated ? r.end : std::string_view::npos;
    }
    quote = i + 1;
  }
  const unsigned char qc = byte_at(t, quote);
  if (qc == '"') return scan_double_quoted(t, quote);
  if (qc == '\'' && (quote == i || c == 'b')) return scan_single_quoted(t, quote);
  return std::string_view::npos;
}

}  // namespace

LiteralKind classify_literal(std::string_view text) {
  if (text == "true" || text == "false") return LiteralKind::Bool;
  std::size_t i = !text.empty() && text[0] == '-' ? 1 : 0;
  const unsigned char c = byte_at(text, i);
  const unsigned char c1 = byte_at(text, i + 1);
  const unsigned char c2 = byte_at(text, i + 2);
  if (is_ascii_digit(c)) {
    NumberScan n = scan_number(text, i);
    if (n.is_float) return LiteralKind::Float;
    std::string_view suffix = text.substr(n.suffix_start, n.end - n.suffix_start);
    if (n.base == 10 && (suffix == "f32" || suffix == "f64" || suffix == "f16" || suffix == "f128"))
      return LiteralKind::Float;
    return LiteralKind::Int;
  }
  switch (c) {
    case '"':
      return LiteralKind::Str;
    case '\'':
      return LiteralKind::Char;
    case 'r':
      if (c1 == '"' || c1 == '#') return LiteralKind::RawStr;
      break;
    case 'b':
      if (c1 == '\'') return LiteralKind::Byte;
      if (c1 == '"') return LiteralKind::ByteStr;
      if (c1 == 'r' && (c2 == '"' || c2 == '#')) return LiteralKind::RawByteStr;
      break;
    case 'c':
      if (c1 == '"') return LiteralKind::CStr;
      if (c1 == 'r' && (c2 == '"' || c2 == '#')) return LiteralKind::RawCStr;
      break;
    default:
      break;
  }
  return LiteralKind::Other;
}

std::string_view literal_suffix(std::string_view text) {
  std::size_t at = suffix_start(text);
  if (at == std::string_view::npos || at > text.size()) return {};
  return text.substr(at);
}

std::optional<std::string> string_literal_value(std::string_view text) {
  const unsigned char c = byte_at(text, 0);
  std::string value;
  if (c == '"') {
    std::size_t close = scan_double_quoted(text, 0);
    if (close == std::string_view::npos) return std::nullopt;
    if (eat_suffix(text, close) != text.size()) return std::nullopt;
    if (unescape(text.substr(1, close - 2), Quote::Str, &value)) return std::nullopt;
    return value;
  }
  if (c == 'r' && (byte_at(text, 1) == '"' || byte_at(text, 1) == '#')) {
    RawScan r = scan_raw(text, 1);
    if (!r.terminated || r.hashes > 255) return std::nullopt;
    if (eat_suffix(text, r.end) != text.size()) return std::nullopt;
    if (check_raw(text.substr(r.body_start, r.body_end - r.body_start), Quote::Str, &value)) return std::nullopt;
    return value;
  }
  return std::nullopt;
}

namespace {

struct XidRange {
  char32_t lo;
  char32_t hi;
  unsigned char kind;
};

// XID_Start / XID_Continue above ASCII (Unicode 14), as sorted ranges.
constexpr XidRange kXidRanges[] = {
    {0xAA, 0xAA, 2},       {0xB5, 0xB5, 2},       {0xB7, 0xB7, 1},       {0xBA, 0xBA, 2},       {0xC0, 0xD6, 2},
    {0xD8, 0xF6, 2},       {0xF8, 0x2C1, 2},      {0x2C6, 0x2D1, 2},     {0x2E0, 0x2E4, 2},     {0x2EC, 0x2EC, 2},
    {0x2EE, 0x2EE, 2},     {0x300, 0x36F, 1},     {0x370, 0x374, 2},     {0x376, 0x377, 2},     {0x37B, 0x37D, 2},
    {0x37F, 0x37F, 2},     {0x386, 0x386, 2},     {0x387, 0x387, 1},     {0x388, 0x38A, 2},     {0x38C, 0x38C, 2},
    {0x38E, 0x3A1, 2},     {0x3A3, 0x3F5, 2},     {0x3F7, 0x481, 2},     {0x483, 0x487, 1},     {0x48A, 0x52F, 2},
    {0x531, 0x556, 2},     {0x559, 0x559, 2},     {0x560, 0x588, 2},     {0x591, 0x5BD, 1},     {0x5BF, 0x5BF, 1},
    {0x5C1, 0x5C2, 1},     {0x5C4, 0x5C5, 1},     {0x5C7, 0x5C7, 1},     {0x5D0, 0x5EA, 2},     {0x5EF, 0x5F2, 2},
    {0x610, 0x61A, 1},     {0x620, 0x64A, 2},     {0x64B, 0x669, 1},     {0x66E, 0x66F, 2},     {0x670, 0x670, 1},
    {0x671, 0x6D3, 2},     {0x6D5, 0x6D5, 2},     {0x6D6, 0x6DC, 1},     {0x6DF, 0x6E4, 1},     {0x6E5, 0x6E6, 2},
    {0x6E7, 0x6E8, 1},     {0x6EA, 0x6ED, 1},     {0x6EE, 0x6EF, 2},     {0x6F0, 0x6F9, 1},     {0x6FA, 0x6FC, 2},
    {0x6FF, 0x6FF, 2},     {0x710, 0x710, 2},     {0x711, 0x711, 1},     {0x712, 0x72F, 2},     {0x730, 0x74A, 1},
    {0x74D, 0x7A5, 2},     {0x7A6, 0x7B0, 1},     {0x7B1, 0x7B1, 2},     {0x7C0, 0x7C9, 1},     {0x7CA, 0x7EA, 2},
    {0x7EB, 0x7F3, 1},     {0x7F4, 0x7F5, 2},     {0x7FA, 0x7FA, 2},     {0x7FD, 0x7FD, 1},     {0x800, 0x815, 2},
    {0x816, 0x819, 1},     {0x81A, 0x81A, 2},     {0x81B, 0x823, 1},     {0x824, 0x824, 2},     {0x825, 0x827, 1},
    {0x828, 0x828, 2},     {0x829, 0x82D, 1},     {0x840, 0x858, 2},     {0x859, 0x85B, 1},     {0x860, 0x86A, 2},
    {0x870, 0x887, 2},     {0x889, 0x88E, 2},     {0x898, 0x89F, 1},     {0x8A0, 0x8C9, 2},     {0x8CA, 0x8E1, 1},
    {0x8E3, 0x903, 1},     {0x904, 0x939, 2},     {0x93A, 0x93C, 1},     {0x93D, 0x93D, 2},     {0x93E, 0x94F, 1},
    {0x950, 0x950, 2},     {0x951, 0x957, 1},     {0x958, 0x961, 2},     {0x962, 0x963, 1},     {0x966, 0x96F, 1},
    {0x971, 0x980, 2},     {0x981, 0x983, 1},     {0x985, 0x98C, 2},     {0x98F, 0x990, 2},     {0x993, 0x9A8, 2},
    {0x9AA, 0x9B0, 2},     {0x9B2, 0x9B2, 2},     {0x9B6, 0x9B9, 2},     {0x9BC, 0x9BC, 1},     {0x9BD, 0x9BD, 2},
    {0x9BE, 0x9C4, 1},     {0x9C7, 0x9C8, 1},     {0x9CB, 0x9CD, 1},     {0x9CE, 0x9CE, 2},     {0x9D7, 0x9D7, 1},
    {0x9DC, 0x9DD, 2},     {0x9DF, 0x9E1, 2},     {0x9E2, 0x9E3, 1},     {0x9E6, 0x9EF, 1},     {0x9F0, 0x9F1, 2},
    {0x9FC, 0x9FC, 2},     {0x9FE, 0x9FE, 1},     {0xA01, 0xA03, 1},     {0xA05, 0xA0A, 2},     {0xA0F, 0xA10, 2},
    {0xA13, 0xA28, 2},     {0xA2A, 0xA30, 2},     {0xA32, 0xA33, 2},     {0xA35, 0xA36, 2},     {0xA38, 0xA39, 2},
    {0xA3C, 0xA3C, 1},     {0xA3E, 0xA42, 1},     {0xA47, 0xA48, 1},     {0xA4B, 0xA4D, 1},     {0xA51, 0xA51, 1},
    {0xA59, 0xA5C, 2},     {0xA5E, 0xA5E, 2},     {0xA66, 0xA71, 1},     {0xA72, 0xA74, 2},     {0xA75, 0xA75, 1},
    {0xA81, 0xA83, 1},     {0xA85, 0xA8D, 2},     {0xA8F, 0xA91, 2},     {0xA93, 0xAA8, 2},     {0xAAA, 0xAB0, 2},
    {0xAB2, 0xAB3, 2},     {0xAB5, 0xAB9, 2},     {0xABC, 0xABC, 1},     {0xABD, 0xABD, 2},     {0xABE, 0xAC5, 1},
    {0xAC7, 0xAC9, 1},     {0xACB, 0xACD, 1},     {0xAD0, 0xAD0, 2},     {0xAE0, 0xAE1, 2},     {0xAE2, 0xAE3, 1},
    {0xAE6, 0xAEF, 1},     {0xAF9, 0xAF9, 2},     {0xAFA, 0xAFF, 1},     {0xB01, 0xB03, 1},     {0xB05, 0xB0C, 2},
    {0xB0F, 0xB10, 2},     {0xB13, 0xB28, 2},     {0xB2A, 0xB30, 2},     {0xB32, 0xB33, 2},     {0xB35, 0xB39, 2},
    {0xB3C, 0xB3C, 1},     {0xB3D, 0xB3D, 2},     {0xB3E, 0xB44, 1},     {0xB47, 0xB48, 1},     {0xB4B, 0xB4D, 1},
    {0xB55, 0xB57, 1},     {0xB5C, 0xB5D, 2},     {0xB5F, 0xB61, 2},     {0xB62, 0xB63, 1},     {0xB66, 0xB6F, 1},
    {0xB71, 0xB71, 2},     {0xB82, 0xB82, 1},     {0xB83, 0xB83, 2},     {0xB85, 0xB8A, 2},     {0xB8E, 0xB90, 2},
    {0xB92, 0xB95, 2},     {0xB99, 0xB9A, 2},     {0xB9C, 0xB9C, 2},     {0xB9E, 0xB9F, 2},     {0xBA3, 0xBA4, 2},
    {0xBA8, 0xBAA, 2},     {0xBAE, 0xBB9, 2},     {0xBBE, 0xBC2, 1},     {0xBC6, 0xBC8, 1},     {0xBCA, 0xBCD, 1},
    {0xBD0, 0xBD0, 2},     {0xBD7, 0xBD7, 1},     {0xBE6, 0xBEF, 1},     {0xC00, 0xC04, 1},     {0xC05, 0xC0C, 2},
    {0xC0E, 0xC10, 2},     {0xC12, 0xC28, 2},     {0xC2A, 0xC39, 2},     {0xC3C, 0xC3C, 1},     {0xC3D, 0xC3D, 2},
    {0xC3E, 0xC44, 1},     {0xC46, 0xC48, 1},     {0xC4A, 0xC4D, 1},     {0xC55, 0xC56, 1},     {0xC58, 0xC5A, 2},
    {0xC5D, 0xC5D, 2},     {0xC60, 0xC61, 2},     {0xC62, 0xC63, 1},     {0xC66, 0xC6F, 1},     {0xC80, 0xC80, 2},
    {0xC81, 0xC83, 1},     {0xC85, 0xC8C, 2},     {0xC8E, 0xC90, 2},     {0xC92, 0xCA8, 2},     {0xCAA, 0xCB3, 2},
    {0xCB5, 0xCB9, 2},     {0xCBC, 0xCBC, 1},     {0xCBD, 0xCBD, 2},     {0xCBE, 0xCC4, 1},     {0xCC6, 0xCC8, 1},
    {0xCCA, 0xCCD, 1},     {0xCD5, 0xCD6, 1},     {0xCDD, 0xCDE, 2},     {0xCE0, 0xCE1, 2},     {0xCE2, 0xCE3, 1},
    {0xCE6, 0xCEF, 1},     {0xCF1, 0xCF2, 2},     {0xD00, 0xD03, 1},     {0xD04, 0xD0C, 2},     {0xD0E, 0xD10, 2},
    {0xD12, 0xD3A, 2},     {0xD3B, 0xD3C, 1},     {0xD3D, 0xD3D, 2},     {0xD3E, 0xD44, 1},     {0xD46, 0xD48, 1},
    {0xD4A, 0xD4D, 1},     {0xD4E, 0xD4E, 2},     {0xD54, 0xD56, 2},     {0xD57, 0xD57, 1},     {0xD5F, 0xD61, 2},
    {0xD62, 0xD63, 1},     {0xD66, 0xD6F, 1},     {0xD7A, 0xD7F, 2},     {0xD81, 0xD83, 1},     {0xD85, 0xD96, 2},
    {0xD9A, 0xDB1, 2},     {0xDB3, 0xDBB, 2},     {0xDBD, 0xDBD, 2},     {0xDC0, 0xDC6, 2},     {0xDCA, 0xDCA, 1},
    {0xDCF, 0xDD4, 1},     {0xDD6, 0xDD6, 1},     {0xDD8, 0xDDF, 1},     {0xDE6, 0xDEF, 1},     {0xDF2, 0xDF3, 1},
    {0xE01, 0xE30, 2},     {0xE31, 0xE31, 1},     {0xE32, 0xE32, 2},     {0xE33, 0xE3A, 1},     {0xE40, 0xE46, 2},
    {0xE47, 0xE4E, 1},     {0xE50, 0xE59, 1},     {0xE81, 0xE82, 2},     {0xE84, 0xE84, 2},     {0xE86, 0xE8A, 2},
    {0xE8C, 0xEA3, 2},     {0xEA5, 0xEA5, 2},     {0xEA7, 0xEB0, 2},     {0xEB1, 0xEB1, 1},     {0xEB2, 0xEB2, 2},
    {0xEB3, 0xEBC, 1},     {0xEBD, 0xEBD, 2},     {0xEC0, 0xEC4, 2},     {0xEC6, 0xEC6, 2},     {0xEC8, 0xECD, 1},
    {0xED0, 0xED9, 1},     {0xEDC, 0xEDF, 2},     {0xF00, 0xF00, 2},     {0xF18, 0xF19, 1},     {0xF20, 0xF29, 1},
    {0xF35, 0xF35, 1},     {0xF37, 0xF37, 1},     {0xF39, 0xF39, 1},     {0xF3E, 0xF3F, 1},     {0xF40, 0xF47, 2},
    {0xF49, 0xF6C, 2},     {0xF71, 0xF84, 1},     {0xF86, 0xF87, 1},     {0xF88, 0xF8C, 2},     {0xF8D, 0xF97, 1},
    {0xF99, 0xFBC, 1},     {0xFC6, 0xFC6, 1},     {0x1000, 0x102A, 2},   {0x102B, 0x103E, 1},   {0x103F, 0x103F, 2},
    {0x1040, 0x1049, 1},   {0x1050, 0x1055, 2},   {0x1056, 0x1059, 1},   {0x105A, 0x105D, 2},   {0x105E, 0x1060, 1},
    {0x1061, 0x1061, 2},   {0x1062, 0x1064, 1},   {0x1065, 0x1066, 2},   {0x1067, 0x106D, 1},   {0x106E, 0x1070, 2},
    {0x1071, 0x1074, 1},   {0x1075, 0x1081, 2},   {0x1082, 0x108D, 1},   {0x108E, 0x108E, 2},   {0x108F, 0x109D, 1},
    {0x10A0, 0x10C5, 2},   {0x10C7, 0x10C7, 2},   {0x10CD, 0x10CD, 2},   {0x10D0, 0x10FA, 2},   {0x10FC, 0x1248, 2},
    {0x124A, 0x124D, 2},   {0x1250, 0x1256, 2},   {0x1258, 0x1258, 2},   {0x125A, 0x125D, 2},   {0x1260, 0x1288, 2},
    {0x128A, 0x128D, 2},   {0x1290, 0x12B0, 2},   {0x12B2, 0x12B5, 2},   {0x12B8, 0x12BE, 2},   {0x12C0, 0x12C0, 2},
    {0x12C2, 0x12C5, 2},   {0x12C8, 0x12D6, 2},   {0x12D8, 0x1310, 2},   {0x1312, 0x1315, 2},   {0x1318, 0x135A, 2},
    {0x135D, 0x135F, 1},   {0x1369, 0x1371, 1},   {0x1380, 0x138F, 2},   {0x13A0, 0x13F5, 2},   {0x13F8, 0x13FD, 2},
    {0x1401, 0x166C, 2},   {0x166F, 0x167F, 2},   {0x1681, 0x169A, 2},   {0x16A0, 0x16EA, 2},   {0x16EE, 0x16F8, 2},
    {0x1700, 0x1711, 2},   {0x1712, 0x1715, 1},   {0x171F, 0x1731, 2},   {0x1732, 0x1734, 1},   {0x1740, 0x1751, 2},
    {0x1752, 0x1753, 1},   {0x1760, 0x176C, 2},   {0x176E, 0x1770, 2},   {0x1772, 0x1773, 1},   {0x1780, 0x17B3, 2},
    {0x17B4, 0x17D3, 1},   {0x17D7, 0x17D7, 2},   {0x17DC, 0x17DC, 2},   {0x17DD, 0x17DD, 1},   {0x17E0, 0x17E9, 1},
    {0x180B, 0x180D, 1},   {0x180F, 0x1819, 1},   {0x1820, 0x1878, 2},   {0x1880, 0x18A8, 2},   {0x18A9, 0x18A9, 1},
    {0x18AA, 0x18AA, 2},   {0x18B0, 0x18F5, 2},   {0x1900, 0x191E, 2},   {0x1920, 0x192B, 1},   {0x1930, 0x193B, 1},
    {0x1946, 0x194F, 1},   {0x1950, 0x196D, 2},   {0x1970, 0x1974, 2},   {0x1980, 0x19AB, 2},   {0x19B0, 0x19C9, 2},
    {0x19D0, 0x19DA, 1},   {0x1A00, 0x1A16, 2},   {0x1A17, 0x1A1B, 1},   {0x1A20, 0x1A54, 2},   {0x1A55, 0x1A5E, 1},
    {0x1A60, 0x1A7C, 1},   {0x1A7F, 0x1A89, 1},   {0x1A90, 0x1A99, 1},   {0x1AA7, 0x1AA7, 2},   {0x1AB0, 0x1ABD, 1},
    {0x1ABF, 0x1ACE, 1},   {0x1B00, 0x1B04, 1},   {0x1B05, 0x1B33, 2},   {0x1B34, 0x1B44, 1},   {0x1B45, 0x1B4C, 2},
    {0x1B50, 0x1B59, 1},   {0x1B6B, 0x1B73, 1},   {0x1B80, 0x1B82, 1},   {0x1B83, 0x1BA0, 2},   {0x1BA1, 0x1BAD, 1},
    {0x1BAE, 0x1BAF, 2},   {0x1BB0, 0x1BB9, 1},   {0x1BBA, 0x1BE5, 2},   {0x1BE6, 0x1BF3, 1},   {0x1C00, 0x1C23, 2},
    {0x1C24, 0x1C37, 1},   {0x1C40, 0x1C49, 1},   {0x1C4D, 0x1C4F, 2},   {0x1C50, 0x1C59, 1},   {0x1C5A, 0x1C7D, 2},
    {0x1C80, 0x1C88, 2},   {0x1C90, 0x1CBA, 2},   {0x1CBD, 0x1CBF, 2},   {0x1CD0, 0x1CD2, 1},   {0x1CD4, 0x1CE8, 1},
    {0x1CE9, 0x1CEC, 2},   {0x1CED, 0x1CED, 1},   {0x1CEE, 0x1CF3, 2},   {0x1CF4, 0x1CF4, 1},   {0x1CF5, 0x1CF6, 2},
    {0x1CF7, 0x1CF9, 1},   {0x1CFA, 0x1CFA, 2},   {0x1D00, 0x1DBF, 2},   {0x1DC0, 0x1DFF, 1},   {0x1E00, 0x1F15, 2},
    {0x1F18, 0x1F1D, 2},   {0x1F20, 0x1F45, 2},   {0x1F48, 0x1F4D, 2},   {0x1F50, 0x1F57, 2},   {0x1F59, 0x1F59, 2},
    {0x1F5B, 0x1F5B, 2},   {0x1F5D, 0x1F5D, 2},   {0x1F5F, 0x1F7D, 2},   {0x1F80, 0x1FB4, 2},   {0x1FB6, 0x1FBC, 2},
    {0x1FBE, 0x1FBE, 2},   {0x1FC2, 0x1FC4, 2},   {0x1FC6, 0x1FCC, 2},   {0x1FD0, 0x1FD3, 2},   {0x1FD6, 0x1FDB, 2},
    {0x1FE0, 0x1FEC, 2},   {0x1FF2, 0x1FF4, 2},   {0x1FF6, 0x1FFC, 2},   {0x203F, 0x2040, 1},   {0x2054, 0x2054, 1},
    {0x2071, 0x2071, 2},   {0x207F, 0x207F, 2},   {0x2090, 0x209C, 2},   {0x20D0, 0x20DC, 1},   {0x20E1, 0x20E1, 1},
    {0x20E5, 0x20F0, 1},   {0x2102, 0x2102, 2},   {0x2107, 0x2107, 2},   {0x210A, 0x2113, 2},   {0x2115, 0x2115, 2},
    {0x2118, 0x211D, 2},   {0x2124, 0x2124, 2},   {0x2126, 0x2126, 2},   {0x2128, 0x2128, 2},   {0x212A, 0x2139, 2},
    {0x213C, 0x213F, 2},   {0x2145, 0x2149, 2},   {0x214E, 0x214E, 2},   {0x2160, 0x2188, 2},   {0x2C00, 0x2CE4, 2},
    {0x2CEB, 0x2CEE, 2},   {0x2CEF, 0x2CF1, 1},   {0x2CF2, 0x2CF3, 2},   {0x2D00, 0x2D25, 2},   {0x2D27, 0x2D27, 2},
    {0x2D2D, 0x2D2D, 2},   {0x2D30, 0x2D67, 2},   {0x2D6F, 0x2D6F, 2},   {0x2D7F, 0x2D7F, 1},   {0x2D80, 0x2D96, 2},
    {0x2DA0, 0x2DA6, 2},   {0x2DA8, 0x2DAE, 2},   {0x2DB0, 0x2DB6, 2},   {0x2DB8, 0x2DBE, 2},   {0x2DC0, 0x2DC6, 2},
    {0x2DC8, 0x2DCE, 2},   {0x2DD0, 0x2DD6, 2},   {0x2DD8, 0x2DDE, 2},   {0x2DE0, 0x2DFF, 1},   {0x3005, 0x3007, 2},
    {0x3021, 0x3029, 2},   {0x302A, 0x302F, 1},   {0x3031, 0x3035, 2},   {0x3038, 0x303C, 2},   {0x3041, 0x3096, 2},
    {0x3099, 0x309A, 1},   {0x309D, 0x309F, 2},   {0x30A1, 0x30FA, 2},   {0x30FC, 0x30FF, 2},   {0x3105, 0x312F, 2},
    {0x3131, 0x318E, 2},   {0x31A0, 0x31BF, 2},   {0x31F0, 0x31FF, 2},   {0x3400, 0x4DBF, 2},   {0x4E00, 0xA48C, 2},
    {0xA4D0, 0xA4FD, 2},   {0xA500, 0xA60C, 2},   {0xA610, 0xA61F, 2},   {0xA620, 0xA629, 1},   {0xA62A, 0xA62B, 2},
    {0xA640, 0xA66E, 2},   {0xA66F, 0xA66F, 1},   {0xA674, 0xA67D, 1},   {0xA67F, 0xA69D, 2},   {0xA69E, 0xA69F, 1},
    {0xA6A0, 0xA6EF, 2},   {0xA6F0, 0xA6F1, 1},   {0xA717, 0xA71F, 2},   {0xA722, 0xA788, 2},   {0xA78B, 0xA7CA, 2},
    {0xA7D0, 0xA7D1, 2},   {0xA7D3, 0xA7D3, 2},   {0xA7D5, 0xA7D9, 2},   {0xA7F2, 0xA801, 2},   {0xA802, 0xA802, 1},
    {0xA803, 0xA805, 2},   {0xA806, 0xA806, 1},   {0xA807, 0xA80A, 2},   {0xA80B, 0xA80B, 1},   {0xA80C, 0xA822, 2},
    {0xA823, 0xA827, 1},   {0xA82C, 0xA82C, 1},   {0xA840, 0xA873, 2},   {0xA880, 0xA881, 1},   {0xA882, 0xA8B3, 2},
    {0xA8B4, 0xA8C5, 1},   {0xA8D0, 0xA8D9, 1},   {0xA8E0, 0xA8F1, 1},   {0xA8F2, 0xA8F7, 2},   {0xA8FB, 0xA8FB, 2},
    {0xA8FD, 0xA8FE, 2},   {0xA8FF, 0xA909, 1},   {0xA90A, 0xA925, 2},   {0xA926, 0xA92D, 1},   {0xA930, 0xA946, 2},
    {0xA947, 0xA953, 1},   {0xA960, 0xA97C, 2},   {0xA980, 0xA983, 1},   {0xA984, 0xA9B2, 2},   {0xA9B3, 0xA9C0, 1},
    {0xA9CF, 0xA9CF, 2},   {0xA9D0, 0xA9D9, 1},   {0xA9E0, 0xA9E4, 2},   {0xA9E5, 0xA9E5, 1},   {0xA9E6, 0xA9EF, 2},
    {0xA9F0, 0xA9F9, 1},   {0xA9FA, 0xA9FE, 2},   {0xAA00, 0xAA28, 2},   {0xAA29, 0xAA36, 1},   {0xAA40, 0xAA42, 2},
    {0xAA43, 0xAA43, 1},   {0xAA44, 0xAA4B, 2},   {0xAA4C, 0xAA4D, 1},   {0xAA50, 0xAA59, 1},   {0xAA60, 0xAA76, 2},
    {0xAA7A, 0xAA7A, 2},   {0xAA7B, 0xAA7D, 1},   {0xAA7E, 0xAAAF, 2},   {0xAAB0, 0xAAB0, 1},   {0xAAB1, 0xAAB1, 2},
    {0xAAB2, 0xAAB4, 1},   {0xAAB5, 0xAAB6, 2},   {0xAAB7, 0xAAB8, 1},   {0xAAB9, 0xAABD, 2},   {0xAABE, 0xAABF, 1},
    {0xAAC0, 0xAAC0, 2},   {0xAAC1, 0xAAC1, 1},   {0xAAC2, 0xAAC2, 2},   {0xAADB, 0xAADD, 2},   {0xAAE0, 0xAAEA, 2},
    {0xAAEB, 0xAAEF, 1},   {0xAAF2, 0xAAF4, 2},   {0xAAF5, 0xAAF6, 1},   {0xAB01, 0xAB06, 2},   {0xAB09, 0xAB0E, 2},
    {0xAB11, 0xAB16, 2},   {0xAB20, 0xAB26, 2},   {0xAB28, 0xAB2E, 2},   {0xAB30, 0xAB5A, 2},   {0xAB5C, 0xAB69, 2},
    {0xAB70, 0xABE2, 2},   {0xABE3, 0xABEA, 1},   {0xABEC, 0xABED, 1},   {0xABF0, 0xABF9, 1},   {0xAC00, 0xD7A3, 2},
    {0xD7B0, 0xD7C6, 2},   {0xD7CB, 0xD7FB, 2},   {0xF900, 0xFA6D, 2},   {0xFA70, 0xFAD9, 2},   {0xFB00, 0xFB06, 2},
    {0xFB13, 0xFB17, 2},   {0xFB1D, 0xFB1D, 2},   {0xFB1E, 0xFB1E, 1},   {0xFB1F, 0xFB28, 2},   {0xFB2A, 0xFB36, 2},
    {0xFB38, 0xFB3C, 2},   {0xFB3E, 0xFB3E, 2},   {0xFB40, 0xFB41, 2},   {0xFB43, 0xFB44, 2},   {0xFB46, 0xFBB1, 2},
    {0xFBD3, 0xFC5D, 2},   {0xFC64, 0xFD3D, 2},   {0xFD50, 0xFD8F, 2},   {0xFD92, 0xFDC7, 2},   {0xFDF0, 0xFDF9, 2},
    {0xFE00, 0xFE0F, 1},   {0xFE20, 0xFE2F, 1},   {0xFE33, 0xFE34, 1},   {0xFE4D, 0xFE4F, 1},   {0xFE71, 0xFE71, 2},
    {0xFE73, 0xFE73, 2},   {0xFE77, 0xFE77, 2},   {0xFE79, 0xFE79, 2},   {0xFE7B, 0xFE7B, 2},   {0xFE7D, 0xFE7D, 2},
    {0xFE7F, 0xFEFC, 2},   {0xFF10, 0xFF19, 1},   {0xFF21, 0xFF3A, 2},   {0xFF3F, 0xFF3F, 1},   {0xFF41, 0xFF5A, 2},
    {0xFF66, 0xFF9D, 2},   {0xFF9E, 0xFF9F, 1},   {0xFFA0, 0xFFBE, 2},   {0xFFC2, 0xFFC7, 2},   {0xFFCA, 0xFFCF, 2},
    {0xFFD2, 0xFFD7, 2},   {0xFFDA, 0xFFDC, 2},   {0x10000, 0x1000B, 2}, {0x1000D, 0x10026, 2}, {0x10028, 0x1003A, 2},
    {0x1003C, 0x1003D, 2}, {0x1003F, 0x1004D, 2}, {0x10050, 0x1005D, 2}, {0x10080, 0x100FA, 2}, {0x10140, 0x10174, 2},
    {0x101FD, 0x101FD, 1}, {0x10280, 0x1029C, 2}, {0x102A0, 0x102D0, 2}, {0x102E0, 0x102E0, 1}, {0x10300, 0x1031F, 2},
    {0x1032D, 0x1034A, 2}, {0x10350, 0x10375, 2}, {0x10376, 0x1037A, 1}, {0x10380, 0x1039D, 2}, {0x103A0, 0x103C3, 2},
    {0x103C8, 0x103CF, 2}, {0x103D1, 0x103D5, 2}, {0x10400, 0x1049D, 2}, {0x104A0, 0x104A9, 1}, {0x104B0, 0x104D3, 2},
    {0x104D8, 0x104FB, 2}, {0x10500, 0x10527, 2}, {0x10530, 0x10563, 2}, {0x10570, 0x1057A, 2}, {0x1057C, 0x1058A, 2},
    {0x1058C, 0x10592, 2}, {0x10594, 0x10595, 2}, {0x10597, 0x105A1, 2}, {0x105A3, 0x105B1, 2}, {0x105B3, 0x105B9, 2},
    {0x105BB, 0x105BC, 2}, {0x10600, 0x10736, 2}, {0x10740, 0x10755, 2}, {0x10760, 0x10767, 2}, {0x10780, 0x10785, 2},
    {0x10787, 0x107B0, 2}, {0x107B2, 0x107BA, 2}, {0x10800, 0x10805, 2}, {0x10808, 0x10808, 2}, {0x1080A, 0x10835, 2},
    {0x10837, 0x10838, 2}, {0x1083C, 0x1083C, 2}, {0x1083F, 0x10855, 2}, {0x10860, 0x10876, 2}, {0x10880, 0x1089E, 2},
    {0x108E0, 0x108F2, 2}, {0x108F4, 0x108F5, 2}, {0x10900, 0x10915, 2}, {0x10920, 0x10939, 2}, {0x10980, 0x109B7, 2},
    {0x109BE, 0x109BF, 2}, {0x10A00, 0x10A00, 2}, {0x10A01, 0x10A03, 1}, {0x10A05, 0x10A06, 1}, {0x10A0C, 0x10A0F, 1},
    {0x10A10, 0x10A13, 2}, {0x10A15, 0x10A17, 2}, {0x10A19, 0x10A35, 2}, {0x10A38, 0x10A3A, 1}, {0x10A3F, 0x10A3F, 1},
    {0x10A60, 0x10A7C, 2}, {0x10A80, 0x10A9C, 2}, {0x10AC0, 0x10AC7, 2}, {0x10AC9, 0x10AE4, 2}, {0x10AE5, 0x10AE6, 1},
    {0x10B00, 0x10B35, 2}, {0x10B40, 0x10B55, 2}, {0x10B60, 0x10B72, 2}, {0x10B80, 0x10B91, 2}, {0x10C00, 0x10C48, 2},
    {0x10C80, 0x10CB2, 2}, {0x10CC0, 0x10CF2, 2}, {0x10D00, 0x10D23, 2}, {0x10D24, 0x10D27, 1}, {0x10D30, 0x10D39, 1},
    {0x10E80, 0x10EA9, 2}, {0x10EAB, 0x10EAC, 1}, {0x10EB0, 0x10EB1, 2}, {0x10F00, 0x10F1C, 2}, {0x10F27, 0x10F27, 2},
    {0x10F30, 0x10F45, 2}, {0x10F46, 0x10F50, 1}, {0x10F70, 0x10F81, 2}, {0x10F82, 0x10F85, 1}, {0x10FB0, 0x10FC4, 2},
    {0x10FE0, 0x10FF6, 2}, {0x11000, 0x11002, 1}, {0x11003, 0x11037, 2}, {0x11038, 0x11046, 1}, {0x11066, 0x11070, 1},
    {0x11071, 0x11072, 2}, {0x11073, 0x11074, 1}, {0x11075, 0x11075, 2}, {0x1107F, 0x11082, 1}, {0x11083, 0x110AF, 2},
    {0x110B0, 0x110BA, 1}, {0x110C2, 0x110C2, 1}, {0x110D0, 0x110E8, 2}, {0x110F0, 0x110F9, 1}, {0x11100, 0x11102, 1},
    {0x11103, 0x11126, 2}, {0x11127, 0x11134, 1}, {0x11136, 0x1113F, 1}, {0x11144, 0x11144, 2}, {0x11145, 0x11146, 1},
    {0x11147, 0x11147, 2}, {0x11150, 0x11172, 2}, {0x11173, 0x11173, 1}, {0x11176, 0x11176, 2}, {0x11180, 0x11182, 1},
    {0x11183, 0x111B2, 2}, {0x111B3, 0x111C0, 1}, {0x111C1, 0x111C4, 2}, {0x111C9, 0x111CC, 1}, {0x111CE, 0x111D9, 1},
    {0x111DA, 0x111DA, 2}, {0x111DC, 0x111DC, 2}, {0x11200, 0x11211, 2}, {0x11213, 0x1122B, 2}, {0x1122C, 0x11237, 1},
    {0x1123E, 0x1123E, 1}, {0x11280, 0x11286, 2}, {0x11288, 0x11288, 2}, {0x1128A, 0x1128D, 2}, {0x1128F, 0x1129D, 2},
    {0x1129F, 0x112A8, 2}, {0x112B0, 0x112DE, 2}, {0x112DF, 0x112EA, 1}, {0x112F0, 0x112F9, 1}, {0x11300, 0x11303, 1},
    {0x11305, 0x1130C, 2}, {0x1130F, 0x11310, 2}, {0x11313, 0x11328, 2}, {0x1132A, 0x11330, 2}, {0x11332, 0x11333, 2},
    {0x11335, 0x11339, 2}, {0x1133B, 0x1133C, 1}, {0x1133D, 0x1133D, 2}, {0x1133E, 0x11344, 1}, {0x11347, 0x11348, 1},
    {0x1134B, 0x1134D, 1}, {0x11350, 0x11350, 2}, {0x11357, 0x11357, 1}, {0x1135D, 0x11361, 2}, {0x11362, 0x11363, 1},
    {0x11366, 0x1136C, 1}, {0x11370, 0x11374, 1}, {0x11400, 0x11434, 2}, {0x11435, 0x11446, 1}, {0x11447, 0x1144A, 2},
    {0x11450, 0x11459, 1}, {0x1145E, 0x1145E, 1}, {0x1145F, 0x11461, 2}, {0x11480, 0x114AF, 2}, {0x114B0, 0x114C3, 1},
    {0x114C4, 0x114C5, 2}, {0x114C7, 0x114C7, 2}, {0x114D0, 0x114D9, 1}, {0x11580, 0x115AE, 2}, {0x115AF, 0x115B5, 1},
    {0x115B8, 0x115C0, 1}, {0x115D8, 0x115DB, 2}, {0x115DC, 0x115DD, 1}, {0x11600, 0x1162F, 2}, {0x11630, 0x11640, 1},
    {0x11644, 0x11644, 2}, {0x11650, 0x11659, 1}, {0x11680, 0x116AA, 2}, {0x116AB, 0x116B7, 1}, {0x116B8, 0x116B8, 2},
    {0x116C0, 0x116C9, 1}, {0x11700, 0x1171A, 2}, {0x1171D, 0x1172B, 1}, {0x11730, 0x11739, 1}, {0x11740, 0x11746, 2},
    {0x11800, 0x1182B, 2}, {0x1182C, 0x1183A, 1}, {0x118A0, 0x118DF, 2}, {0x118E0, 0x118E9, 1}, {0x118FF, 0x11906, 2},
    {0x11909, 0x11909, 2}, {0x1190C, 0x11913, 2}, {0x11915, 0x11916, 2}, {0x11918, 0x1192F, 2}, {0x11930, 0x11935, 1},
    {0x11937, 0x11938, 1}, {0x1193B, 0x1193E, 1}, {0x1193F, 0x1193F, 2}, {0x11940, 0x11940, 1}, {0x11941, 0x11941, 2},
    {0x11942, 0x11943, 1}, {0x11950, 0x11959, 1}, {0x119A0, 0x119A7, 2}, {0x119AA, 0x119D0, 2}, {0x119D1, 0x119D7, 1},
    {0x119DA, 0x119E0, 1}, {0x119E1, 0x119E1, 2}, {0x119E3, 0x119E3, 2}, {0x119E4, 0x119E4, 1}, {0x11A00, 0x11A00, 2},
    {0x11A01, 0x11A0A, 1}, {0x11A0B, 0x11A32, 2}, {0x11A33, 0x11A39, 1}, {0x11A3A, 0x11A3A, 2}, {0x11A3B, 0x11A3E, 1},
    {0x11A47, 0x11A47, 1}, {0x11A50, 0x11A50, 2}, {0x11A51, 0x11A5B, 1}, {0x11A5C, 0x11A89, 2}, {0x11A8A, 0x11A99, 1},
    {0x11A9D, 0x11A9D, 2}, {0x11AB0, 0x11AF8, 2}, {0x11C00, 0x11C08, 2}, {0x11C0A, 0x11C2E, 2}, {0x11C2F, 0x11C36, 1},
    {0x11C38, 0x11C3F, 1}, {0x11C40, 0x11C40, 2}, {0x11C50, 0x11C59, 1}, {0x11C72, 0x11C8F, 2}, {0x11C92, 0x11CA7, 1},
    {0x11CA9, 0x11CB6, 1}, {0x11D00, 0x11D06, 2}, {0x11D08, 0x11D09, 2}, {0x11D0B, 0x11D30, 2}, {0x11D31, 0x11D36, 1},
    {0x11D3A, 0x11D3A, 1}, {0x11D3C, 0x11D3D, 1}, {0x11D3F, 0x11D45, 1}, {0x11D46, 0x11D46, 2}, {0x11D47, 0x11D47, 1},
    {0x11D50, 0x11D59, 1}, {0x11D60, 0x11D65, 2}, {0x11D67, 0x11D68, 2}, {0x11D6A, 0x11D89, 2}, {0x11D8A, 0x11D8E, 1},
    {0x11D90, 0x11D91, 1}, {0x11D93, 0x11D97, 1}, {0x11D98, 0x11D98, 2}, {0x11DA0, 0x11DA9, 1}, {0x11EE0, 0x11EF2, 2},
    {0x11EF3, 0x11EF6, 1}, {0x11FB0, 0x11FB0, 2}, {0x12000, 0x12399, 2}, {0x12400, 0x1246E, 2}, {0x12480, 0x12543, 2},
    {0x12F90, 0x12FF0, 2}, {0x13000, 0x1342E, 2}, {0x14400, 0x14646, 2}, {0x16800, 0x16A38, 2}, {0x16A40, 0x16A5E, 2},
    {0x16A60, 0x16A69, 1}, {0x16A70, 0x16ABE, 2}, {0x16AC0, 0x16AC9, 1}, {0x16AD0, 0x16AED, 2}, {0x16AF0, 0x16AF4, 1},
    {0x16B00, 0x16B2F, 2}, {0x16B30, 0x16B36, 1}, {0x16B40, 0x16B43, 2}, {0x16B50, 0x16B59, 1}, {0x16B63, 0x16B77, 2},
    {0x16B7D, 0x16B8F, 2}, {0x16E40, 0x16E7F, 2}, {0x16F00, 0x16F4A, 2}, {0x16F4F, 0x16F4F, 1}, {0x16F50, 0x16F50, 2},
    {0x16F51, 0x16F87, 1}, {0x16F8F, 0x16F92, 1}, {0x16F93, 0x16F9F, 2}, {0x16FE0, 0x16FE1, 2}, {0x16FE3, 0x16FE3, 2},
    {0x16FE4, 0x16FE4, 1}, {0x16FF0, 0x16FF1, 1}, {0x17000, 0x187F7, 2}, {0x18800, 0x18CD5, 2}, {0x18D00, 0x18D08, 2},
    {0x1AFF0, 0x1AFF3, 2}, {0x1AFF5, 0x1AFFB, 2}, {0x1AFFD, 0x1AFFE, 2}, {0x1B000, 0x1B122, 2}, {0x1B150, 0x1B152, 2},
    {0x1B164, 0x1B167, 2}, {0x1B170, 0x1B2FB, 2}, {0x1BC00, 0x1BC6A, 2}, {0x1BC70, 0x1BC7C, 2}, {0x1BC80, 0x1BC88, 2},
    {0x1BC90, 0x1BC99, 2}, {0x1BC9D, 0x1BC9E, 1}, {0x1CF00, 0x1CF2D, 1}, {0x1CF30, 0x1CF46, 1}, {0x1D165, 0x1D169, 1},
    {0x1D16D, 0x1D172, 1}, {0x1D17B, 0x1D182, 1}, {0x1D185, 0x1D18B, 1}, {0x1D1AA, 0x1D1AD, 1}, {0x1D242, 0x1D244, 1},
    {0x1D400, 0x1D454, 2}, {0x1D456, 0x1D49C, 2}, {0x1D49E, 0x1D49F, 2}, {0x1D4A2, 0x1D4A2, 2}, {0x1D4A5, 0x1D4A6, 2},
    {0x1D4A9, 0x1D4AC, 2}, {0x1D4AE, 0x1D4B9, 2}, {0x1D4BB, 0x1D4BB, 2}, {0x1D4BD, 0x1D4C3, 2}, {0x1D4C5, 0x1D505, 2},
    {0x1D507, 0x1D50A, 2}, {0x1D50D, 0x1D514, 2}, {0x1D516, 0x1D51C, 2}, {0x1D51E, 0x1D539, 2}, {0x1D53B, 0x1D53E, 2},
    {0x1D540, 0x1D544, 2}, {0x1D546, 0x1D546, 2}, {0x1D54A, 0x1D550, 2}, {0x1D552, 0x1D6A5, 2}, {0x1D6A8, 0x1D6C0, 2},
    {0x1D6C2, 0x1D6DA, 2}, {0x1D6DC, 0x1D6FA, 2}, {0x1D6FC, 0x1D714, 2}, {0x1D716, 0x1D734, 2}, {0x1D736, 0x1D74E, 2},
    {0x1D750, 0x1D76E, 2}, {0x1D770, 0x1D788, 2}, {0x1D78A, 0x1D7A8, 2}, {0x1D7AA, 0x1D7C2, 2}, {0x1D7C4, 0x1D7CB, 2},
    {0x1D7CE, 0x1D7FF, 1}, {0x1DA00, 0x1DA36, 1}, {0x1DA3B, 0x1DA6C, 1}, {0x1DA75, 0x1DA75, 1}, {0x1DA84, 0x1DA84, 1},
    {0x1DA9B, 0x1DA9F, 1}, {0x1DAA1, 0x1DAAF, 1}, {0x1DF00, 0x1DF1E, 2}, {0x1E000, 0x1E006, 1}, {0x1E008, 0x1E018, 1},
    {0x1E01B, 0x1E021, 1}, {0x1E023, 0x1E024, 1}, {0x1E026, 0x1E02A, 1}, {0x1E100, 0x1E12C, 2}, {0x1E130, 0x1E136, 1},
    {0x1E137, 0x1E13D, 2}, {0x1E140, 0x1E149, 1}, {0x1E14E, 0x1E14E, 2}, {0x1E290, 0x1E2AD, 2}, {0x1E2AE, 0x1E2AE, 1},
    {0x1E2C0, 0x1E2EB, 2}, {0x1E2EC, 0x1E2F9, 1}, {0x1E7E0, 0x1E7E6, 2}, {0x1E7E8, 0x1E7EB, 2}, {0x1E7ED, 0x1E7EE, 2},
    {0x1E7F0, 0x1E7FE, 2}, {0x1E800, 0x1E8C4, 2}, {0x1E8D0, 0x1E8D6, 1}, {0x1E900, 0x1E943, 2}, {0x1E944, 0x1E94A, 1},
    {0x1E94B, 0x1E94B, 2}, {0x1E950, 0x1E959, 1}, {0x1EE00, 0x1EE03, 2}, {0x1EE05, 0x1EE1F, 2}, {0x1EE21, 0x1EE22, 2},
    {0x1EE24, 0x1EE24, 2}, {0x1EE27, 0x1EE27, 2}, {0x1EE29, 0x1EE32, 2}, {0x1EE34, 0x1EE37, 2}, {0x1EE39, 0x1EE39, 2},
    {0x1EE3B, 0x1EE3B, 2}, {0x1EE42, 0x1EE42, 2}, {0x1EE47, 0x1EE47, 2}, {0x1EE49, 0x1EE49, 2}, {0x1EE4B, 0x1EE4B, 2},
    {0x1EE4D, 0x1EE4F, 2}, {0x1EE51, 0x1EE52, 2}, {0x1EE54, 0x1EE54, 2}, {0x1EE57, 0x1EE57, 2}, {0x1EE59, 0x1EE59, 2},
    {0x1EE5B, 0x1EE5B, 2}, {0x1EE5D, 0x1EE5D, 2}, {0x1EE5F, 0x1EE5F, 2}, {0x1EE61, 0x1EE62, 2}, {0x1EE64, 0x1EE64, 2},
    {0x1EE67, 0x1EE6A, 2}, {0x1EE6C, 0x1EE72, 2}, {0x1EE74, 0x1EE77, 2}, {0x1EE79, 0x1EE7C, 2}, {0x1EE7E, 0x1EE7E, 2},
    {0x1EE80, 0x1EE89, 2}, {0x1EE8B, 0x1EE9B, 2}, {0x1EEA1, 0x1EEA3, 2}, {0x1EEA5, 0x1EEA9, 2}, {0x1EEAB, 0x1EEBB, 2},
    {0x1FBF0, 0x1FBF9, 1}, {0x20000, 0x2A6DF, 2}, {0x2A700, 0x2B738, 2}, {0x2B740, 0x2B81D, 2}, {0x2B820, 0x2CEA1, 2},
    {0x2CEB0, 0x2EBE0, 2}, {0x2F800, 0x2FA1D, 2}, {0x30000, 0x3134A, 2}, {0xE0100, 0xE01EF, 1},
};

struct CodeRange {
  char32_t lo;
  char32_t hi;
};

// Escaped by `char::escape_debug` above ASCII and below plane 15 (Unicode 14).
constexpr CodeRange kEscapedRanges[] = {
    {0x80, 0xA0},       {0xAD, 0xAD},       {0x300, 0x36F},     {0x483, 0x489},     {0x591, 0x5BD},
    {0x5BF, 0x5BF},     {0x5C1, 0x5C2},     {0x5C4, 0x5C5},     {0x5C7, 0x5C7},     {0x600, 0x605},
    {0x610, 0x61A},     {0x61C, 0x61C},     {0x64B, 0x65F},     {0x670, 0x670},     {0x6D6, 0x6DD},
    {0x6DF, 0x6E4},     {0x6E7, 0x6E8},     {0x6EA, 0x6ED},     {0x70F, 0x70F},     {0x711, 0x711},
    {0x730, 0x74A},     {0x7A6, 0x7B0},     {0x7EB, 0x7F3},     {0x7FD, 0x7FD},     {0x816, 0x819},
    {0x81B, 0x823},     {0x825, 0x827},     {0x829, 0x82D},     {0x859, 0x85B},     {0x890, 0x891},
    {0x898, 0x89F},     {0x8CA, 0x902},     {0x93A, 0x93A},     {0x93C, 0x93C},     {0x941, 0x948},
    {0x94D, 0x94D},     {0x951, 0x957},     {0x962, 0x963},     {0x981, 0x981},     {0x9BC, 0x9BC},
    {0x9BE, 0x9BE},     {0x9C1, 0x9C4},     {0x9CD, 0x9CD},     {0x9D7, 0x9D7},     {0x9E2, 0x9E3},
    {0x9FE, 0x9FE},     {0xA01, 0xA02},     {0xA3C, 0xA3C},     {0xA41, 0xA42},     {0xA47, 0xA48},
    {0xA4B, 0xA4D},     {0xA51, 0xA51},     {0xA70, 0xA71},     {0xA75, 0xA75},     {0xA81, 0xA82},
    {0xABC, 0xABC},     {0xAC1, 0xAC5},     {0xAC7, 0xAC8},     {0xACD, 0xACD},     {0xAE2, 0xAE3},
    {0xAFA, 0xAFF},     {0xB01, 0xB01},     {0xB3C, 0xB3C},     {0xB3E, 0xB3F},     {0xB41, 0xB44},
    {0xB4D, 0xB4D},     {0xB55, 0xB57},     {0xB62, 0xB63},     {0xB82, 0xB82},     {0xBBE, 0xBBE},
    {0xBC0, 0xBC0},     {0xBCD, 0xBCD},     {0xBD7, 0xBD7},     {0xC00, 0xC00},     {0xC04, 0xC04},
    {0xC3C, 0xC3C},     {0xC3E, 0xC40},     {0xC46, 0xC48},     {0xC4A, 0xC4D},     {0xC55, 0xC56},
    {0xC62, 0xC63},     {0xC81, 0xC81},     {0xCBC, 0xCBC},     {0xCBF, 0xCBF},     {0xCC2, 0xCC2},
    {0xCC6, 0xCC6},     {0xCCC, 0xCCD},     {0xCD5, 0xCD6},     {0xCE2, 0xCE3},     {0xD00, 0xD01},
    {0xD3B, 0xD3C},     {0xD3E, 0xD3E},     {0xD41, 0xD44},     {0xD4D, 0xD4D},     {0xD57, 0xD57},
    {0xD62, 0xD63},     {0xD81, 0xD81},     {0xDCA, 0xDCA},     {0xDCF, 0xDCF},     {0xDD2, 0xDD4},
    {0xDD6, 0xDD6},     {0xDDF, 0xDDF},     {0xE31, 0xE31},     {0xE34, 0xE3A},     {0xE47, 0xE4E},
    {0xEB1, 0xEB1},     {0xEB4, 0xEBC},     {0xEC8, 0xECD},     {0xF18, 0xF19},     {0xF35, 0xF35},
    {0xF37, 0xF37},     {0xF39, 0xF39},     {0xF71, 0xF7E},     {0xF80, 0xF84},     {0xF86, 0xF87},
    {0xF8D, 0xF97},     {0xF99, 0xFBC},     {0xFC6, 0xFC6},     {0x102D, 0x1030},   {0x1032, 0x1037},
    {0x1039, 0x103A},   {0x103D, 0x103E},   {0x1058, 0x1059},   {0x105E, 0x1060},   {0x1071, 0x1074},
    {0x1082, 0x1082},   {0x1085, 0x1086},   {0x108D, 0x108D},   {0x109D, 0x109D},   {0x135D, 0x135F},
    {0x1680, 0x1680},   {0x1712, 0x1714},   {0x1732, 0x1733},   {0x1752, 0x1753},   {0x1772, 0x1773},
    {0x17B4, 0x17B5},   {0x17B7, 0x17BD},   {0x17C6, 0x17C6},   {0x17C9, 0x17D3},   {0x17DD, 0x17DD},
    {0x180B, 0x180F},   {0x1885, 0x1886},   {0x18A9, 0x18A9},   {0x1920, 0x1922},   {0x1927, 0x1928},
    {0x1932, 0x1932},   {0x1939, 0x193B},   {0x1A17, 0x1A18},   {0x1A1B, 0x1A1B},   {0x1A56, 0x1A56},
    {0x1A58, 0x1A5E},   {0x1A60, 0x1A60},   {0x1A62, 0x1A62},   {0x1A65, 0x1A6C},   {0x1A73, 0x1A7C},
    {0x1A7F, 0x1A7F},   {0x1AB0, 0x1ACE},   {0x1B00, 0x1B03},   {0x1B34, 0x1B3A},   {0x1B3C, 0x1B3C},
    {0x1B42, 0x1B42},   {0x1B6B, 0x1B73},   {0x1B80, 0x1B81},   {0x1BA2, 0x1BA5},   {0x1BA8, 0x1BA9},
    {0x1BAB, 0x1BAD},   {0x1BE6, 0x1BE6},   {0x1BE8, 0x1BE9},   {0x1BED, 0x1BED},   {0x1BEF, 0x1BF1},
    {0x1C2C, 0x1C33},   {0x1C36, 0x1C37},   {0x1CD0, 0x1CD2},   {0x1CD4, 0x1CE0},   {0x1CE2, 0x1CE8},
    {0x1CED, 0x1CED},   {0x1CF4, 0x1CF4},   {0x1CF8, 0x1CF9},   {0x1DC0, 0x1DFF},   {0x2000, 0x200F},
    {0x2028, 0x202F},   {0x205F, 0x2064},   {0x2066, 0x206F},   {0x20D0, 0x20F0},   {0x2CEF, 0x2CF1},
    {0x2D7F, 0x2D7F},   {0x2DE0, 0x2DFF},   {0x3000, 0x3000},   {0x302A, 0x302F},   {0x3099, 0x309A},
    {0xA66F, 0xA672},   {0xA674, 0xA67D},   {0xA69E, 0xA69F},   {0xA6F0, 0xA6F1},   {0xA802, 0xA802},
    {0xA806, 0xA806},   {0xA80B, 0xA80B},   {0xA825, 0xA826},   {0xA82C, 0xA82C},   {0xA8C4, 0xA8C5},
    {0xA8E0, 0xA8F1},   {0xA8FF, 0xA8FF},   {0xA926, 0xA92D},   {0xA947, 0xA951},   {0xA980, 0xA982},
    {0xA9B3, 0xA9B3},   {0xA9B6, 0xA9B9},   {0xA9BC, 0xA9BD},   {0xA9E5, 0xA9E5},   {0xAA29, 0xAA2E},
    {0xAA31, 0xAA32},   {0xAA35, 0xAA36},   {0xAA43, 0xAA43},   {0xAA4C, 0xAA4C},   {0xAA7C, 0xAA7C},
    {0xAAB0, 0xAAB0},   {0xAAB2, 0xAAB4},   {0xAAB7, 0xAAB8},   {0xAABE, 0xAABF},   {0xAAC1, 0xAAC1},
    {0xAAEC, 0xAAED},   {0xAAF6, 0xAAF6},   {0xABE5, 0xABE5},   {0xABE8, 0xABE8},   {0xABED, 0xABED},
    {0xE000, 0xF8FF},   {0xFB1E, 0xFB1E},   {0xFE00, 0xFE0F},   {0xFE20, 0xFE2F},   {0xFEFF, 0xFEFF},
    {0xFF9E, 0xFF9F},   {0xFFF9, 0xFFFB},   {0x101FD, 0x101FD}, {0x102E0, 0x102E0}, {0x10376, 0x1037A},
    {0x10A01, 0x10A03}, {0x10A05, 0x10A06}, {0x10A0C, 0x10A0F}, {0x10A38, 0x10A3A}, {0x10A3F, 0x10A3F},
    {0x10AE5, 0x10AE6}, {0x10D24, 0x10D27}, {0x10EAB, 0x10EAC}, {0x10F46, 0x10F50}, {0x10F82, 0x10F85},
    {0x11001, 0x11001}, {0x11038, 0x11046}, {0x11070, 0x11070}, {0x11073, 0x11074}, {0x1107F, 0x11081},
    {0x110B3, 0x110B6}, {0x110B9, 0x110BA}, {0x110BD, 0x110BD}, {0x110C2, 0x110C2}, {0x110CD, 0x110CD},
    {0x11100, 0x11102}, {0x11127, 0x1112B}, {0x1112D, 0x11134}, {0x11173, 0x11173}, {0x11180, 0x11181},
    {0x111B6, 0x111BE}, {0x111C9, 0x111CC}, {0x111CF, 0x111CF}, {0x1122F, 0x11231}, {0x11234, 0x11234},
    {0x11236, 0x11237}, {0x1123E, 0x1123E}, {0x112DF, 0x112DF}, {0x112E3, 0x112EA}, {0x11300, 0x11301},
    {0x1133B, 0x1133C}, {0x11340, 0x11340}, {0x11366, 0x1136C}, {0x11370, 0x11374}, {0x11438, 0x1143F},
    {0x11442, 0x11444}, {0x11446, 0x11446}, {0x1145E, 0x1145E}, {0x114B3, 0x114B8}, {0x114BA, 0x114BA},
    {0x114BF, 0x114C0}, {0x114C2, 0x114C3}, {0x115B2, 0x115B5}, {0x115BC, 0x115BD}, {0x115BF, 0x115C0},
    {0x115DC, 0x115DD}, {0x11633, 0x1163A}, {0x1163D, 0x1163D}, {0x1163F, 0x11640}, {0x116AB, 0x116AB},
    {0x116AD, 0x116AD}, {0x116B0, 0x116B5}, {0x116B7, 0x116B7}, {0x1171D, 0x1171F}, {0x11722, 0x11725},
    {0x11727, 0x1172B}, {0x1182F, 0x11837}, {0x11839, 0x1183A}, {0x1193B, 0x1193C}, {0x1193E, 0x1193E},
    {0x11943, 0x11943}, {0x119D4, 0x119D7}, {0x119DA, 0x119DB}, {0x119E0, 0x119E0}, {0x11A01, 0x11A0A},
    {0x11A33, 0x11A38}, {0x11A3B, 0x11A3E}, {0x11A47, 0x11A47}, {0x11A51, 0x11A56}, {0x11A59, 0x11A5B},
    {0x11A8A, 0x11A96}, {0x11A98, 0x11A99}, {0x11C30, 0x11C36}, {0x11C38, 0x11C3D}, {0x11C3F, 0x11C3F},
    {0x11C92, 0x11CA7}, {0x11CAA, 0x11CB0}, {0x11CB2, 0x11CB3}, {0x11CB5, 0x11CB6}, {0x11D31, 0x11D36},
    {0x11D3A, 0x11D3A}, {0x11D3C, 0x11D3D}, {0x11D3F, 0x11D45}, {0x11D47, 0x11D47}, {0x11D90, 0x11D91},
    {0x11D95, 0x11D95}, {0x11D97, 0x11D97}, {0x11EF3, 0x11EF4}, {0x13430, 0x13438}, {0x16AF0, 0x16AF4},
    {0x16B30, 0x16B36}, {0x16F4F, 0x16F4F}, {0x16F8F, 0x16F92}, {0x16FE4, 0x16FE4}, {0x1BC9D, 0x1BC9E},
    {0x1BCA0, 0x1BCA3}, {0x1CF00, 0x1CF2D}, {0x1CF30, 0x1CF46}, {0x1D165, 0x1D165}, {0x1D167, 0x1D169},
    {0x1D16E, 0x1D182}, {0x1D185, 0x1D18B}, {0x1D1AA, 0x1D1AD}, {0x1D242, 0x1D244}, {0x1DA00, 0x1DA36},
    {0x1DA3B, 0x1DA6C}, {0x1DA75, 0x1DA75}, {0x1DA84, 0x1DA84}, {0x1DA9B, 0x1DA9F}, {0x1DAA1, 0x1DAAF},
    {0x1E000, 0x1E006}, {0x1E008, 0x1E018}, {0x1E01B, 0x1E021}, {0x1E023, 0x1E024}, {0x1E026, 0x1E02A},
    {0x1E130, 0x1E136}, {0x1E2AE, 0x1E2AE}, {0x1E2EC, 0x1E2EF}, {0x1E8D0, 0x1E8D6}, {0x1E944, 0x1E94A},
    {0xE0001, 0xE0001}, {0xE0020, 0xE007F}, {0xE0100, 0xE01EF},
};

// The entry of a table of sorted, disjoint ranges that holds `c`, or null.
template <class Range, std::size_t N>
const Range* find_range(const Range (&table)[N], char32_t c) {
  std::size_t lo = 0;
  std::size_t hi = N;
  while (lo < hi) {
    std::size_t mid = (lo + hi) / 2;
    if (c < table[mid].lo)
      hi = mid;
    else if (c > table[mid].hi)
      lo = mid + 1;
    else
      return &table[mid];
  }
  return nullptr;
}

bool needs_unicode_escape(char32_t c) {
  if (c < 0x20 || c == 0x7F) return true;
  if (c < 0x80) return false;
  if (c >= 0xF0000) return true;  // private use planes
  return find_range(kEscapedRanges, c) != nullptr;
}

int xid_class(char32_t cp) {
  const XidRange* r = find_range(kXidRanges, cp);
  return r ? r->kind : 0;
}

}  // namespace

}  // namespace calyxo::syntax
