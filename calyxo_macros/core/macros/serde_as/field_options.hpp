// The options of one field: its `#[serde_as(...)]` and `#[serde(...)]`
// attributes.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "macros/common/names.hpp"
#include "options/reader.hpp"
#include "syntax/ast.hpp"

namespace calyxo::macros::serde_as {

// `#[serde_as(as = "...", deserialize_as = "...", serialize_as = "...",
// no_default)]`. The key of `as` is the raw `r#as`: the field rewriting
// respells a plain `as` before reading.
struct SerdeAsOptions {
  std::optional<syntax::Type> as;
  std::optional<syntax::Type> deserialize_as;
  std::optional<syntax::Type> serialize_as;
  bool no_default = false;

  // Reads every `#[serde_as(...)]` of the field; unknown keys are rejected.
  static Result<SerdeAsOptions> from_field(const syntax::Field& field);
  // The same over any attribute list.
  static Result<SerdeAsOptions> from_attributes(const std::vector<syntax::Attribute>& attrs);
  // One of `as`, `deserialize_as`, `serialize_as` is given.
  bool has_any_set() const { return as || deserialize_as || serialize_as; }
};

// The few keys of `#[serde(...)]` that `serde_as` needs to know about. Every
// other serde key passes unread.
struct SerdeOptions {
  std::optional<std::string> with;
  std::optional<std::string> deserialize_with;
  std::optional<std::string> serialize_with;
  // `borrow` or `borrow = "'a + 'b"`.
  std::optional<options::TextOverride> borrow;
  // `default` or `default = "path"` (`default` itself is a C++ keyword).
  std::optional<options::TextOverride> default_;

  // The same keys inside `cfg_attr(predicate, serde(...))`: present in some
  // configurations, so they count as given (their values are not read).
  bool conditional_with = false;  // any of the three `with` keys
  bool conditional_borrow = false;
  bool conditional_default = false;

  // Reads every `#[serde(...)]` of the field; unknown keys are ignored.
  static Result<SerdeOptions> from_field(const syntax::Field& field);
  // One of `with`, `deserialize_with`, `serialize_with` is given.
  bool has_any_set() const { return with || deserialize_with || serialize_with || conditional_with; }
  bool has_borrow() const { return borrow || conditional_borrow; }
  bool has_default() const { return default_ || conditional_default; }
};

}  // namespace calyxo::macros::serde_as
