#include "expand.hpp"

#include <pthread.h>

#include <exception>
#include <utility>

#include "bridge/dispatch.hpp"
#include "items.hpp"

namespace calyxo::expand {

namespace {

using tokens::Delimiter;
using tokens::SpanId;
using tokens::TokenKind;
using tokens::TokenStream;
using tokens::TokenTree;
using bridge::MacroId;

struct MacroUse {
  MacroId id;
  SpanId call_site;
};

bool is_path_sep(const TokenStream& ts, std::size_t i) {
  return i + 1 < ts.size() && ts[i].is_punct(':') && ts[i].joint && ts[i + 1].is_punct(':');
}

std::optional<MacroId> attribute_macro_named(const TokenTree& t) {
  if (t.is_ident("skip_serializing_none")) return MacroId::SkipSerializingNone;
  if (t.is_ident("serde_as")) return MacroId::SerdeAs;
  if (t.is_ident("apply")) return MacroId::Apply;
  return std::nullopt;
}

std::optional<MacroId> derive_named(const TokenTree& t) {
  if (t.is_ident("SerializeDisplay")) return MacroId::DeriveSerializeDisplay;
  if (t.is_ident("DeserializeFromStr")) return MacroId::DeriveDeserializeFromStr;
  if (t.is_ident("__private_consume_serde_as_attributes")) return MacroId::ConsumeSerdeAsAttributes;
  return std::nullopt;
}

// `name`, `calyxo::name` or `::calyxo::name`, optionally followed by one
// delimited group holding the arguments.
std::optional<MacroId> attribute_macro(const TokenTree& bracket, TokenStream& args) {
  const TokenStream& a = bracket.contents();
  std::size_t i = 0;
  const bool rooted = is_path_sep(a, 0);
  if (rooted) i = 2;
  if (i + 3 < a.size() && a[i].is_ident("calyxo") && is_path_sep(a, i + 1)) {
    i += 3;
  } else if (rooted) {
    return std::nullopt;
  }
  if (i >= a.size()) return std::nullopt;
  std::optional<MacroId> id = attribute_macro_named(a[i]);
  if (!id) return std::nullopt;
  ++i;
  if (i == a.size()) {
    args.clear();
    return id;
  }
  if (i + 1 == a.size() && a[i].is_group() && a[i].delim != Delimiter::None) {
    args = a[i].contents();
    return id;
  }
  return std::nullopt;
}

// Our derives inside `#[derive(...)]`, in order.
void derive_uses(const TokenTree& bracket, std::vector<MacroUse>& uses) {
  const TokenStream& a = bracket.contents();
  if (a.size() != 2 || !a[0].is_ident("derive") || !a[1].is_group(Delimiter::Parenthesis)) return;
  const TokenStream& list = a[1].contents();
  std::size_t start = 0;
  for (std::size_t i = 0; i <= list.size(); ++i) {
    if (i < list.size() && !list[i].is_punct(',')) continue;
    if (i > start) {
      if (std::optional<MacroId> id = derive_named(list[i - 1])) uses.push_back({*id, list[start].span});
    }
    start = i + 1;
  }
}

// Index of the item's first attribute-macro attribute (its `#`), or npos.
std::size_t first_attribute_macro(const TokenStream& ts, const ItemRange& r, MacroId& id, TokenStream& args) {
  for (std::size_t a = r.begin; a < r.head; a += 2) {
    if (std::optional<MacroId> found = attribute_macro(ts[a + 1], args)) {
      id = *found;
      return a;
    }
  }
  return std::string_view::npos;
}

std::vector<MacroUse> item_derives(const TokenStream& ts, const ItemRange& r) {
  std::vector<MacroUse> uses;
  for (std::size_t a = r.begin; a < r.head; a += 2) derive_uses(ts[a + 1], uses);
  return uses;
}

bool is_inline_mod(const TokenStream& ts, const ItemRange& r) {
  if (!r.has_body) return false;
  std::size_t i = skip_visibility(ts, r.head, r.end);
  return i + 3 == r.end && ts[i].is_ident("mod") && ts[i + 1].is_ident() && ts[i + 2].is_group(Delimiter::Brace);
}

// `path::compile_error!{"message"}` (any delimiter, optional `;`).
bool compile_error_message(const TokenStream& ts, const ItemRange& r, std::string& message) {
  std::size_t i = r.head;
  std::size_t end = r.end;
  if (end > i && ts[end - 1].is_punct(';')) --end;
  if (end < i + 3) return false;
  const TokenTree& group = ts[end - 1];
  if (!group.is_group() || !ts[end - 2].is_punct('!') || !ts[end - 3].is_ident("compile_error")) return false;
  // Everything before `compile_error` must be a path prefix.
  for (std::size_t k = i; k < end - 3; ++k)
    if (!(ts[k].is_ident() || ts[k].is_punct(':'))) return false;
  const TokenStream& inside = group.contents();
  if (inside.size() != 1 || !inside[0].is_literal()) return false;
  std::optional<std::string> value = tokens::string_literal_value(inside[0].text);
  if (!value) return false;
  message = std::move(*value);
  return true;
}

bool is_ascii_space(unsigned char c) { return c == ' ' || (c >= 0x09 && c <= 0x0D); }

class Expander {
 public:
  explicit Expander(std::string_view source) : src_(source) {}

  std::vector<Diagnostic> take_errors() { return std::move(errors_); }

  struct Replacement {
    std::size_t begin;
    std::size_t end;
    std::string text;
  };

  // Source level: finds the items that carry macros (descending into
  // inline modules) and records what replaces their bytes.
  void scan(const TokenStream& ts, std::vector<Replacement>& reps) {
    for (const ItemRange& r : split_items(ts)) {
      if (r.head == r.begin && !is_inline_mod(ts, r)) continue;  // no attributes, nothing to expand
      MacroId id{};
      TokenStream args;
      const std::size_t begin = offset_of(ts[r.begin].span);
      if (first_attribute_macro(ts, r, id, args) != std::string_view::npos) {
        TokenStream out;
        expand_item(ts, r, ts[r.begin].span, out);
        reps.push_back({begin, token_end(ts[r.end - 1]), print(out, begin)});
        continue;
      }
      std::vector<MacroUse> derives = item_derives(ts, r);
      if (!derives.empty()) {
        const std::size_t end = token_end(ts[r.end - 1]);
        TokenStream item(ts.begin() + static_cast<std::ptrdiff_t>(r.begin),
                         ts.begin() + static_cast<std::ptrdiff_t>(r.end));
        std::string text(src_.substr(begin, end - begin));
        for (const MacroUse& u : derives) {
          TokenStream derived;
          expand_output(bridge::expand(u.id, {}, item), u.call_site, derived);
          if (derived.empty()) continue;
          text += "\n\n";
          text += indentation(begin);
          text += print(derived, begin);
        }
        reps.push_back({begin, end, std::move(text)});
        continue;
      }
      if (is_inline_mod(ts, r)) scan(ts[r.end - 1].contents(), reps);
    }
  }

  std::size_t token_end(const TokenTree& t) const {
    const std::size_t off = offset_of(t.span);
    if (byte(off) == '/') return comment_end(off);  // a doc comment's tokens
    switch (t.kind) {
      case TokenKind::Punct:
        return off + 1;
      case TokenKind::Literal:
        return off + t.text.size();
      case TokenKind::Ident: {
        std::size_t n = (t.raw ? 2 : 0) + t.text.size();
        return byte(off) == '\'' ? off + 1 + n : off + n;  // a lifetime's name has the `'`'s span
      }
      case TokenKind::Group:
        break;
    }
    // Follow the chain of last tokens that are groups, then walk back out
    // past each closing delimiter.
    std::vector<const TokenTree*> chain{&t};
    for (;;) {
      const TokenStream& in = chain.back()->contents();
      if (in.empty()) break;
      const TokenTree& last = in.back();
      if (!last.is_group() || byte(offset_of(last.span)) == '/') break;
      chain.push_back(&last);
    }
    const TokenTree& innermost = *chain.back();
    std::size_t pos =
        innermost.contents().empty() ? offset_of(innermost.span) + 1 : token_end(innermost.contents().back());
    for (std::size_t k = chain.size(); k-- > 0;) pos = skip_trivia(pos) + 1;
    return pos;
  }

  std::size_t skip_trivia(std::size_t pos) const {
    while (pos < src_.size()) {
      const unsigned char c = byte(pos);
      if (is_ascii_space(c)) {
        ++pos;
      } else if (c == '/' && (byte(pos + 1) == '/' || byte(pos + 1) == '*')) {
        pos = comment_end(pos);
      } else if (c == 0xC2 && byte(pos + 1) == 0x85) {
        pos += 2;  // U+0085
      } else if (c == 0xE2 && byte(pos + 1) == 0x80 &&
                 (byte(pos + 2) == 0x8E || byte(pos + 2) == 0x8F || byte(pos + 2) == 0xA8 || byte(pos + 2) == 0xA9)) {
        pos += 3;  // U+200E, U+200F, U+2028, U+2029
      } else {
        break;
      }
    }
    return pos;
  }

  std::size_t comment_end(std::size_t off) const {
    if (byte(off + 1) == '/') {
      std::size_t nl = src_.find('\n', off);
      return nl == std::string_view::npos ? src_.size() : nl;
    }
    std::size_t depth = 0;
    std::size_t i = off;
    while (i < src_.size()) {
      if (src_[i] == '/' && byte(i + 1) == '*') {
        ++depth;
        i += 2;
      } else if (src_[i] == '*' && byte(i + 1) == '/') {
        i += 2;
        if (--depth == 0) return i;
      } else {
        ++i;
      }
    }
    return src_.size();
  }

 private:
  unsigned char byte(std::size_t i) const { return i < src_.size() ? static_cast<unsigned char>(src_[i]) : 0; }
  static std::size_t offset_of(SpanId span) { return span == tokens::kCallSite ? 0 : span - 1; }

  // Token level: the expansion of one item, appended to `out`. `fallback`
  // stands for the call site of the macro that produced the item.
  void expand_item(const TokenStream& ts, const ItemRange& r, SpanId fallback, TokenStream& out) {
    MacroId id{};
    TokenStream args;
    const std::size_t attr = first_attribute_macro(ts, r, id, args);
    if (attr != std::string_view::npos) {
      const SpanId call_site = ts[attr].span != tokens::kCallSite ? ts[attr].span : fallback;
      TokenStream rest(ts.begin() + static_cast<std::ptrdiff_t>(r.begin),
                       ts.begin() + static_cast<std::ptrdiff_t>(attr));
      rest.insert(rest.end(), ts.begin() + static_cast<std::ptrdiff_t>(attr + 2),
                  ts.begin() + static_cast<std::ptrdiff_t>(r.end));
      expand_output(bridge::expand(id, args, rest), call_site, out);
      return;
    }
    const std::size_t first = out.size();
    out.insert(out.end(), ts.begin() + static_cast<std::ptrdiff_t>(r.begin),
               ts.begin() + static_cast<std::ptrdiff_t>(r.end));
    if (is_inline_mod(ts, r)) {
      const TokenTree& body = ts[r.end - 1];
      TokenStream inner;
      for (const ItemRange& sub : split_items(body.contents())) expand_item(body.contents(), sub, fallback, inner);
      TokenTree rebuilt = tokens::make_group(Delimiter::Brace, std::move(inner), body.span);
      out[first + (r.end - 1 - r.begin)] = std::move(rebuilt);
      return;
    }
    std::vector<MacroUse> derives = item_derives(ts, r);
    if (derives.empty()) return;
    const TokenStream item(out.begin() + static_cast<std::ptrdiff_t>(first), out.end());
    for (const MacroUse& u : derives)
      expand_output(bridge::expand(u.id, {}, item), u.call_site != tokens::kCallSite ? u.call_site : fallback, out);
  }

  // Takes a macro's output apart: compile errors are reported, every other
  // item is expanded further.
  void expand_output(const TokenStream& output, SpanId call_site, TokenStream& out) {
    for (const ItemRange& r : split_items(output)) {
      std::string message;
      if (compile_error_message(output, r, message)) {
        const SpanId at = output[r.head].span != tokens::kCallSite ? output[r.head].span : call_site;
        errors_.push_back({std::move(message), offset_of(at)});
        continue;
      }
      expand_item(output, r, call_site, out);
    }
  }

  // Prints tokens that replace the item at byte `at`: later lines take the
  // indentation of the line the item starts on.
  std::string print(const TokenStream& ts, std::size_t at) const {
    std::string text;
    print_items(ts, 0, text);
    while (!text.empty() && text.back() == '\n') text.pop_back();
    const std::string_view prefix = indentation(at);
    if (prefix.empty()) return text;
    std::string indented;
    indented.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
      indented += text[i];
      if (text[i] == '\n' && i + 1 < text.size() && text[i + 1] != '\n') indented += prefix;
    }
    return indented;
  }

  // The whitespace before byte `at` on its line, or nothing if other text
  // precedes it there.
  std::string_view indentation(std::size_t at) const {
    std::size_t line_start = at == 0 ? std::string_view::npos : src_.rfind('\n', at - 1);
    line_start = line_start == std::string_view::npos ? 0 : line_start + 1;
    std::string_view prefix = src_.substr(line_start, at - line_start);
    for (char c : prefix)
      if (c != ' ' && c != '\t') return {};
    return prefix;
  }

  std::string_view src_;
  std::vector<Diagnostic> errors_;
};

// Length of a leading byte-order mark and `#!` interpreter line, which the
// compiler skips (`#![attr]` is not such a line).
std::size_t preamble_length(std::string_view src, const Expander& ex) {
  std::size_t skip = src.substr(0, 3) == "\xEF\xBB\xBF" ? 3 : 0;
  if (src.substr(skip, 2) == "#!") {
    std::size_t after = ex.skip_trivia(skip + 2);
    if (after >= src.size() || src[after] != '[') {
      std::size_t nl = src.find('\n', skip);
      return nl == std::string_view::npos ? src.size() : nl;
    }
  }
  return skip;
}

}  // namespace

Expansion expand_source(std::string_view source) {
  Expansion result;
  Expander ex(source);
  const std::size_t skip = preamble_length(source, ex);
  syntax::LexResult lexed = syntax::lex(source.substr(skip), static_cast<SpanId>(1 + skip));
  if (lexed.error) {
    lexed.error->offset += skip;
    result.lex_error = std::move(lexed.error);
    return result;
  }
  std::vector<Expander::Replacement> reps;
  ex.scan(lexed.tokens, reps);
  std::size_t pos = 0;
  for (const Expander::Replacement& r : reps) {
    result.output.append(source.substr(pos, r.begin - pos));
    result.output += r.text;
    pos = r.end;
  }
  result.output.append(source.substr(pos));
  result.errors = ex.take_errors();
  return result;
}

LineColumn line_column(std::string_view text, std::size_t offset) {
  LineColumn lc;
  if (offset > text.size()) offset = text.size();
  for (std::size_t i = 0; i < offset; ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '\n') {
      ++lc.line;
      lc.column = 1;
    } else if ((c & 0xC0) != 0x80) {
      ++lc.column;
    }
  }
  return lc;
}

std::string format_diagnostic(std::string_view file, std::string_view source, std::string_view message,
                              std::size_t offset) {
  const LineColumn lc = line_column(source, offset);
  std::string out = "error: ";
  out += message;
  out += "\n --> ";
  out += file;
  out += ':' + std::to_string(lc.line) + ':' + std::to_string(lc.column) + '\n';
  return out;
}

void run_with_stack(std::size_t stack_bytes, const std::function<void()>& work) {
  struct Context {
    const std::function<void()>* work;
    std::exception_ptr failure;
  } ctx{&work, nullptr};
  pthread_attr_t attr;
  bool started = false;
  pthread_t thread{};
  if (pthread_attr_init(&attr) == 0) {
    if (pthread_attr_setstacksize(&attr, stack_bytes) == 0) {
      started = pthread_create(
                    &thread, &attr,
                    [](void* p) -> void* {
                      auto* c = static_cast<Context*>(p);
                      try {
                        (*c->work)();
                      } catch (...) {
                        c->failure = std::current_exception();
                      }
                      return nullptr;
                    },
                    &ctx) == 0;
    }
    pthread_attr_destroy(&attr);
  }
  if (!started) {
    work();
    return;
  }
  pthread_join(thread, nullptr);
  if (ctx.failure) std::rethrow_exception(ctx.failure);
}

}  // namespace calyxo::expand
