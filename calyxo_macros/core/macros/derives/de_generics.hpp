// The printed forms of a type's generics that derived impl headers splice
// in: impl generics (bounds kept, defaults dropped), type generics (names
// only), the where clause, and the impl generics with a leading `'de` for
// `Deserialize<'de>` impls.
#pragma once

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "syntax/ast.hpp"
#include "tokens/token.hpp"

namespace calyxo::macros::derives {

using tokens::TokenStream;

// Views borrow the generics; nothing is copied until they print. They print
// through `print(view, out)`, so `syntax::to_tokens(view)` works too.
struct ImplGenerics {
  const syntax::Generics* generics;
};
struct TypeGenerics {
  const syntax::Generics* generics;
};
// The impl generics with the lifetime `'de` put in front (`'de1`, ... when
// the type declares `'de` itself: see fresh_generic_name).
class DeImplGenerics {
 public:
  explicit DeImplGenerics(const syntax::Generics& g);
  void print(TokenStream& out) const;
  // The name of the lifetime put in front, without the `'`.
  const std::string& lifetime() const { return de_; }

 private:
  const syntax::Generics* generics_;
  std::string de_;
};

// A name for a generic parameter of generated code that the type's own
// generics do not declare: `base` itself when free, else `base` followed by
// the first number that makes it free (`__S1`, `de2`). Lifetimes are
// compared with lifetimes (`base` without the `'`), other parameters with
// type and const parameters; raw and plain spellings are one name.
[[nodiscard]] std::string fresh_generic_name(const syntax::Generics& g, std::string_view base, bool lifetime);

// `tmpl` (a code template) with every whole word `from` (an identifier, or a
// lifetime such as `'de`) replaced by `to`; the same text when nothing is
// renamed.
struct Rename {
  std::string_view from;
  std::string to;
};
[[nodiscard]] std::string rename_words(std::string_view tmpl, std::initializer_list<Rename> renames);

void print(const ImplGenerics& g, TokenStream& out);
void print(const TypeGenerics& g, TokenStream& out);
void print(const DeImplGenerics& g, TokenStream& out);

struct SplitForImpl {
  ImplGenerics impl_generics;
  TypeGenerics type_generics;
  const syntax::WhereClause* where_clause;  // null when the generics have none
};
struct SplitWithDe {
  DeImplGenerics impl_generics;
  TypeGenerics type_generics;
  const syntax::WhereClause* where_clause;  // null when the generics have none
};

[[nodiscard]] SplitForImpl split_for_impl(const syntax::Generics& g);
[[nodiscard]] SplitWithDe split_with_de_lifetime(const syntax::Generics& g);

// Appends one predicate to the generics' where clause, creating the clause
// (with a call-site `where`) when there is none. The list gets a separating
// comma when needed and never ends in a comma afterwards.
void append_where_predicate(syntax::Generics& g, TokenStream predicate);

}  // namespace calyxo::macros::derives
