// Temporary stubs for entry points not built yet; each file that implements
// one removes its line here.
#include "lib/entry.hpp"
#include "lib/macro_error.hpp"

namespace calyxo::lib {
namespace {
host::TokenStream not_yet(const char* name) {
  return MacroError::from_message(std::string("`") + name + "` is not implemented yet").write();
}
}  // namespace
host::TokenStream derive_deserialize_fromstr(const host::TokenStream&) { return not_yet("DeserializeFromStr"); }
host::TokenStream derive_serialize_display(const host::TokenStream&) { return not_yet("SerializeDisplay"); }
}  // namespace calyxo::lib
