// Nested meta items: the comma-separated contents of an attribute's list,
// such as `crate = "::x", schemars` in `#[serde_as(crate = "::x", schemars)]`.
#pragma once

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "syntax/ast.hpp"
#include "syntax/cursor.hpp"
#include "syntax/parse.hpp"
#include "tokens/token.hpp"

namespace calyxo::options {

using tokens::SpanId;
using tokens::TokenStream;
using tokens::TokenTree;

// The value part of a meta item.
enum class MetaForm {
  Word,       // `key`
  List,       // `key(...)`, `key[...]`, `key{...}`
  NameValue,  // `key = value`
};

// `key`, `key(...)` or `key = value`.
struct Meta {
  // Segments joined by `::`, optionally with a leading `::`, never with
  // generic arguments. A raw identifier keeps its raw flag.
  syntax::Path path;
  MetaForm form = MetaForm::Word;
  // List: the delimited group as written. Its contents stay unread tokens.
  std::optional<TokenTree> list;
  // NameValue: the `=` and the expression after it.
  std::optional<TokenTree> eq;
  std::optional<syntax::Expr> value;

  // The identifiers of the path joined by "::", without a leading `::`; a
  // raw identifier keeps its `r#` prefix (`r#as`, `a::b`, `crate`).
  std::string key_text() const;
  // The item's first token: the leading `::` or the first segment.
  SpanId span() const;
};

// A literal item: a literal token, `true`/`false` (identifiers in the token
// model), or `-` directly followed by an integer or floating-point literal.
struct LitItem {
  std::optional<TokenTree> minus;
  TokenTree lit;
  // The item's first token (the `-` of a negative literal).
  SpanId span() const { return minus ? minus->span : lit.span; }
};

struct NestedMeta {
  std::variant<LitItem, Meta> v;

  bool is_meta() const { return v.index() == 1; }
  const Meta* meta() const { return std::get_if<Meta>(&v); }
  const LitItem* lit() const { return std::get_if<LitItem>(&v); }
  SpanId span() const;
};

// Reads one nested meta item at the cursor and advances past it (not past a
// following comma). Errors:
//   "expected identifier or literal"                 at the item's first token
//   "expected identifier, found keyword `{keyword}`" at a refused first segment
//   "expected path segment after `::`"               at the token after `::`
// and the expression parser's own messages for a name-value item's value.
syntax::PResult<NestedMeta> parse_nested_meta(syntax::Cursor& c);

// The whole contents as nested meta items separated by commas; a trailing
// comma and an empty list are allowed. Anything after an item other than `,`
// gives "expected `,`". The cursor form reports an unexpected end at the
// cursor's end span (use Cursor::enter(group) for a group's contents).
syntax::PResult<std::vector<NestedMeta>> parse_nested_meta_list(syntax::Cursor c);
syntax::PResult<std::vector<NestedMeta>> parse_nested_meta_list(const TokenStream& s);

// The stricter grammar of plain meta lists, used by attribute queries that
// only look for a key (`field_has_attribute`): the same as
// parse_nested_meta_list except that a literal item is an error, and so is
// every keyword or `_` as a path segment other than `crate`, `self`, `super`
// and `Self` (`unsafe` included). Raw identifiers are plain identifiers.
// Callers typically treat any error as "the attribute does not carry the key";
// the messages are the same as above where they apply.
syntax::PResult<std::vector<Meta>> parse_meta_list_strict_paths(syntax::Cursor c);
syntax::PResult<std::vector<Meta>> parse_meta_list_strict_paths(const TokenStream& s);

}  // namespace calyxo::options
