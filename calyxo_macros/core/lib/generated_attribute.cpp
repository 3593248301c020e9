#include "lib/generated_attribute.hpp"

#include <utility>

namespace calyxo::lib {

syntax::PResult<syntax::Attribute> list_attribute(std::string_view name, host::TokenStream args) {
  host::TokenStream bracket;
  bracket.push_back(host::make_ident(name));
  bracket.push_back(host::make_group(host::Delimiter::Parenthesis, std::move(args)));
  host::TokenStream tokens;
  tokens.push_back(host::make_punct('#'));
  tokens.push_back(host::make_group(host::Delimiter::Bracket, std::move(bracket)));
  return syntax::parse_outer_attribute(tokens);
}

// The tokens are fixed and always form an attribute.
syntax::Attribute serde_attribute(std::string_view key) {
  return list_attribute("serde", {host::make_ident(key)}).take();
}

syntax::Attribute serde_attribute(std::string_view key, std::string_view text) {
  return list_attribute("serde", {host::make_ident(key), host::make_punct('='), host::make_string_literal(text)})
      .take();
}

}  // namespace calyxo::lib
