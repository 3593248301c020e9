// Syntactic equality: shape, words and punctuation; never spans or spacing.
#include "syntax/equal.hpp"

#include "syntax/ident.hpp"
#include "tokens/token.hpp"

namespace calyxo::syntax {
namespace {

// Declared ahead because word_eq and tokens_eq call each other to descend through nested groups.
bool tokens_eq(const TokenStream& a, const TokenStream& b);

// Tokens equal by kind, delimiter and text; identifiers by name.
bool word_eq(const TokenTree& a, const TokenTree& b) {
  // Tested before the kinds are compared, so same_ident also decides when just one side is an
  // identifier.
  if (a.is_ident() || b.is_ident()) return same_ident(a, b);
  if (a.kind != b.kind) return false;
  if (!a.is_group()) return a.text == b.text;
  // Groups that share one stream are equal without a walk; otherwise their contents are compared
  // recursively.
  return a.delim == b.delim && (a.stream == b.stream || tokens_eq(a.contents(), b.contents()));
}

bool tokens_eq(const TokenStream& a, const TokenStream& b) {
  // Besides being a quick way out, this keeps `b[i]` in range in the loop below.
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (!word_eq(a[i], b[i])) return false;
  return true;
}

template <class T>
bool opt_present_eq(const std::optional<T>& a, const std::optional<T>& b) {
  // Meant for optional keywords: the field already says which keyword it is, so presence is all
  // that is compared.
  return a.has_value() == b.has_value();
}

// Compares whether a comma follows each of the first `n` elements. A slot past the end of a vector
// counts as no comma, so a short vector equals one padded with empty slots. `a, b` and `a, b,`
// differ at index 1.
bool commas_eq(const std::vector<std::optional<TokenTree>>& a, const std::vector<std::optional<TokenTree>>& b,
               std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    bool ha = i < a.size() && a[i].has_value();
    bool hb = i < b.size() && b[i].has_value();
    if (ha != hb) return false;
  }
  return true;
}

bool args_eq(const AngleBracketedArgs& a, const AngleBracketedArgs& b) {
  // The turbofish counts as shape, so `Vec<T>` and `Vec::<T>` are unequal even though their
  // arguments match.
  if (a.turbofish.has_value() != b.turbofish.has_value() || a.args.size() != b.args.size()) return false;
  for (std::size_t i = 0; i < a.args.size(); ++i)
    if (!syntactic_eq(a.args[i], b.args[i])) return false;
  return commas_eq(a.commas, b.commas, a.args.size());
}

bool opt_args_eq(const std::optional<AngleBracketedArgs>& a, const std::optional<AngleBracketedArgs>& b) {
  if (a.has_value() != b.has_value()) return false;
  return !a || args_eq(*a, *b);
}

// Visitor over the left type, with the right one in `other`. `o` fetches the same alternative from
// `other` without a test of its own, so the variant indexes must be compared before visiting, as
// syntactic_eq does.
struct TypeEq {
  const Type& other;
  template <class T>
  const T& o() const {
    return get<T>(other.v);
  }
  bool operator()(const TypeArray& a) const {
    const auto& b = o<TypeArray>();
    return syntactic_eq(a.elem, b.elem) && syntactic_eq(*a.len, *b.len);
  }
  // This form is held as plain tokens, like the impl, macro, trait object and verbatim forms
  // below, so equality here is token by token and no structure is compared.
  bool operator()(const TypeBareFn& a) const { return tokens_eq(a.tokens, o<TypeBareFn>().tokens); }
  bool operator()(const TypeGroup& a) const { return syntactic_eq(a.elem, o<TypeGroup>().elem); }
  bool operator()(const TypeImplTrait& a) const { return tokens_eq(a.tokens, o<TypeImplTrait>().tokens); }
  // Nothing inside to compare: that both sides hold this alternative is already known.
  bool operator()(const TypeInfer&) const { return true; }
  bool operator()(const TypeMacro& a) const { return tokens_eq(a.tokens, o<TypeMacro>().tokens); }
  bool operator()(const TypeNever&) const { return true; }
  bool operator()(const TypeParen& a) const { return syntactic_eq(a.elem, o<TypeParen>().elem); }
  bool operator()(const TypePath& a) const {
    const auto& b = o<TypePath>();
    // Once presence agrees, testing `a.qself` alone is enough to dereference both sides.
    if (a.qself.has_value() != b.qself.has_value()) return false;
    if (a.qself) {
      if (!syntactic_eq(a.qself->ty, b.qself->ty) || !opt_present_eq(a.qself->as_kw, b.qself->as_kw) ||
          !syntactic_eq(a.qself->trait_path, b.qself->trait_path))
        return false;
    }
    return syntactic_eq(a.path, b.path);
  }
  bool operator()(const TypePtr& a) const {
    const auto& b = o<TypePtr>();
    // Both keywords are compared, so `*const T` and `*mut T` differ even when the pointee is the
    // same.
    return opt_present_eq(a.const_kw, b.const_kw) && opt_present_eq(a.mut_kw, b.mut_kw) && syntactic_eq(a.elem, b.elem);
  }
  bool operator()(const TypeReference& a) const {
    const auto& b = o<TypeReference>();
    if (a.lifetime.has_value() != b.lifetime.has_value()) return false;
    if (a.lifetime && !syntactic_eq(*a.lifetime, *b.lifetime)) return false;
    return opt_present_eq(a.mut_kw, b.mut_kw) && syntactic_eq(a.elem, b.elem);
  }
  bool operator()(const TypeSlice& a) const { return syntactic_eq(a.elem, o<TypeSlice>().elem); }
  bool operator()(const TypeTraitObject& a) const { return tokens_eq(a.tokens, o<TypeTraitObject>().tokens); }
  bool operator()(const TypeTuple& a) const {
    const auto& b = o<TypeTuple>();
    if (a.elems.size() != b.elems.size()) return false;
    for (std::size_t i = 0; i < a.elems.size(); ++i)
      if (!syntactic_eq(a.elems[i], b.elems[i])) return false;
    return commas_eq(a.commas, b.commas, a.elems.size());
  }
  bool operator()(const TypeVerbatim& a) const { return tokens_eq(a.tokens, o<TypeVerbatim>().tokens); }
};

// Works like TypeEq, with the same need for equal variant indexes before the visit.
struct ArgEq {
  const GenericArgument& other;
  template <class T>
  const T& o() const {
    return get<T>(other.v);
  }
  bool operator()(const GenericArgLifetime& a) const {
    return syntactic_eq(a.lifetime, o<GenericArgLifetime>().lifetime);
  }
  bool operator()(const GenericArgType& a) const { return syntactic_eq(a.ty, o<GenericArgType>().ty); }
  bool operator()(const GenericArgConst& a) const { return syntactic_eq(*a.expr, *o<GenericArgConst>().expr); }
  bool operator()(const GenericArgAssocType& a) const {
    const auto& b = o<GenericArgAssocType>();
    return word_eq(a.ident, b.ident) && opt_args_eq(a.generics, b.generics) && syntactic_eq(a.ty, b.ty);
  }
  bool operator()(const GenericArgAssocConst& a) const {
    const auto& b = o<GenericArgAssocConst>();
    return word_eq(a.ident, b.ident) && opt_args_eq(a.generics, b.generics) && syntactic_eq(*a.value, *b.value);
  }
  bool operator()(const GenericArgConstraint& a) const {
    const auto& b = o<GenericArgConstraint>();
    // Bounds are compared as tokens in written order, so `T: A + B` and `T: B + A` are unequal.
    return word_eq(a.ident, b.ident) && opt_args_eq(a.generics, b.generics) && tokens_eq(a.bounds, b.bounds);
  }
};

}  // namespace

bool syntactic_eq(const Type& a, const Type& b) {
  if (a.v.index() != b.v.index()) return false;
  return visit(TypeEq{b}, a.v);
}

bool syntactic_eq(const Path& a, const Path& b) {
  if (a.leading_colon.has_value() != b.leading_colon.has_value() || a.segments.size() != b.segments.size())
    return false;
  for (std::size_t i = 0; i < a.segments.size(); ++i) {
    const PathSegment& x = a.segments[i];
    const PathSegment& y = b.segments[i];
    if (!word_eq(x.ident, y.ident) || x.args.index() != y.args.index()) return false;
    // A segment without arguments enters neither branch; the index test above has shown that the
    // other side has none either.
    if (const auto* p = get_if<AngleBracketedArgs>(&x.args)) {
      if (!args_eq(*p, get<AngleBracketedArgs>(y.args))) return false;
    } else if (const auto* q = get_if<ParenthesizedArgs>(&x.args)) {
      if (!syntactic_eq(*q, get<ParenthesizedArgs>(y.args))) return false;
    }
  }
  return true;
}

// The tokens alone decide; `kind` and `inner` are not consulted. `1+2` equals `1 + 2`, while `(1)`
// and `1` differ.
bool syntactic_eq(const Expr& a, const Expr& b) { return tokens_eq(a.tokens, b.tokens); }

bool syntactic_eq(const GenericArgument& a, const GenericArgument& b) {
  if (a.v.index() != b.v.index()) return false;
  return visit(ArgEq{b}, a.v);
}

bool syntactic_eq(const ParenthesizedArgs& a, const ParenthesizedArgs& b) {
  if (a.inputs.size() != b.inputs.size()) return false;
  for (std::size_t i = 0; i < a.inputs.size(); ++i)
    if (!syntactic_eq(a.inputs[i], b.inputs[i])) return false;
  if (!commas_eq(a.commas, b.commas, a.inputs.size())) return false;
  // A written return type counts even when it is the unit type, so `Fn(A)` and `Fn(A) -> ()` are
  // unequal.
  if (a.output.has_value() != b.output.has_value()) return false;
  return !a.output || syntactic_eq(a.output->ty, b.output->ty);
}

bool syntactic_eq(const Lifetime& a, const Lifetime& b) { return word_eq(a.ident, b.ident); }

}  // namespace calyxo::syntax
