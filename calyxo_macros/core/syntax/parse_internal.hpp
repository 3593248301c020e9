// Shared machinery of the parser's grammar files.
//
// The readers write into a node the caller owns and report failure through
// the Ctx, so a recursive step keeps only pointers and a cursor in its frame:
// nested types and argument lists thousands of levels deep must fit on an
// ordinary thread stack. Functions on a recursion path are kept out of line
// so that their callers' frames stay small.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "diagnostics/stack_guard.hpp"
#include "syntax/ast.hpp"
#include "syntax/cursor.hpp"
#include "syntax/keyword.hpp"
#include "syntax/parse.hpp"

#if defined(_MSC_VER) && !defined(__clang__)
#define CALYXO_NOINLINE __declspec(noinline)
#else
#define CALYXO_NOINLINE __attribute__((noinline))
#endif

namespace calyxo::syntax::detail {

struct Ctx {
  std::optional<ParseError> err;
  // Nonzero while reading only to find where something ends (the contents of
  // a bound, a bare function's return type): the nodes built are dropped, so
  // verbatim kinds skip copying their tokens. Without this, types nested in
  // bounds would copy the same tokens once per level.
  int skim = 0;
  // Records the first error; always returns false so callers can
  // `return cx.fail(...)`.
  CALYXO_NOINLINE bool fail(SpanId span, std::string message);
  // "expected WHAT, found `x`" at the current token, or "unexpected end of
  // input, expected WHAT" at the cursor's end span.
  CALYXO_NOINLINE bool expected(const Cursor& c, std::string_view what);
  CALYXO_NOINLINE bool fail_from(const ParseError& e);
  ParseError take_error();
};

class Skim {
 public:
  explicit Skim(Ctx& cx) : cx_(cx) { ++cx_.skim; }
  ~Skim() { --cx_.skim; }
  Skim(const Skim&) = delete;
  Skim& operator=(const Skim&) = delete;

 private:
  Ctx& cx_;
};

// The tokens from `from` to the cursor, or nothing while skimming.
TokenStream verbatim(const Ctx& cx, const Cursor& c, std::size_t from);

// How a token is named in messages: "`x`", "keyword `type`", "`(`".
std::string describe(const TokenTree& t);

// Marks a parser entry: the outermost one on a thread gives the parse its
// share of the stack.
using StackBase = diagnostics::StackBudgetScope;
// False (with "nesting too deep" at the current token) when the stack is
// nearly used up.
bool check_stack(Ctx& cx, const Cursor& c);

// ---- Token tests ---------------------------------------------------------
// A lifetime `'a`, or one wrapped in invisible groups (the form of a
// `macro_rules` `lifetime` fragment).
bool peek_lifetime(const Cursor& c, std::size_t n = 0);
// The `'` and identifier inside such invisible groups, else null.
const TokenStream* grouped_lifetime(const TokenTree& t);
// Steps over the lifetime that peek_lifetime found.
void skip_lifetime(Cursor& c);
// `:` that is not the start of `::`.
bool peek_colon(const Cursor& c);
// `=` that is not part of `==` or `=>`.
bool peek_eq(const Cursor& c);
bool peek_group(const Cursor& c, Delimiter d, std::size_t n = 0);
// An identifier usable as a path segment: not `_`, not a keyword other than
// `crate`, `self`, `super` and `Self` (raw identifiers always are).
bool is_path_segment_ident(const TokenTree& t);
// An identifier usable as a name being declared (keywords refused, `_` not).
bool is_plain_ident(const TokenTree& t);
Colon2 take_colon2(Cursor& c);

// ---- Readers (true on success; on failure the Ctx holds the error) -------
bool read_type(Ctx& cx, Cursor& c, Type& out, bool allow_plus);
bool read_path(Ctx& cx, Cursor& c, Path& out, bool expr_style);
bool read_angle_args(Ctx& cx, Cursor& c, AngleBracketedArgs& out);  // at `<`
bool read_paren_args(Ctx& cx, Cursor& c, ParenthesizedArgs& out);   // at `(`
// Skips over bounds `A + 'a + ?Sized`; may consume nothing. With
// `allow_plus` false, one bound at most.
bool read_bounds(Ctx& cx, Cursor& c, bool allow_plus);
// Skips `'a + 'b` (possibly nothing).
void skip_lifetime_bounds(Cursor& c);
// Skips `for<...>`; the cursor is at `for`.
bool skip_bound_lifetimes(Ctx& cx, Cursor& c);
bool read_lifetime(Ctx& cx, Cursor& c, Lifetime& out);
bool read_generics(Ctx& cx, Cursor& c, Generics& out);
bool read_where_clause(Ctx& cx, Cursor& c, WhereClause& out);  // at `where`
bool read_attribute(Ctx& cx, Cursor& c, Attribute& out, bool inner);
bool read_outer_attributes(Ctx& cx, Cursor& c, std::vector<Attribute>& out);
bool read_visibility(Ctx& cx, Cursor& c, Visibility& out);
// A const argument or const parameter default written as a literal, `-lit`,
// `true`/`false`, a block, or (with `allow_ident`) a single identifier.
bool read_const_value(Ctx& cx, Cursor& c, Expr& out, bool allow_ident);
bool starts_const_value(const Cursor& c);
// A full expression (up to a top-level `,` or `;`), by the expression parser.
bool read_expr(Ctx& cx, Cursor& c, Expr& out);

// ---- Printing helpers ----------------------------------------------------
// The group `orig` with new contents: `orig` itself (origin kept) when the
// contents are the very tokens it holds, else a new group with its delimiter
// and spans. A node built from scratch (no group token) gets a group of
// delimiter `d` at the call site.
TokenTree rebuild_group(const TokenTree& orig, Delimiter d, TokenStream contents);
// Appends `t`, or a fresh `c` when `t` was never filled in (a node built
// from scratch).
void put(TokenStream& out, const TokenTree& t, char c, bool joint = false);

}  // namespace calyxo::syntax::detail
