// Literal tokens: what kind a literal's text is, its suffix, the value of a
// string literal, and the scanners the lexer shares with these queries.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace calyxo::tokens {

enum class LiteralKind { Str, RawStr, ByteStr, RawByteStr, CStr, RawCStr, Byte, Char, Int, Float, Bool, Other };
// Classifies a literal token's text (`true`/`false` are identifiers, not
// literals, in the token model; Bool is returned by callers that see them).
LiteralKind classify_literal(std::string_view text);
// The suffix of a literal (`u8` in `1u8`, `x` in `"a"x`), empty if none.
std::string_view literal_suffix(std::string_view text);
// The value of a string or raw string literal (escapes resolved), or nullopt
// if `text` is not a (raw) string literal or holds an invalid escape. The
// suffix, if any, is not part of the value.
std::optional<std::string> string_literal_value(std::string_view text);
// The value of a plain string literal (`"..."`, no prefix, no suffix), or
// nullopt for every other literal.
std::optional<std::string> plain_string_value(std::string_view text);

// ---- Scanning, shared by the lexer and the queries above -------------------

// The quoting of a literal body.
enum class Quote { Char, Byte, Str, ByteStr, CStr };

inline bool is_single(Quote q) { return q == Quote::Char || q == Quote::Byte; }
inline bool is_bytes(Quote q) { return q == Quote::Byte || q == Quote::ByteStr; }

struct EscapeError {
  std::size_t offset;  // within the body
  std::string message;
};

// Checks the body of a quoted literal (between the quotes) and, when `out`
// is given, appends its value (UTF-8 for text, raw bytes for byte and C
// strings' `\x` escapes).
std::optional<EscapeError> unescape(std::string_view body, Quote q, std::string* out);
// Checks a raw string body; with `out`, appends its value (CRLF read as LF).
std::optional<EscapeError> check_raw(std::string_view body, Quote q, std::string* out);

// Past the end of an identifier's continuation characters from `i`.
std::size_t eat_ident(std::string_view s, std::size_t i);
// Past the end of a literal suffix (an identifier) at `i`, or `i` if none.
std::size_t eat_suffix(std::string_view s, std::size_t i);
// The words that are identifiers but cannot be written raw (`r#self`).
bool is_raw_forbidden(std::string_view name);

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
NumberScan scan_number(std::string_view s, std::size_t start);
// Past the closing `"` of a double-quoted body starting after the quote at
// `q`, or npos if unterminated.
std::size_t scan_double_quoted(std::string_view s, std::size_t q);
// Past the closing `'` of a single-quoted body after the quote at `q`, or
// npos if unterminated (the compiler's rules: a `/` or a newline not followed
// by `'` ends the attempt).
std::size_t scan_single_quoted(std::string_view s, std::size_t q);

struct RawScan {
  std::size_t hashes = 0;
  std::size_t body_start = 0;
  std::size_t body_end = 0;
  std::size_t end = 0;                          // past the closing hashes
  std::size_t bad_at = std::string_view::npos;  // invalid starter
  bool terminated = false;
};

// Scans a raw string whose hashes or opening quote start at `h`.
RawScan scan_raw(std::string_view s, std::size_t h);

}  // namespace calyxo::tokens
