/*
 * Routes a macro id to its entry point, passing the arguments on only to the attribute macros.
 */
#include "lib/entry.hpp"

namespace calyxo::lib {

// A derive's output is added beside the item, so an empty stream leaves the item as it was.
host::TokenStream __private_consume_serde_as_attributes(const host::TokenStream&) { return {}; }

host::TokenStream expand(MacroId id, const host::TokenStream& args, const host::TokenStream& item) {
  switch (id) {
    case MacroId::SkipSerializingNone: return skip_serializing_none(args, item);
    case MacroId::SerdeAs: return serde_as(args, item);
    case MacroId::DeriveDeserializeFromStr: return derive_deserialize_fromstr(item);
    case MacroId::DeriveSerializeDisplay: return derive_serialize_display(item);
    case MacroId::ConsumeSerdeAsAttributes: return __private_consume_serde_as_attributes(item);
    case MacroId::Apply: return apply(args, item);
  }
  // Reached only by an id cast from a number outside the enumerators.
  return {};
}

}  // namespace calyxo::lib
