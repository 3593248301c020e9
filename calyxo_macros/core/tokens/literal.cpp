/*
 * Finds where Rust literals end, checks their bodies, and derives their kind, suffix and string
 * value from the source text. The scanners take a text and a byte offset and return offsets past
 * what they matched; they look for the end and leave escapes unjudged. The body checkers then work
 * on the text between the quotes, so their error offsets count from the start of the body. Getting
 * a string's value joins these steps in order: find the closing quote, make sure only a suffix
 * follows, then decode the body. No state is kept between calls.
 */
#include "tokens/literal.hpp"

#include <utility>

#include "messages/messages.hpp"
#include "tokens/unicode.hpp"

namespace calyxo::tokens {

using messages::Message;

namespace {

// Builds the failure result: in the body checkers a set optional means an error and an empty one
// means success.
std::optional<EscapeError> escape_error(std::size_t at, std::string message) {
  return EscapeError{at, std::move(message)};
}

// Eats digits and underscores; true if a digit was seen.
bool eat_digits(std::string_view s, std::size_t& i, bool hex) {
  // Underscores move `i` but do not count as digits, so `__` is consumed and the result is still
  // false.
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

}  // namespace

// ---------------------------------------------------------------------------
// Quoted literal bodies

// Checks the body of a quoted literal (between the quotes) and, when `out`
// is given, appends its value (UTF-8 for text, raw bytes for byte and C
// strings' `\x` escapes).
std::optional<EscapeError> unescape(std::string_view body, Quote q, std::string* out) {
  if (q == Quote::Str) {
    // Most strings hold plain ASCII without escapes: their value is the body.
    bool plain = true;
    // A character that needs decoding or may be an error sends the whole body to the loop below,
    // which starts again from the first byte.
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
  // Counts values, not bytes, and is needed for the check at the end that a character or byte
  // literal holds exactly one.
  std::size_t count = 0;
  while (i < body.size()) {
    // Errors about a whole character or escape point here, at its first byte; errors about one bad
    // digit use `i` instead.
    const std::size_t at = i;
    char32_t c = cp_at(body, i);
    i = next_at(body, i);
    if (c == '\\') {
      char32_t e = cp_at(body, i);
      // `i` is still at the line break, so the loop below removes it along with the whitespace.
      // Nothing is counted or appended. In single quotes a backslash before a line break ends up
      // as an unknown escape.
      if (!is_single(q) && (e == '\n' || (e == '\r' && byte_at(body, i + 1) == '\n'))) {
        // Line continuation: the newline and the whitespace after it vanish.
        while (i < body.size() && (body[i] == ' ' || body[i] == '\t' || body[i] == '\n' || body[i] == '\r')) ++i;
        continue;
      }
      if (e == kEof) return escape_error(at, messages::format(Message::InvalidTrailingSlash));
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
        // Needs exactly two hex digits. A body that ends too early is reported at the backslash, a
        // wrong digit at the digit itself.
        case 'x': {
          char32_t h = cp_at(body, i);
          if (h == kEof) return escape_error(at, messages::format(Message::NumericEscapeTooShort));
          if (hex_value(h) < 0)
            return escape_error(i, messages::format(Message::InvalidNumericEscapeCharacter, {show_char(h)}));
          i = next_at(body, i);
          char32_t l = cp_at(body, i);
          if (l == kEof) return escape_error(at, messages::format(Message::NumericEscapeTooShort));
          if (hex_value(l) < 0)
            return escape_error(i, messages::format(Message::InvalidNumericEscapeCharacter, {show_char(l)}));
          i = next_at(body, i);
          unsigned value = static_cast<unsigned>(hex_value(h) * 16 + hex_value(l));
          // `\x7F` is 7 * 16 + 15 = 127, the highest value for characters and ordinary strings.
          // `\xFF` (255) passes only in the byte and C forms.
          if (value > 0x7F && (q == Quote::Char || q == Quote::Str))
            return escape_error(at, messages::format(Message::OutOfRangeHexEscape));
          if (value == 0 && q == Quote::CStr)
            return escape_error(at, messages::format(Message::NullInCString));
          // Handled here and not by the shared tail below, because encoding 0xFF as UTF-8 would
          // append two bytes instead of one.
          ++count;
          if (out) *out += static_cast<char>(value);  // a byte, also above 0x7F
          continue;
        }
        case 'u': {
          if (byte_at(body, i) != '{') return escape_error(at, messages::format(Message::IncorrectUnicodeEscape));
          ++i;
          char32_t d = cp_at(body, i);
          if (d == kEof) return escape_error(at, messages::format(Message::UnterminatedUnicodeEscape));
          if (d == '_') return escape_error(i, messages::format(Message::InvalidUnicodeEscapeStart));
          if (d == '}') return escape_error(at, messages::format(Message::EmptyUnicodeEscape));
          std::uint32_t value = 0;
          int digits = 0;
          for (;;) {
            d = cp_at(body, i);
            if (d == kEof) return escape_error(at, messages::format(Message::UnterminatedUnicodeEscape));
            if (d == '}') {
              ++i;
              break;
            }
            if (d != '_') {
              int h = hex_value(d);
              if (h < 0)
                return escape_error(i, messages::format(Message::InvalidUnicodeEscapeCharacter, {show_char(d)}));
              ++digits;
              if (digits <= 6) value = value * 16 + static_cast<std::uint32_t>(h);
            }
            i = next_at(body, i);
          }
          if (digits > 6) return escape_error(at, messages::format(Message::OverlongUnicodeEscape));
          // Tested after the braces and digits, so a malformed escape is reported as malformed
          // even in a byte literal.
          if (is_bytes(q)) return escape_error(at, messages::format(Message::UnicodeEscapeInByteString));
          // Surrogates and numbers above 0x10FFFF are not Unicode scalar values, so a Rust `char`
          // cannot hold them.
          if (value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
            return escape_error(at, messages::format(Message::InvalidUnicodeCharacterEscape));
          if (value == 0 && q == Quote::CStr)
            return escape_error(at, messages::format(Message::NullInCString));
          v = value;
          break;
        }
        default:
          return escape_error(
              at, messages::format(q == Quote::Byte || q == Quote::ByteStr ? Message::UnknownByteEscape
                                                                           : Message::UnknownCharacterEscape,
                                   {show_char(e)}));
      }
      if (v == 0 && q == Quote::CStr) return escape_error(at, messages::format(Message::NullInCString));
      ++count;
      if (out) append_utf8(*out, v);
      continue;
    }
    if (c == '\r') {
      // CRLF is a newline (the compiler normalises it); a lone CR is not allowed.
      if (!is_single(q) && byte_at(body, i) == '\n') {
        ++i;
        // The pair counts as one value and is appended as a single LF.
        ++count;
        if (out) *out += '\n';
        continue;
      }
      if (is_single(q))
        return escape_error(at, messages::format(q == Quote::Byte ? Message::ByteMustBeEscaped
                                                                  : Message::CharacterMustBeEscaped,
                                                 {"\\r"}));
      return escape_error(at, messages::format(Message::BareCrInString));
    }
    // These three must be written as escapes between single quotes, while a string may hold them
    // as they are.
    if (is_single(q) && (c == '\n' || c == '\t' || c == '\'')) {
      const std::string_view shown = c == '\n' ? "\\n" : c == '\t' ? "\\t" : "'";
      return escape_error(at, messages::format(q == Quote::Byte ? Message::ByteMustBeEscaped
                                                                : Message::CharacterMustBeEscaped,
                                               {shown}));
    }
    if (!is_single(q) && c == '"') return escape_error(at, messages::format(Message::UnescapedDoubleQuote));
    if (is_bytes(q) && c >= 0x80)
      return escape_error(
          at, messages::format(q == Quote::Byte ? Message::NonAsciiInByteLiteral : Message::NonAsciiInByteString));
    if (q == Quote::CStr && c == 0) return escape_error(at, messages::format(Message::NullInCString));
    ++count;
    if (out) append_utf8(*out, c);
  }
  if (is_single(q)) {
    if (count == 0)
      return escape_error(
          0, messages::format(q == Quote::Byte ? Message::EmptyByteLiteral : Message::EmptyCharacterLiteral));
    if (count > 1)
      return escape_error(0, messages::format(q == Quote::Byte ? Message::ByteLiteralOfOneByte
                                                               : Message::CharacterLiteralOfOneCodepoint));
  }
  return std::nullopt;
}

// Checks a raw string body; with `out`, appends its value (CRLF read as LF).
std::optional<EscapeError> check_raw(std::string_view body, Quote q, std::string* out) {
  // Raw strings have no escapes, so a backslash is copied like any other byte, and multi-byte
  // characters pass through byte by byte.
  for (std::size_t i = 0; i < body.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(body[i]);
    if (c == '\r') {
      if (byte_at(body, i + 1) != '\n') return escape_error(i, messages::format(Message::BareCrInRawString));
      // Only the CR is dropped; the LF is appended on the next turn, so the four bytes `a`, CR,
      // LF, `b` give three.
      continue;
    }
    if (q == Quote::ByteStr && c >= 0x80) return escape_error(i, messages::format(Message::NonAsciiInRawByteString));
    if (q == Quote::CStr && c == 0) return escape_error(i, messages::format(Message::NullInCString));
    if (out) *out += static_cast<char>(c);
  }
  return std::nullopt;
}

// ---------------------------------------------------------------------------
// Literal scanning shared by the lexer and the literal queries

// Past the end of an identifier's continuation characters from `i`.
std::size_t eat_ident(std::string_view s, std::size_t i) {
  // Does not check that the first character may start an identifier; that is up to the caller.
  // ASCII is decided on the byte alone, and other characters are decoded and stepped over whole.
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

// Returns `i` unchanged when no suffix starts there, so callers can compare the result with the
// text's size to see whether anything else follows.
std::size_t eat_suffix(std::string_view s, std::size_t i) {
  if (!is_id_start(cp_at(s, i))) return i;
  return eat_ident(s, next_at(s, i));
}

// Rust has no raw form of these names: `r#fn` is an identifier, `r#self` is not.
bool is_raw_forbidden(std::string_view name) {
  return name == "self" || name == "super" || name == "crate" || name == "Self" || name == "_";
}

// Scans a number starting with a digit at `start`, as the compiler does: `1.`
// and `1e5` are floats, `1.foo` and `1..2` are an integer and more tokens.
NumberScan scan_number(std::string_view s, std::size_t start) {
  // `s[start]` must be a digit, as it is taken without a test. For `2.5e-3f32` from 0, the digits,
  // dot and exponent end at 6, so `suffix_start` is 6 and `end` is 9.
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
      // Only base 16 takes letters. Bases 2 and 8 take any decimal digit, so `0b12` is scanned as
      // one number.
      if (!eat_digits(s, i, r.base == 16)) {
        // A prefix with no digit after it, as in `0x` or `0x_`, is flagged and cannot go on as a
        // float.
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
      // An exponent after the dot is looked for only when a digit follows the dot. In `1.e5` the
      // dot was not taken at all, since `e` can start an identifier.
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
      // `1e+` is still scanned as a float, with the missing exponent digits flagged for the
      // caller.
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
    // Only an escaped backslash or quote has to be skipped as a pair, since no other escape can
    // hide the closing quote. For `"a\"b"` the quote at 3 is passed over and the result is 6.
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
  // One character followed by a quote is accepted at once, which lets `'/'` through although the
  // loop below stops at a slash. A backslash is excluded because the quote after it would be
  // escaped.
  if (c1 != kEof && c1 != '\\' && byte_at(s, after1) == '\'') return after1 + 1;
  for (;;) {
    char32_t c = cp_at(s, i);
    if (c == '\'') return i + 1;
    if (c == kEof || c == '/') return std::string_view::npos;
    if (c == '\n' && byte_at(s, i + 1) != '\'') return std::string_view::npos;
    // The character after the backslash is skipped too: in `'\''` the quote at 2 is passed over,
    // the one at 3 closes, and the result is 4.
    if (c == '\\') {
      i = next_at(s, i);
      if (i < s.size()) i = next_at(s, i);
    } else {
      i = next_at(s, i);
    }
  }
}

// Scans a raw string whose hashes or opening quote start at `h`.
RawScan scan_raw(std::string_view s, std::size_t h) {
  RawScan r;
  std::size_t i = h;
  while (byte_at(s, i) == '#') ++i;
  r.hashes = i - h;
  if (byte_at(s, i) != '"') {
    // Records where the opening quote was expected; `terminated` is not set.
    r.bad_at = i;
    return r;
  }
  r.body_start = ++i;
  while (i < s.size()) {
    if (s[i] == '"') {
      std::size_t k = i + 1;
      std::size_t n = 0;
      // A quote closes the string only with as many hashes after it as before the opening one. In
      // `r#"a"b"#` the quote at 4 has none and is content; the one at 6 has its hash, so
      // `body_end` is 6 and `end` is 8. Hashes beyond that number are left unread.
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
    // A quote at `h` means a raw string only if an `r` came before it. For `b"` and `c"`, `h` is
    // still `i + 1` and `c` is not `r`, so they go on to the ordinary quote handling.
    if (byte_at(t, h) == '#' || (byte_at(t, h) == '"' && (h > i + 1 || c == 'r'))) {
      RawScan r = scan_raw(t, h);
      return r.terminated ? r.end : std::string_view::npos;
    }
    quote = i + 1;
  }
  const unsigned char qc = byte_at(t, quote);
  if (qc == '"') return scan_double_quoted(t, quote);
  // A single quote may stand alone or after `b`; after `c` or `r` the text is not a literal.
  if (qc == '\'' && (quote == i || c == 'b')) return scan_single_quoted(t, quote);
  return std::string_view::npos;
}

}  // namespace

// Quoted forms are told apart by their first characters alone, without looking for the closing
// quote, so the text should already be a whole literal.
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
    // `1f32` is a float by its suffix alone. `0b1f32` has the same suffix but base 2, so it stays
    // an integer.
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

// For `1u8` the suffix starts at 1 and the result is `u8`. An empty result stands both for no
// suffix and for text that is not a literal. The view points into `text` and must not outlive its
// characters.
std::string_view literal_suffix(std::string_view text) {
  std::size_t at = suffix_start(text);
  if (at == std::string_view::npos || at > text.size()) return {};
  return text.substr(at);
}

std::optional<std::string> plain_string_value(std::string_view text) {
  // The size test keeps a lone `"` from serving as both the opening and the closing quote. Raw
  // strings fail at the front and suffixed ones at the back.
  if (text.size() < 2 || text.front() != '"' || text.back() != '"') return std::nullopt;
  return string_literal_value(text);
}

std::optional<std::string> string_literal_value(std::string_view text) {
  const unsigned char c = byte_at(text, 0);
  std::string value;
  if (c == '"') {
    std::size_t close = scan_double_quoted(text, 0);
    if (close == std::string_view::npos) return std::nullopt;
    if (eat_suffix(text, close) != text.size()) return std::nullopt;
    // `close` is one past the quote, so the body is `close - 2` bytes long: for `"ab"` it is 4 - 2
    // = 2. A suffix is accepted above but is not part of the value.
    if (unescape(text.substr(1, close - 2), Quote::Str, &value)) return std::nullopt;
    return value;
  }
  if (c == 'r' && (byte_at(text, 1) == '"' || byte_at(text, 1) == '#')) {
    RawScan r = scan_raw(text, 1);
    // Rust allows at most 255 hashes around a raw string, so a longer run gives no value.
    if (!r.terminated || r.hashes > 255) return std::nullopt;
    if (eat_suffix(text, r.end) != text.size()) return std::nullopt;
    if (check_raw(text.substr(r.body_start, r.body_end - r.body_start), Quote::Str, &value)) return std::nullopt;
    return value;
  }
  // Byte strings, C strings and all other literals end here without a value.
  return std::nullopt;
}

}  // namespace calyxo::tokens
