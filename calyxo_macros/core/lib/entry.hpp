// The six macro entry points, host-independent. Both hosts (the compiler
// adapter through the C ABI, and calyxo-expand) call these.
#pragma once

#include <cstdint>

#include "host/token.hpp"

namespace calyxo::lib {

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

host::TokenStream skip_serializing_none(const host::TokenStream& args, const host::TokenStream& item);
host::TokenStream serde_as(const host::TokenStream& args, const host::TokenStream& item);
host::TokenStream derive_deserialize_fromstr(const host::TokenStream& item);
host::TokenStream derive_serialize_display(const host::TokenStream& item);
host::TokenStream __private_consume_serde_as_attributes(const host::TokenStream& item);
host::TokenStream apply(const host::TokenStream& args, const host::TokenStream& item);

// Dispatch by id; `args` is ignored for derives.
host::TokenStream expand(MacroId id, const host::TokenStream& args, const host::TokenStream& item);

}  // namespace calyxo::lib
