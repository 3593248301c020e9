/*
 * Turns fuzz bytes into balanced token records for a macro call, turns Rust text into such bytes,
 * and checks the records a macro returns. generate reads one operation after another through Input
 * and hands records to Writer, which tracks nesting, size caps and the log for repeats while
 * filling first the arguments, then the item. encode_program writes the operation codes that
 * generate's switch reads, so the two must change together. check_output walks the returned
 * records and gives back an empty string when it finds no problem. Generated and returned literals
 * are both judged by the lexer.
 */
#include "token_gen.hpp"

#include <algorithm>
#include <cstdio>

#include "bridge/records.hpp"
#include "syntax/lexer.hpp"
#include "tokens/token.hpp"
#include "tokens/unicode.hpp"

namespace calyxo::fuzz {
namespace {

// One input record; `open`/`close` steer the depth bookkeeping.
struct Rec {
  enum Kind : std::uint8_t { Token, Open, Close } kind = Token;
  std::string bytes;
};

Rec ident_rec(std::string_view text, bool raw) {
  Rec r;
  bridge::RecordWriter(r.bytes).ident(text, raw);
  return r;
}

Rec punct_rec(char c, bool joint) {
  Rec r;
  bridge::RecordWriter(r.bytes).punct(c, joint);
  return r;
}

Rec literal_rec(std::string_view text) {
  Rec r;
  bridge::RecordWriter(r.bytes).literal(text);
  return r;
}

// delim is the number of a tokens::Delimiter. generate passes the low two bits of the operation
// byte, which encode_program fills from the same enum.
Rec open_rec(std::uint8_t delim) {
  Rec r;
  r.kind = Rec::Open;
  bridge::RecordWriter(r.bytes).open(static_cast<tokens::Delimiter>(delim));
  return r;
}

Rec close_rec() {
  Rec r;
  r.kind = Rec::Close;
  bridge::RecordWriter(r.bytes).close();
  return r;
}

class Writer {
 public:
  explicit Writer(Buffers& b) : b_(b) {}

  // Groups are closed first because depth_ counts for the current buffer only. The log is cleared
  // so that argument records are not repeated into the item. records_ and attempts_ run on, so
  // both buffers share one budget.
  void select_item() {
    close_all();
    cur_ = &b_.item;
    log_.clear();
  }

  // Appends one record, keeping the buffer balanced and within the caps.
  void emit(const Rec& r, bool logged = true) {
    // Once full, closes are dropped as well; close_all later writes the ones still missing.
    if (full()) return;
    ++attempts_;
    // After lifetime_quote, a record that is not an identifier gets the name `a` put before it: a
    // quote followed by an opening bracket is written as 'a and then the bracket.
    if (pending_lifetime_ && !is_ident(r)) write(ident_rec("a", false));
    pending_lifetime_ = false;
    switch (r.kind) {
      case Rec::Open:
        // An open at the depth cap is counted instead of written, so its close can be dropped too.
        // Without the count, that close would end an outer group: at the cap, open, open, close,
        // close writes nothing and leaves depth_ unchanged.
        if (depth_ >= kMaxDepth) {
          ++skipped_;
          break;
        }
        ++depth_;
        write(r);
        break;
      case Rec::Close:
        if (skipped_ > 0) {
          --skipped_;
          break;
        }
        // A close with no open group is dropped, which keeps the buffer balanced and depth_ from
        // wrapping below zero.
        if (depth_ == 0) break;
        --depth_;
        write(r);
        break;
      case Rec::Token:
        write(r);
        break;
    }
    // Records dropped by the depth rules are logged as well, so a repeat replays the requests.
    // Repeats themselves are not logged, so a second repeat multiplies the same segment and not
    // the result of the first.
    if (logged) log_.push_back(r);
  }

  void lifetime_quote() {
    emit(punct_rec('\'', true));
    // Set after emit, which clears the flag; set earlier, it would make emit put an `a` in front
    // of the quote itself.
    pending_lifetime_ = true;
  }

  // Starts a new operation: without a mark, a repeat repeats only it.
  void begin_op() {
    if (!marked_) log_.clear();
  }
  // From here on the log grows across operations, until the next mark or select_item empties it.
  // Nothing resets marked_, so later repeats cover more than one operation.
  void mark() {
    marked_ = true;
    log_.clear();
  }
  void repeat(std::size_t n) {
    std::vector<Rec> segment = log_;
    for (std::size_t k = 0; k < n && !full(); ++k)
      for (const Rec& r : segment) emit(r, false);
  }

  // Uses write instead of emit, so the closes go out even when the caps are reached. The buffer
  // may thus pass the caps by one identifier and the closes of the open groups.
  void close_all() {
    if (pending_lifetime_) write(ident_rec("a", false));
    pending_lifetime_ = false;
    while (depth_ > 0) {
      --depth_;
      write(close_rec());
    }
    skipped_ = 0;
  }

 private:
  // Relies on an identifier record starting with a zero byte; a change to that encoding has to be
  // made here too.
  static bool is_ident(const Rec& r) { return r.kind == Rec::Token && !r.bytes.empty() && r.bytes[0] == 0; }
  // Records dropped at the depth cap count too, or repeating them would
  // spin without end.
  bool full() const {
    return records_ >= kMaxRecords || attempts_ >= kMaxRecords + 50000 || b_.args.size() + b_.item.size() >= kMaxBytes;
  }
  void write(const Rec& r) {
    *cur_ += r.bytes;
    ++records_;
    // A group counts once, at its open: `( a )` is three records but two tokens. check_output
    // takes this count as the highest valid handle.
    if (r.kind != Rec::Close) ++b_.tokens;
  }

  Buffers& b_;
  std::string* cur_ = &b_.args;
  std::size_t depth_ = 0;
  std::size_t skipped_ = 0;  // opens dropped at the depth cap, whose closes are dropped too
  std::size_t records_ = 0;
  std::size_t attempts_ = 0;
  bool pending_lifetime_ = false;
  bool marked_ = false;
  std::vector<Rec> log_;
};

// Reading past the end gives zero bytes and shortened views instead of failing, so a program cut
// off in the middle of an operation still runs to completion.
struct Input {
  const std::uint8_t* p;
  const std::uint8_t* end;
  bool more() const { return p < end; }
  std::uint8_t byte() { return p < end ? *p++ : 0; }
  std::string_view take(std::size_t n) {
    std::size_t k = std::min<std::size_t>(n, static_cast<std::size_t>(end - p));
    std::string_view s(reinterpret_cast<const char*>(p), k);
    p += k;
    return s;
  }
};

// b selects the class: below 0x5f a printable character, up to 0x6f an escape, up to 0x77 a wide
// character, 0x78 a newline, above that a letter. A quote or backslash is escaped, so 0x02 gives
// \" and cannot end the literal.
void append_string_char(std::string& out, unsigned char b, bool bytes_only, bool c_string) {
  static constexpr const char* kEscapes[] = {"\\n",     "\\r",   "\\t",        "\\\\",        "\\'",       "\\\"",
                                             "\\x41",   "\\x7f", "\\u{1F600}", "\\u{10FFFF}", "\\u{D7FF}", "\\u{e9}",
                                             "\\\n   ", "\\0",   "\\u{0}",     "\\x00"};
  static constexpr const char* kWide[] = {"é", "日本", "😀", "\u00a0", "ß", "\u200b", "Ω", "\t"};
  if (b < 0x5f) {
    char c = static_cast<char>(0x20 + b);
    if (c == '"' || c == '\\') out.push_back('\\');
    out.push_back(c);
  } else if (b < 0x70) {
    std::size_t i = b - 0x5f;
    // The range holds 17 values for 16 escapes, so 0x6f gives index 16 and wraps to the first
    // entry.
    if (i >= sizeof(kEscapes) / sizeof(kEscapes[0])) i = 0;
    std::string_view e = kEscapes[i];
    // Byte strings take no \u escapes; C strings take no NUL.
    if (bytes_only && e.substr(0, 3) == "\\u{") e = "\\xff";
    if (c_string && (e == "\\0" || e == "\\u{0}" || e == "\\x00")) e = "\\x01";
    if (!bytes_only && !c_string && e == "\\xff") e = "\\x7f";
    out += e;
  } else if (b < 0x78) {
    if (bytes_only)
      out.push_back(static_cast<char>('a' + (b & 7)));
    else
      out += kWide[b & 7];
  } else if (b == 0x78) {
    out.push_back('\n');
  } else {
    out.push_back(static_cast<char>('a' + b % 26));
  }
}

// Raw string contents: anything but `"` (which could close the literal) and
// a bare carriage return.
void append_raw_char(std::string& out, unsigned char b, bool bytes_only) {
  if (b < 0x5f) {
    char c = static_cast<char>(0x20 + b);
    out.push_back(c == '"' ? '\'' : c);
  } else if (!bytes_only && b < 0x68) {
    static constexpr const char* kWide[] = {"é", "日本", "😀", "\\", "\\n", "#", "r#", "\n", "\"#"};
    std::string_view w = kWide[b - 0x5f];
    out += w == "\"#" ? "'#" : w;
  } else {
    out.push_back(static_cast<char>('a' + b % 26));
  }
}

std::string digits(std::string_view content, std::size_t from, int base, std::size_t max) {
  static constexpr std::string_view kDigits = "0123456789abcdefABCDEF";
  std::string out;
  // Base 16 draws from all 22 characters, capitals included; the other bases use the first base
  // digits. In base 10 the bytes 65 and 66 give `5_`, since 66 is a multiple of 11.
  std::size_t limit = base == 16 ? kDigits.size() : static_cast<std::size_t>(base);
  for (std::size_t i = from; i < content.size() && out.size() < max; ++i) {
    unsigned char b = static_cast<unsigned char>(content[i]);
    if (b % 11 == 0 && !out.empty())
      out.push_back('_');
    else
      out.push_back(kDigits[b % limit]);
  }
  // With no bytes left at from, the result is 1, so the caller always gets at least one digit.
  if (out.empty() || out[0] == '_') out.insert(out.begin(), '1');
  return out;
}

constexpr std::string_view kIntSuffixes[] = {"",    "",     "",     "u8",    "i8",    "u16", "i16", "u32", "i32", "u64",
                                             "i64", "u128", "i128", "usize", "isize", "_u8", "zq",  "f32", "f64"};
constexpr std::string_view kFloatSuffixes[] = {"", "", "f32", "f64", "_f64", "f16"};

}  // namespace

bool raw_allowed(std::string_view text) {
  // Rust has no raw form of these words, so r# in front of them would not lex as an identifier.
  return text != "self" && text != "crate" && text != "super" && text != "Self" && text != "_";
}

bool is_single_literal(std::string_view text) {
  syntax::LexResult r = syntax::lex(text, 1);
  // Comparing the text refuses input with something around the token, such as a leading space,
  // which would otherwise still lex to one literal.
  return !r.error && r.tokens.size() == 1 && r.tokens[0].is_literal() && r.tokens[0].text == text;
}

bool is_single_ident(std::string_view text, bool raw) {
  if (raw && !raw_allowed(text)) return false;
  // The prefix is added just for lexing; the token's text is compared without it.
  std::string src = raw ? "r#" + std::string(text) : std::string(text);
  syntax::LexResult r = syntax::lex(src, 1);
  return !r.error && r.tokens.size() == 1 && r.tokens[0].is_ident() && r.tokens[0].raw == raw &&
         r.tokens[0].text == text;
}

// form picks the kind of literal and content fills it. The result must lex as exactly one literal
// for any content, because generate traps when it does not. Positions past the end of content read
// as 0, so short or empty content works too.
std::string make_literal(std::uint8_t form, std::string_view content) {
  auto byte_at = [&](std::size_t i) -> unsigned char {
    return i < content.size() ? static_cast<unsigned char>(content[i]) : 0;
  };
  std::string out;
  switch (form % 16) {
    case 0:
    case 10: {  // "..." and "..."suffix
      out.push_back('"');
      for (unsigned char b : content) append_string_char(out, b, false, false);
      out.push_back('"');
      if (form % 16 == 10) out += "suffix";
      break;
    }
    case 1:
    case 3:
    case 5: {  // r#"..."#, br"...", cr"..."
      bool bytes_only = form % 16 == 3;
      out += form % 16 == 1 ? "r" : form % 16 == 3 ? "br" : "cr";
      // Byte 0 picks 0 to 3 hashes and the contents start at byte 1. append_raw_char never writes
      // a double quote, so even the form without hashes cannot close early.
      std::size_t hashes = byte_at(0) % 4;
      out.append(hashes, '#');
      out.push_back('"');
      for (std::size_t i = 1; i < content.size(); ++i) append_raw_char(out, byte_at(i), bytes_only);
      out.push_back('"');
      out.append(hashes, '#');
      break;
    }
    case 2:
    case 4: {  // b"...", c"..."
      bool bytes_only = form % 16 == 2;
      out += bytes_only ? "b\"" : "c\"";
      for (unsigned char b : content) append_string_char(out, b, bytes_only, !bytes_only);
      out.push_back('"');
      break;
    }
    case 6:
    case 7: {  // 'x', b'x'
      bool bytes_only = form % 16 == 7;
      std::string body;
      unsigned char b = byte_at(0);
      append_string_char(body, b, bytes_only, false);
      // One character only: keep the first escape or character.
      if (body == "\\\n   " || body == "\n" || body == "日本") body = "x";
      if (body == "\t") body = "\\t";  // a raw tab is refused in a character literal
      if (body == "\\\"") body = "\"";
      if (body == "'") body = "\\'";
      if (body.size() > 1 && body[0] != '\\' && bytes_only) body = "x";
      out = bytes_only ? "b'" : "'";
      out += body;
      out.push_back('\'');
      break;
    }
    case 8:
    case 13: {  // integers in every base, with and without suffix
      static constexpr std::string_view kPrefix[] = {"", "0x", "0o", "0b"};
      static constexpr int kBase[] = {10, 16, 8, 2};
      // Byte 0 picks the base, byte 1 the suffix, and the digits start at byte 2. The bytes 1, 3,
      // 12 give the prefix 0x, the digit c and the suffix u8: `0xcu8`.
      std::size_t k = byte_at(0) % 4;
      std::size_t max = form % 16 == 13 ? 4096 : 40;
      out = std::string(kPrefix[k]) + digits(content, 2, kBase[k], max);
      std::string_view suffix = kIntSuffixes[byte_at(1) % (sizeof(kIntSuffixes) / sizeof(kIntSuffixes[0]))];
      // `f32` on a non-decimal literal is a float of another base: refused.
      if (k != 0 && !suffix.empty() && (suffix[0] == 'f' || (k == 1 && suffix == "zq"))) suffix = "u8";
      out += suffix;
      break;
    }
    case 9: {  // floats: `1.`, `1.5`, `1e5`, `1.5E-3f64`, `1f32`
      std::string whole = digits(content, 2, 10, 20);
      // substr throws when its start lies past the end, so the start is clamped; short content
      // then gives the fraction 1.
      std::string frac = digits(content.substr(std::min<std::size_t>(content.size(), 8)), 0, 10, 10);
      std::string_view suffix = kFloatSuffixes[byte_at(1) % (sizeof(kFloatSuffixes) / sizeof(kFloatSuffixes[0]))];
      switch (byte_at(0) % 5) {
        case 0:
          out = whole + ".";
          // The trailing dot must stay bare: `1.f32` reads as 1, a dot and a name, which is three
          // tokens.
          suffix = "";
          break;
        case 1:
          out = whole + "." + frac;
          break;
        case 2:
          out = whole + "e" + frac;
          break;
        case 3:
          out = whole + "." + frac + "E-" + frac;
          break;
        default:
          out = whole;
          // Without a suffix, digits alone would be an integer.
          if (suffix.empty()) suffix = "f32";
          break;
      }
      out += suffix;
      break;
    }
    case 11: {  // a huge string
      // 1024 to 262144 steps. A step can append several bytes, so the string may outgrow the
      // reserved size.
      std::size_t n = (static_cast<std::size_t>(byte_at(0)) + 1) * 1024;
      out.reserve(n + 2);
      out.push_back('"');
      for (std::size_t i = 0; i < n; ++i) {
        // Cycles through the bytes after the first: three bytes of content give the positions 1,
        // 2, 1, 2. With one byte or none, the modulus is 1 and each step appends a space.
        unsigned char b = byte_at(1 + i % std::max<std::size_t>(1, content.size() > 1 ? content.size() - 1 : 1));
        append_string_char(out, b, false, false);
      }
      out.push_back('"');
      break;
    }
    case 12: {  // a string holding Rust code: what `as = "..."` reads
      static constexpr const char* kCode[] = {
          "_",       "Vec<_>",    "Option<_>",    "DisplayFromStr", "::a::b<'a, T>", "[u8; 4]",          "(u8, _)",
          "&'a str", "BorrowCow", "<T as Tr>::X", "fn(u8) -> u8",   "dyn Fn() + 'a", "Box<[Option<_>]>", "a =",
          "(",       "\\u{0}"};
      out = "\"";
      for (unsigned char b : content) {
        // The low four bits pick the fragment and the next bit the separator, so 0x11 gives
        // `Vec<_>,`.
        out += kCode[b % 16];
        out.push_back(b & 16 ? ',' : ' ');
      }
      out.push_back('"');
      break;
    }
    default: {  // a literal from the character table
      out = "\"";
      // 0x5f plus 0 to 16 stays in the escape range of append_string_char, so forms 14 and 15
      // consist of escapes.
      for (std::size_t i = 0; i < content.size(); ++i) append_string_char(out, 0x5f + byte_at(i) % 17, false, false);
      out.push_back('"');
      break;
    }
  }
  return out;
}

Buffers generate(const std::uint8_t* data, std::size_t size, bool derive) {
  Buffers b;
  Writer w(b);
  // A derive has no arguments, so it starts in the item, and operation 10 then does nothing.
  if (derive) w.select_item();
  bool in_item = derive;
  Input in{data, data + size};
  while (in.more()) {
    std::uint8_t op = in.byte();
    std::uint8_t p = op >> 4;
    // The low four bits are the operation, the high four its parameter p. A repeat must not begin
    // an operation, since that could clear the log it is about to replay.
    if ((op & 15) != 12) w.begin_op();
    switch (op & 15) {
      case 0:
      case 1:
      case 2:
      case 3:
        w.emit(open_rec(op & 3));
        break;
      case 4:
        w.emit(close_rec());
        break;
      case 5:
      case 13:
      case 14:
      case 15: {
        std::string_view text = kDictionary[in.byte() % kDictionarySize];
        bool raw = (p & 1) && raw_allowed(text);
        w.emit(ident_rec(text, raw));
        break;
      }
      case 6: {
        // The lowest bit asks for a raw identifier and the rest is the length less one: 5 gives
        // three characters, raw.
        std::uint8_t f = in.byte();
        std::size_t len = f / 2 + 1;
        std::string text;
        for (unsigned char c : in.take(len)) text.push_back(kIdentChars[c % kIdentChars.size()]);
        // At the end of the input the text is empty and becomes `_`; a leading digit gets the
        // underscore in front.
        if (text.empty() || (text[0] >= '0' && text[0] <= '9')) text.insert(text.begin(), '_');
        bool raw = (f & 1) && raw_allowed(text);
        w.emit(ident_rec(text, raw));
        break;
      }
      case 7: {
        char c = kPunctChars[in.byte() % kPunctChars.size()];
        if (c == '\'')
          w.lifetime_quote();
        else
          w.emit(punct_rec(c, p & 1));
        break;
      }
      case 8: {
        std::uint8_t form = in.byte();
        // p is the length of the content, so at most 15 bytes.
        std::string lit = make_literal(form, in.take(p));
        if (!is_single_literal(lit)) {
          // The generator promises valid literals: a refusal is either its
          // fault or the lexer's, and both need a look.
          std::fprintf(stderr, "finding: generated literal does not lex: %.200s\n", lit.c_str());
          __builtin_trap();
        }
        w.emit(literal_rec(lit));
        break;
      }
      case 9: {
        std::string_view text = in.take(in.byte());
        // Text that is not one literal is dropped without a finding, unlike above, since these
        // bytes come straight from the input.
        if (is_single_literal(text)) w.emit(literal_rec(text));
        break;
      }
      case 10:
        if (!in_item) {
          w.select_item();
          in_item = true;
        }
        break;
      case 11:
        w.mark();
        break;
      case 12:
        // Up to p = 11 the count is 1 to 256. Above that it is shifted: p = 12 with byte 0 gives
        // 256, and p = 15 with byte 255 gives 4194304, which the caps cut short when there are
        // records to repeat.
        w.repeat((static_cast<std::size_t>(in.byte()) + 1) << (p >= 12 ? (p - 8) * 2 : 0));
        break;
    }
  }
  w.close_all();
  return b;
}

namespace {

bool valid_utf8(std::string_view s) { return tokens::invalid_utf8_at(s) == std::string_view::npos; }

}  // namespace

std::string check_output(const std::uint8_t* data, std::size_t size, std::size_t input_tokens) {
  bridge::RecordReader reader(data, size, bridge::Direction::Output);
  std::size_t depth = 0;
  // A Move hands the adapter's only copy of an input tree over to the
  // output: nothing may refer to that tree afterwards.
  std::vector<bool> moved(input_tokens + 1, false);
  bridge::Record r;
  while (!reader.done()) {
    if (!reader.next(r)) return "truncated or unknown record";
    std::uint32_t span = 0;
    const std::string_view s = r.text;
    switch (r.tag) {
      case CALYXO_RECORD_IDENT:
        span = r.handle;
        if (!is_single_ident(s, r.flag)) return "invalid identifier `" + std::string(s) + "`";
        break;
      case CALYXO_RECORD_PUNCT:
        span = r.handle;
        if (kPunctChars.find(r.punct) == std::string_view::npos) return "invalid punctuation";
        break;
      case CALYXO_RECORD_LITERAL:
        span = r.handle;
        if (!is_single_literal(s)) return "invalid literal `" + std::string(s.substr(0, 200)) + "`";
        break;
      case CALYXO_RECORD_OPEN:
        span = r.handle;
        ++depth;
        break;
      case CALYXO_RECORD_CLOSE:
        if (depth == 0) return "unbalanced close";
        --depth;
        break;
      case CALYXO_RECORD_REF:
      case CALYXO_RECORD_MOVE: {
        const std::uint32_t h = r.handle;
        // Handles count from 1, so with 5 input tokens 1 to 5 are valid. Zero names no tree and is
        // refused here, though a span may be zero.
        if (h == 0 || h > input_tokens) return "reference out of range";
        if (moved[h]) return "input tree used after it was moved";
        if (r.tag == CALYXO_RECORD_MOVE) moved[h] = true;
        break;
      }
      case CALYXO_RECORD_STRING:
        span = r.handle;
        if (!valid_utf8(s)) return "string value is not UTF-8";
        break;
      case CALYXO_RECORD_TEXT: {
        if (!valid_utf8(s)) return "token text is not UTF-8";
        syntax::LexResult lexed = syntax::lex(s, 1);
        if (lexed.error || lexed.tokens.empty()) return "token text `" + std::string(s.substr(0, 200)) + "` does not lex";
        break;
      }
    }
    // This check must precede the lookup in moved, which has input_tokens + 1 entries. Record
    // kinds that set no span above keep 0 and pass both tests.
    if (span > input_tokens) return "span handle out of range";
    if (span != 0 && moved[span]) return "span of an input tree used after it was moved";
  }
  if (depth != 0) return "unbalanced open";
  return {};
}

// Writes the bytes from which generate rebuilds the tokens, exactly or nearly so. Both texts are
// lexed before anything is written, so out is untouched when the result is false.
bool encode_program(std::string_view args, std::string_view item, bool derive, std::string& out) {
  struct Enc {
    std::string& out;
    void stream(const tokens::TokenStream& s) {
      for (std::size_t i = 0; i < s.size(); ++i) {
        const tokens::TokenTree& t = s[i];
        switch (t.kind) {
          case tokens::TokenKind::Group:
            out.push_back(static_cast<char>(t.delim));
            stream(t.contents());
            out.push_back(4);
            break;
          case tokens::TokenKind::Ident: {
            // The position is written as one byte, so this works only while the dictionary has at
            // most 256 entries. 0x15 is operation 5 with p = 1, which generate reads as raw.
            auto it = std::find(std::begin(kDictionary), std::end(kDictionary), t.text);
            if (it != std::end(kDictionary)) {
              out.push_back(static_cast<char>(t.raw ? 0x15 : 0x05));
              out.push_back(static_cast<char>(it - std::begin(kDictionary)));
              break;
            }
            std::string idx;
            for (char c : t.text) {
              // generate maps each byte back through kIdentChars, so positions are stored, not
              // characters. A byte that is not in the table becomes an underscore.
              std::size_t k = kIdentChars.find(c);
              idx.push_back(static_cast<char>(k == std::string_view::npos ? kIdentChars.find('_') : k));
            }
            // 128 characters is the most the length byte can express: 127 * 2 + 1 is 255.
            if (idx.size() > 128) idx.resize(128);
            out.push_back(6);
            out.push_back(static_cast<char>((idx.size() - 1) * 2 + (t.raw ? 1 : 0)));
            out += idx;
            break;
          }
          case tokens::TokenKind::Punct:
            out.push_back(static_cast<char>(t.joint ? 0x17 : 0x07));
            out.push_back(static_cast<char>(kPunctChars.find(t.text[0])));
            break;
          case tokens::TokenKind::Literal:
            // The length has to fit in one byte. A longer literal becomes operation 8 with form 0
            // and no content, which generate turns into an empty string literal.
            if (t.text.size() <= 255) {
              out.push_back(9);
              out.push_back(static_cast<char>(t.text.size()));
              out += t.text;
            } else {
              out.push_back(static_cast<char>(0x08));
              out.push_back(0);
            }
            break;
        }
      }
    }
  };
  syntax::LexResult a = syntax::lex(args, 1);
  syntax::LexResult i = syntax::lex(item, 1);
  if (a.error || i.error) return false;
  Enc e{out};
  // The program does not record derive, so generate must be called with the same value. Without
  // it, operation 10 ends the arguments; a derive program holds the item alone, and args is lexed
  // but not written.
  if (!derive) {
    e.stream(a.tokens);
    out.push_back(10);
  }
  e.stream(i.tokens);
  return true;
}

}  // namespace calyxo::fuzz
