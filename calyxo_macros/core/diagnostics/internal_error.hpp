// Faults of the core itself, not of the user's input: a generated-code
// template that does not lex, a placeholder without a binding. They leave
// every macro call as an internal error (the C ABI turns any exception into
// one), in every build type: nothing is compiled out.
#pragma once

#include <stdexcept>
#include <string>

namespace calyxo::diagnostics {

class InternalError : public std::logic_error {
 public:
  using std::logic_error::logic_error;
};

[[noreturn]] inline void internal_error(const std::string& message) { throw InternalError(message); }

}  // namespace calyxo::diagnostics
