/*
 * Builds, merges and prints the diagnostics of failed macro calls. The factories each create one
 * diagnostic; join and append move diagnostics over in order, while attach_span and
 * prepend_location add context as an error travels outwards. Finally write turns the list into
 * tokens that make the compiler report each message.
 */
#include "diagnostics/macro_error.hpp"

namespace calyxo::diagnostics {

MacroError MacroError::from_message(std::string message) {
  MacroError e;
  e.diags_.push_back(Diagnostic{std::move(message), std::nullopt, {}});
  return e;
}

MacroError MacroError::from_span(SpanId span, std::string message) {
  return from_spans(span, span, std::move(message));
}

MacroError MacroError::from_spans(SpanId start, SpanId end, std::string message) {
  MacroError e;
  e.diags_.push_back(Diagnostic{std::move(message), std::make_pair(start, end), {}});
  return e;
}

MacroError MacroError::from_parse(const ParseError& e) { return from_span(e.span, e.message); }

MacroError MacroError::join(std::vector<MacroError> errors) {
  MacroError out;
  for (MacroError& e : errors)
    for (Diagnostic& d : e.diags_) out.diags_.push_back(std::move(d));
  return out;
}

MacroError& MacroError::attach_span(SpanId span) {
  // An existing span is kept, since it was set nearer the fault; with several diagnostics one span
  // could not fit them all.
  if (diags_.size() == 1 && !diags_[0].span) diags_[0].span = std::make_pair(span, span);
  return *this;
}

MacroError& MacroError::prepend_location(const std::string& name) {
  // Callers add names from the inside out: prepending "b" and then "a" gives the path a/b.
  for (Diagnostic& d : diags_) d.location.insert(d.location.begin(), name);
  return *this;
}

void MacroError::append(MacroError other) {
  for (Diagnostic& d : other.diags_) diags_.push_back(std::move(d));
}

TokenStream MacroError::write() const {
  TokenStream out;
  for (const Diagnostic& d : diags_) {
    std::string text = d.message;
    SpanId start = tokens::kCallSite;
    SpanId end = tokens::kCallSite;
    // The location is printed only when no span can point at the source: "bad" with location {a,
    // b} becomes "bad at a/b".
    if (d.span) {
      start = d.span->first;
      end = d.span->second;
    } else if (!d.location.empty()) {
      text += " at ";
      for (std::size_t i = 0; i < d.location.size(); ++i) {
        if (i) text += '/';
        text += d.location[i];
      }
    }
    // The path tokens carry the start span and the braces the end span, so the compiler can
    // underline the whole range between them.
    out.push_back(tokens::make_punct(':', true, start));
    out.push_back(tokens::make_punct(':', false, start));
    out.push_back(tokens::make_ident("core", start));
    out.push_back(tokens::make_punct(':', true, start));
    out.push_back(tokens::make_punct(':', false, start));
    out.push_back(tokens::make_ident("compile_error", start));
    out.push_back(tokens::make_punct('!', false, start));
    TokenStream body;
    body.push_back(tokens::make_string_literal(text, end));
    out.push_back(tokens::make_group(tokens::Delimiter::Brace, std::move(body), end));
  }
  return out;
}

}  // namespace calyxo::diagnostics
