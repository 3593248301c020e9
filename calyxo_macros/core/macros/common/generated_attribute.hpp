// Attributes the macros add to items and fields.
#pragma once

#include <string_view>

#include "syntax/ast.hpp"
#include "syntax/parse.hpp"
#include "tokens/token.hpp"

namespace calyxo::macros {

// `#[name(args)]`: `args` keep their spans, every other token is at the call
// site.
[[nodiscard]] syntax::Attribute list_attribute(std::string_view name, tokens::TokenStream args);

// `#[serde(key)]` and `#[serde(key = "text")]`, every token at the call site.
[[nodiscard]] syntax::Attribute serde_attribute(std::string_view key);
[[nodiscard]] syntax::Attribute serde_attribute(std::string_view key, std::string_view text);

}  // namespace calyxo::macros
