// calyxo-expand: expands the uses of the six macros in a Rust source file
// the way the compiler would, through the same entry points.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "syntax/lexer.hpp"

namespace calyxo::expand {

// A compile error that a macro produced.
struct Diagnostic {
  std::string message;
  std::size_t offset = 0;  // byte offset in the source of the first character it points at
};

struct Expansion {
  // The source with every item that carries a macro replaced by its
  // expansion; everything else is copied byte for byte.
  std::string output;
  std::vector<Diagnostic> errors;
  // What the compiler warns about: a macro that cannot have an effect where
  // it is written.
  std::vector<Diagnostic> warnings;
  // Set when the source does not lex; then nothing else is filled in. The
  // offset is into the whole source.
  std::optional<syntax::LexError> lex_error;
};

// Finds the items carrying `skip_serializing_none`, `serde_as` or `apply`
// or deriving `SerializeDisplay`, `DeserializeFromStr` or
// `__private_consume_serde_as_attributes` (any path ending in the name)
// wherever the compiler expands items (modules, function bodies, blocks,
// `impl` bodies; not macro inputs), and expands them. Attribute macros run
// first, the first one first, on the item without that attribute, again on
// what they return; `serde_as` or `skip_serializing_none` below a serde
// derive is left as written, with a warning. Derive outputs follow their
// item, in the order the derives are listed, and the derives that produced
// them leave the derive list. `compile_error!` invocations in macro output
// become `errors` instead of code. Deeply nested input needs a large stack.
Expansion expand_source(std::string_view source, syntax::Edition edition = syntax::Edition::E2021);

// Whether tokens [begin, end) are the item a macro emits to make the
// compiler warn, `const _: () = { #[deprecated(note = "MESSAGE")] const fn
// f() {} f() };`: the tool reports MESSAGE as a warning instead of
// printing the item. Sets `message`.
bool is_warning_item(const tokens::TokenStream& ts, std::size_t begin, std::size_t end, std::string& message);

struct LineColumn {
  std::size_t line = 1;    // 1-based
  std::size_t column = 1;  // 1-based, in characters
};
LineColumn line_column(std::string_view text, std::size_t offset);

// "LEVEL: MESSAGE\n --> FILE:LINE:COLUMN\n"
std::string format_diagnostic(std::string_view file, std::string_view source, std::string_view message,
                              std::size_t offset, std::string_view level = "error");

// Runs `work` on a thread with a stack of `stack_bytes` and waits for it;
// runs it on the calling thread if no such thread can be started. An
// exception from `work` is rethrown here.
void run_with_stack(std::size_t stack_bytes, const std::function<void()>& work);

}  // namespace calyxo::expand
