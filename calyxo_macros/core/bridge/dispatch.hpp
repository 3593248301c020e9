// The macro table: ids as the host adapter numbers them, and dispatch to
// the macros' entry points. Both hosts (the compiler adapter through the C
// ABI, and calyxo-expand) call `expand`.
#pragma once

#include <cstdint>

#include "bridge/protocol.h"
#include "tokens/token.hpp"

namespace calyxo::bridge {

// The ids of protocol.h, which the host adapter shares.
enum class MacroId : std::uint32_t {
  SkipSerializingNone = CALYXO_MACRO_SKIP_SERIALIZING_NONE,
  SerdeAs = CALYXO_MACRO_SERDE_AS,
  DeriveDeserializeFromStr = CALYXO_MACRO_DERIVE_DESERIALIZE_FROMSTR,
  DeriveSerializeDisplay = CALYXO_MACRO_DERIVE_SERIALIZE_DISPLAY,
  ConsumeSerdeAsAttributes = CALYXO_MACRO_CONSUME_SERDE_AS_ATTRIBUTES,
  Apply = CALYXO_MACRO_APPLY,
};
inline constexpr std::uint32_t kMacroCount = CALYXO_MACRO_COUNT;

// Dispatch by id; `args` is ignored for derives.
tokens::TokenStream expand(MacroId id, const tokens::TokenStream& args, const tokens::TokenStream& item);

}  // namespace calyxo::bridge
