#include "lib/generated_attribute.hpp"

#include <utility>

namespace calyxo::lib {

namespace {

// The node parse_outer_attribute gives for `#[name(args)]`, built directly:
// the path's identifier and the list are the very tokens the bracket holds.
syntax::Attribute build_list_attribute(std::string_view name, host::TokenStream args) {
  syntax::Attribute a;
  a.pound = host::make_punct('#');
  host::TokenTree ident = host::make_ident(name);
  host::TokenTree list = host::make_group(host::Delimiter::Parenthesis, std::move(args));
  host::TokenStream bracket;
  bracket.reserve(2);
  bracket.push_back(ident);
  bracket.push_back(list);
  a.bracket = host::make_group(host::Delimiter::Bracket, std::move(bracket));
  a.path.segments.emplace_back().ident = std::move(ident);
  a.form = syntax::MetaForm::List;
  a.list = std::move(list);
  return a;
}

// host::make_string_literal, without its copies when nothing needs escaping
// (generated paths and type names never do).
host::TokenTree string_literal(std::string_view value) {
  for (char c : value) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\' || u < 0x20 || u == 0x7f) return host::make_string_literal(value);
  }
  host::TokenTree t;
  t.kind = host::TokenKind::Literal;
  t.text.reserve(value.size() + 2);
  t.text += '"';
  t.text += value;
  t.text += '"';
  t.span = host::kCallSite;
  t.group_span = host::kCallSite;
  return t;
}

}  // namespace

// An identifier followed by a parenthesis group always forms an attribute.
syntax::PResult<syntax::Attribute> list_attribute(std::string_view name, host::TokenStream args) {
  return build_list_attribute(name, std::move(args));
}

syntax::Attribute serde_attribute(std::string_view key) {
  host::TokenStream args;
  args.push_back(host::make_ident(key));
  return build_list_attribute("serde", std::move(args));
}

syntax::Attribute serde_attribute(std::string_view key, std::string_view text) {
  host::TokenStream args;
  args.reserve(3);
  args.push_back(host::make_ident(key));
  args.push_back(host::make_punct('='));
  args.push_back(string_literal(text));
  return build_list_attribute("serde", std::move(args));
}

}  // namespace calyxo::lib
