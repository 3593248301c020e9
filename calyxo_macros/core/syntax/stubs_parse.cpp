// Temporary stubs, replaced by the real parser.
#include "syntax/parse.hpp"
#include "syntax/print.hpp"
#include "syntax/equal.hpp"

namespace calyxo::syntax {
namespace { ParseError unimpl(SpanId s) { return ParseError{s, "parser not implemented"}; } }
PResult<Item> parse_item(const TokenStream&) { return unimpl(0); }
PResult<Item> parse_item_struct(const TokenStream&) { return unimpl(0); }
PResult<Item> parse_item_enum(const TokenStream&) { return unimpl(0); }
PResult<Type> parse_type(const TokenStream&) { return unimpl(0); }
PResult<Path> parse_path(const TokenStream&) { return unimpl(0); }
PResult<Attribute> parse_outer_attribute(const TokenStream&) { return unimpl(0); }
PResult<Type> parse_type(Cursor& c) { return unimpl(c.span()); }
PResult<Path> parse_path(Cursor& c, bool) { return unimpl(c.span()); }
PResult<Attribute> parse_outer_attribute(Cursor& c) { return unimpl(c.span()); }
PResult<std::vector<Attribute>> parse_outer_attributes(Cursor& c) { return unimpl(c.span()); }
PResult<Visibility> parse_visibility(Cursor& c) { return unimpl(c.span()); }
PResult<Generics> parse_generics(Cursor& c) { return unimpl(c.span()); }
PResult<WhereClause> parse_where_clause(Cursor& c) { return unimpl(c.span()); }
PResult<Lifetime> parse_lifetime(Cursor& c) { return unimpl(c.span()); }
bool is_keyword(std::string_view) { return false; }
SpanId Path::span() const { return 0; }
bool Path::is_ident(std::string_view) const { return false; }
SpanId Type::span() const { return 0; }
SpanId Field::span() const { return 0; }
void Attribute::set_list_tokens(TokenStream) {}
void print(const Item&, TokenStream&) {}
void print(const Field&, TokenStream&) {}
void print(const Type&, TokenStream&) {}
void print(const Path&, TokenStream&) {}
void print(const Expr&, TokenStream&) {}
void print(const Attribute&, TokenStream&) {}
void print(const Visibility&, TokenStream&) {}
void print(const Lifetime&, TokenStream&) {}
void print(const GenericArgument&, TokenStream&) {}
void print(const AngleBracketedArgs&, TokenStream&) {}
void print(const ParenthesizedArgs&, TokenStream&) {}
void print(const GenericParam&, TokenStream&) {}
void print(const Generics&, TokenStream&) {}
void print(const WhereClause&, TokenStream&) {}
bool syntactic_eq(const Type&, const Type&) { return false; }
bool syntactic_eq(const Path&, const Path&) { return false; }
bool syntactic_eq(const Expr&, const Expr&) { return false; }
bool syntactic_eq(const GenericArgument&, const GenericArgument&) { return false; }
bool syntactic_eq(const ParenthesizedArgs&, const ParenthesizedArgs&) { return false; }
bool syntactic_eq(const Lifetime&, const Lifetime&) { return false; }
}  // namespace calyxo::syntax
