// Temporary stubs, replaced by the real lexer.
#include "syntax/lexer.hpp"

namespace calyxo::syntax {
LexResult lex(std::string_view, host::SpanId, host::SpanId) { return {{}, LexError{0, "lexer not implemented"}}; }
LiteralKind classify_literal(std::string_view) { return LiteralKind::Other; }
std::string_view literal_suffix(std::string_view) { return {}; }
std::optional<std::string> string_literal_value(std::string_view) { return std::nullopt; }
}  // namespace calyxo::syntax
