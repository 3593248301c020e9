// The path of the runtime crate that generated code starts from: the
// `crate` option every macro takes, or `::calyxo`.
#pragma once

#include <optional>

#include "macros/common/symbols.hpp"
#include "options/record.hpp"
#include "syntax/ast.hpp"

namespace calyxo::macros {

// `::calyxo`, at the call site.
[[nodiscard]] syntax::Path default_crate_path();

// `crate = "::path"` or `crate = ::path`: where the runtime crate is. Every
// macro's option record derives from this.
struct CrateOption {
  std::optional<syntax::Path> crate_path;

  // The option's path (a copy, spans as read), else default_crate_path().
  [[nodiscard]] syntax::Path crate_path_or_default() const;
};

// The `crate` key of a record deriving from CrateOption.
template <class R>
constexpr options::KeyDescription crate_key() {
  return options::key<&CrateOption::crate_path, R>(sym::kCrate);
}

}  // namespace calyxo::macros
