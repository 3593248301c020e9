#include "macros/common/generated_attribute.hpp"

#include <utility>

#include "macros/common/symbols.hpp"

namespace calyxo::macros {

namespace {

// tokens::make_string_literal, without its copies when nothing needs escaping
// (generated paths and type names never do).
tokens::TokenTree string_literal(std::string_view value) {
  for (char c : value) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\' || u < 0x20 || u == 0x7f) return tokens::make_string_literal(value);
  }
  tokens::TokenTree t;
  t.kind = tokens::TokenKind::Literal;
  t.text.reserve(value.size() + 2);
  t.text += '"';
  t.text += value;
  t.text += '"';
  t.span = tokens::kCallSite;
  t.group_span = tokens::kCallSite;
  return t;
}

}  // namespace

// The node parse_outer_attribute gives for `#[name(args)]`, built directly:
// the path's identifier and the list are the very tokens the bracket holds.
syntax::Attribute list_attribute(std::string_view name, tokens::TokenStream args) {
  syntax::Attribute a;
  a.pound = tokens::make_punct('#');
  tokens::TokenTree ident = tokens::make_ident(name);
  tokens::TokenTree list = tokens::make_group(tokens::Delimiter::Parenthesis, std::move(args));
  tokens::TokenStream bracket;
  bracket.reserve(2);
  bracket.push_back(ident);
  bracket.push_back(std::move(list));
  a.bracket = tokens::make_group(tokens::Delimiter::Bracket, std::move(bracket));
  a.path.segments.emplace_back().ident = std::move(ident);
  a.form = syntax::MetaForm::List;
  a.meta_pos = 1;
  return a;
}

syntax::Attribute serde_attribute(std::string_view key) {
  tokens::TokenStream args;
  args.push_back(tokens::make_ident(key));
  return list_attribute(sym::kSerde, std::move(args));
}

syntax::Attribute serde_attribute(std::string_view key, std::string_view text) {
  tokens::TokenStream args;
  args.reserve(3);
  args.push_back(tokens::make_ident(key));
  args.push_back(tokens::make_punct('='));
  args.push_back(string_literal(text));
  return list_attribute(sym::kSerde, std::move(args));
}

}  // namespace calyxo::macros
