// Printing syntax-tree nodes back into tokens. Tokens keep their spans;
// unchanged subtrees keep their origin.
#pragma once

#include <string>
#include <string_view>

#include "syntax/ast.hpp"

namespace calyxo::syntax {

void print(const Item& n, TokenStream& out);
void print(const Field& n, TokenStream& out);
void print(const Type& n, TokenStream& out);
void print(const Path& n, TokenStream& out);
void print(const Expr& n, TokenStream& out);
void print(const Attribute& n, TokenStream& out);
void print(const Visibility& n, TokenStream& out);
void print(const Lifetime& n, TokenStream& out);
void print(const GenericArgument& n, TokenStream& out);
void print(const AngleBracketedArgs& n, TokenStream& out);
void print(const ParenthesizedArgs& n, TokenStream& out);
void print(const GenericParam& n, TokenStream& out);
void print(const Generics& n, TokenStream& out);  // `<...>` only (no where clause)
void print(const WhereClause& n, TokenStream& out);  // nothing when it holds no predicate

// tokens::TextWriter that also writes syntax nodes: the strings of generated
// attributes (`::calyxo::As::<Vec<u8>>`) are printed straight from the
// nodes, without building their tokens.
class TextWriter : public tokens::TextWriter {
 public:
  using tokens::TextWriter::TextWriter;
  // The text of the node's tokens as print() builds them.
  void print(const Type& n);
  void print(const Path& n);
};

template <class T>
TokenStream to_tokens(const T& n) {
  TokenStream out;
  print(n, out);
  return out;
}

}  // namespace calyxo::syntax
