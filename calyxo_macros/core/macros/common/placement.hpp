// Whether serde's derives are still on an item, and the warning for an
// attribute macro that came too late: one written below
// `#[derive(Serialize)]` runs after the derive has read the item and been
// removed from it, so it sees no derive and its rewriting has no effect.
#pragma once

#include <string_view>
#include <vector>

#include "syntax/ast.hpp"
#include "tokens/token.hpp"

namespace calyxo::macros {

// The serde derives named by an item's attributes, by the last segment of
// each derive path (`Serialize`, `serde::Serialize`).
struct SerdeDerives {
  bool serialize = false;  // in a `#[derive(...)]` of the item itself
  bool deserialize = false;
  bool conditional = false;  // either one inside `#[cfg_attr(...)]`
  bool any() const { return serialize || deserialize || conditional; }
};
[[nodiscard]] SerdeDerives serde_derives(const std::vector<syntax::Attribute>& attrs);

// The attributes of the list whose path is `cfg`, printed.
[[nodiscard]] tokens::TokenStream cfg_attributes(const std::vector<syntax::Attribute>& attrs);

// Appends an item that makes the compiler warn, at the call site, that
// `macro_name` has no effect where it is written: the use of a deprecated
// function (a lint that is reported in macro output too), under the item's
// own `cfg` attributes.
void append_placement_warning(std::string_view macro_name, const syntax::Item& item, tokens::TokenStream& out);

}  // namespace calyxo::macros
