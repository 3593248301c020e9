// Read-only queries on the syntax tree shared by several macros.
#pragma once

#include <initializer_list>
#include <string_view>
#include <vector>

#include "syntax/ast.hpp"

namespace calyxo::macros {

// Whether `type` is spelled as the standard optional type: `Option<..>`,
// `std::option::Option<..>` or `core::option::Option<..>` (leading `::`
// allowed on the three-segment forms), seen through parentheses, invisible
// groups; a path with a qualified self part (`<Option<u8> as Tr>::Assoc`) is
// never the optional type. No name is resolved.
[[nodiscard]] bool is_std_option(const syntax::Type& type);

// Whether one of the field's `#[ns(...)]` attributes holds the item `name`
// or `name = ...`, written directly or inside `#[cfg_attr(predicate, ...)]`
// (nested ones too): whether or not the predicate holds, the key may be
// there, so a macro must not add its own. Attributes whose contents do not
// read as meta items are passed over.
[[nodiscard]] bool field_has_attribute(const syntax::Field& field, std::string_view ns, std::string_view name);

// The same over any attribute list (an item's, a variant's).
[[nodiscard]] bool attrs_have_key(const std::vector<syntax::Attribute>& attrs, std::string_view ns,
                                  std::string_view name);

// Which of `names` (at most 32) the list holds, by the same rules: bit i
// for names[i]. Reads each attribute once for all of them.
using KeyNames = std::initializer_list<std::string_view>;
[[nodiscard]] unsigned attrs_keys(const std::vector<syntax::Attribute>& attrs, std::string_view ns, KeyNames names);

// The same, only for the keys inside `cfg_attr`.
[[nodiscard]] bool field_has_conditional_attribute(const syntax::Field& field, std::string_view ns,
                                                   std::string_view name);

}  // namespace calyxo::macros
