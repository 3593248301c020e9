// The macro table: ids as the host adapter numbers them, and dispatch to
// the macros' entry points. Both hosts (the compiler adapter through the C
// ABI, and calyxo-expand) call `expand`.
#pragma once

#include <cstdint>

#include "tokens/token.hpp"

namespace calyxo::bridge {

// In the order of the compiler's macro table.
enum class MacroId : std::uint32_t {
  SkipSerializingNone = 0,
  SerdeAs = 1,
  DeriveDeserializeFromStr = 2,
  DeriveSerializeDisplay = 3,
  ConsumeSerdeAsAttributes = 4,
  Apply = 5,
};
inline constexpr std::uint32_t kMacroCount = 6;

// Dispatch by id; `args` is ignored for derives.
tokens::TokenStream expand(MacroId id, const tokens::TokenStream& args, const tokens::TokenStream& item);

}  // namespace calyxo::bridge
