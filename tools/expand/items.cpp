#include "items.hpp"

#include <string_view>

#include "syntax/keyword.hpp"

namespace calyxo::expand {

using tokens::Delimiter;
using tokens::TokenKind;
using tokens::TokenStream;
using tokens::TokenTree;

namespace {

bool is_arrow_head(const TokenStream& ts, std::size_t gt, std::size_t begin) {
  // `>` of `->` or `=>`: not a closing angle bracket.
  return gt > begin && ts[gt - 1].joint && (ts[gt - 1].is_punct('-') || ts[gt - 1].is_punct('='));
}

bool ends_at_semicolon_only(const TokenStream& ts, std::size_t h, std::size_t end) {
  std::size_t i = skip_visibility(ts, h, end);
  if (i >= end || !ts[i].is_ident()) return false;
  const TokenTree& t = ts[i];
  if (t.is_ident("use") || t.is_ident("static") || t.is_ident("type") || t.is_ident("let")) return true;
  if (t.is_ident("extern")) return i + 1 < end && ts[i + 1].is_ident("crate");
  if (t.is_ident("const")) {
    if (i + 1 >= end) return true;
    const TokenTree& n = ts[i + 1];
    return !(n.is_ident("fn") || n.is_ident("unsafe") || n.is_ident("async") || n.is_ident("extern") ||
             n.is_group(Delimiter::Brace));
  }
  return false;
}

bool is_field_item(const TokenStream& ts, std::size_t h, std::size_t end) {
  std::size_t i = skip_visibility(ts, h, end);
  return i < end && (ts[i].is_ident("struct") || ts[i].is_ident("enum") || ts[i].is_ident("union"));
}

bool is_wordish(const TokenTree& t) {
  return t.kind == TokenKind::Ident || t.kind == TokenKind::Literal || t.is_punct('\'');
}

// Whether `t` can end an operand, so that a `&`, `*`, `-` or `!` after it is
// a binary operator: not a keyword such as `mut` or `const` (`*mut *const T`).
bool ends_operand(const TokenTree& t) {
  if (t.is_group() || t.kind == TokenKind::Literal || t.is_punct('\'')) return true;
  if (!t.is_ident()) return false;
  if (t.raw || !syntax::is_rust_keyword(t.text)) return true;
  return t.text == "self" || t.text == "Self" || t.text == "super" || t.text == "crate" || t.text == "true" ||
         t.text == "false";
}

bool is_digits_literal(const TokenTree& t) {
  if (t.kind != TokenKind::Literal || t.text.empty()) return false;
  for (char c : t.text)
    if (!((c >= '0' && c <= '9') || c == '_')) return false;
  return true;
}

bool starts_path_sep(const TokenTree& t) { return t.is_punct(':') && t.joint; }

// Keywords after which a `::` starts a new path (`impl ::a::B`) rather
// than continuing one (`Vec::new`).
bool is_keyword_before_path(const TokenTree& t) {
  if (!t.is_ident() || t.raw) return false;
  static constexpr std::string_view kWords[] = {
      "as",     "async",  "await",  "box",   "break", "const", "continue", "dyn", "else",  "enum",  "extern", "fn",
      "for",    "if",     "impl",   "in",    "let",   "loop",  "match",    "mod", "move",  "mut",   "pub",    "ref",
      "return", "static", "struct", "trait", "type",  "union", "unsafe",   "use", "where", "while", "yield",
  };
  for (std::string_view w : kWords)
    if (t.text == w) return true;
  return false;
}

// Which way a scan goes over the tokens.
enum class Scan { Forward, Backward };

// The `<`/`>` nesting of loose punctuation while scanning from `begin`
// forward, where a `>` closes only an open `<`, or backward from a `>`,
// where a `<` closes only an open `>`; the `>` of `->` never counts.
struct AngleDepth {
  int depth = 0;
  // Takes ts[k] into account; true when it was an angle bracket that counts.
  bool step(const TokenStream& ts, std::size_t k, std::size_t begin, Scan scan = Scan::Forward) {
    const bool lt = ts[k].is_punct('<');
    const bool gt = ts[k].is_punct('>') && !is_arrow_head(ts, k, begin);
    if (scan == Scan::Forward ? lt : gt) {
      ++depth;
      return true;
    }
    if ((scan == Scan::Forward ? gt : lt) && depth > 0) {
      --depth;
      return true;
    }
    return false;
  }
};

// Whether the `>` at `gt` closes the generics of `impl<..>` or `for<..>`
// (looking back a bounded distance: this only decides a space).
bool closes_impl_generics(const TokenStream& ts, std::size_t begin, std::size_t gt) {
  AngleDepth angle;
  for (std::size_t k = gt + 1, steps = 0; k-- > begin && steps < 256; ++steps) {
    if (angle.step(ts, k, begin, Scan::Backward) && angle.depth == 0)
      return k > begin && (ts[k - 1].is_ident("impl") || ts[k - 1].is_ident("for"));
  }
  return false;
}

// The text between tokens i-1 and i (i > begin) on one line.
const char* gap(const TokenStream& ts, std::size_t begin, std::size_t end, std::size_t i) {
  const TokenTree& prev = ts[i - 1];
  const TokenTree& next = ts[i];
  if (prev.kind == TokenKind::Punct) {
    const char c = prev.text.empty() ? ' ' : prev.text[0];
    if (prev.joint) {
      // Never glue `/` to `/` or `*`: that would open a comment.
      if (c == '/' && (next.is_punct('/') || next.is_punct('*'))) return " ";
      return "";
    }
    if (c == '\'') return "";
    if (c == ',' || c == ';') return " ";
    if (c == '#' || c == '$') return next.kind == TokenKind::Punct && !next.is_punct('!') ? " " : "";
    if (c == '.') return next.kind == TokenKind::Punct ? " " : "";
    if (c == ':') {
      const bool second_of_path_sep = i >= begin + 2 && ts[i - 2].is_punct(':') && ts[i - 2].joint;
      return second_of_path_sep ? "" : " ";
    }
    if (c == '?') return next.is_punct('=') ? " " : "";
    if (c == '<') {
      // `1 << b`; after a name, `X<<T as A>::B>` opens generics and a
      // qualified path.
      const bool shift = i >= begin + 3 && ts[i - 2].is_punct('<') && ts[i - 2].joint && !ts[i - 3].is_ident();
      return shift || (next.kind == TokenKind::Punct && !next.is_punct('\'')) ? " " : "";
    }
    if (c == '>') {
      if (is_arrow_head(ts, i - 1, begin)) return " ";
      if (starts_path_sep(next)) return closes_impl_generics(ts, begin, i - 1) ? " " : "";  // `<T as A>::B`
      if (next.is_punct('>') || next.is_group(Delimiter::Parenthesis)) return "";
      return " ";
    }
    if (c == '&' || c == '*' || c == '-' || c == '!') {
      // Binary after an operand, prefix otherwise (`&self`, `-1`, `!x`).
      const bool binary = i >= begin + 2 && ends_operand(ts[i - 2]);
      if (c == '!' && binary && ts[i - 2].is_ident()) return "";  // `name!(..)`
      if (binary) return " ";
      return next.kind == TokenKind::Punct && !next.is_punct('\'') ? " " : "";
    }
    return " ";
  }
  // prev is a word or a group
  if (next.kind == TokenKind::Punct) {
    const char c = next.text.empty() ? ' ' : next.text[0];
    switch (c) {
      case ',':
      case ';':
      case '?':
        return "";
      case '.':
        // `1 .x` and `1. .x` must not fuse into a float or a range.
        if (is_digits_literal(prev) || (prev.kind == TokenKind::Literal && prev.text.back() == '.')) return " ";
        return "";
      case ':':
        return next.joint && is_keyword_before_path(prev) ? " " : "";
      case '!':
        return prev.is_ident() && !next.joint ? "" : " ";
      case '<':
        return prev.is_ident() ? "" : " ";  // generics after a name, else an operator
      case '>':
        // `a >= b`, but `Vec<u8>,` and `Option<T>>`.
        return next.joint && i + 1 < end && ts[i + 1].is_punct('=') ? " " : "";
      default:
        return " ";
    }
  }
  if (is_wordish(next)) return " ";
  // next is a group
  if (next.delim == Delimiter::Brace || next.delim == Delimiter::None) return " ";
  return "";
}

void print_tree(const TokenTree& t, std::string& out);

void print_range(const TokenStream& ts, std::size_t begin, std::size_t end, std::string& out) {
  for (std::size_t i = begin; i < end; ++i) {
    if (i > begin) out += gap(ts, begin, end, i);
    print_tree(ts[i], out);
  }
}

void print_tree(const TokenTree& t, std::string& out) {
  switch (t.kind) {
    case TokenKind::Ident:
      if (t.raw) out += "r#";
      out += t.text;
      return;
    case TokenKind::Punct:
    case TokenKind::Literal:
      out += t.text;
      return;
    case TokenKind::Group:
      break;
  }
  const TokenStream& in = t.contents();
  switch (t.delim) {
    case Delimiter::Parenthesis:
      out += '(';
      print_range(in, 0, in.size(), out);
      out += ')';
      break;
    case Delimiter::Bracket:
      out += '[';
      print_range(in, 0, in.size(), out);
      out += ']';
      break;
    case Delimiter::Brace:
      if (in.empty()) {
        out += "{}";
      } else {
        out += "{ ";
        print_range(in, 0, in.size(), out);
        out += " }";
      }
      break;
    case Delimiter::None:
      print_range(in, 0, in.size(), out);
      break;
  }
}

void pad(int indent, std::string& out) { out.append(static_cast<std::size_t>(indent) * 4, ' '); }

void print_fields(const TokenStream& ts, int indent, std::string& out);

// A braced body after `head` tokens [b, e) on the current line.
void print_body(const TokenStream& ts, std::size_t b, std::size_t e, const TokenTree& body, bool fields, int indent,
                std::string& out) {
  print_range(ts, b, e, out);
  if (e > b) out += ' ';
  if (body.contents().empty()) {
    out += "{}";
    return;
  }
  out += "{\n";
  if (fields)
    print_fields(body.contents(), indent + 1, out);
  else
    print_items(body.contents(), indent + 1, out);
  pad(indent, out);
  out += '}';
}

// Fields or variants, one per line; a comma ends one unless it sits inside
// angle brackets of a type or in a discriminant expression.
void print_fields(const TokenStream& ts, int indent, std::string& out) {
  std::size_t i = 0;
  while (i < ts.size()) {
    std::size_t j = i;
    AngleDepth angle;
    bool in_expr = false;
    while (j < ts.size()) {
      const TokenTree& t = ts[j];
      if (t.is_punct(',') && angle.depth == 0) break;
      if (!in_expr && !angle.step(ts, j, i) && t.is_punct('=') && angle.depth == 0 && !t.joint) in_expr = true;
      ++j;
    }
    std::size_t k = i;
    while (k + 1 < j && is_outer_attr(ts, k)) {
      pad(indent, out);
      print_range(ts, k, k + 2, out);
      out += '\n';
      k += 2;
    }
    if (k < j) {
      pad(indent, out);
      if (j - k >= 2 && ts[j - 1].is_group(Delimiter::Brace))
        print_body(ts, k, j - 1, ts[j - 1], true, indent, out);
      else
        print_range(ts, k, j, out);
      if (j < ts.size()) out += ',';
      out += '\n';
    }
    i = j + 1;
  }
}

void print_item(const TokenStream& ts, const ItemRange& r, int indent, std::string& out) {
  for (std::size_t a = r.begin; a < r.head; a += 2) {
    pad(indent, out);
    print_range(ts, a, a + 2, out);
    out += '\n';
  }
  if (r.head == r.end) return;
  pad(indent, out);
  if (r.has_body)
    print_body(ts, r.head, r.end - 1, ts[r.end - 1], is_field_item(ts, r.head, r.end - 1), indent, out);
  else
    print_range(ts, r.head, r.end, out);
  out += '\n';
}

}  // namespace

bool is_outer_attr(const TokenStream& ts, std::size_t i) {
  return i + 1 < ts.size() && ts[i].is_punct('#') && ts[i + 1].is_group(Delimiter::Bracket);
}

bool is_inner_attr(const TokenStream& ts, std::size_t i) {
  return i + 2 < ts.size() && ts[i].is_punct('#') && ts[i + 1].is_punct('!') && ts[i + 2].is_group(Delimiter::Bracket);
}

std::size_t skip_visibility(const TokenStream& ts, std::size_t i, std::size_t end) {
  if (i < end && ts[i].is_ident("pub")) {
    ++i;
    if (i < end && ts[i].is_group(Delimiter::Parenthesis)) ++i;
  }
  while (i < end && (ts[i].is_ident("unsafe") || ts[i].is_ident("default") || ts[i].is_ident("auto"))) ++i;
  return i;
}

ItemRange next_item(const TokenStream& ts, std::size_t i) {
  const std::size_t n = ts.size();
  ItemRange r;
  r.begin = i;
  if (is_inner_attr(ts, i)) {
    r.head = i;
    r.end = i + 3;
    return r;
  }
  while (is_outer_attr(ts, i)) i += 2;
  r.head = i;
  const bool semicolon_only = ends_at_semicolon_only(ts, r.head, n);
  AngleDepth angle;
  while (i < n) {
    const TokenTree& t = ts[i++];
    if (t.is_punct(';')) break;
    if (angle.step(ts, i - 1, r.head)) continue;
    if (!semicolon_only && angle.depth == 0 && t.is_group(Delimiter::Brace)) {
      r.has_body = true;
      break;
    }
  }
  r.end = i;
  return r;
}

std::vector<ItemRange> split_items(const TokenStream& ts) {
  std::vector<ItemRange> items;
  for (std::size_t i = 0; i < ts.size(); i = items.back().end) items.push_back(next_item(ts, i));
  return items;
}

void print_items(const TokenStream& ts, int indent, std::string& out) {
  for (const ItemRange& r : split_items(ts)) print_item(ts, r, indent, out);
}

void print_inline(const TokenStream& ts, std::size_t begin, std::size_t end, std::string& out) {
  print_range(ts, begin, end, out);
}

}  // namespace calyxo::expand
