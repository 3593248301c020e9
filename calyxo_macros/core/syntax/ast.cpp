// Helpers of the syntax-tree nodes.
//
// Short, but the nodes' special members compile like a file more than twice
// its size; the build script balances its units by this weight.
// unity-weight: 24000
#include "syntax/ast.hpp"

#include <new>
#include <utility>

#include "syntax/ident.hpp"
#include "syntax/parse.hpp"
#include "syntax/parse_internal.hpp"
#include "syntax/print.hpp"

namespace calyxo::syntax {

// The only place the nodes' special members are instantiated. Assignment
// is a destruction and a construction in place: member-wise assignment
// would instantiate every member's assignment besides its constructors
// (for a variant, a visitation of every pair of alternatives), and it ends
// in the same state. Copy assignment (rare) copies first, so a throwing
// copy leaves the target as it was; a move takes the source out first, so
// that a source owned by the target (a node replaced by one of its own
// children) is not destroyed with it.
#define CALYXO_SYNTAX_NODE_DEFAULTS(S)                      \
  S::S() = default;                                         \
  S::S(const S&) = default;                                 \
  S::S(S&&) noexcept = default;                             \
  S& S::operator=(const S& o) {                             \
    if (this != &o) *this = S(o);                           \
    return *this;                                           \
  }                                                         \
  S& S::operator=(S&& o) noexcept {                         \
    if (this != &o) {                                       \
      S moved(std::move(o));                                \
      this->~S();                                           \
      ::new (static_cast<void*>(this)) S(std::move(moved)); \
    }                                                       \
    return *this;                                           \
  }                                                         \
  S::~S() = default;

// Each node that declares its special members with CALYXO_SYNTAX_NODE needs a line here, or uses
// of them fail to link. The list stands after the includes because the defaulted members need the
// complete types of everything a node holds.
CALYXO_SYNTAX_NODE_DEFAULTS(Expr)
CALYXO_SYNTAX_NODE_DEFAULTS(AngleBracketedArgs)
CALYXO_SYNTAX_NODE_DEFAULTS(ReturnType)
CALYXO_SYNTAX_NODE_DEFAULTS(ParenthesizedArgs)
CALYXO_SYNTAX_NODE_DEFAULTS(PathSegment)
CALYXO_SYNTAX_NODE_DEFAULTS(Path)
CALYXO_SYNTAX_NODE_DEFAULTS(GenericArgConst)
CALYXO_SYNTAX_NODE_DEFAULTS(GenericArgAssocType)
CALYXO_SYNTAX_NODE_DEFAULTS(GenericArgAssocConst)
CALYXO_SYNTAX_NODE_DEFAULTS(GenericArgConstraint)
CALYXO_SYNTAX_NODE_DEFAULTS(TypeArray)
CALYXO_SYNTAX_NODE_DEFAULTS(TypeGroup)
CALYXO_SYNTAX_NODE_DEFAULTS(TypeParen)
CALYXO_SYNTAX_NODE_DEFAULTS(QSelf)
CALYXO_SYNTAX_NODE_DEFAULTS(TypePath)
CALYXO_SYNTAX_NODE_DEFAULTS(TypePtr)
CALYXO_SYNTAX_NODE_DEFAULTS(TypeReference)
CALYXO_SYNTAX_NODE_DEFAULTS(TypeSlice)
CALYXO_SYNTAX_NODE_DEFAULTS(TypeTuple)
CALYXO_SYNTAX_NODE_DEFAULTS(Attribute)
CALYXO_SYNTAX_NODE_DEFAULTS(Field)
CALYXO_SYNTAX_NODE_DEFAULTS(Fields)
CALYXO_SYNTAX_NODE_DEFAULTS(Discriminant)
CALYXO_SYNTAX_NODE_DEFAULTS(Variant)
CALYXO_SYNTAX_NODE_DEFAULTS(LifetimeParam)
CALYXO_SYNTAX_NODE_DEFAULTS(TypeParam)
CALYXO_SYNTAX_NODE_DEFAULTS(ConstParam)
CALYXO_SYNTAX_NODE_DEFAULTS(WhereClause)
CALYXO_SYNTAX_NODE_DEFAULTS(Generics)
CALYXO_SYNTAX_NODE_DEFAULTS(Item)

#undef CALYXO_SYNTAX_NODE_DEFAULTS

PathSegment::PathSegment(TokenTree ident_, Args args_) : ident(std::move(ident_)), args(std::move(args_)) {}

Field::Field(std::vector<Attribute> attrs_, Visibility vis_, std::optional<TokenTree> ident_,
             std::optional<TokenTree> colon_, Type ty_)
    : attrs(std::move(attrs_)), vis(std::move(vis_)), ident(std::move(ident_)), colon(std::move(colon_)),
      ty(std::move(ty_)) {}

namespace {
// The void pointer has lost its type, so `p` must point to exactly a T; the kind tag is what
// vouches for that. The caller owns the copy and releases it through destroy_as with the same T.
template <class T>
void* clone_as(const void* p) {
  return new T(*static_cast<const T*>(p));
}
template <class T>
void destroy_as(void* p) noexcept {
  delete static_cast<T*>(p);
}
}  // namespace

// The kind tags are in declaration order, and so are these lists.
#define CALYXO_TYPE_KINDS(X)      \
  X(Array, TypeArray)             \
  X(BareFn, TypeBareFn)           \
  X(Group, TypeGroup)             \
  X(ImplTrait, TypeImplTrait)     \
  X(Infer, TypeInfer)             \
  X(Macro, TypeMacro)             \
  X(Never, TypeNever)             \
  X(Paren, TypeParen)             \
  X(Path, TypePath)               \
  X(Ptr, TypePtr)                 \
  X(Reference, TypeReference)     \
  X(Slice, TypeSlice)             \
  X(TraitObject, TypeTraitObject) \
  X(Tuple, TypeTuple)             \
  X(Verbatim, TypeVerbatim)
#define CALYXO_ARG_KINDS(X)           \
  X(Lifetime, GenericArgLifetime)     \
  X(Type, GenericArgType)             \
  X(Const, GenericArgConst)           \
  X(AssocType, GenericArgAssocType)   \
  X(AssocConst, GenericArgAssocConst) \
  X(Constraint, GenericArgConstraint)
// PathArgsKind::None has no entry because it has no node: OneOf keeps a null pointer for it and
// calls neither clone nor destroy.
#define CALYXO_PATH_ARGS_KINDS(X) X(AngleBracketed, AngleBracketedArgs) X(Parenthesized, ParenthesizedArgs)
#define CALYXO_PARAM_KINDS(X) X(Lifetime, LifetimeParam) X(Type, TypeParam) X(Const, ConstParam)

#define CALYXO_CLONE_CASE(K, T) \
  case Kind::K:                 \
    return clone_as<T>(p);
#define CALYXO_DESTROY_CASE(K, T) \
  case Kind::K:                   \
    return destroy_as<T>(p);
// Defines a family's clone and destroy as switches over its kind list. A kind left out of the list
// still compiles, because of the default branch, but its copies would come out null and its nodes
// would never be freed, so a new heap alternative must be added to the list as well as to the
// enum. OneOf handles its inline alternative itself and calls these only for nodes on the heap.
#define CALYXO_FAMILY(F, KINDS)               \
  void* F::clone(Kind k, const void* p) {     \
    switch (k) {                              \
      KINDS(CALYXO_CLONE_CASE)                \
      default:                                \
        break;                                \
    }                                         \
    return nullptr;                           \
  }                                           \
  void F::destroy(Kind k, void* p) noexcept { \
    switch (k) {                              \
      KINDS(CALYXO_DESTROY_CASE)              \
      default:                                \
        break;                                \
    }                                         \
  }

CALYXO_FAMILY(TypeFamily, CALYXO_TYPE_KINDS)
CALYXO_FAMILY(GenericArgFamily, CALYXO_ARG_KINDS)
CALYXO_FAMILY(PathArgsFamily, CALYXO_PATH_ARGS_KINDS)
CALYXO_FAMILY(GenericParamFamily, CALYXO_PARAM_KINDS)

#undef CALYXO_FAMILY
#undef CALYXO_DESTROY_CASE
#undef CALYXO_CLONE_CASE
#undef CALYXO_PARAM_KINDS
#undef CALYXO_PATH_ARGS_KINDS
#undef CALYXO_ARG_KINDS
#undef CALYXO_TYPE_KINDS

template <class Family>
OneOf<Family>::OneOf(const OneOf& o) {
  // The inline test must come first: p_ and buf_ share storage, so p_ means nothing while an
  // inline value lives there. When neither branch runs, the source is a default value that owns no
  // node, and the copy allocates nothing either.
  if (o.is_inline())
    ::new (static_cast<void*>(buf_)) Inline(*o.inline_value());
  else if (o.p_)
    p_ = Family::clone(o.kind_, o.p_);
  // Set last, since until here this object still counts as empty.
  kind_ = o.kind_;
}

template <class Family>
OneOf<Family>& OneOf<Family>::operator=(const OneOf& o) {
  if (this != &o) {
    // The copy is complete before clear() runs. A throwing copy therefore leaves the target
    // untouched, and `o` may live inside the node that clear() destroys.
    OneOf copy(o);
    clear();
    take(copy);
  }
  return *this;
}

template <class Family>
OneOf<Family>& OneOf<Family>::operator=(OneOf&& o) noexcept {
  if (this != &o) {
    // When a parenthesised type is replaced by its own elem, `o` sits inside the TypeParen that
    // clear() deletes. By then its content is in `taken`, and `o` must not be touched again.
    OneOf taken(std::move(o));
    clear();
    take(taken);
  }
  return *this;
}

// The copy constructor and both assignments of OneOf are defined only in this file, so other files
// link against these instantiations. A new family needs its own line, placed where its
// alternatives are complete types.
template class OneOf<TypeFamily>;
template class OneOf<GenericArgFamily>;
template class OneOf<PathArgsFamily>;
template class OneOf<GenericParamFamily>;

// The shared value that reading a default Type yields. Its type must be the alternative tagged
// kEmpty, because get_if casts the pointer by that tag. It is never written through OneOf: the
// non-const node() clones it first and hands out the clone.
const void* TypeFamily::empty() {
  static const TypeVerbatim e;
  return &e;
}
const void* GenericArgFamily::empty() {
  static const GenericArgLifetime e;
  return &e;
}
const void* GenericParamFamily::empty() {
  static const LifetimeParam e;
  return &e;
}

// An empty path has no token to point at, so it falls back to the call site.
SpanId Path::span() const {
  if (leading_colon) return leading_colon->first.span;
  if (!segments.empty()) return segments.front().ident.span;
  return tokens::kCallSite;
}

bool Path::is_ident(std::string_view name) const {
  // The size test guards segments[0], so an empty path gives false.
  return !leading_colon && segments.size() == 1 && !segments[0].has_args() && ident_is(segments[0].ident, name);
}

namespace {
SpanId first_span(const TokenStream& s) { return s.empty() ? tokens::kCallSite : s.front().span; }

// One overload for each alternative, as visit calls the functor with every one of them; a type
// without an overload fails to compile. Delimited forms answer with the span of their group token,
// and verbatim ones with that of their first token.
struct TypeSpan {
  SpanId operator()(const TypeArray& t) const { return t.bracket.span; }
  SpanId operator()(const TypeBareFn& t) const { return first_span(t.tokens); }
  SpanId operator()(const TypeGroup& t) const { return t.group.span; }
  SpanId operator()(const TypeImplTrait& t) const { return first_span(t.tokens); }
  SpanId operator()(const TypeInfer& t) const { return t.underscore.span; }
  SpanId operator()(const TypeMacro& t) const { return first_span(t.tokens); }
  SpanId operator()(const TypeNever& t) const { return t.bang.span; }
  SpanId operator()(const TypeParen& t) const { return t.paren.span; }
  // With a qself, `path` holds only what follows `>`. For `<Q as Trait>::rest` its span would be
  // that of the `::`, so the `<` is used instead.
  SpanId operator()(const TypePath& t) const { return t.qself ? t.qself->lt.span : t.path.span(); }
  SpanId operator()(const TypePtr& t) const { return t.star.span; }
  SpanId operator()(const TypeReference& t) const { return t.amp.span; }
  SpanId operator()(const TypeSlice& t) const { return t.bracket.span; }
  SpanId operator()(const TypeTraitObject& t) const { return first_span(t.tokens); }
  SpanId operator()(const TypeTuple& t) const { return t.paren.span; }
  SpanId operator()(const TypeVerbatim& t) const { return first_span(t.tokens); }
};
}  // namespace

// A default Type is an empty Verbatim and therefore gives the call site.
SpanId Type::span() const { return visit(TypeSpan{}, v); }

// The tests follow the order in which a field is written, so the first part present wins. A tuple
// field with neither attributes nor visibility falls through to its type.
SpanId Field::span() const {
  if (!attrs.empty()) return attrs.front().pound.span;
  if (!vis.tokens.empty()) return vis.tokens.front().span;
  if (ident) return ident->span;
  return ty.span();
}

// Descends only while an invisible group is the sole token; one that stands beside other tokens is
// left as it is. meta_pos counts in the stream returned here, not in the bracket's direct
// contents. The reference is borrowed from `bracket`, so don't hold it across a change of the
// attribute.
const TokenStream& Attribute::meta() const {
  const TokenStream* in = &bracket.contents();
  while (in->size() == 1 && (*in)[0].is_group(Delimiter::None)) in = &(*in)[0].contents();
  return *in;
}

const TokenTree* Attribute::list() const {
  // The form has to be checked first: for a plain path meta_pos is 0 by default and would select
  // the first path token.
  if (form != MetaForm::List) return nullptr;
  const TokenStream& m = meta();
  return meta_pos < m.size() ? &m[meta_pos] : nullptr;
}

const TokenTree* Attribute::eq() const {
  if (form != MetaForm::NameValue) return nullptr;
  const TokenStream& m = meta();
  return meta_pos < m.size() ? &m[meta_pos] : nullptr;
}

TokenStream Attribute::value() const {
  if (form != MetaForm::NameValue) return {};
  const TokenStream& m = meta();
  if (meta_pos >= m.size()) return {};
  // In `doc = "x"` the `=` is at index 1, so the copy starts at index 2. With nothing after the
  // `=` the range is empty.
  return TokenStream(m.begin() + meta_pos + 1, m.end());
}

// Works on any form: an attribute that had no list gains a parenthesised one, and a former `=
// value` is dropped because only the path and the new group are written back.
void Attribute::set_list_tokens(TokenStream contents) {
  const TokenTree* old = list();
  // `old` points into the current bracket, so the group is copied out before the bracket is
  // replaced below.
  TokenTree g = old && old->is_group() ? *old : tokens::make_group(Delimiter::Parenthesis, {});
  // The contents are a shared, const stream. Installing a new one leaves other tokens that share
  // the old stream unchanged.
  g.stream = std::make_shared<const TokenStream>(std::move(contents));
  g.origin = -1;
  TokenStream inner;
  print(path, inner);
  // Taken before the group is appended, so it is the group's index: for `derive(A)` the path
  // prints one token and the group lands at 1.
  meta_pos = static_cast<std::uint32_t>(inner.size());
  inner.push_back(std::move(g));
  form = MetaForm::List;
  // Path and group now sit directly in the bracket, without any invisible groups that wrapped them
  // before, which is what meta_pos was counted for. Pointers obtained earlier from meta(), list()
  // or eq() must not be used after this.
  bracket = detail::rebuild_group(bracket, Delimiter::Bracket, std::move(inner));
}

}  // namespace calyxo::syntax
