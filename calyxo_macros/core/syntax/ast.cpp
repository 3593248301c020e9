// Helpers of the syntax-tree nodes.
#include "syntax/ast.hpp"

#include <array>

#include "syntax/parse.hpp"
#include "syntax/parse_internal.hpp"
#include "syntax/print.hpp"

namespace calyxo::syntax {

SpanId Path::span() const {
  if (leading_colon) return leading_colon->first.span;
  if (!segments.empty()) return segments.front().ident.span;
  return host::kCallSite;
}

bool Path::is_ident(std::string_view name) const {
  return !leading_colon && segments.size() == 1 && !segments[0].has_args() && segments[0].ident.is_ident() &&
         !segments[0].ident.raw && segments[0].ident.text == name;
}

namespace {
SpanId first_span(const TokenStream& s) { return s.empty() ? host::kCallSite : s.front().span; }

struct TypeSpan {
  SpanId operator()(const TypeArray& t) const { return t.bracket.span; }
  SpanId operator()(const TypeBareFn& t) const { return first_span(t.tokens); }
  SpanId operator()(const TypeGroup& t) const { return t.group.span; }
  SpanId operator()(const TypeImplTrait& t) const { return first_span(t.tokens); }
  SpanId operator()(const TypeInfer& t) const { return t.underscore.span; }
  SpanId operator()(const TypeMacro& t) const { return first_span(t.tokens); }
  SpanId operator()(const TypeNever& t) const { return t.bang.span; }
  SpanId operator()(const TypeParen& t) const { return t.paren.span; }
  SpanId operator()(const TypePath& t) const { return t.qself ? t.qself->lt.span : t.path.span(); }
  SpanId operator()(const TypePtr& t) const { return t.star.span; }
  SpanId operator()(const TypeReference& t) const { return t.amp.span; }
  SpanId operator()(const TypeSlice& t) const { return t.bracket.span; }
  SpanId operator()(const TypeTraitObject& t) const { return first_span(t.tokens); }
  SpanId operator()(const TypeTuple& t) const { return t.paren.span; }
  SpanId operator()(const TypeVerbatim& t) const { return first_span(t.tokens); }
};
}  // namespace

SpanId Type::span() const { return std::visit(TypeSpan{}, v); }

SpanId Field::span() const {
  if (!attrs.empty()) return attrs.front().pound.span;
  if (!vis.tokens.empty()) return vis.tokens.front().span;
  if (ident) return ident->span;
  return ty.span();
}

void Attribute::set_list_tokens(TokenStream contents) {
  TokenTree g = list && list->is_group() ? *list : host::make_group(Delimiter::Parenthesis, {});
  g.stream = std::make_shared<const TokenStream>(std::move(contents));
  g.origin = -1;
  list = std::move(g);
  form = MetaForm::List;
  eq.reset();
  value.clear();
  TokenStream inner;
  print(path, inner);
  inner.push_back(*list);
  bracket = detail::rebuild_group(bracket, Delimiter::Bracket, std::move(inner));
}

bool is_keyword(std::string_view ident) {
  static constexpr std::array<std::string_view, 51> kKeywords = {
      "abstract", "as",      "async", "await",   "become", "box",   "break", "const",    "continue", "crate", "do",
      "dyn",      "else",    "enum",  "extern",  "false",  "final", "fn",    "for",      "if",       "impl",  "in",
      "let",      "loop",    "macro", "match",   "mod",    "move",  "mut",   "override", "priv",     "pub",   "ref",
      "return",   "Self",    "self",  "static",  "struct", "super", "trait", "true",     "try",      "type",  "typeof",
      "unsafe",   "unsized", "use",   "virtual", "where",  "while", "yield"};
  // Keywords are 2 to 8 bytes of ASCII; most identifiers are rejected by
  // their length or first letter without a comparison.
  if (ident.size() < 2 || ident.size() > 8) return false;
  const char first = ident[0];
  for (std::string_view k : kKeywords)
    if (k[0] == first && k.size() == ident.size() && k == ident) return true;
  return false;
}

}  // namespace calyxo::syntax
