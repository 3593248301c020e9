// Parsers from token streams to the syntax tree. Every parser stops at its
// first syntax error and returns it as a value; none throws or aborts.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "diagnostics/macro_error.hpp"
#include "diagnostics/value_or_error.hpp"
#include "messages/messages.hpp"
#include "syntax/ast.hpp"
#include "syntax/cursor.hpp"

namespace calyxo::syntax {

using diagnostics::ParseError;

// A parsed value or the first syntax error: ok(), value(), *, ->, take(),
// error().
template <class T>
class [[nodiscard]] PResult : public diagnostics::detail::ValueOrError<T, ParseError> {
 public:
  using diagnostics::detail::ValueOrError<T, ParseError>::ValueOrError;
};

// ---- Whole-stream parsers: the whole input must be consumed. --------------
PResult<Item> parse_item(const TokenStream& s);          // struct, enum or union
PResult<Item> parse_item_struct(const TokenStream& s);   // only a struct
PResult<Item> parse_item_enum(const TokenStream& s);     // only an enum
PResult<Type> parse_type(const TokenStream& s);
PResult<Path> parse_path(const TokenStream& s);          // a path in type style (`a::b<T>`)
PResult<Expr> parse_expr(const TokenStream& s);
PResult<Attribute> parse_outer_attribute(const TokenStream& s);  // `#[...]`

// ---- Cursor-level parsers: read one construct and advance. ----------------
// Without `allow_plus`, `A + B` is not read as one trait object: the type
// after `as` or after the `->` of a closure or `Fn(..)` ends before a `+`.
PResult<Type> parse_type(Cursor& c, bool allow_plus = true);
// A path whose segments may carry generic arguments (type style; `::<` also
// accepted). With `expr_style`, arguments need the turbofish.
PResult<Path> parse_path(Cursor& c, bool expr_style = false);
// An expression up to (not including) a top-level `,` or `;` or the end.
PResult<Expr> parse_expr(Cursor& c);
PResult<Attribute> parse_outer_attribute(Cursor& c);
PResult<std::vector<Attribute>> parse_outer_attributes(Cursor& c);  // zero or more
PResult<Visibility> parse_visibility(Cursor& c);
PResult<Generics> parse_generics(Cursor& c);  // `<...>`, may be absent
PResult<WhereClause> parse_where_clause(Cursor& c);  // after `where`; may be absent -> empty list
PResult<Lifetime> parse_lifetime(Cursor& c);

// The message of every parser's failure on input nested deeper than the
// stack allows (reported at the token where the parser gave up).
inline constexpr std::string_view kNestingTooDeep = messages::text(messages::Message::NestingTooDeep);

}  // namespace calyxo::syntax
