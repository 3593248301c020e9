// Rust source text to token trees, shaped as the compiler's proc_macro API
// delivers them.
//
// The lexer keeps an explicit stack of open groups instead of recursing, so
// nesting depth is bounded only by memory. It follows the compiler's lexer
// of the edition asked for in what it accepts and rejects; the messages are
// the compiler's where one exists.
#include "syntax/lexer.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <utility>
#include <vector>

#include "messages/messages.hpp"
#include "tokens/literal.hpp"
#include "tokens/unicode.hpp"

namespace calyxo::syntax {

using messages::Message;

namespace {

using tokens::append_unicode_escape;
using tokens::byte_at;
using tokens::check_raw;
using tokens::cp_at;
using tokens::Delimiter;
using tokens::eat_ident;
using tokens::eat_suffix;
using tokens::invalid_utf8_at;
using tokens::is_ascii_digit;
using tokens::is_id_start;
using tokens::is_raw_forbidden;
using tokens::is_single;
using tokens::needs_unicode_escape;
using tokens::next_at;
using tokens::NumberScan;
using tokens::Quote;
using tokens::RawScan;
using tokens::scan_double_quoted;
using tokens::scan_number;
using tokens::scan_raw;
using tokens::scan_single_quoted;
using tokens::show_char;
using tokens::SpanId;
using tokens::TokenStream;
using tokens::TokenTree;
using tokens::unescape;

// ---------------------------------------------------------------------------
// Characters

// Pattern_White_Space, what the compiler skips between tokens.
bool is_whitespace(char32_t c) {
  return c == ' ' || (c >= 0x09 && c <= 0x0D) || c == 0x85 || c == 0x200E || c == 0x200F || c == 0x2028 || c == 0x2029;
}

// The quote `'` is missing from this table although it also becomes a punct token: run() sends it
// to lifetime_or_char first, which has to tell a lifetime from a character literal.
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

// The body of a string literal holding `data`, escaped as the compiler does
// for doc comments (`char::escape_debug`).
std::string escape_debug(std::string_view data) {
  std::string out;
  out.reserve(data.size() + 2);
  std::size_t i = 0;
  while (i < data.size()) {
    // Steps by whole code points, not bytes, so that a multi-byte character is either copied
    // intact or escaped as one unit.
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
      // A `'` needs no escape inside a string literal, but escape_debug writes one, so `it's`
      // becomes `it\'s` in the doc text.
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

// ---------------------------------------------------------------------------
// The lexer

class Lexer {
 public:
  // The edition is reduced to two cumulative switches: E2018 sets neither, E2021 sets
  // reserved_prefixes_, and E2024 sets both. The lexer keeps a view of the text, so the caller's
  // buffer must outlive run().
  Lexer(std::string_view text, SpanId span_base, SpanId fixed_span, Edition edition)
      : s_(text),
        base_(span_base),
        fixed_(fixed_span),
        reserved_prefixes_(edition >= Edition::E2021),
        guarded_strings_(edition >= Edition::E2024) {}

  LexResult run();

 private:
  // One open group. The bottom frame has delimiter None and collects the top-level tokens; each
  // frame above it collects the contents of a delimiter that is still open.
  struct Frame {
    Delimiter delim;
    std::size_t open;  // offset of the opening delimiter
    TokenStream tokens;
  };

  SpanId span(std::size_t offset) const { return base_ ? static_cast<SpanId>(base_ + offset) : fixed_; }
  // Records the error and returns false, so a handler can end with `return fail(...)`. run()
  // leaves its loop on that false, which is why one slot for the error is enough.
  bool fail(std::size_t offset, std::string message) {
    error_ = LexError{offset, std::move(message)};
    return false;
  }
  // For finished tokens, including closed groups. Clearing the flag here keeps a punct that
  // follows from marking this token as joint.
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
  // Jointness is known only when the next character arrives, so it is set backwards. For `->`, the
  // `-` is pushed unjoined, then the `>` finds prev_punct_ still true and marks the `-` joint; in
  // `- >` the space has cleared the flag. A true flag promises that the current frame's last token
  // is a punct, so opening or closing a group must clear it.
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
  bool reserved_prefixes_;
  bool guarded_strings_;
  std::size_t pos_ = 0;
  std::vector<Frame> frames_;
  bool prev_punct_ = false;  // the last token is a punct directly before pos_
  std::optional<LexError> error_;
};

// Dispatches on the byte at pos_, with the handlers sharing pos_, the frame stack and prev_punct_.
// Each handler gets the token's start, and on success pushes its tokens and moves pos_ past them;
// on failure it stores the error and returns false, which ends the loop. The order of the tests
// matters, because several tokens begin with a character that would also pass a later, more
// general test.
LexResult Lexer::run() {
  // Checked once up front, so the code-point steps below work on well-formed UTF-8.
  std::size_t bad = invalid_utf8_at(s_);
  if (bad != std::string_view::npos) return {{}, LexError{bad, messages::format(Message::InvalidUtf8)}};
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
    // Comments come before the punct test, since `/` is also a punct and `//` would otherwise
    // become two tokens.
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
        // The new frame has no tokens yet, so a flag left over from `=(` would make a punct at the
        // start of the group look for a previous token that does not exist.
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
    // Must precede the punct test, which would accept the `#`. All the hashes are skipped to pick
    // the message: `##"a"##` reaches a quote and is a guarded string, while `## x` is a reserved
    // run of hashes. A single `#` before anything else, as in `#[`, goes on as a punct.
    if (b == '#' && guarded_strings_ && (byte_at(s_, pos_ + 1) == '#' || byte_at(s_, pos_ + 1) == '"')) {
      std::size_t k = pos_ + 1;
      while (byte_at(s_, k) == '#') ++k;
      ok = fail(start,
                messages::format(byte_at(s_, k) == '"' ? Message::ReservedGuardedString : Message::ReservedMultiHash));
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
    // Literals with a letter prefix, such as `b"x"` or `r"x"`, also arrive here, because their
    // first character can start an identifier.
    if (is_id_start(c)) {
      ok = ident_or_prefixed(start);
      continue;
    }
    ok = fail(start, messages::format(Message::UnknownStartOfToken, {show_char(c)}));
  }
  // On any error the token list is returned empty; what was lexed so far is dropped.
  if (!ok) return {{}, std::move(error_)};
  // The top frame is the innermost group still open, so for `([` the error names the `[` at offset
  // 1 and not the `(`.
  if (frames_.size() > 1) {
    const Frame& f = frames_.back();
    char open = f.delim == Delimiter::Parenthesis ? '(' : f.delim == Delimiter::Bracket ? '[' : '{';
    return {{}, LexError{f.open, messages::format(Message::UnclosedDelimiter, {std::string_view(&open, 1)})}};
  }
  return {std::move(frames_.front().tokens), std::nullopt};
}

// Ends the innermost group and appends it to its parent as one token. With just the bottom frame
// left there is nothing to close, and that frame must stay, since it holds the result. A different
// delimiter on top, as in `(]`, is a mismatch.
bool Lexer::close_group(std::size_t at, Delimiter d) {
  const char shown = d == Delimiter::Parenthesis ? ')' : d == Delimiter::Bracket ? ']' : '}';
  if (frames_.size() == 1)
    return fail(at, messages::format(Message::UnexpectedClosingDelimiter, {std::string_view(&shown, 1)}));
  if (frames_.back().delim != d)
    return fail(at, messages::format(Message::MismatchedClosingDelimiter, {std::string_view(&shown, 1)}));
  // The frame is moved out before the pop, so that push() then sees the parent as the current
  // group.
  Frame f = std::move(frames_.back());
  frames_.pop_back();
  TokenTree g = tokens::make_group(f.delim, std::move(f.tokens), span(f.open));
  push(std::move(g));
  pos_ = at + 1;
  return true;
}

// Handles `//` up to the end of the line and turns doc comments into attributes. The newline
// itself is left for run() to skip as whitespace.
bool Lexer::line_comment(std::size_t start) {
  const unsigned char third = byte_at(s_, start + 2);
  const bool inner = third == '!';
  // Exactly three slashes make a doc comment: `/// x` does, while a `////` rule line is an
  // ordinary comment.
  const bool outer = third == '/' && byte_at(s_, start + 3) != '/';
  std::size_t end = s_.find('\n', start);
  if (end == std::string_view::npos) end = s_.size();
  pos_ = end;
  if (!inner && !outer) return true;
  std::string_view data = s_.substr(start + 3, end - (start + 3));
  // One trailing CR is dropped, so files with CRLF line ends give the same doc text as files with
  // LF. A CR that remains after this is reported at its own offset.
  if (!data.empty() && data.back() == '\r') data.remove_suffix(1);
  std::size_t cr = data.find('\r');
  if (cr != std::string_view::npos) return fail(start + 3 + cr, messages::format(Message::BareCrInDocComment));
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
  if (depth != 0)
    return fail(start, messages::format(inner || outer ? Message::UnterminatedBlockDocComment
                                                       : Message::UnterminatedBlockComment));
  pos_ = i;
  if (!inner && !outer) return true;
  std::string_view raw = s_.substr(start + 3, i - 2 - (start + 3));
  std::string data;
  data.reserve(raw.size());
  for (std::size_t k = 0; k < raw.size(); ++k) {
    if (raw[k] == '\r') {
      if (byte_at(raw, k + 1) != '\n') return fail(start + 3 + k, messages::format(Message::BareCrInBlockDocComment));
      continue;
    }
    data += raw[k];
  }
  push_doc(start, inner, data);
  return true;
}

// Builds `#[doc = "..."]`, with an extra `!` for inner comments. All of the tokens share the span
// at the comment's start, so a diagnostic on any of them points at the comment.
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

// Sorts out what a leading identifier character begins: a prefixed literal, a raw identifier or a
// plain identifier. The prefixes are tried first, and a lone `r`, `b` or `c` falls through to the
// identifier code below.
bool Lexer::ident_or_prefixed(std::size_t start) {
  const unsigned char b = static_cast<unsigned char>(s_[start]);
  const unsigned char b1 = byte_at(s_, start + 1);
  const unsigned char b2 = byte_at(s_, start + 2);
  if (b == 'r') {
    // `r#` is ambiguous: before an identifier start, as in `r#type`, it is a raw identifier,
    // otherwise, as in `r#"x"#`, a raw string. This test must come first, since the next line
    // accepts every `r#`.
    if (b1 == '#' && is_id_start(cp_at(s_, start + 2))) return raw_ident(start);
    if (b1 == '#' || b1 == '"') return raw_string(start, start + 1, Quote::Str);
  } else if (b == 'b') {
    if (b1 == '\'') return quoted(start, start + 1, Quote::Byte);
    if (b1 == '"') return quoted(start, start + 1, Quote::ByteStr);
    if (b1 == 'r' && (b2 == '"' || b2 == '#')) return raw_string(start, start + 2, Quote::ByteStr);
  } else if (b == 'c' && reserved_prefixes_) {
    if (b1 == '"') return quoted(start, start + 1, Quote::CStr);
    if (b1 == 'r' && (b2 == '"' || b2 == '#')) return raw_string(start, start + 2, Quote::CStr);
  }
  const std::size_t end = eat_ident(s_, next_at(s_, start));
  const unsigned char after = byte_at(s_, end);
  // Reached once the known prefixes are ruled out, so `foo"x"` fails here with prefix `foo`, while
  // in earlier editions it gives an identifier and then a string.
  if (reserved_prefixes_ && (after == '#' || after == '"' || after == '\''))
    return fail(start, messages::format(Message::UnknownPrefix, {s_.substr(start, end - start)}));
  push_ident(s_.substr(start, end - start), span(start), false);
  pos_ = end;
  return true;
}

// The token's text leaves out the `r#`, and the raw flag carries it instead: `r#type` is stored as
// `type` with raw set. Code that compares the text with keywords has to look at the flag first.
bool Lexer::raw_ident(std::size_t start) {
  const std::size_t name = start + 2;
  const std::size_t end = eat_ident(s_, next_at(s_, name));
  std::string_view text = s_.substr(name, end - name);
  if (is_raw_forbidden(text)) return fail(start, messages::format(Message::NotARawIdentifier, {text}));
  push_ident(text, span(start), true);
  pos_ = end;
  return true;
}

// Decides between `'a'` and `'a` by the character after the first one. A lifetime becomes two
// tokens, a joint `'` and an identifier, both with the span of the quote.
bool Lexer::lifetime_or_char(std::size_t start) {
  const std::size_t i1 = start + 1;
  const char32_t c1 = cp_at(s_, i1);
  const std::size_t i2 = next_at(s_, i1);
  const char32_t c2 = cp_at(s_, i2);
  // In `'a'` the second character is a quote, so it is a character literal; in `'ab` it is not, so
  // lifetime rules apply. Digits are let in so that `'1a` gets its own message below.
  const bool can_be_lifetime = c2 != '\'' && (is_id_start(c1) || is_ascii_digit(c1));
  if (!can_be_lifetime) return quoted(start, start, Quote::Char);
  if (reserved_prefixes_ && c1 == 'r' && c2 == '#' && is_id_start(cp_at(s_, i2 + 1))) {
    const std::size_t name = i2 + 1;
    const std::size_t end = eat_ident(s_, next_at(s_, name));
    std::string_view text = s_.substr(name, end - name);
    if (is_raw_forbidden(text)) return fail(start, messages::format(Message::NotARawLifetime, {text}));
    // Cleared before push_punct, which would otherwise mark a punct right before the quote as
    // joint with it.
    prev_punct_ = false;
    push_punct('\'', start);
    frames_.back().tokens.back().joint = true;
    push_ident(text, span(start), true);
    pos_ = end;
    return true;
  }
  const std::size_t end = eat_ident(s_, i2);
  const unsigned char after = byte_at(s_, end);
  // A closing quote after a longer name, as in `'ab'`, means that a character literal with too
  // many characters was written.
  if (after == '\'') return fail(start, messages::format(Message::CharacterLiteralOfOneCodepoint));
  if (is_ascii_digit(c1)) return fail(start, messages::format(Message::LifetimeStartsWithNumber));
  if (after == '#' && reserved_prefixes_)
    return fail(start, messages::format(Message::UnknownPrefix, {s_.substr(start, end - start)}));
  prev_punct_ = false;  // a lifetime is not punctuation for the token before it
  push_punct('\'', start);
  frames_.back().tokens.back().joint = true;
  push_ident(s_.substr(i1, end - i1), span(start), false);
  pos_ = end;
  return true;
}

// Lexes a non-raw literal. `start` is where the token begins and `quote` where its opening quote
// is; they differ by the prefix, as in `b"x"`, where quote is start + 1.
bool Lexer::quoted(std::size_t start, std::size_t quote, Quote q) {
  const bool single = is_single(q);
  const std::size_t close = single ? scan_single_quoted(s_, quote) : scan_double_quoted(s_, quote);
  if (close == std::string_view::npos) {
    const Message what = q == Quote::Char      ? Message::UnterminatedCharacterLiteral
                         : q == Quote::Byte    ? Message::UnterminatedByteConstant
                         : q == Quote::Str     ? Message::UnterminatedString
                         : q == Quote::ByteStr ? Message::UnterminatedByteString
                                               : Message::UnterminatedCString;
    return fail(start, messages::format(what));
  }
  // `close` is the offset just past the closing quote. For `b"ab"` at 0, quote is 1 and close is
  // 5, so the body starts at 2 and has length 2.
  std::string_view body = s_.substr(quote + 1, close - 1 - (quote + 1));
  // Called here to check the escapes; the token keeps its source spelling, prefix and suffix
  // included. The error offset counts from the body, so the body's start is added to it.
  if (auto e = unescape(body, q, nullptr)) return fail(quote + 1 + e->offset, std::move(e->message));
  const std::size_t end = eat_suffix(s_, close);
  push_literal(start, end);
  pos_ = end;
  return true;
}

// Lexes a raw literal, where `hashes` is the offset just after the `r`. The checks run in a fixed
// order: a bad delimiter, then too many hashes, then a missing end, so the first of these faults
// names the error.
bool Lexer::raw_string(std::size_t start, std::size_t hashes, Quote q) {
  RawScan r = scan_raw(s_, hashes);
  if (r.bad_at != std::string_view::npos) {
    // When the text ends where the opening quote should be, there is no character to show, so this
    // counts as an unterminated string.
    if (r.bad_at >= s_.size()) return fail(start, messages::format(Message::UnterminatedRawString));
    return fail(r.bad_at, messages::format(Message::InvalidRawStringDelimiter, {show_char(cp_at(s_, r.bad_at))}));
  }
  // 255 hashes are accepted and 256 are not.
  if (r.hashes > 255)
    return fail(start, messages::format(Message::TooManyRawStringHashes, {std::to_string(r.hashes)}));
  if (!r.terminated) return fail(start, messages::format(Message::UnterminatedRawString));
  std::string_view body = s_.substr(r.body_start, r.body_end - r.body_start);
  if (auto e = check_raw(body, q, nullptr)) return fail(r.body_start + e->offset, std::move(e->message));
  const std::size_t end = eat_suffix(s_, r.end);
  push_literal(start, end);
  pos_ = end;
  return true;
}

// scan_number finds the parts, and this turns its findings into errors. base_name stays null for
// any base other than 2, 8 and 16, which lets decimal floats through the base check.
bool Lexer::number(std::size_t start) {
  NumberScan n = scan_number(s_, start);
  if (n.empty_int) return fail(start, messages::format(Message::NoValidDigits));
  if (n.empty_exponent) return fail(start, messages::format(Message::EmptyExponent));
  const char* base_name = n.base == 2 ? "binary" : n.base == 8 ? "octal" : n.base == 16 ? "hexadecimal" : nullptr;
  if (n.is_float && base_name) return fail(start, messages::format(Message::UnsupportedBaseFloat, {base_name}));
  if (n.base == 2 || n.base == 8) {
    // In `0b12` the digit `2` gives 2 >= 2 and is reported at its own offset, not at the start of
    // the number. Underscores are separators and are skipped. Decimal and hexadecimal digits are
    // not checked again here.
    for (std::size_t i = n.digits_start; i < n.suffix_start; ++i) {
      unsigned char c = static_cast<unsigned char>(s_[i]);
      if (c != '_' && static_cast<int>(c - '0') >= n.base)
        return fail(i, messages::format(Message::InvalidDigitForBase, {std::to_string(n.base)}));
    }
  }
  push_literal(start, n.end);
  pos_ = n.end;
  return true;
}

}  // namespace

// Each call builds a fresh Lexer, because run() moves the tokens or the error out of it and leaves
// pos_ advanced.
LexResult lex(std::string_view text, tokens::SpanId span_base, tokens::SpanId fixed_span, Edition edition) {
  return Lexer(text, span_base, fixed_span, edition).run();
}

}  // namespace calyxo::syntax
