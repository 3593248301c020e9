/*
 * Rewrites or searches a type by recursion. Both walks are a pair of functions, one for a type and
 * one for a path's last segment, which call each other until nothing is left to descend into. A
 * new type kind has to be added to both walks to keep them alike.
 */
#include "macros/serde_as/type_rewrite.hpp"

#include <optional>
#include <utility>
#include <vector>

#include "syntax/ident.hpp"

namespace calyxo::macros::serde_as {

using namespace syntax;

namespace {

// Declared early because the two rewriting functions call each other.
void replace_in_place(Type& ty, const Type& replacement);

// Commas between consecutive elements, none after the last.
std::vector<std::optional<TokenTree>> joined_commas(std::size_t n) {
  // Slots start empty, and the `i + 1 < n` test also keeps n = 0 from wrapping. For n = 3, slots 0
  // and 1 get commas.
  std::vector<std::optional<TokenTree>> commas(n);
  for (std::size_t i = 0; i + 1 < n; ++i) commas[i] = tokens::make_punct(',');
  return commas;
}

void replace_in_last_segment(Path& path, const Type& replacement) {
  // back() below needs a segment to exist.
  if (path.segments.empty()) return;
  PathSegment& seg = path.segments.back();
  if (auto* angle = get_if<AngleBracketedArgs>(&seg.args)) {
    for (GenericArgument& arg : angle->args) {
      if (auto* t = get_if<GenericArgType>(&arg.v)) replace_in_place(t->ty, replacement);
    }
    // Rebuilt even when nothing was replaced, so a trailing comma is dropped: `Vec<_,>` with `u8`
    // becomes `Vec<u8>`.
    angle->commas = joined_commas(angle->args.size());
  } else if (auto* paren = get_if<ParenthesizedArgs>(&seg.args)) {
    for (Type& in : paren->inputs) replace_in_place(in, replacement);
    paren->commas = joined_commas(paren->inputs.size());
    if (paren->output) replace_in_place(paren->output->ty, replacement);
  }
}

bool last_segment_embeds(const Path& path, std::string_view ident) {
  if (path.segments.empty()) return false;
  const PathSegment& seg = path.segments.back();
  // Tested before the arguments and without regard to earlier segments: for `BorrowCow`,
  // `a::BorrowCow` matches and `BorrowCow::X` does not.
  if (syntax::ident_is(seg.ident, ident)) return true;
  if (const auto* angle = get_if<AngleBracketedArgs>(&seg.args)) {
    for (const GenericArgument& arg : angle->args)
      if (const auto* t = get_if<GenericArgType>(&arg.v))
        if (has_type_embedded(t->ty, ident)) return true;
  } else if (const auto* paren = get_if<ParenthesizedArgs>(&seg.args)) {
    for (const Type& in : paren->inputs)
      if (has_type_embedded(in, ident)) return true;
    if (paren->output && has_type_embedded(paren->output->ty, ident)) return true;
  }
  return false;
}

// In place, so that deep types cost one small frame per level.
void replace_in_place(Type& ty, const Type& replacement) {
  auto& v = ty.v;
  if (holds_alternative<TypeInfer>(v)) {
    // The copy is not walked again, so a `_` inside `replacement` stays and the recursion ends.
    // `replacement` must not live inside `ty`, which is overwritten here.
    ty = replacement;
  } else if (auto* a = get_if<TypeArray>(&v)) {
    replace_in_place(a->elem, replacement);
  } else if (auto* g = get_if<TypeGroup>(&v)) {
    replace_in_place(g->elem, replacement);
  } else if (auto* p = get_if<TypeParen>(&v)) {
    replace_in_place(p->elem, replacement);
  } else if (auto* ptr = get_if<TypePtr>(&v)) {
    replace_in_place(ptr->elem, replacement);
  } else if (auto* r = get_if<TypeReference>(&v)) {
    replace_in_place(r->elem, replacement);
  } else if (auto* sl = get_if<TypeSlice>(&v)) {
    replace_in_place(sl->elem, replacement);
  } else if (auto* t = get_if<TypeTuple>(&v)) {
    for (Type& e : t->elems) replace_in_place(e, replacement);
  } else if (auto* path = get_if<TypePath>(&v)) {
    replace_in_last_segment(path->path, replacement);
  }
  // Never, bare fn, impl trait, macro, trait object, verbatim: kept whole.
}
}  // namespace

// Works on its by-value parameter and returns it: `HashMap<_, Vec<_>>` with `A` gives `HashMap<A,
// Vec<A>>`.
Type replace_infer_type_with_type(Type ty, const Type& replacement) {
  replace_in_place(ty, replacement);
  return ty;
}

// `Option<&[BorrowCow<'a, str>]>` is found through Option's argument, then the reference, then the
// slice.
bool has_type_embedded(const Type& ty, std::string_view ident) {
  const auto& v = ty.v;
  if (const auto* a = get_if<TypeArray>(&v)) return has_type_embedded(a->elem, ident);
  if (const auto* g = get_if<TypeGroup>(&v)) return has_type_embedded(g->elem, ident);
  if (const auto* p = get_if<TypeParen>(&v)) return has_type_embedded(p->elem, ident);
  if (const auto* ptr = get_if<TypePtr>(&v)) return has_type_embedded(ptr->elem, ident);
  if (const auto* r = get_if<TypeReference>(&v)) return has_type_embedded(r->elem, ident);
  if (const auto* sl = get_if<TypeSlice>(&v)) return has_type_embedded(sl->elem, ident);
  if (const auto* t = get_if<TypeTuple>(&v)) {
    for (const Type& e : t->elems)
      if (has_type_embedded(e, ident)) return true;
    return false;
  }
  if (const auto* path = get_if<TypePath>(&v)) return last_segment_embeds(path->path, ident);
  return false;
}

}  // namespace calyxo::macros::serde_as
