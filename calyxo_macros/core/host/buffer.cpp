#include "host/buffer.hpp"

#include <algorithm>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "syntax/lexer.hpp"

namespace calyxo::host {
namespace {

struct Reader {
  const std::uint8_t* p;
  const std::uint8_t* end;
  bool u8(std::uint8_t& v) {
    if (p >= end) return false;
    v = *p++;
    return true;
  }
  bool u32(std::uint32_t& v) {
    if (end - p < 4) return false;
    v = static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
        static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
    p += 4;
    return true;
  }
  bool bytes(std::string& s) {
    std::uint32_t n = 0;
    if (!u32(n) || static_cast<std::size_t>(end - p) < n) return false;
    s.assign(reinterpret_cast<const char*>(p), n);
    p += n;
    return true;
  }
};

void put_u32(std::string& out, std::uint32_t v) {
  out.push_back(static_cast<char>(v & 0xff));
  out.push_back(static_cast<char>((v >> 8) & 0xff));
  out.push_back(static_cast<char>((v >> 16) & 0xff));
  out.push_back(static_cast<char>((v >> 24) & 0xff));
}

void put_bytes(std::string& out, const std::string& s) {
  put_u32(out, static_cast<std::uint32_t>(s.size()));
  out += s;
}

std::uint8_t delim_code(Delimiter d) { return static_cast<std::uint8_t>(d); }

}  // namespace

bool decode_input(const std::uint8_t* data, std::size_t len, std::int32_t& next_handle, TokenStream& out,
                  std::string& error) {
  Reader r{data, data + len};
  // Open groups: the group token (without contents yet) and its contents.
  std::vector<std::pair<TokenTree, TokenStream>> stack;
  TokenStream* cur = &out;
  while (r.p < r.end) {
    std::uint8_t tag = 0;
    r.u8(tag);
    TokenTree t;
    bool ok = true;
    switch (tag) {
      case 0: {
        std::uint8_t raw = 0;
        ok = r.u8(raw) && r.bytes(t.text);
        t.kind = TokenKind::Ident;
        t.raw = raw != 0;
        break;
      }
      case 1: {
        std::uint8_t c = 0, joint = 0;
        ok = r.u8(c) && r.u8(joint);
        t.kind = TokenKind::Punct;
        t.text = std::string(1, static_cast<char>(c));
        t.joint = joint != 0;
        break;
      }
      case 2:
        ok = r.bytes(t.text);
        t.kind = TokenKind::Literal;
        break;
      case 3: {
        std::uint8_t d = 0;
        ok = r.u8(d) && d <= 3;
        if (!ok) break;
        t.kind = TokenKind::Group;
        t.delim = static_cast<Delimiter>(d);
        t.span = t.group_span = static_cast<SpanId>(next_handle);
        t.origin = next_handle++;
        stack.emplace_back(std::move(t), TokenStream{});
        cur = &stack.back().second;
        continue;
      }
      case 4: {
        if (stack.empty()) {
          error = "unbalanced input buffer";
          return false;
        }
        auto [g, contents] = std::move(stack.back());
        stack.pop_back();
        g.stream = std::make_shared<const TokenStream>(std::move(contents));
        cur = stack.empty() ? &out : &stack.back().second;
        cur->push_back(std::move(g));
        continue;
      }
      case 5: {  // opaque: one tree, no contents
        std::uint8_t d = 0;
        ok = r.u8(d) && d <= 3;
        if (!ok) break;
        t.kind = TokenKind::Group;
        t.delim = static_cast<Delimiter>(d);
        t.stream = std::make_shared<const TokenStream>();
        t.opaque = true;
        break;
      }
      default:
        ok = false;
    }
    if (!ok) {
      error = "malformed input buffer";
      return false;
    }
    t.span = t.group_span = static_cast<SpanId>(next_handle);
    t.origin = next_handle++;
    cur->push_back(std::move(t));
  }
  if (!stack.empty()) {
    error = "unbalanced input buffer";
    return false;
  }
  return true;
}

namespace {

// Calls `visit(tree)` on every tree of `s` that becomes one output record,
// in record order (an unchanged input tree is one record: its contents are
// not visited), and `on_close()` after a rebuilt group's contents. Stops at
// the first `visit` that returns false. Explicit stack: output nesting is
// as deep as the input's.
template <typename Visit, typename OnClose>
bool for_each_record(const TokenStream& s, Visit visit, OnClose on_close) {
  struct Frame {
    const TokenStream* s;
    std::size_t i;
  };
  std::vector<Frame> stack;
  stack.push_back({&s, 0});
  while (!stack.empty()) {
    Frame& f = stack.back();
    if (f.i >= f.s->size()) {
      stack.pop_back();
      if (!stack.empty()) on_close();
      continue;
    }
    const TokenTree& t = (*f.s)[f.i++];
    if (!visit(t)) return false;
    if (t.origin < 0 && t.is_group()) stack.push_back({&t.contents(), 0});
  }
  return true;
}

// The handle a record uses: the tree it refers to, or its span.
std::uint32_t handle_used(const TokenTree& t) {
  if (t.origin >= 0) return static_cast<std::uint32_t>(t.origin);
  return t.is_group() ? t.group_span : t.span;
}

// Writes the record of `t` (a group's Open record only).
bool encode_record(const TokenTree& t, bool last_use, std::string& out, std::string& error) {
  if (t.origin >= 0) {
    out.push_back(last_use && t.is_group() ? 7 : 5);
    put_u32(out, static_cast<std::uint32_t>(t.origin));
    return true;
  }
  switch (t.kind) {
    case TokenKind::Ident:
      out.push_back(0);
      out.push_back(t.raw ? 1 : 0);
      put_u32(out, t.span);
      put_bytes(out, t.text);
      break;
    case TokenKind::Punct:
      out.push_back(1);
      out.push_back(t.text.empty() ? '?' : t.text[0]);
      out.push_back(t.joint ? 1 : 0);
      put_u32(out, t.span);
      break;
    case TokenKind::Literal: {
      // Plain string literals are rebuilt from their value, which the
      // host escapes itself; other literals were validated by our lexer.
      std::optional<std::string> value;
      if (!t.text.empty() && t.text[0] == '"' && t.text.back() == '"') value = syntax::string_literal_value(t.text);
      if (value) {
        out.push_back(6);
        put_u32(out, t.span);
        put_bytes(out, *value);
      } else {
        out.push_back(2);
        put_u32(out, t.span);
        put_bytes(out, t.text);
      }
      break;
    }
    case TokenKind::Group:
      if (t.opaque) {
        error = "an opaque input group was rebuilt";
        return false;
      }
      out.push_back(3);
      out.push_back(static_cast<char>(delim_code(t.delim)));
      put_u32(out, t.group_span);
      break;
  }
  return true;
}

}  // namespace

bool encode_output(const TokenStream& s, std::string& out, std::string& error) {
  // How often each handle is used. The last use of an input group is a
  // Move record: the host can hand over that tree instead of a copy, as no
  // later record needs it (copying a group is a call into the compiler).
  std::vector<std::uint32_t> uses;
  for_each_record(
      s,
      [&](const TokenTree& t) {
        std::uint32_t h = handle_used(t);
        if (h >= uses.size()) uses.resize(std::max<std::size_t>(h + 1, uses.size() * 2));
        ++uses[h];
        return true;
      },
      [] {});
  return for_each_record(
      s, [&](const TokenTree& t) { return encode_record(t, --uses[handle_used(t)] == 0, out, error); },
      [&] { out.push_back(4); });
}

}  // namespace calyxo::host
