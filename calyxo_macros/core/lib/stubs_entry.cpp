// Temporary stubs for entry points not built yet; each file that implements
// one removes its line here.
#include "lib/entry.hpp"
#include "lib/macro_error.hpp"

namespace calyxo::lib {
namespace {
[[maybe_unused]] host::TokenStream not_yet(const char* name) {
  return MacroError::from_message(std::string("`") + name + "` is not implemented yet").write();
}
}  // namespace
}  // namespace calyxo::lib
