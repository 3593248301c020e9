// Token streams written as the compiler adapter writes them for the core.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "tokens/token.hpp"

namespace calyxo::test {

// Appends `s` to `out` in the input record format of bridge/protocol.h, with an
// explicit stack (inputs nest deeper than the call stack allows). The
// top-level group whose span is `opaque_span`, if any, is written as an
// Opaque record, as the adapter sends a derive's body. When `sources` is
// given, it receives the span of each tree in handle order.
void encode_input(const tokens::TokenStream& s, std::string& out,
                  std::optional<tokens::SpanId> opaque_span = std::nullopt,
                  std::vector<tokens::SpanId>* sources = nullptr);

}  // namespace calyxo::test
