// Syntax tree of the Rust items, types, paths, attributes and expressions
// the macros read and rewrite.
//
// Plain value types with deep-copy semantics. Every token keeps its span and
// spelling (as a tokens::TokenTree), so printing gives back the input's tokens.
// Forms the macros never look into (bounds, where predicates, bare function
// types, trait objects, macro types, expression bodies) are kept as verbatim
// token ranges of one nesting level.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "tokens/token.hpp"

namespace calyxo::syntax {

using tokens::Delimiter;
using tokens::SpanId;
using tokens::TokenKind;
using tokens::TokenStream;
using tokens::TokenTree;

// A heap-allocated value with deep copy, for recursive nodes.
template <class T>
class Box {
 public:
  Box() : p_(std::make_unique<T>()) {}
  Box(T v) : p_(std::make_unique<T>(std::move(v))) {}  // NOLINT(google-explicit-constructor)
  Box(const Box& o) : p_(std::make_unique<T>(*o.p_)) {}
  Box(Box&&) noexcept = default;
  Box& operator=(const Box& o) {
    if (this != &o) p_ = std::make_unique<T>(*o.p_);
    return *this;
  }
  Box& operator=(Box&&) noexcept = default;
  T& operator*() { return *p_; }
  const T& operator*() const { return *p_; }
  T* operator->() { return p_.get(); }
  const T* operator->() const { return p_.get(); }

 private:
  std::unique_ptr<T> p_;
};

// Declares a node's special members; ast.cpp defines them once, out of line.
// Inline ones would instantiate and optimise the whole tree of nested
// vectors, variants and boxes again in every function that copies, moves or
// destroys a node, which dominated the compile time of the core. Moves stay
// noexcept so vectors of nodes move on growth.
#define CALYXO_SYNTAX_NODE(S) \
  S();                        \
  S(const S&);                \
  S(S&&) noexcept;            \
  S& operator=(const S&);     \
  S& operator=(S&&) noexcept; \
  ~S()

// `::` as its two punctuation tokens.
struct Colon2 {
  TokenTree first;
  TokenTree second;
};

// `'a`: the apostrophe (joint) and the identifier.
struct Lifetime {
  TokenTree apostrophe;
  TokenTree ident;
  // The invisible group a `macro_rules` `lifetime` fragment arrives in; it
  // prints back instead of the two tokens it holds.
  std::optional<TokenTree> group;
  std::string name() const { return ident.text; }  // without the apostrophe
};

struct Type;
struct Expr;
struct Path;

// ---- Expressions ---------------------------------------------------------

// The expression forms, by their outermost construct.
enum class ExprKind {
  Array, Assign, Async, Await, Binary, Block, Break, Call, Cast, Closure, Const,
  Continue, Field, ForLoop, Group, If, Index, Infer, Let, Lit, Loop, Macro,
  Match, MethodCall, Paren, Path, Range, RawAddr, Reference, Repeat, Return,
  Struct, Try, TryBlock, Tuple, Unary, Unsafe, Verbatim, While, Yield,
};

// The word used by "Unexpected type `{kind}`" for an expression form.
const char* expr_kind_word(ExprKind k);

struct Expr {
  CALYXO_SYNTAX_NODE(Expr);
  ExprKind kind = ExprKind::Verbatim;
  // All tokens of the expression, as written (one nesting level).
  TokenStream tokens;
  // Group: the expression inside the invisible group. Paren: the inner one.
  std::optional<Box<Expr>> inner;
  // Path: the path (a qualified self part is dropped).
  std::optional<Box<Path>> path;
  // Lit: the literal token; `negative` when written `-lit`.
  std::optional<TokenTree> lit;
  bool negative = false;
  SpanId span() const { return tokens.empty() ? tokens::kCallSite : tokens.front().span; }
};

// ---- Paths -----------------------------------------------------------------

struct GenericArgument;

struct AngleBracketedArgs {
  CALYXO_SYNTAX_NODE(AngleBracketedArgs);
  std::optional<Colon2> turbofish;  // `::` before `<`
  TokenTree lt;
  std::vector<GenericArgument> args;
  std::vector<std::optional<TokenTree>> commas;  // one per arg
  TokenTree gt;
};

struct ReturnType {
  CALYXO_SYNTAX_NODE(ReturnType);
  TokenTree arrow_minus;  // `-` (joint)
  TokenTree arrow_gt;     // `>`
  Box<Type> ty;
};

// `(A, B) -> R` as in `Fn(A, B) -> R`.
struct ParenthesizedArgs {
  CALYXO_SYNTAX_NODE(ParenthesizedArgs);
  TokenTree paren;  // the parenthesis group as written (for spans)
  std::vector<Type> inputs;
  std::vector<std::optional<TokenTree>> commas;  // one per input
  std::optional<ReturnType> output;
};

struct PathSegment {
  CALYXO_SYNTAX_NODE(PathSegment);
  // As aggregate initialisation did: `PathSegment{ident, {}}`.
  PathSegment(TokenTree ident, std::variant<std::monostate, AngleBracketedArgs, ParenthesizedArgs> args);
  TokenTree ident;  // an identifier token (also `crate`, `self`, `super`, `Self`)
  std::variant<std::monostate, AngleBracketedArgs, ParenthesizedArgs> args;
  bool has_args() const { return args.index() != 0; }
};

struct Path {
  CALYXO_SYNTAX_NODE(Path);
  std::optional<Colon2> leading_colon;
  std::vector<PathSegment> segments;
  std::vector<Colon2> separators;  // segments.size() - 1 entries
  SpanId span() const;
  // Exactly one segment, no leading `::`, no arguments, identifier `name`.
  bool is_ident(std::string_view name) const;
};

struct GenericArgLifetime { Lifetime lifetime; };
struct GenericArgType {
  CALYXO_SYNTAX_NODE(GenericArgType);
  Box<Type> ty;
};
struct GenericArgConst {
  CALYXO_SYNTAX_NODE(GenericArgConst);
  Box<Expr> expr;  // literal, `-lit` or block
};
struct GenericArgAssocType {
  CALYXO_SYNTAX_NODE(GenericArgAssocType);
  TokenTree ident;
  std::optional<AngleBracketedArgs> generics;
  TokenTree eq;
  Box<Type> ty;
};
struct GenericArgAssocConst {
  CALYXO_SYNTAX_NODE(GenericArgAssocConst);
  TokenTree ident;
  std::optional<AngleBracketedArgs> generics;
  TokenTree eq;
  Box<Expr> value;
};
struct GenericArgConstraint {
  CALYXO_SYNTAX_NODE(GenericArgConstraint);
  TokenTree ident;
  std::optional<AngleBracketedArgs> generics;
  TokenTree colon;
  TokenStream bounds;  // verbatim
};

struct GenericArgument {
  CALYXO_SYNTAX_NODE(GenericArgument);
  std::variant<GenericArgLifetime, GenericArgType, GenericArgConst, GenericArgAssocType,
               GenericArgAssocConst, GenericArgConstraint>
      v;
};

// ---- Types -----------------------------------------------------------------

struct TypeArray {
  CALYXO_SYNTAX_NODE(TypeArray);
  TokenTree bracket;  // the bracket group as written
  Box<Type> elem;
  TokenTree semi;
  Box<Expr> len;
};
struct TypeBareFn { TokenStream tokens; };  // verbatim `for<..> unsafe extern "C" fn(..) -> R`
struct TypeGroup {  // invisible (none-delimited) group
  CALYXO_SYNTAX_NODE(TypeGroup);
  TokenTree group;
  Box<Type> elem;
};
struct TypeImplTrait { TokenStream tokens; };  // verbatim `impl Bounds`
struct TypeInfer { TokenTree underscore; };
struct TypeMacro { TokenStream tokens; };  // verbatim `path!(...)`
struct TypeNever { TokenTree bang; };
struct TypeParen {
  CALYXO_SYNTAX_NODE(TypeParen);
  TokenTree paren;
  Box<Type> elem;
};
// `<Q as Trait>::rest` / `<Q>::rest`.
struct QSelf {
  CALYXO_SYNTAX_NODE(QSelf);
  TokenTree lt;
  Box<Type> ty;
  std::optional<TokenTree> as_kw;
  Path trait_path;  // empty (no segments) without `as`
  TokenTree gt;
};
struct TypePath {
  CALYXO_SYNTAX_NODE(TypePath);
  std::optional<QSelf> qself;
  // Without qself: the whole path. With qself: the part after `>`, whose
  // leading_colon is the `::` that follows `>`.
  Path path;
};
struct TypePtr {
  CALYXO_SYNTAX_NODE(TypePtr);
  TokenTree star;
  std::optional<TokenTree> const_kw;
  std::optional<TokenTree> mut_kw;
  Box<Type> elem;
};
struct TypeReference {
  CALYXO_SYNTAX_NODE(TypeReference);
  TokenTree amp;
  std::optional<Lifetime> lifetime;
  std::optional<TokenTree> mut_kw;
  Box<Type> elem;
};
struct TypeSlice {
  CALYXO_SYNTAX_NODE(TypeSlice);
  TokenTree bracket;
  Box<Type> elem;
};
struct TypeTraitObject { TokenStream tokens; };  // verbatim `dyn Bounds` (or bare bounds)
struct TypeTuple {
  CALYXO_SYNTAX_NODE(TypeTuple);
  TokenTree paren;
  std::vector<Type> elems;
  std::vector<std::optional<TokenTree>> commas;  // one per element
};
struct TypeVerbatim { TokenStream tokens; };

struct Type {
  CALYXO_SYNTAX_NODE(Type);
  using Kinds = std::variant<TypeArray, TypeBareFn, TypeGroup, TypeImplTrait, TypeInfer, TypeMacro, TypeNever,
                             TypeParen, TypePath, TypePtr, TypeReference, TypeSlice, TypeTraitObject, TypeTuple,
                             TypeVerbatim>;
  // As aggregate initialisation did: `Type{TypePath{...}}`.
  Type(Kinds kind);  // NOLINT(google-explicit-constructor)
  Kinds v = TypeVerbatim{};  // not TypeArray: its Box<Type> would recurse forever
  SpanId span() const;  // span of the first token
};

// ---- Attributes ------------------------------------------------------------

enum class AttrStyle { Outer, Inner };
enum class MetaForm { Path, List, NameValue };

// `#[path]`, `#[path(...)]`, `#[path = value]`. The bracket group is what
// prints; the other members are views parsed from it. Use set_list_tokens to
// rewrite a list, which rebuilds the bracket.
struct Attribute {
  CALYXO_SYNTAX_NODE(Attribute);
  TokenTree pound;
  std::optional<TokenTree> bang;  // inner attributes
  TokenTree bracket;
  Path path;
  MetaForm form = MetaForm::Path;
  std::optional<TokenTree> list;  // List: the delimited group after the path
  std::optional<TokenTree> eq;    // NameValue: the `=`
  TokenStream value;              // NameValue: the tokens after `=`
  // The path is exactly one plain identifier `name` (no `::`, no arguments).
  bool path_is(std::string_view name) const { return path.is_ident(name); }
  // Replace the list's contents (keeps the delimiter and its span).
  void set_list_tokens(TokenStream contents);
};

// ---- Items -----------------------------------------------------------------

// Empty tokens: inherited (private). Else `pub`, `pub(crate)`, `pub(in p)`,
// or an invisible group holding one of those.
struct Visibility {
  TokenStream tokens;
  bool is_inherited() const { return tokens.empty(); }
};

struct Field {
  CALYXO_SYNTAX_NODE(Field);
  // As aggregate initialisation did, every member in order.
  Field(std::vector<Attribute> attrs, Visibility vis, std::optional<TokenTree> ident, std::optional<TokenTree> colon,
        Type ty);
  std::vector<Attribute> attrs;
  Visibility vis;
  std::optional<TokenTree> ident;  // named fields
  std::optional<TokenTree> colon;
  Type ty;
  SpanId span() const;  // first token: attribute `#`, visibility, name or type
};

enum class FieldsKind { Named, Unnamed, Unit };
struct Fields {
  CALYXO_SYNTAX_NODE(Fields);
  FieldsKind kind = FieldsKind::Unit;
  std::optional<TokenTree> group;  // brace or parenthesis group as written
  std::vector<Field> fields;
  std::vector<std::optional<TokenTree>> commas;  // one per field
};

struct Discriminant {
  CALYXO_SYNTAX_NODE(Discriminant);
  TokenTree eq;
  Expr expr;
};

struct Variant {
  CALYXO_SYNTAX_NODE(Variant);
  std::vector<Attribute> attrs;
  TokenTree ident;
  Fields fields;
  std::optional<Discriminant> discriminant;
};

struct LifetimeParam {
  CALYXO_SYNTAX_NODE(LifetimeParam);
  std::vector<Attribute> attrs;
  Lifetime lifetime;
  std::optional<TokenTree> colon;
  TokenStream bounds;  // verbatim, may be empty
};
struct TypeParam {
  CALYXO_SYNTAX_NODE(TypeParam);
  std::vector<Attribute> attrs;
  TokenTree ident;
  std::optional<TokenTree> colon;
  TokenStream bounds;  // verbatim, may be empty
  std::optional<TokenTree> eq;
  std::optional<Type> default_type;
};
struct ConstParam {
  CALYXO_SYNTAX_NODE(ConstParam);
  std::vector<Attribute> attrs;
  TokenTree const_kw;
  TokenTree ident;
  TokenTree colon;
  Type ty;
  std::optional<TokenTree> eq;
  std::optional<Expr> default_value;
};
struct GenericParam {
  CALYXO_SYNTAX_NODE(GenericParam);
  std::variant<LifetimeParam, TypeParam, ConstParam> v;
};

struct WhereClause {
  CALYXO_SYNTAX_NODE(WhereClause);
  TokenTree where_kw;
  std::vector<TokenStream> predicates;  // verbatim, one per predicate
  std::vector<std::optional<TokenTree>> commas;  // one per predicate
};

struct Generics {
  CALYXO_SYNTAX_NODE(Generics);
  std::optional<TokenTree> lt;
  std::vector<GenericParam> params;
  std::vector<std::optional<TokenTree>> commas;  // one per param
  std::optional<TokenTree> gt;
  std::optional<WhereClause> where_clause;
};

enum class ItemKind { Struct, Enum, Union };

// A struct, enum or union definition. `fields` is used by structs and
// unions, `variants` (with `brace`) by enums.
struct Item {
  CALYXO_SYNTAX_NODE(Item);
  ItemKind kind = ItemKind::Struct;
  std::vector<Attribute> attrs;
  Visibility vis;
  TokenTree keyword;  // `struct`, `enum` or `union`
  TokenTree ident;
  Generics generics;
  Fields fields;                    // struct, union
  std::optional<TokenTree> brace;   // enum: the brace group as written
  std::vector<Variant> variants;    // enum
  std::vector<std::optional<TokenTree>> variant_commas;  // one per variant
  std::optional<TokenTree> semi;    // unit and tuple structs
};

}  // namespace calyxo::syntax

#undef CALYXO_SYNTAX_NODE
