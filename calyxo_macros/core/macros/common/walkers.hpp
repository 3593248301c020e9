// The item walkers of the field-by-field attribute macros: parse a struct or
// enum, run a per-field step on every field, collect every failure, print
// the edited item back.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "macros/common/names.hpp"
#include "messages/messages.hpp"
#include "syntax/ast.hpp"
#include "tokens/token.hpp"

namespace calyxo::macros {

// A step run on each field. A failure that is a single diagnostic without a
// span is placed at the field's first token (as the field stands after the
// step).
using FieldStep = std::function<Status(syntax::Field&)>;

// Runs once the steps all succeeded, on the item as they left it (the
// marker attribute included), and appends tokens to put after the item.
using ItemEpilogue = std::function<void(const syntax::Item&, TokenStream&)>;

// Used by skip_serializing_none.
[[nodiscard]] Result<TokenStream> apply_function_to_struct_and_enum_fields(const TokenStream& item,
                                                                           const FieldStep& step,
                                                                           const ItemEpilogue& epilogue = {});

// Used by serde_as and apply, whose fields carry `serde_as` and `calyxo`
// annotations for later macros to read. Also rejects `#[serde_as...]` on
// enum variants and appends
// `#[derive(<crate_path>::__private_consume_serde_as_attributes)]` to the
// item, so that those annotations stay inert.
[[nodiscard]] Result<TokenStream> apply_function_to_struct_and_enum_fields_accumulating(
    const TokenStream& item, const syntax::Path& crate_path, const FieldStep& step, const ItemEpilogue& epilogue = {});

// The marker attribute for `crate_path`: the path's tokens keep their
// spans, every other token carries the call-site span.
[[nodiscard]] syntax::Attribute consume_serde_as_marker(const syntax::Path& crate_path);

}  // namespace calyxo::macros
