// The one error value every macro failure leaves through.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "diagnostics/value_or_error.hpp"
#include "tokens/token.hpp"

namespace calyxo::diagnostics {

using tokens::SpanId;
using tokens::TokenStream;

// The syntax layer's failure: its first fault, at the offending token.
struct ParseError {
  SpanId span = tokens::kCallSite;
  std::string message;
};

struct Diagnostic {
  std::string message;
  std::optional<std::pair<SpanId, SpanId>> span;  // (start, end)
  std::vector<std::string> location;              // option names
};

// An ordered, non-empty list of diagnostics.
class MacroError {
 public:
  static MacroError from_message(std::string message);
  static MacroError from_span(SpanId span, std::string message);
  static MacroError from_spans(SpanId start, SpanId end, std::string message);
  // The parser's diagnostic with its span (the parser stops at its first
  // fault, so this is the one diagnostic it has).
  static MacroError from_parse(const ParseError& e);
  // Joins a non-empty list in order.
  static MacroError join(std::vector<MacroError> errors);

  // When this holds exactly one diagnostic and it has no span, give it `span`.
  MacroError& attach_span(SpanId span);
  MacroError& prepend_location(const std::string& name);
  void append(MacroError other);

  const std::vector<Diagnostic>& diagnostics() const { return diags_; }
  // `::core::compile_error!{"..."}` once per diagnostic.
  TokenStream write() const;

 private:
  std::vector<Diagnostic> diags_;
};

// A value or a MacroError: ok(), value(), *, ->, take(), error().
template <class T>
class [[nodiscard]] Result : public diagnostics::detail::ValueOrError<T, MacroError> {
 public:
  using diagnostics::detail::ValueOrError<T, MacroError>::ValueOrError;
};

struct Unit {};
// Success without a value, or a MacroError.
using Status = Result<Unit>;
inline Status ok_status() { return Unit{}; }

}  // namespace calyxo::diagnostics
