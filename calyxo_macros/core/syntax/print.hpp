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

// Writes the text host::to_string gives for a sequence of tokens, one token
// at a time and without building the tokens: the strings of generated
// attributes (`::calyxo::As::<Vec<u8>>`) are printed straight from the
// nodes. Spacing follows the same rules as host::to_string.
class TextWriter {
 public:
  explicit TextWriter(std::string& out) : out_(out) {}
  // Any tree; a group with all of its contents.
  void token(const TokenTree& t);
  void ident(std::string_view text);
  void punct(char c, bool joint = false);
  // A group's delimiters around what is written in between.
  void open(Delimiter d);
  void close(Delimiter d);
  // The text of the node's tokens as print() builds them.
  void print(const Type& n);
  void print(const Path& n);

 private:
  // What the spacing rules look at in a token.
  struct Shape {
    TokenKind kind = TokenKind::Punct;
    Delimiter delim = Delimiter::None;
    char c = 0;  // punctuation: its character
    bool joint = false;
  };
  void leaf(const TokenTree& t);
  void before(const Shape& next);

  std::string& out_;
  Shape prev_;
  bool has_prev_ = false;
};

template <class T>
TokenStream to_tokens(const T& n) {
  TokenStream out;
  print(n, out);
  return out;
}

}  // namespace calyxo::syntax
