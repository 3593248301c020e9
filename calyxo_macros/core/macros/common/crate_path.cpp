/*
 * Supplies the runtime crate's path: the user's `crate` option when set, otherwise a default built
 * by hand from tokens.
 */
#include "macros/common/crate_path.hpp"

#include "macros/common/symbols.hpp"

namespace calyxo::macros {

syntax::Path default_crate_path() {
  syntax::Path path;
  // In Rust a leading `::` starts at an external crate, so a local module of the same name is not
  // picked up.
  path.leading_colon = syntax::Colon2{tokens::make_punct(':', true), tokens::make_punct(':')};
  path.segments.push_back(syntax::PathSegment{tokens::make_ident(sym::kRuntimeCrate), {}});
  return path;
}

syntax::Path CrateOption::crate_path_or_default() const {
  return crate_path ? *crate_path : default_crate_path();
}

}  // namespace calyxo::macros
