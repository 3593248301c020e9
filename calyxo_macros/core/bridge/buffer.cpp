#include "bridge/buffer.hpp"

#include <algorithm>
#include <array>
#include <memory>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "bridge/records.hpp"
#include "messages/messages.hpp"
#include "tokens/literal.hpp"
#include "tokens/unicode.hpp"

namespace calyxo::bridge {

using messages::Message;

using tokens::Delimiter;
using tokens::SpanId;
using tokens::TokenKind;
using tokens::TokenTree;

namespace {

// The characters a punctuation token of the host may be.
bool is_punct_char(char c) {
  static constexpr std::array<bool, 256> kPunct = [] {
    std::array<bool, 256> t{};
    for (char p : std::string_view("=<>!~+-*/%^&|@.,;:#$?'")) t[static_cast<unsigned char>(p)] = true;
    return t;
  }();
  return kPunct[static_cast<unsigned char>(c)];
}

// Whether the host takes `text` as an identifier: XID_Start or `_`, then
// XID_Continue, as the lexer reads one; a raw one is none of the words that
// cannot be raw.
bool is_host_ident(std::string_view text, bool raw) {
  return !text.empty() && tokens::invalid_utf8_at(text) == std::string_view::npos &&
         tokens::eat_suffix(text, 0) == text.size() && !(raw && tokens::is_raw_forbidden(text));
}

}  // namespace
diagnostics::Status decode_input(const std::uint8_t* data, std::size_t len, std::int32_t& next_handle,
                                 TokenStream& out) {
  RecordReader reader(data, len, Direction::Input);
  // Open groups: the group token (without contents yet) and its contents.
  std::vector<std::pair<TokenTree, TokenStream>> stack;
  TokenStream* cur = &out;
  Record r;
  while (!reader.done()) {
    if (!reader.next(r)) return diagnostics::MacroError::from_message(messages::format(Message::MalformedInputBuffer));
    TokenTree t;
    switch (r.tag) {
      case CALYXO_RECORD_IDENT:
        t.kind = TokenKind::Ident;
        t.text = r.text;
        t.raw = r.flag;
        break;
      case CALYXO_RECORD_PUNCT:
        if (!is_punct_char(r.punct))
          return diagnostics::MacroError::from_message(messages::format(Message::MalformedInputBuffer));
        t.kind = TokenKind::Punct;
        t.text = std::string(1, r.punct);
        t.joint = r.flag;
        break;
      case CALYXO_RECORD_LITERAL:
        t.kind = TokenKind::Literal;
        t.text = r.text;
        break;
      case CALYXO_RECORD_OPEN:
        t.kind = TokenKind::Group;
        t.delim = r.delim;
        t.span = t.group_span = static_cast<SpanId>(next_handle);
        t.origin = next_handle++;
        stack.emplace_back(std::move(t), TokenStream{});
        cur = &stack.back().second;
        continue;
      case CALYXO_RECORD_CLOSE: {
        if (stack.empty())
          return diagnostics::MacroError::from_message(messages::format(Message::UnbalancedInputBuffer));
        auto [g, contents] = std::move(stack.back());
        stack.pop_back();
        g.stream = std::make_shared<const TokenStream>(std::move(contents));
        cur = stack.empty() ? &out : &stack.back().second;
        cur->push_back(std::move(g));
        continue;
      }
      case CALYXO_RECORD_OPAQUE:  // one tree, no contents
        t.kind = TokenKind::Group;
        t.delim = r.delim;
        t.stream = std::make_shared<const TokenStream>();
        t.opaque = true;
        break;
    }
    t.span = t.group_span = static_cast<SpanId>(next_handle);
    t.origin = next_handle++;
    cur->push_back(std::move(t));
  }
  if (!stack.empty()) return diagnostics::MacroError::from_message(messages::format(Message::UnbalancedInputBuffer));
  return diagnostics::ok_status();
}

namespace {

// The handle a record uses: the tree it refers to, or its span.
std::uint32_t handle_used(const TokenTree& t) {
  if (t.origin >= 0) return static_cast<std::uint32_t>(t.origin);
  return t.is_group() ? t.group_span : t.span;
}

// How many records of `s` use each handle (an unchanged input tree is one
// record: its contents are not visited). Explicit stack: output nesting is
// as deep as the input's.
std::vector<std::uint32_t> handle_uses(const TokenStream& s) {
  std::vector<std::uint32_t> uses;
  std::vector<std::pair<const TokenStream*, std::size_t>> stack{{&s, 0}};
  while (!stack.empty()) {
    auto& [stream, i] = stack.back();
    if (i >= stream->size()) {
      stack.pop_back();
      continue;
    }
    const TokenTree& t = (*stream)[i++];
    const std::uint32_t h = handle_used(t);
    if (h >= uses.size()) uses.resize(std::max<std::size_t>(h + 1, uses.size() * 2));
    ++uses[h];
    if (t.origin < 0 && t.is_group()) stack.push_back({&t.contents(), 0});
  }
  return uses;
}

// Writes the record of `t` (a group's Open record only).
diagnostics::Status encode_record(const TokenTree& t, bool last_use, RecordWriter& w) {
  if (t.origin >= 0) {
    const auto handle = static_cast<std::uint32_t>(t.origin);
    if (last_use && t.is_group())
      w.move(handle);
    else
      w.ref(handle);
    return diagnostics::ok_status();
  }
  switch (t.kind) {
    // The host would reject an identifier or punctuation it cannot build.
    case TokenKind::Ident:
      if (!is_host_ident(t.text, t.raw))
        return diagnostics::MacroError::from_message(messages::format(Message::InvalidOutputIdent, {t.text}));
      w.ident(t.text, t.raw, t.span);
      break;
    case TokenKind::Punct:
      if (t.text.size() != 1 || !is_punct_char(t.text[0]))
        return diagnostics::MacroError::from_message(messages::format(Message::InvalidOutputPunct, {t.text}));
      w.punct(t.text[0], t.joint, t.span);
      break;
    case TokenKind::Literal: {
      // Plain string literals are rebuilt from their value, which the
      // host escapes itself; other literals were validated by our lexer.
      if (std::optional<std::string> value = tokens::plain_string_value(t.text))
        w.string(*value, t.span);
      else
        w.literal(t.text, t.span);
      break;
    }
    case TokenKind::Group:
      if (t.opaque) return diagnostics::MacroError::from_message(messages::format(Message::OpaqueGroupRebuilt));
      w.open(t.delim, t.group_span);
      break;
  }
  return diagnostics::ok_status();
}

// ---- Text records -----------------------------------------------------------
//
// A run of generated sibling trees that carry the call-site span throughout
// is sent as source text, which the host parses in one call: the parsed
// tokens get the call-site span, as the records would give them, and that
// costs the compiler far less than building the tokens one by one.


// Whether `t` itself can be text, apart from its neighbours (see
// TextRuns::run_end) and a group's contents.
bool is_text_candidate(const TokenTree& t) {
  if (t.origin >= 0) return false;
  switch (t.kind) {
    case TokenKind::Ident:
      return t.span == tokens::kCallSite && is_host_ident(t.text, t.raw);
    case TokenKind::Punct:
      return t.span == tokens::kCallSite && t.text.size() == 1 && is_punct_char(t.text[0]);
    case TokenKind::Literal:
      // `-1` is one literal token, but two tokens when parsed as a stream.
      return t.span == tokens::kCallSite && !t.text.empty() && t.text[0] != '-';
    case TokenKind::Group:
      // An invisible group has no text.
      return t.group_span == tokens::kCallSite && !t.opaque && t.delim != Delimiter::None;
  }
  return false;
}

// Whether a punct written directly before the text of `next` lexes back to
// the same tokens: a joint punct must be followed by a punct, a `'` by an
// identifier (a lifetime).
bool fits_after(const TokenTree& p, const TokenTree& next) {
  const char c = p.text[0];
  if (c == '\'') return p.joint && next.is_ident() && !next.raw;
  if (!p.joint) return true;
  if (!next.is_punct() || next.text.size() != 1) return false;
  const char n = next.text[0];
  // `//` and `/*` start comments; `&'a` is `&` and a lifetime, which the
  // compiler does not glue.
  return n != '\'' && !(c == '/' && (n == '/' || n == '*'));
}

// Finds runs of trees that can be text. A group's contents are checked once
// per stream (contents are shared between copies of a tree).
class TextRuns {
 public:
  // The end of the run of text trees starting at s[i] (i when s[i] is not
  // one), and the number of tokens in it (group contents included) in
  // `tokens`.
  std::size_t run_end(const TokenStream& s, std::size_t i, std::size_t& tokens) {
    tokens = 0;
    std::size_t j = i;
    std::size_t counted = 0;
    while (j < s.size()) {
      const TokenTree& t = s[j];
      std::size_t n = 1;
      if (!is_text_candidate(t)) break;
      if (t.is_group()) {
        const std::int64_t inner = contents_tokens(t.contents());
        if (inner < 0) break;
        n += static_cast<std::size_t>(inner);
      } else if (t.is_punct() && (t.joint || t.text[0] == '\'') &&
                 (j + 1 >= s.size() || !fits_after(t, s[j + 1]))) {
        break;
      }
      counted += n;
      ++j;
    }
    // A punct that must be followed by the next token cannot end a run:
    // the token after the run is not text.
    while (j > i && s[j - 1].is_punct() && (s[j - 1].joint || s[j - 1].text[0] == '\'')) {
      --j;
      --counted;
    }
    tokens = counted;
    return j;
  }

 private:
  // The number of tokens in `s` if all of it can be text, else -1.
  std::int64_t contents_tokens(const TokenStream& root) {
    if (auto it = memo_.find(&root); it != memo_.end()) return it->second;
    // Post-order over the candidate groups below `root` with an explicit
    // stack (nesting is as deep as the input's): a stream is measured once
    // the streams of its groups are.
    struct Frame {
      const TokenStream* s;
      std::size_t i;
    };
    std::vector<Frame> stack;
    stack.push_back({&root, 0});
    while (!stack.empty()) {
      Frame& f = stack.back();
      if (f.i < f.s->size()) {
        const TokenTree& t = (*f.s)[f.i++];
        if (t.is_group() && is_text_candidate(t) && !memo_.count(&t.contents())) stack.push_back({&t.contents(), 0});
        continue;
      }
      const TokenStream& s = *f.s;
      stack.pop_back();
      std::size_t tokens = 0;
      const bool all = run_end(s, 0, tokens) == s.size();
      memo_[&s] = all ? static_cast<std::int64_t>(tokens) : -1;
    }
    return memo_[&root];
  }

  std::unordered_map<const TokenStream*, std::int64_t> memo_;
};

// Writes the trees [begin, end) of a run as source text, which lexes back
// to the same tokens and spacing (the run's rules see to that).
void write_text(const TokenTree* begin, const TokenTree* end, std::string& out) {
  tokens::TextWriter w(out, tokens::TextWriter::Spacing::Exact);
  for (const TokenTree* t = begin; t != end; ++t) w.token(*t);
}

}  // namespace

diagnostics::Status encode_output(const TokenStream& s, std::string& out, std::size_t min_text_tokens) {
  // How often each handle is used. The last use of an input group is a
  // Move record: the host can hand over that tree instead of a copy, as no
  // later record needs it (copying a group is a call into the compiler).
  // Text records use no handles.
  std::vector<std::uint32_t> uses = handle_uses(s);
  RecordWriter w(out);
  TextRuns runs;
  struct Frame {
    const TokenStream* s;
    std::size_t i;
    // Trees before this index are written as records (a run too short to
    // pay for a text record, or a group inside one).
    std::size_t plain_end;
  };
  std::vector<Frame> stack;
  stack.push_back({&s, 0, 0});
  while (!stack.empty()) {
    Frame& f = stack.back();
    if (f.i >= f.s->size()) {
      stack.pop_back();
      if (!stack.empty()) w.close();
      continue;
    }
    bool plain = f.i < f.plain_end;
    if (!plain) {
      std::size_t tokens = 0;
      const std::size_t end = runs.run_end(*f.s, f.i, tokens);
      if (end > f.i && tokens >= min_text_tokens) {
        const std::size_t at = w.begin_text();
        write_text(f.s->data() + f.i, f.s->data() + end, out);
        w.end_text(at);
        f.i = end;
        continue;
      }
      f.plain_end = end;
      plain = f.i < end;
    }
    const TokenTree& t = (*f.s)[f.i++];
    if (diagnostics::Status st = encode_record(t, --uses[handle_used(t)] == 0, w); !st) return st;
    if (t.origin < 0 && t.is_group()) {
      const TokenStream* inner = &t.contents();
      stack.push_back({inner, 0, plain ? inner->size() : 0});
    }
  }
  return diagnostics::ok_status();
}

}  // namespace calyxo::bridge
