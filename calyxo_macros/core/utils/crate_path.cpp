/*
 * Builds the default path ::calyxo, with a leading :: so that a local calyxo module is not picked.
 */
#include "utils/crate_path.hpp"

namespace calyxo::utils {

syntax::Path default_crate_path() {
  syntax::Path path;
  path.leading_colon = syntax::Colon2{host::make_punct(':', true), host::make_punct(':')};
  path.segments.push_back(syntax::PathSegment{host::make_ident("calyxo"), {}});
  return path;
}

}  // namespace calyxo::utils
