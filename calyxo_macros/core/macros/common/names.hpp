// The lower layers' names every macro uses, visible unqualified in
// calyxo::macros and the namespaces of the macros below it.
#pragma once

#include "diagnostics/macro_error.hpp"
#include "tokens/token.hpp"

namespace calyxo::macros {

using diagnostics::MacroError;
using diagnostics::ok_status;
using diagnostics::Result;
using diagnostics::Status;
using tokens::SpanId;
using tokens::TokenStream;
using tokens::TokenTree;

}  // namespace calyxo::macros
