// Decoding of input token buffers and encoding of output buffers (the
// record format is described in bridge/protocol.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "diagnostics/macro_error.hpp"
#include "tokens/token.hpp"

namespace calyxo::bridge {

using tokens::TokenStream;

// Decodes one input stream. Handles are assigned from `next_handle` on in
// preorder, and each token's span and origin are its handle. An opaque
// group becomes a group with no contents and the `opaque` flag.
[[nodiscard]] diagnostics::Status decode_input(const std::uint8_t* data, std::size_t len, std::int32_t& next_handle,
                                               TokenStream& out);
// The fewest tokens (group contents included) worth a Text record: parsing
// text makes a new source file in the compiler, which costs more than
// building a few tokens one by one. Measured: serde_as's per-field
// `#[serde(with = "...")]` (7 tokens) already pays.
inline constexpr std::size_t kMinTextTokens = 6;

// Encodes an output stream; unchanged input trees become references, runs
// of at least `min_text_tokens` generated call-site tokens become source
// text. Fails on an opaque group that is not an unchanged input tree: its
// contents are unknown here.
[[nodiscard]] diagnostics::Status encode_output(const TokenStream& s, std::string& out,
                                                std::size_t min_text_tokens = kMinTextTokens);

}  // namespace calyxo::bridge
