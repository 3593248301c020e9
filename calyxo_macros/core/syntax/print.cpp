// Printing nodes back into tokens. Tokens are copied as they were parsed, so
// spans, spacing and origins survive; a group whose contents come out
// unchanged is handed back as the very input tree.
#include "syntax/print.hpp"

#include <string_view>
#include <utility>
#include <vector>

#include "syntax/parse_internal.hpp"

namespace calyxo::syntax {
namespace detail {
namespace {

// Compares the stream members themselves rather than the tokens in them, so two groups match only
// when they share the same contents object.
bool same_token(const TokenTree& a, const TokenTree& b) {
  return a.kind == b.kind && a.delim == b.delim && a.joint == b.joint && a.raw == b.raw && a.span == b.span &&
         a.group_span == b.group_span && a.origin == b.origin && a.stream == b.stream && a.text == b.text;
}

}  // namespace

// Picks one of three results: a new group with delimiter d when orig is no group, orig itself when
// the contents match, or a new group with the old delimiter and spans. In the last two cases d is
// ignored.
TokenTree rebuild_group(const TokenTree& orig, Delimiter d, TokenStream contents) {
  if (!orig.is_group()) return tokens::make_group(d, std::move(contents));
  const TokenStream& old = orig.contents();
  if (old.size() == contents.size()) {
    bool same = true;
    // Shallow: nested groups are compared by identity, which keeps the check
    // linear in the depth of nesting.
    for (std::size_t i = 0; same && i < old.size(); ++i) same = same_token(old[i], contents[i]);
    if (same) return orig;
  }
  TokenTree g;
  // Only the delimiter and the two spans are carried over; origin is left at its default because
  // the contents differ from the input.
  g.kind = TokenKind::Group;
  g.delim = orig.delim;
  g.span = orig.span;
  g.group_span = orig.group_span;
  g.stream = std::make_shared<const TokenStream>(std::move(contents));
  return g;
}

// A Punct with empty text stands for a token that was not recorded and is replaced by c. Any other
// token is copied unchanged, and then c and joint have no effect.
void put(TokenStream& out, const TokenTree& t, char c, bool joint) {
  if (t.kind == TokenKind::Punct && t.text.empty())
    out.push_back(tokens::make_punct(c, joint));
  else
    out.push_back(t);
}

}  // namespace detail

using detail::put;
using detail::rebuild_group;

namespace {

// The printers write to a sink: TokenSink builds tokens (the normal
// printing), TextSink writes the text tokens::to_string gives for those tokens
// without building them (the strings generated attributes hold). Both walk
// the very same code below.
struct TokenSink {
  TokenStream& out;
  void tok(const TokenTree& t) { out.push_back(t); }
  void put(const TokenTree& t, char c, bool joint = false) { detail::put(out, t, c, joint); }
  void ident(std::string_view text) { out.push_back(tokens::make_ident(text)); }
  void punct(char c, bool joint = false) { out.push_back(tokens::make_punct(c, joint)); }
  void tokens(const TokenStream& s) { out.insert(out.end(), s.begin(), s.end()); }
  // `reserve`: the number of tokens the contents are expected to hold.
  template <class Body>
  void group(const TokenTree& orig, Delimiter d, Body&& body, std::size_t reserve = 0) {
    // The contents go into a stream of their own first, since rebuild_group needs them complete to
    // compare with the original. Within body, write to the sink passed in, not to the outer one.
    TokenStream inner;
    inner.reserve(reserve);
    TokenSink sink{inner};
    body(sink);
    out.push_back(rebuild_group(orig, d, std::move(inner)));
  }
};

struct TextSink {
  TextWriter& w;
  void tok(const TokenTree& t) { w.token(t); }
  void put(const TokenTree& t, char c, bool joint = false) {
    // The same test as in detail::put. The two must agree, or the text would differ from the
    // tokens printed for the same node.
    if (t.kind == TokenKind::Punct && t.text.empty())
      w.punct(c, joint);
    else
      w.token(t);
  }
  void ident(std::string_view text) { w.ident(text); }
  void punct(char c, bool joint = false) { w.punct(c, joint); }
  void tokens(const TokenStream& s) {
    for (const TokenTree& t : s) w.token(t);
  }
  template <class Body>
  void group(const TokenTree& orig, Delimiter d, Body&& body, std::size_t = 0) {
    // As in rebuild_group, a recorded group's delimiter wins over d.
    const Delimiter shown = orig.is_group() ? orig.delim : d;
    w.open(shown);
    body(*this);
    w.close(shown);
  }
};

// Prints the comma after element i of count. A recorded one is copied, even after the last
// element, so `<A,>` keeps it. A missing one is made up only between elements: with three elements
// and no recorded commas, i = 0 and 1 get one and i = 2 gets none.
template <class Sink>
void put_comma_to(Sink& out, const std::vector<std::optional<TokenTree>>& commas, std::size_t i, std::size_t count) {
  if (i < commas.size() && commas[i])
    out.put(*commas[i], ',');
  else if (i + 1 < count)
    out.punct(',');
}

// Declared ahead because these printers call each other in a circle: a type holds a path, a path
// holds arguments, and those hold types.
template <class Sink>
void print_type(const Type& n, Sink& out);
template <class Sink>
void print_path(const Path& n, Sink& out);
template <class Sink>
void print_angle(const AngleBracketedArgs& n, Sink& out);
template <class Sink>
void print_paren_args(const ParenthesizedArgs& n, Sink& out);
template <class Sink>
void print_arg(const GenericArgument& n, Sink& out);

template <class Sink>
void print_lifetime(const Lifetime& n, Sink& out) {
  // A lifetime that arrived as a group is put back as that one token, and its other fields are not
  // printed.
  if (n.group) {
    out.tok(*n.group);
    return;
  }
  // The apostrophe is joint so that it and the identifier form one lifetime, `'a`.
  out.put(n.apostrophe, '\'', true);
  out.tok(n.ident);
}

template <class Sink>
void put_colon2_to(Sink& out, const Colon2& c) {
  // Joint on the first colon is what makes a fresh pair read as `::` and not as two separate
  // colons.
  out.put(c.first, ':', true);
  out.put(c.second, ':');
}

// Each form out of line: visit inlines what it calls, and print_type is on
// the recursion path of nested types.
template <class Sink>
struct TypePrinter {
  Sink& out;
  CALYXO_NOINLINE void operator()(const TypeArray& t) const {
    out.group(t.bracket, Delimiter::Bracket, [&](Sink& in) {
      print_type(t.elem, in);
      in.put(t.semi, ';');
      // The length is printed from its tokens alone; a change to other fields of the expression
      // does not show unless tokens is changed too.
      in.tokens(t.len->tokens);
    });
  }
  CALYXO_NOINLINE void operator()(const TypeBareFn& t) const { out.tokens(t.tokens); }
  CALYXO_NOINLINE void operator()(const TypeGroup& t) const {
    // Keeps the invisible group around the type, so the element stays one unit for whoever reads
    // the tokens next.
    out.group(t.group, Delimiter::None, [&](Sink& in) { print_type(t.elem, in); });
  }
  CALYXO_NOINLINE void operator()(const TypeImplTrait& t) const { out.tokens(t.tokens); }
  CALYXO_NOINLINE void operator()(const TypeInfer& t) const {
    // Tested by hand because `_` is an identifier here, and put can only supply punctuation.
    if (t.underscore.is_ident())
      out.tok(t.underscore);
    else
      out.ident("_");
  }
  CALYXO_NOINLINE void operator()(const TypeMacro& t) const { out.tokens(t.tokens); }
  CALYXO_NOINLINE void operator()(const TypeNever& t) const { out.put(t.bang, '!'); }
  CALYXO_NOINLINE void operator()(const TypeParen& t) const {
    out.group(t.paren, Delimiter::Parenthesis, [&](Sink& in) { print_type(t.elem, in); });
  }
  CALYXO_NOINLINE void operator()(const TypePath& t) const {
    // For `<T as Tr>::Item` this prints up to the `>`. The `::` after it has to come from
    // leading_colon of the path, as print_path writes no separator before its first segment.
    if (t.qself) {
      const QSelf& q = *t.qself;
      out.put(q.lt, '<');
      print_type(q.ty, out);
      if (q.as_kw) {
        out.tok(*q.as_kw);
        print_path(q.trait_path, out);
      }
      out.put(q.gt, '>');
    }
    print_path(t.path, out);
  }
  CALYXO_NOINLINE void operator()(const TypePtr& t) const {
    out.put(t.star, '*');
    if (t.const_kw) out.tok(*t.const_kw);
    if (t.mut_kw) out.tok(*t.mut_kw);
    print_type(t.elem, out);
  }
  CALYXO_NOINLINE void operator()(const TypeReference& t) const {
    out.put(t.amp, '&');
    if (t.lifetime) print_lifetime(*t.lifetime, out);
    if (t.mut_kw) out.tok(*t.mut_kw);
    print_type(t.elem, out);
  }
  CALYXO_NOINLINE void operator()(const TypeSlice& t) const {
    out.group(t.bracket, Delimiter::Bracket, [&](Sink& in) { print_type(t.elem, in); });
  }
  CALYXO_NOINLINE void operator()(const TypeTraitObject& t) const { out.tokens(t.tokens); }
  // `(T,)` differs from `(T)` only in its comma. put_comma_to makes none after the last element,
  // so a tuple of one must have its comma recorded in commas.
  CALYXO_NOINLINE void operator()(const TypeTuple& t) const {
    out.group(t.paren, Delimiter::Parenthesis, [&](Sink& in) {
      for (std::size_t i = 0; i < t.elems.size(); ++i) {
        print_type(t.elems[i], in);
        put_comma_to(in, t.commas, i, t.elems.size());
      }
    });
  }
  CALYXO_NOINLINE void operator()(const TypeVerbatim& t) const { out.tokens(t.tokens); }
};

template <class Sink>
struct ArgPrinter {
  Sink& out;
  void operator()(const GenericArgLifetime& a) const { print_lifetime(a.lifetime, out); }
  void operator()(const GenericArgType& a) const { print_type(a.ty, out); }
  // For a value that came in an invisible group, tokens holds the group itself, so the wrapper is
  // printed too.
  void operator()(const GenericArgConst& a) const { out.tokens(a.expr->tokens); }
  void operator()(const GenericArgAssocType& a) const {
    out.tok(a.ident);
    if (a.generics) print_angle(*a.generics, out);
    out.put(a.eq, '=');
    print_type(a.ty, out);
  }
  // The optional generics sit between name and `=`, as in `N<'a> = 3`. The value is printed from
  // its tokens, not from its parsed fields.
  void operator()(const GenericArgAssocConst& a) const {
    out.tok(a.ident);
    if (a.generics) print_angle(*a.generics, out);
    out.put(a.eq, '=');
    out.tokens(a.value->tokens);
  }
  void operator()(const GenericArgConstraint& a) const {
    out.tok(a.ident);
    if (a.generics) print_angle(*a.generics, out);
    out.put(a.colon, ':');
    // Bounds are held as plain tokens, so they are copied without a walk through any node.
    out.tokens(a.bounds);
  }
};

// Out of line: these are the recursion path of nested types, and each level
// should cost one small frame.
template <class Sink>
CALYXO_NOINLINE void print_type(const Type& n, Sink& out) {
  visit(TypePrinter<Sink>{out}, n.v);
}

template <class Sink>
CALYXO_NOINLINE void print_path(const Path& n, Sink& out) {
  if (n.leading_colon) put_colon2_to(out, *n.leading_colon);
  for (std::size_t i = 0; i < n.segments.size(); ++i) {
    if (i > 0) {
      // Separator i - 1 stands before segment i. When segments were added without separators, a
      // fresh `::` fills the gap: three segments with one recorded separator get one made up,
      // before the third.
      if (i - 1 < n.separators.size()) {
        put_colon2_to(out, n.separators[i - 1]);
      } else {
        out.punct(':', true);
        out.punct(':');
      }
    }
    const PathSegment& s = n.segments[i];
    out.tok(s.ident);
    // A segment with neither kind of arguments prints just its identifier.
    if (const auto* a = get_if<AngleBracketedArgs>(&s.args))
      print_angle(*a, out);
    else if (const auto* p = get_if<ParenthesizedArgs>(&s.args))
      print_paren_args(*p, out);
  }
}

template <class Sink>
CALYXO_NOINLINE void print_arg(const GenericArgument& n, Sink& out) {
  visit(ArgPrinter<Sink>{out}, n.v);
}

template <class Sink>
CALYXO_NOINLINE void print_angle(const AngleBracketedArgs& n, Sink& out) {
  // The `::` before `<` is printed only if it was recorded, so `Vec<u8>` and `Vec::<u8>` each keep
  // their form.
  if (n.turbofish) put_colon2_to(out, *n.turbofish);
  out.put(n.lt, '<');
  for (std::size_t i = 0; i < n.args.size(); ++i) {
    print_arg(n.args[i], out);
    put_comma_to(out, n.commas, i, n.args.size());
  }
  out.put(n.gt, '>');
}

template <class Sink>
CALYXO_NOINLINE void print_paren_args(const ParenthesizedArgs& n, Sink& out) {
  out.group(n.paren, Delimiter::Parenthesis, [&](Sink& in) {
    for (std::size_t i = 0; i < n.inputs.size(); ++i) {
      print_type(n.inputs[i], in);
      put_comma_to(in, n.commas, i, n.inputs.size());
    }
  });
  // The arrow and return type follow the closed parenthesis, so they go to the outer sink. The
  // minus is joint to make `->`.
  if (n.output) {
    out.put(n.output->arrow_minus, '-', true);
    out.put(n.output->arrow_gt, '>');
    print_type(n.output->ty, out);
  }
}

// The token `t` holds, or a placeholder that `put` replaces with a fresh
// token (a node built from scratch).
const TokenTree& or_none(const std::optional<TokenTree>& t) {
  // Static because a reference is returned and must outlive the call. Its default state has to be
  // an empty Punct that is no group: put and rebuild_group both rely on that to recognise a
  // placeholder.
  static const TokenTree none;
  return t ? *t : none;
}

// Room for the tokens a group held as parsed, and some that the macros add
// (attributes), so that the printed contents grow once or not at all.
std::size_t reserve_like(const std::optional<TokenTree>& group) {
  if (!group) return 0;
  const std::size_t n = group->contents().size();
  // A group that held 20 tokens gets room for 20 + 5 + 4 = 29, and an empty one gets 4. A group
  // that was not recorded reserves nothing and the stream simply grows.
  return n + n / 4 + 4;
}

template <class Sink>
void print_attr(const Attribute& n, Sink& out) {
  out.put(n.pound, '#');
  if (n.bang) out.tok(*n.bang);
  // The bracket group is copied whole, so a change to an attribute has to be made in this token.
  out.tok(n.bracket);
}

template <class Sink>
void print_attrs_to(const std::vector<Attribute>& attrs, Sink& out) {
  for (const Attribute& a : attrs) print_attr(a, out);
}

template <class Sink>
void print_where_always(const WhereClause& w, Sink& out) {
  // The keyword is printed even when there are no predicates; callers that want nothing in that
  // case must test for it first.
  if (w.where_kw.is_ident())
    out.tok(w.where_kw);
  else
    out.ident("where");
  for (std::size_t i = 0; i < w.predicates.size(); ++i) {
    out.tokens(w.predicates[i]);
    put_comma_to(out, w.commas, i, w.predicates.size());
  }
}

template <class Sink>
struct ParamPrinter {
  Sink& out;
  void operator()(const LifetimeParam& p) const {
    print_attrs_to(p.attrs, out);
    print_lifetime(p.lifetime, out);
    if (p.colon) out.tok(*p.colon);
    out.tokens(p.bounds);
  }
  void operator()(const TypeParam& p) const {
    print_attrs_to(p.attrs, out);
    out.tok(p.ident);
    // A recorded colon stays even if the bounds are empty, as in `T:`. If bounds were added to a
    // parameter that had none, the colon is supplied here.
    if (p.colon) {
      out.tok(*p.colon);
    } else if (!p.bounds.empty()) {
      out.punct(':');
    }
    out.tokens(p.bounds);
    // The `=` depends on the default type and not on eq: removing the default drops the sign as
    // well, and adding one to a parameter without eq gets a fresh sign.
    if (p.default_type) {
      out.put(or_none(p.eq), '=');
      print_type(*p.default_type, out);
    }
  }
  void operator()(const ConstParam& p) const {
    print_attrs_to(p.attrs, out);
    // A parameter built from scratch has no keyword token, and put could supply only punctuation,
    // so `const` is written as an identifier.
    if (p.const_kw.is_ident())
      out.tok(p.const_kw);
    else
      out.ident("const");
    out.tok(p.ident);
    out.put(p.colon, ':');
    print_type(p.ty, out);
    if (p.default_value) {
      out.put(or_none(p.eq), '=');
      out.tokens(p.default_value->tokens);
    }
  }
};

template <class Sink>
void print_generics(const Generics& n, Sink& out) {
  // A parsed `<>` still has its lt and is printed back. With no parameters and no lt there is
  // nothing to print.
  if (n.params.empty() && !n.lt) return;
  out.put(or_none(n.lt), '<');
  for (std::size_t i = 0; i < n.params.size(); ++i) {
    visit(ParamPrinter<Sink>{out}, n.params[i].v);
    put_comma_to(out, n.commas, i, n.params.size());
  }
  out.put(or_none(n.gt), '>');
}

template <class Sink>
void print_field(const Field& n, Sink& out) {
  print_attrs_to(n.attrs, out);
  out.tokens(n.vis.tokens);
  // Tuple fields have no name, so they print neither a name nor a colon.
  if (n.ident) {
    out.tok(*n.ident);
    out.put(or_none(n.colon), ':');
  }
  print_type(n.ty, out);
}

template <class Sink>
void print_fields(const Fields& f, Sink& out) {
  if (f.kind == FieldsKind::Unit) return;
  // Used only when no group was recorded. Otherwise the recorded delimiter wins, so code that
  // changes kind from named to unnamed must also clear or replace group.
  Delimiter d = f.kind == FieldsKind::Named ? Delimiter::Brace : Delimiter::Parenthesis;
  out.group(
      or_none(f.group), d,
      [&](Sink& in) {
        for (std::size_t i = 0; i < f.fields.size(); ++i) {
          print_field(f.fields[i], in);
          put_comma_to(in, f.commas, i, f.fields.size());
        }
      },
      reserve_like(f.group));
}

template <class Sink>
void print_item(const Item& n, Sink& out) {
  print_attrs_to(n.attrs, out);
  out.tokens(n.vis.tokens);
  const char* kw = n.kind == ItemKind::Struct ? "struct" : n.kind == ItemKind::Enum ? "enum" : "union";
  // The recorded keyword takes precedence over kind, so changing the kind of a parsed item means
  // replacing its keyword token too.
  if (n.keyword.is_ident())
    out.tok(n.keyword);
  else
    out.ident(kw);
  out.tok(n.ident);
  print_generics(n.generics, out);
  const Box<WhereClause>& w = n.generics.where_clause;
  // The where clause goes in a different place for tuple structs: `struct S<T>(T) where T: X;` has
  // it after the fields, while `struct S<T> where T: X { .. }` has it before them.
  bool tuple = n.kind == ItemKind::Struct && n.fields.kind == FieldsKind::Unnamed;
  if (w && !tuple) print_where_always(*w, out);
  if (n.kind == ItemKind::Enum) {
    out.group(
        or_none(n.brace), Delimiter::Brace,
        [&](Sink& in) {
          for (std::size_t i = 0; i < n.variants.size(); ++i) {
            const Variant& v = n.variants[i];
            print_attrs_to(v.attrs, in);
            in.tok(v.ident);
            print_fields(v.fields, in);
            // The discriminant comes after the variant's fields and before its comma, as in `A =
            // 1,`.
            if (v.discriminant) {
              in.put(v.discriminant->eq, '=');
              in.tokens(v.discriminant->expr.tokens);
            }
            put_comma_to(in, n.variant_commas, i, n.variants.size());
          }
        },
        reserve_like(n.brace));
    return;
  }
  print_fields(n.fields, out);
  if (tuple && w) print_where_always(*w, out);
  // Unit and tuple structs end in a semicolon, made up if none was recorded; structs with named
  // fields, enums and unions get none.
  if (n.kind == ItemKind::Struct && n.fields.kind != FieldsKind::Named) out.put(or_none(n.semi), ';');
}

}  // namespace

namespace {

// One public printer: the node through `printer`, into tokens.
template <class Node, class Printer>
void print_tokens(const Node& n, TokenStream& out, Printer printer) {
  // Tokens are appended behind whatever out already holds, so several nodes can be printed into
  // one stream in turn.
  TokenSink sink{out};
  printer(n, sink);
}

}  // namespace

void print(const Type& n, TokenStream& out) { print_tokens(n, out, print_type<TokenSink>); }
void print(const Path& n, TokenStream& out) { print_tokens(n, out, print_path<TokenSink>); }
// An expression is just its tokens; kind, lit, path and inner are not consulted, so they must be
// kept in agreement with tokens.
void print(const Expr& n, TokenStream& out) { out.insert(out.end(), n.tokens.begin(), n.tokens.end()); }
void print(const Attribute& n, TokenStream& out) { print_tokens(n, out, print_attr<TokenSink>); }
void print(const Visibility& n, TokenStream& out) { out.insert(out.end(), n.tokens.begin(), n.tokens.end()); }
void print(const Lifetime& n, TokenStream& out) { print_tokens(n, out, print_lifetime<TokenSink>); }
void print(const GenericArgument& n, TokenStream& out) { print_tokens(n, out, print_arg<TokenSink>); }
void print(const AngleBracketedArgs& n, TokenStream& out) { print_tokens(n, out, print_angle<TokenSink>); }
void print(const ParenthesizedArgs& n, TokenStream& out) { print_tokens(n, out, print_paren_args<TokenSink>); }
void print(const GenericParam& n, TokenStream& out) {
  // There is no function template for a single parameter to pass here, so a lambda does the visit
  // that print_generics does in its loop.
  print_tokens(n, out, [](const GenericParam& p, TokenSink& sink) { visit(ParamPrinter<TokenSink>{sink}, p.v); });
}
void print(const Generics& n, TokenStream& out) { print_tokens(n, out, print_generics<TokenSink>); }
void print(const WhereClause& n, TokenStream& out) {
  // Stops a clause without predicates from printing a bare `where`; print_item calls the inner
  // printer directly and does not go through this test.
  if (!n.predicates.empty()) print_tokens(n, out, print_where_always<TokenSink>);
}
void print(const Field& n, TokenStream& out) { print_tokens(n, out, print_field<TokenSink>); }
void print(const Item& n, TokenStream& out) { print_tokens(n, out, print_item<TokenSink>); }

// ---- TextWriter ------------------------------------------------------------

void TextWriter::print(const Type& n) {
  // The sink refers to this writer, so the text is added to what it has already written. Using
  // print_type here as well keeps text and tokens in step when a type form changes.
  TextSink sink{*this};
  print_type(n, sink);
}

void TextWriter::print(const Path& n) {
  TextSink sink{*this};
  print_path(n, sink);
}

}  // namespace calyxo::syntax
