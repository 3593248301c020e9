/*
 * Routes a macro id to the one entry point that implements it and returns that function's token
 * stream unchanged, keeping no state between calls.
 */
#include "bridge/dispatch.hpp"

#include "macros/apply/apply.hpp"
#include "macros/derives/derives.hpp"
#include "macros/serde_as/serde_as.hpp"
#include "macros/skip_serializing_none/skip_serializing_none.hpp"

namespace calyxo::bridge {

tokens::TokenStream expand(MacroId id, const tokens::TokenStream& args, const tokens::TokenStream& item) {
  switch (id) {
    case MacroId::SkipSerializingNone: return macros::skip_serializing_none::skip_serializing_none(args, item);
    case MacroId::SerdeAs: return macros::serde_as::serde_as(args, item);
    case MacroId::DeriveDeserializeFromStr: return macros::derives::derive_deserialize_fromstr(item);
    case MacroId::DeriveSerializeDisplay: return macros::derives::derive_serialize_display(item);
    case MacroId::ConsumeSerdeAsAttributes: return macros::serde_as::__private_consume_serde_as_attributes(item);
    case MacroId::Apply: return macros::apply::apply(args, item);
  }
  // Each enumerator returns inside the switch, so control gets here only for an id cast from some
  // other integer; the expansion is then empty.
  return {};
}

}  // namespace calyxo::bridge
