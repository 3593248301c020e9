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
#include <cstdint>
#include <new>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "tokens/token.hpp"

namespace calyxo::syntax {

using tokens::Delimiter;
using tokens::SpanId;
using tokens::TokenKind;
using tokens::TokenStream;
using tokens::TokenTree;

// A heap-allocated value with deep copy, for recursive and rare parts.
// Nothing is allocated until the value is written: an empty box reads as a
// default value, so a node that never fills a part pays nothing for it.
// Used as an optional, `has_value` tells whether the part was written.
template <class T>
class Box {
 public:
  Box() noexcept = default;
  Box(T v) : p_(new T(std::move(v))) {}  // NOLINT(google-explicit-constructor)
  Box(const Box& o) : p_(o.p_ ? new T(*o.p_) : nullptr) {}
  Box(Box&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
  Box& operator=(const Box& o) {
    if (this != &o) Box(o).swap(*this);
    return *this;
  }
  // Takes the source first: it may be owned by the value it replaces.
  Box& operator=(Box&& o) noexcept {
    Box(std::move(o)).swap(*this);
    return *this;
  }
  ~Box() { delete p_; }
  T& operator*() { return fill(); }
  const T& operator*() const { return p_ ? *p_ : empty(); }
  T* operator->() { return &fill(); }
  const T* operator->() const { return p_ ? p_ : &empty(); }
  bool has_value() const { return p_ != nullptr; }
  explicit operator bool() const { return p_ != nullptr; }
  T& emplace() {
    Box(T()).swap(*this);
    return *p_;
  }
  void reset() { Box().swap(*this); }
  void swap(Box& o) noexcept { std::swap(p_, o.p_); }

 private:
  T& fill() {
    if (!p_) p_ = new T();
    return *p_;
  }
  static const T& empty() {
    static const T e;
    return e;
  }
  T* p_ = nullptr;
};

// Names no alternative: the family keeps every alternative on the heap.
struct NoInline {};

// One of a node's alternatives behind a kind tag: the common one (the
// family's `Inline`) in place, the others on the heap, so the node weighs
// its common form and copying, moving or destroying a rare one is a switch
// in ast.cpp instead of the special members of every alternative (and, for
// a variant, of every pair) instantiated in every file. `Family` names the
// tag (`Kind`), the alternative a default (empty) value holds (`kEmpty`; it
// allocates nothing), and the out-of-line `clone`, `destroy` and `empty`
// (the shared default of kEmpty, or null). Each alternative names its tag
// as `kKind`. The access functions below (`get_if`, `holds_alternative`,
// `get`, `visit`) read like std::variant's.
template <class Family>
class OneOf {
  using Inline = typename Family::Inline;
  static constexpr bool kHasInline = !std::is_same_v<Inline, NoInline>;

 public:
  using Kind = typename Family::Kind;
  OneOf() noexcept {}
  template <class T, std::enable_if_t<std::is_same_v<std::remove_cv_t<decltype(T::kKind)>, Kind>, int> = 0>
  OneOf(T v) {  // NOLINT(google-explicit-constructor)
    construct<T>(std::move(v));
  }
  // Copies are deep; assignments need a temporary. Out of line (ast.cpp),
  // so that no caller's frame holds a temporary node.
  OneOf(const OneOf& o);
  OneOf& operator=(const OneOf& o);
  OneOf(OneOf&& o) noexcept { take(o); }
  // Takes the source first: it may be owned by the value it replaces.
  OneOf& operator=(OneOf&& o) noexcept;
  template <class T, std::enable_if_t<std::is_same_v<std::remove_cv_t<decltype(T::kKind)>, Kind>, int> = 0>
  OneOf& operator=(T v) {
    clear();
    construct<T>(std::move(v));
    return *this;
  }
  ~OneOf() { clear(); }
  template <class T>
  T& emplace() {
    clear();
    return construct<T>();
  }
  Kind kind() const { return kind_; }
  std::size_t index() const { return static_cast<std::size_t>(kind_); }
  const void* node() const {
    if (is_inline()) return buf_;
    return p_ ? p_ : Family::empty();
  }
  void* node() {
    if (is_inline()) return buf_;
    if (!p_)
      if (const void* e = Family::empty()) p_ = Family::clone(kind_, e);
    return p_;
  }

 private:
  bool is_inline() const {
    if constexpr (kHasInline)
      return kind_ == Inline::kKind;
    else
      return false;
  }
  Inline* inline_value() { return std::launder(reinterpret_cast<Inline*>(buf_)); }
  const Inline* inline_value() const { return std::launder(reinterpret_cast<const Inline*>(buf_)); }
  // Into an empty value.
  template <class T, class... A>
  T& construct(A&&... a) {
    T* t;
    if constexpr (kHasInline && std::is_same_v<T, Inline>)
      t = ::new (static_cast<void*>(buf_)) T(std::forward<A>(a)...);
    else
      p_ = t = new T(std::forward<A>(a)...);
    kind_ = T::kKind;
    return *t;
  }
  // Into an empty value; leaves `o` empty.
  void take(OneOf& o) noexcept {
    if constexpr (kHasInline) {
      if (o.is_inline()) {
        ::new (static_cast<void*>(buf_)) Inline(std::move(*o.inline_value()));
        o.inline_value()->~Inline();
        o.p_ = nullptr;
      } else {
        p_ = std::exchange(o.p_, nullptr);
      }
    } else {
      p_ = std::exchange(o.p_, nullptr);
    }
    kind_ = std::exchange(o.kind_, Family::kEmpty);
  }
  void clear() noexcept {
    if (is_inline())
      inline_value()->~Inline();
    else if (p_)
      Family::destroy(kind_, p_);
    p_ = nullptr;
    kind_ = Family::kEmpty;
  }
  static constexpr std::size_t kSize = kHasInline && sizeof(Inline) > sizeof(void*) ? sizeof(Inline) : sizeof(void*);
  Kind kind_ = Family::kEmpty;
  union {
    void* p_ = nullptr;
    alignas(void*) unsigned char buf_[kSize];
  };
};

template <class T, class F>
T* get_if(OneOf<F>* v) {
  return v && v->kind() == T::kKind ? static_cast<T*>(v->node()) : nullptr;
}
template <class T, class F>
const T* get_if(const OneOf<F>* v) {
  return v && v->kind() == T::kKind ? static_cast<const T*>(v->node()) : nullptr;
}
template <class T, class F>
bool holds_alternative(const OneOf<F>& v) {
  return v.kind() == T::kKind;
}
// Only where the kind is known (checked by the caller).
template <class T, class F>
T& get(OneOf<F>& v) {
  return *get_if<T>(&v);
}
template <class T, class F>
const T& get(const OneOf<F>& v) {
  return *get_if<T>(&v);
}

// Declares a node's special members; ast.cpp defines them once, out of line.
// Inline ones would instantiate and optimise the whole tree of nested
// vectors and boxes again in every function that copies, moves or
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
  // The invisible group a `macro_rules` `lifetime` fragment arrives in (rare);
  // it prints back instead of the two tokens it holds.
  Box<TokenTree> group;
  std::string name() const { return ident.text; }  // without the apostrophe
};

// ---- Kinds -----------------------------------------------------------------

// The fifteen type forms. A default Type is an empty Verbatim.
enum class TypeKind : std::uint8_t {
  Array, BareFn, Group, ImplTrait, Infer, Macro, Never, Paren, Path, Ptr, Reference, Slice, TraitObject, Tuple,
  Verbatim,
};
struct TypePath;
struct TypeFamily {
  using Kind = TypeKind;
  using Inline = TypePath;
  static constexpr Kind kEmpty = TypeKind::Verbatim;
  static void* clone(Kind k, const void* p);
  static void destroy(Kind k, void* p) noexcept;
  static const void* empty();
};

// A default GenericArgument is a Lifetime argument with empty tokens.
enum class GenericArgKind : std::uint8_t { Lifetime, Type, Const, AssocType, AssocConst, Constraint };
struct GenericArgType;
struct GenericArgFamily {
  using Kind = GenericArgKind;
  using Inline = GenericArgType;
  static constexpr Kind kEmpty = GenericArgKind::Lifetime;
  static void* clone(Kind k, const void* p);
  static void destroy(Kind k, void* p) noexcept;
  static const void* empty();
};

// The arguments of a path segment; most segments have none.
enum class PathArgsKind : std::uint8_t { None, AngleBracketed, Parenthesized };
struct PathArgsFamily {
  using Kind = PathArgsKind;
  using Inline = NoInline;
  static constexpr Kind kEmpty = PathArgsKind::None;
  static void* clone(Kind k, const void* p);
  static void destroy(Kind k, void* p) noexcept;
  static const void* empty() { return nullptr; }
};

// A default GenericParam is a LifetimeParam with empty tokens.
enum class GenericParamKind : std::uint8_t { Lifetime, Type, Const };
struct GenericParamFamily {
  using Kind = GenericParamKind;
  using Inline = NoInline;
  static constexpr Kind kEmpty = GenericParamKind::Lifetime;
  static void* clone(Kind k, const void* p);
  static void destroy(Kind k, void* p) noexcept;
  static const void* empty();
};

struct QSelf;

// ---- Paths and types -----------------------------------------------------

struct PathSegment {
  using Args = OneOf<PathArgsFamily>;
  CALYXO_SYNTAX_NODE(PathSegment);
  // As aggregate initialisation did: `PathSegment{ident, {}}`.
  PathSegment(TokenTree ident, Args args);
  TokenTree ident;  // an identifier token (also `crate`, `self`, `super`, `Self`)
  Args args;
  bool has_args() const { return args.kind() != PathArgsKind::None; }
};

struct Path {
  CALYXO_SYNTAX_NODE(Path);
  Box<Colon2> leading_colon;  // rare in input
  std::vector<PathSegment> segments;
  std::vector<Colon2> separators;  // segments.size() - 1 entries
  SpanId span() const;
  // Exactly one segment, no leading `::`, no arguments, identifier `name`.
  bool is_ident(std::string_view name) const;
};

struct TypePath {
  CALYXO_SYNTAX_NODE(TypePath);
  static constexpr TypeKind kKind = TypeKind::Path;
  Box<QSelf> qself;  // rare: written only for `<Q as Trait>::rest`
  // Without qself: the whole path. With qself: the part after `>`, whose
  // leading_colon is the `::` that follows `>`.
  Path path;
};

struct Type {
  using Kinds = OneOf<TypeFamily>;
  Type() noexcept = default;
  // As aggregate initialisation did: `Type{TypePath{...}}`.
  Type(Kinds kind) noexcept : v(std::move(kind)) {}  // NOLINT(google-explicit-constructor)
  Kinds v;
  TypeKind kind() const { return v.kind(); }
  SpanId span() const;  // span of the first token
};

struct GenericArgType {
  static constexpr GenericArgKind kKind = GenericArgKind::Type;
  Type ty;
};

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

// ---- Generic arguments ---------------------------------------------------

struct GenericArgument;

struct AngleBracketedArgs {
  CALYXO_SYNTAX_NODE(AngleBracketedArgs);
  static constexpr PathArgsKind kKind = PathArgsKind::AngleBracketed;
  Box<Colon2> turbofish;  // `::` before `<` (rare)
  TokenTree lt;
  std::vector<GenericArgument> args;
  std::vector<std::optional<TokenTree>> commas;  // one per arg
  TokenTree gt;
};

struct ReturnType {
  CALYXO_SYNTAX_NODE(ReturnType);
  TokenTree arrow_minus;  // `-` (joint)
  TokenTree arrow_gt;     // `>`
  Type ty;
};

// `(A, B) -> R` as in `Fn(A, B) -> R`.
struct ParenthesizedArgs {
  CALYXO_SYNTAX_NODE(ParenthesizedArgs);
  static constexpr PathArgsKind kKind = PathArgsKind::Parenthesized;
  TokenTree paren;  // the parenthesis group as written (for spans)
  std::vector<Type> inputs;
  std::vector<std::optional<TokenTree>> commas;  // one per input
  std::optional<ReturnType> output;
};

struct GenericArgLifetime {
  static constexpr GenericArgKind kKind = GenericArgKind::Lifetime;
  Lifetime lifetime;
};
struct GenericArgConst {
  CALYXO_SYNTAX_NODE(GenericArgConst);
  static constexpr GenericArgKind kKind = GenericArgKind::Const;
  Box<Expr> expr;  // literal, `-lit` or block
};
struct GenericArgAssocType {
  CALYXO_SYNTAX_NODE(GenericArgAssocType);
  static constexpr GenericArgKind kKind = GenericArgKind::AssocType;
  TokenTree ident;
  std::optional<AngleBracketedArgs> generics;
  TokenTree eq;
  Type ty;
};
struct GenericArgAssocConst {
  CALYXO_SYNTAX_NODE(GenericArgAssocConst);
  static constexpr GenericArgKind kKind = GenericArgKind::AssocConst;
  TokenTree ident;
  std::optional<AngleBracketedArgs> generics;
  TokenTree eq;
  Box<Expr> value;
};
struct GenericArgConstraint {
  CALYXO_SYNTAX_NODE(GenericArgConstraint);
  static constexpr GenericArgKind kKind = GenericArgKind::Constraint;
  TokenTree ident;
  std::optional<AngleBracketedArgs> generics;
  TokenTree colon;
  TokenStream bounds;  // verbatim
};

struct GenericArgument {
  OneOf<GenericArgFamily> v;
};

// ---- Types -----------------------------------------------------------------

struct TypeArray {
  CALYXO_SYNTAX_NODE(TypeArray);
  static constexpr TypeKind kKind = TypeKind::Array;
  TokenTree bracket;  // the bracket group as written
  Type elem;
  TokenTree semi;
  Box<Expr> len;
};
struct TypeBareFn {  // verbatim `for<..> unsafe extern "C" fn(..) -> R`
  static constexpr TypeKind kKind = TypeKind::BareFn;
  TokenStream tokens;
};
struct TypeGroup {  // invisible (none-delimited) group
  CALYXO_SYNTAX_NODE(TypeGroup);
  static constexpr TypeKind kKind = TypeKind::Group;
  TokenTree group;
  Type elem;
};
struct TypeImplTrait {  // verbatim `impl Bounds`
  static constexpr TypeKind kKind = TypeKind::ImplTrait;
  TokenStream tokens;
};
struct TypeInfer {
  static constexpr TypeKind kKind = TypeKind::Infer;
  TokenTree underscore;
};
struct TypeMacro {  // verbatim `path!(...)`
  static constexpr TypeKind kKind = TypeKind::Macro;
  TokenStream tokens;
};
struct TypeNever {
  static constexpr TypeKind kKind = TypeKind::Never;
  TokenTree bang;
};
struct TypeParen {
  CALYXO_SYNTAX_NODE(TypeParen);
  static constexpr TypeKind kKind = TypeKind::Paren;
  TokenTree paren;
  Type elem;
};
// `<Q as Trait>::rest` / `<Q>::rest`.
struct QSelf {
  CALYXO_SYNTAX_NODE(QSelf);
  TokenTree lt;
  Type ty;
  std::optional<TokenTree> as_kw;
  Path trait_path;  // empty (no segments) without `as`
  TokenTree gt;
};
struct TypePtr {
  CALYXO_SYNTAX_NODE(TypePtr);
  static constexpr TypeKind kKind = TypeKind::Ptr;
  TokenTree star;
  std::optional<TokenTree> const_kw;
  std::optional<TokenTree> mut_kw;
  Type elem;
};
struct TypeReference {
  CALYXO_SYNTAX_NODE(TypeReference);
  static constexpr TypeKind kKind = TypeKind::Reference;
  TokenTree amp;
  std::optional<Lifetime> lifetime;
  std::optional<TokenTree> mut_kw;
  Type elem;
};
struct TypeSlice {
  CALYXO_SYNTAX_NODE(TypeSlice);
  static constexpr TypeKind kKind = TypeKind::Slice;
  TokenTree bracket;
  Type elem;
};
struct TypeTraitObject {  // verbatim `dyn Bounds` (or bare bounds)
  static constexpr TypeKind kKind = TypeKind::TraitObject;
  TokenStream tokens;
};
struct TypeTuple {
  CALYXO_SYNTAX_NODE(TypeTuple);
  static constexpr TypeKind kKind = TypeKind::Tuple;
  TokenTree paren;
  std::vector<Type> elems;
  std::vector<std::optional<TokenTree>> commas;  // one per element
};
struct TypeVerbatim {
  static constexpr TypeKind kKind = TypeKind::Verbatim;
  TokenStream tokens;
};

// Calls `f` with the alternative a node holds: a switch, one call per kind.
template <class F>
decltype(auto) visit(F&& f, const OneOf<TypeFamily>& v) {
  switch (v.kind()) {
    case TypeKind::Array: return f(get<TypeArray>(v));
    case TypeKind::BareFn: return f(get<TypeBareFn>(v));
    case TypeKind::Group: return f(get<TypeGroup>(v));
    case TypeKind::ImplTrait: return f(get<TypeImplTrait>(v));
    case TypeKind::Infer: return f(get<TypeInfer>(v));
    case TypeKind::Macro: return f(get<TypeMacro>(v));
    case TypeKind::Never: return f(get<TypeNever>(v));
    case TypeKind::Paren: return f(get<TypeParen>(v));
    case TypeKind::Path: return f(get<TypePath>(v));
    case TypeKind::Ptr: return f(get<TypePtr>(v));
    case TypeKind::Reference: return f(get<TypeReference>(v));
    case TypeKind::Slice: return f(get<TypeSlice>(v));
    case TypeKind::TraitObject: return f(get<TypeTraitObject>(v));
    case TypeKind::Tuple: return f(get<TypeTuple>(v));
    case TypeKind::Verbatim: break;
  }
  return f(get<TypeVerbatim>(v));
}

template <class F>
decltype(auto) visit(F&& f, const OneOf<GenericArgFamily>& v) {
  switch (v.kind()) {
    case GenericArgKind::Lifetime: break;
    case GenericArgKind::Type: return f(get<GenericArgType>(v));
    case GenericArgKind::Const: return f(get<GenericArgConst>(v));
    case GenericArgKind::AssocType: return f(get<GenericArgAssocType>(v));
    case GenericArgKind::AssocConst: return f(get<GenericArgAssocConst>(v));
    case GenericArgKind::Constraint: return f(get<GenericArgConstraint>(v));
  }
  return f(get<GenericArgLifetime>(v));
}

// ---- Attributes ------------------------------------------------------------

enum class AttrStyle { Outer, Inner };
enum class MetaForm { Path, List, NameValue };

// `#[path]`, `#[path(...)]`, `#[path = value]`. The bracket group is the
// one copy of the attribute's tokens and what prints; the path is parsed
// from its first tokens, and the list or value are found in it by position.
// Use set_list_tokens to rewrite a list, which rebuilds the bracket.
struct Attribute {
  CALYXO_SYNTAX_NODE(Attribute);
  TokenTree pound;
  std::optional<TokenTree> bang;  // inner attributes
  TokenTree bracket;
  Path path;
  MetaForm form = MetaForm::Path;
  // List: the index of the delimited group in meta(); NameValue: of the `=`.
  std::uint32_t meta_pos = 0;
  // The bracket's contents, inside the invisible groups that wrap all of
  // them (`#[$meta]` from a declarative macro).
  const TokenStream& meta() const;
  // List: the delimited group after the path; else null.
  const TokenTree* list() const;
  // NameValue: the `=`; else null.
  const TokenTree* eq() const;
  // NameValue: the tokens after `=`; else empty.
  TokenStream value() const;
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
  static constexpr GenericParamKind kKind = GenericParamKind::Lifetime;
  std::vector<Attribute> attrs;
  Lifetime lifetime;
  std::optional<TokenTree> colon;
  TokenStream bounds;  // verbatim, may be empty
};
struct TypeParam {
  CALYXO_SYNTAX_NODE(TypeParam);
  static constexpr GenericParamKind kKind = GenericParamKind::Type;
  std::vector<Attribute> attrs;
  TokenTree ident;
  std::optional<TokenTree> colon;
  TokenStream bounds;  // verbatim, may be empty
  std::optional<TokenTree> eq;
  std::optional<Type> default_type;
};
struct ConstParam {
  CALYXO_SYNTAX_NODE(ConstParam);
  static constexpr GenericParamKind kKind = GenericParamKind::Const;
  std::vector<Attribute> attrs;
  TokenTree const_kw;
  TokenTree ident;
  TokenTree colon;
  Type ty;
  std::optional<TokenTree> eq;
  std::optional<Expr> default_value;
};
struct GenericParam {
  OneOf<GenericParamFamily> v;
};

template <class F>
decltype(auto) visit(F&& f, const OneOf<GenericParamFamily>& v) {
  switch (v.kind()) {
    case GenericParamKind::Lifetime: break;
    case GenericParamKind::Type: return f(get<TypeParam>(v));
    case GenericParamKind::Const: return f(get<ConstParam>(v));
  }
  return f(get<LifetimeParam>(v));
}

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
  Box<WhereClause> where_clause;  // rare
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
