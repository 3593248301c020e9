/*
 * Compares a type pattern with a field type by walking both syntax trees side by side. Matcher::ty
 * dispatches on the pattern's kind and hands paths to the segment comparisons, which call ty again
 * for type arguments, so wildcards work at depth there. Kinds without wildcard support are
 * compared whole with syntactic_eq. The recursion shares one flag for an exhausted stack, and the
 * two public functions turn it into an error after the walk.
 */
#include "macros/apply/matching.hpp"

#include <string>
#include <variant>
#include <vector>

#include "diagnostics/stack_guard.hpp"
#include "syntax/equal.hpp"
#include "syntax/ident.hpp"
#include "syntax/parse.hpp"
#include "syntax/print.hpp"
#include "tokens/token.hpp"

namespace calyxo::macros::apply {
namespace {

using syntax::AngleBracketedArgs;
using syntax::GenericArgType;
using syntax::GenericArgument;
using syntax::ParenthesizedArgs;
using syntax::PathSegment;
using syntax::QSelf;
using syntax::Type;

// One match: the recursive comparisons, and whether the stack ran out on
// the way (the answer is then no answer).
class Matcher {
 public:
  bool ty(const Type& pattern, const Type& ty);
  bool path(const syntax::Path& pattern, const syntax::Path& path);
  bool too_deep() const { return too_deep_; }

 private:
  bool generic_argument_matches(const GenericArgument& pattern, const GenericArgument& arg);
  bool segment_matches(const PathSegment& pattern, const PathSegment& seg);
  bool segments_match(const std::vector<PathSegment>& pattern, const std::vector<PathSegment>& segs);
  bool type_path_matches(const syntax::TypePath& pattern, const syntax::TypePath& ty);

  // Set by ty and never cleared, so a Matcher serves one match only. While it is set, a false
  // result means the comparison was given up, not that the types differ.
  bool too_deep_ = false;
};

bool Matcher::generic_argument_matches(const GenericArgument& pattern, const GenericArgument& arg) {
  // Only type arguments take wildcards; lifetimes, consts, bindings and
  // constraints must be written the same way.
  const auto* pt = get_if<GenericArgType>(&pattern.v);
  const auto* at = get_if<GenericArgType>(&arg.v);
  // Both sides must be type arguments to get here. `Foo<_>` against `Foo<3>` pairs a type with a
  // const, falls through to the exact comparison and does not match.
  if (pt && at) return this->ty(pt->ty, at->ty);
  return syntactic_eq(pattern, arg);
}

bool Matcher::segment_matches(const PathSegment& pattern, const PathSegment& seg) {
  if (!syntax::same_ident(pattern.ident, seg.ident)) return false;
  if (const auto* pa = get_if<AngleBracketedArgs>(&pattern.args)) {
    // The turbofish is spelling only and is not compared.
    const auto* sa = get_if<AngleBracketedArgs>(&seg.args);
    // The counts must agree before the loop indexes both lists with one counter. `Map<_, u8>`
    // matches `Map<String, u8>`, but neither `Map<u8>` nor a bare `Map`.
    if (!sa || sa->args.size() != pa->args.size()) return false;
    for (std::size_t i = 0; i < pa->args.size(); ++i)
      if (!generic_argument_matches(pa->args[i], sa->args[i])) return false;
    return true;
  }
  if (const auto* pp = get_if<ParenthesizedArgs>(&pattern.args)) {
    const auto* sp = get_if<ParenthesizedArgs>(&seg.args);
    // Arguments in parentheses, as in `Fn(u8) -> u8`, are compared as written, so a `_` among them
    // is no wildcard.
    return sp && syntactic_eq(*pp, *sp);
  }
  // This makes the pattern `Option` match `Option<u8>`, while `Option<_>` does not match a bare
  // `Option`.
  return true;  // no arguments in the pattern: any arguments, or none
}

bool Matcher::segments_match(const std::vector<PathSegment>& pattern, const std::vector<PathSegment>& segs) {
  // Paths are not matched by their tail: `Option` has one segment and `std::option::Option` three,
  // so neither matches the other.
  if (pattern.size() != segs.size()) return false;
  for (std::size_t i = 0; i < pattern.size(); ++i)
    if (!segment_matches(pattern[i], segs[i])) return false;
  return true;
}

// The leading `::` of the full path `<Q as Trait>::rest`: the trait's own, or
// the one after `>` when there is no trait.
bool full_path_has_leading_colon(const QSelf& q, const syntax::Path& rest) {
  return q.trait_path.segments.empty() ? rest.leading_colon.has_value() : q.trait_path.leading_colon.has_value();
}

// For `<T as Trait>::Out` the trait path holds `Trait` and the plain path holds `Out`. A type with
// a self part never matches one without it, and types without one are compared as ordinary paths.
bool Matcher::type_path_matches(const syntax::TypePath& pattern, const syntax::TypePath& ty) {
  if (pattern.qself.has_value() != ty.qself.has_value()) return false;
  if (!pattern.qself) return this->path(pattern.path, ty.path);
  const QSelf& pq = *pattern.qself;
  const QSelf& tq = *ty.qself;
  // The self type is compared exactly: no wildcards inside `<...>`.
  if (!syntactic_eq(pq.ty, tq.ty)) return false;
  if (pq.as_kw.has_value() != tq.as_kw.has_value()) return false;
  if (pq.trait_path.segments.size() != tq.trait_path.segments.size()) return false;
  if (full_path_has_leading_colon(pq, pattern.path) != full_path_has_leading_colon(tq, ty.path)) return false;
  // With the trait's segment counts equal, comparing the full paths pairwise
  // is comparing the trait parts and the rests separately.
  return segments_match(pq.trait_path.segments, tq.trait_path.segments) &&
         segments_match(pattern.path.segments, ty.path.segments);
}

// An array length is an expression, not a type, so the `_` of `[u8; _]` never reaches the
// TypeInfer case and is recognised by its printed form.
bool array_len_is_wildcard(const syntax::Expr& len) {
  return tokens::to_string(syntax::to_tokens(len)) == "_";
}

bool Matcher::path(const syntax::Path& pattern, const syntax::Path& path) {
  if (pattern.leading_colon.has_value() != path.leading_colon.has_value()) return false;
  return segments_match(pattern.segments, path.segments);
}

// Order matters here: the stack check precedes any recursion, groups are removed before kinds are
// compared, and same-kind arrays, bare functions and impl-trait types are settled before the
// general dispatch.
bool Matcher::ty(const Type& pattern, const Type& ty) {
  // After one exhaustion, every later call returns at once, so the walk unwinds without going deep
  // again.
  if (too_deep_) return false;
  if (diagnostics::stack_exhausted()) {
    too_deep_ = true;
    return false;
  }

  // One group is peeled off per call, on either side, so a grouped `u8` still matches a plain `u8`
  // however many groups surround it.
  if (const auto* g = get_if<syntax::TypeGroup>(&pattern.v)) return this->ty(g->elem, ty);
  if (const auto* g = get_if<syntax::TypeGroup>(&ty.v)) return this->ty(pattern, g->elem);

  const auto* pa = get_if<syntax::TypeArray>(&pattern.v);
  const auto* ta = get_if<syntax::TypeArray>(&ty.v);
  if (pa && ta) {
    // The element takes wildcards of its own: `[_; 4]` matches `[u8; 4]` but not `[u8; 5]`, while
    // `[_; _]` matches both.
    return this->ty(pa->elem, ta->elem) && (syntactic_eq(*pa->len, *ta->len) || array_len_is_wildcard(*pa->len));
  }
  if (holds_alternative<syntax::TypeBareFn>(pattern.v) && holds_alternative<syntax::TypeBareFn>(ty.v))
    return syntactic_eq(pattern, ty);
  if (holds_alternative<syntax::TypeImplTrait>(pattern.v) && holds_alternative<syntax::TypeImplTrait>(ty.v))
    return syntactic_eq(pattern, ty);

  // A pattern kind that needs the same kind on the other side gets a null pointer or a failed
  // holds_alternative otherwise, and answers false.
  return visit(
      [this, &pattern, &ty](const auto& p) -> bool {
        using P = std::decay_t<decltype(p)>;
        if constexpr (std::is_same_v<P, syntax::TypeInfer>) {
          // Accepts the whole remaining type without looking inside, so `Vec<_>` covers
          // `Vec<Vec<u8>>`.
          return true;
        } else if constexpr (std::is_same_v<P, syntax::TypeNever>) {
          return holds_alternative<syntax::TypeNever>(ty.v);
        } else if constexpr (std::is_same_v<P, syntax::TypeParen>) {
          // Parentheses are part of the spelling: never looked through.
          const auto* t = get_if<syntax::TypeParen>(&ty.v);
          return t && this->ty(p.elem, t->elem);
        } else if constexpr (std::is_same_v<P, syntax::TypePath>) {
          const auto* t = get_if<syntax::TypePath>(&ty.v);
          return t && type_path_matches(p, *t);
        } else if constexpr (std::is_same_v<P, syntax::TypePtr>) {
          const auto* t = get_if<syntax::TypePtr>(&ty.v);
          // Unlike for references, mutability counts here: `*const _` does not match `*mut u8`.
          return t && p.const_kw.has_value() == t->const_kw.has_value() &&
                 p.mut_kw.has_value() == t->mut_kw.has_value() && this->ty(p.elem, t->elem);
        } else if constexpr (std::is_same_v<P, syntax::TypeReference>) {
          // `mut` is not compared; a pattern without a lifetime takes any.
          const auto* t = get_if<syntax::TypeReference>(&ty.v);
          if (!t) return false;
          // `&'a str` as a pattern rejects both `&str` and `&'b str`, while `&str` accepts all
          // three spellings.
          if (p.lifetime && (!t->lifetime || p.lifetime->name() != t->lifetime->name())) return false;
          return this->ty(p.elem, t->elem);
        } else if constexpr (std::is_same_v<P, syntax::TypeSlice>) {
          const auto* t = get_if<syntax::TypeSlice>(&ty.v);
          return t && this->ty(p.elem, t->elem);
        } else if constexpr (std::is_same_v<P, syntax::TypeTuple>) {
          const auto* t = get_if<syntax::TypeTuple>(&ty.v);
          // The length test keeps the loop within both lists and lets `()` match only `()`. `(_,
          // u8)` matches `(String, u8)` but not a tuple of three.
          if (!t || t->elems.size() != p.elems.size()) return false;
          for (std::size_t i = 0; i < p.elems.size(); ++i)
            if (!this->ty(p.elems[i], t->elems[i])) return false;
          return true;
        } else if constexpr (std::is_same_v<P, syntax::TypeMacro>) {
          return holds_alternative<syntax::TypeMacro>(ty.v) && syntactic_eq(pattern, ty);
        } else if constexpr (std::is_same_v<P, syntax::TypeTraitObject>) {
          return holds_alternative<syntax::TypeTraitObject>(ty.v) && syntactic_eq(pattern, ty);
        } else {
          // Verbatim never matches; arrays, bare functions and impl-trait
          // types were settled above when both sides had the same kind.
          return false;
        }
      },
      pattern.v);
}

}  // namespace

Result<bool> ty_pattern_matches_ty(const Type& pattern, const Type& ty) {
  Matcher m;
  const bool matches = m.ty(pattern, ty);
  // Tested before the answer is used, since a false from an exhausted stack would otherwise pass
  // for a plain mismatch and the rule would be skipped silently.
  if (m.too_deep()) return MacroError::from_message(std::string(syntax::kNestingTooDeep));
  return matches;
}

// Starts at the path level and enters ty only through type arguments, so the depth check applies
// here too.
Result<bool> path_pattern_matches_path(const syntax::Path& pattern, const syntax::Path& path) {
  Matcher m;
  const bool matches = m.path(pattern, path);
  if (m.too_deep()) return MacroError::from_message(std::string(syntax::kNestingTooDeep));
  return matches;
}

}  // namespace calyxo::macros::apply
