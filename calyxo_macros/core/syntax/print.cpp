// Printing nodes back into tokens. Tokens are copied as they were parsed, so
// spans, spacing and origins survive; a group whose contents come out
// unchanged is handed back as the very input tree.
#include "syntax/print.hpp"

#include "syntax/parse_internal.hpp"

namespace calyxo::syntax {
namespace detail {
namespace {

bool same_token(const TokenTree& a, const TokenTree& b) {
  return a.kind == b.kind && a.delim == b.delim && a.joint == b.joint && a.raw == b.raw && a.span == b.span &&
         a.group_span == b.group_span && a.origin == b.origin && a.stream == b.stream && a.text == b.text;
}

}  // namespace

TokenTree rebuild_group(const TokenTree& orig, Delimiter d, TokenStream contents) {
  if (!orig.is_group()) return host::make_group(d, std::move(contents));
  const TokenStream& old = orig.contents();
  if (old.size() == contents.size()) {
    bool same = true;
    // Shallow: nested groups are compared by identity, which keeps the check
    // linear in the depth of nesting.
    for (std::size_t i = 0; same && i < old.size(); ++i) same = same_token(old[i], contents[i]);
    if (same) return orig;
  }
  TokenTree g;
  g.kind = TokenKind::Group;
  g.delim = orig.delim;
  g.span = orig.span;
  g.group_span = orig.group_span;
  g.stream = std::make_shared<const TokenStream>(std::move(contents));
  return g;
}

void put(TokenStream& out, const TokenTree& t, char c, bool joint) {
  if (t.kind == TokenKind::Punct && t.text.empty())
    out.push_back(host::make_punct(c, joint));
  else
    out.push_back(t);
}

void put_colon2(TokenStream& out, const Colon2& c) {
  put(out, c.first, ':', true);
  put(out, c.second, ':');
}

void put_comma(TokenStream& out, const std::vector<std::optional<TokenTree>>& commas, std::size_t i,
               std::size_t count) {
  if (i < commas.size() && commas[i])
    put(out, *commas[i], ',');
  else if (i + 1 < count)
    out.push_back(host::make_punct(','));
}

void print_where_clause_always(const WhereClause& w, TokenStream& out) {
  if (w.where_kw.is_ident())
    out.push_back(w.where_kw);
  else
    out.push_back(host::make_ident("where"));
  for (std::size_t i = 0; i < w.predicates.size(); ++i) {
    out.insert(out.end(), w.predicates[i].begin(), w.predicates[i].end());
    put_comma(out, w.commas, i, w.predicates.size());
  }
}

}  // namespace detail

using detail::put;
using detail::put_comma;
using detail::rebuild_group;

namespace {

void print_tokens(const TokenStream& s, TokenStream& out) { out.insert(out.end(), s.begin(), s.end()); }

void print_attrs(const std::vector<Attribute>& attrs, TokenStream& out) {
  for (const Attribute& a : attrs) print(a, out);
}

void print_fields(const Fields& f, TokenStream& out) {
  if (f.kind == FieldsKind::Unit) return;
  TokenStream inner;
  for (std::size_t i = 0; i < f.fields.size(); ++i) {
    print(f.fields[i], inner);
    put_comma(inner, f.commas, i, f.fields.size());
  }
  Delimiter d = f.kind == FieldsKind::Named ? Delimiter::Brace : Delimiter::Parenthesis;
  out.push_back(rebuild_group(f.group ? *f.group : TokenTree{}, d, std::move(inner)));
}

struct TypePrinter {
  TokenStream& out;
  void operator()(const TypeArray& t) const {
    TokenStream inner;
    print(*t.elem, inner);
    put(inner, t.semi, ';');
    print(*t.len, inner);
    out.push_back(rebuild_group(t.bracket, Delimiter::Bracket, std::move(inner)));
  }
  void operator()(const TypeBareFn& t) const { print_tokens(t.tokens, out); }
  void operator()(const TypeGroup& t) const {
    TokenStream inner;
    print(*t.elem, inner);
    out.push_back(rebuild_group(t.group, Delimiter::None, std::move(inner)));
  }
  void operator()(const TypeImplTrait& t) const { print_tokens(t.tokens, out); }
  void operator()(const TypeInfer& t) const {
    out.push_back(t.underscore.is_ident() ? t.underscore : host::make_ident("_"));
  }
  void operator()(const TypeMacro& t) const { print_tokens(t.tokens, out); }
  void operator()(const TypeNever& t) const { put(out, t.bang, '!'); }
  void operator()(const TypeParen& t) const {
    TokenStream inner;
    print(*t.elem, inner);
    out.push_back(rebuild_group(t.paren, Delimiter::Parenthesis, std::move(inner)));
  }
  void operator()(const TypePath& t) const {
    if (t.qself) {
      const QSelf& q = *t.qself;
      put(out, q.lt, '<');
      print(*q.ty, out);
      if (q.as_kw) {
        out.push_back(*q.as_kw);
        print(q.trait_path, out);
      }
      put(out, q.gt, '>');
    }
    print(t.path, out);
  }
  void operator()(const TypePtr& t) const {
    put(out, t.star, '*');
    if (t.const_kw) out.push_back(*t.const_kw);
    if (t.mut_kw) out.push_back(*t.mut_kw);
    print(*t.elem, out);
  }
  void operator()(const TypeReference& t) const {
    put(out, t.amp, '&');
    if (t.lifetime) print(*t.lifetime, out);
    if (t.mut_kw) out.push_back(*t.mut_kw);
    print(*t.elem, out);
  }
  void operator()(const TypeSlice& t) const {
    TokenStream inner;
    print(*t.elem, inner);
    out.push_back(rebuild_group(t.bracket, Delimiter::Bracket, std::move(inner)));
  }
  void operator()(const TypeTraitObject& t) const { print_tokens(t.tokens, out); }
  void operator()(const TypeTuple& t) const {
    TokenStream inner;
    for (std::size_t i = 0; i < t.elems.size(); ++i) {
      print(t.elems[i], inner);
      put_comma(inner, t.commas, i, t.elems.size());
    }
    out.push_back(rebuild_group(t.paren, Delimiter::Parenthesis, std::move(inner)));
  }
  void operator()(const TypeVerbatim& t) const { print_tokens(t.tokens, out); }
};

struct ArgPrinter {
  TokenStream& out;
  void operator()(const GenericArgLifetime& a) const { print(a.lifetime, out); }
  void operator()(const GenericArgType& a) const { print(*a.ty, out); }
  void operator()(const GenericArgConst& a) const { print(*a.expr, out); }
  void operator()(const GenericArgAssocType& a) const {
    out.push_back(a.ident);
    if (a.generics) print(*a.generics, out);
    put(out, a.eq, '=');
    print(*a.ty, out);
  }
  void operator()(const GenericArgAssocConst& a) const {
    out.push_back(a.ident);
    if (a.generics) print(*a.generics, out);
    put(out, a.eq, '=');
    print(*a.value, out);
  }
  void operator()(const GenericArgConstraint& a) const {
    out.push_back(a.ident);
    if (a.generics) print(*a.generics, out);
    put(out, a.colon, ':');
    print_tokens(a.bounds, out);
  }
};

struct ParamPrinter {
  TokenStream& out;
  void operator()(const LifetimeParam& p) const {
    print_attrs(p.attrs, out);
    print(p.lifetime, out);
    if (p.colon) out.push_back(*p.colon);
    print_tokens(p.bounds, out);
  }
  void operator()(const TypeParam& p) const {
    print_attrs(p.attrs, out);
    out.push_back(p.ident);
    if (p.colon) {
      out.push_back(*p.colon);
    } else if (!p.bounds.empty()) {
      out.push_back(host::make_punct(':'));
    }
    print_tokens(p.bounds, out);
    if (p.default_type) {
      put(out, p.eq ? *p.eq : TokenTree{}, '=');
      print(*p.default_type, out);
    }
  }
  void operator()(const ConstParam& p) const {
    print_attrs(p.attrs, out);
    out.push_back(p.const_kw.is_ident() ? p.const_kw : host::make_ident("const"));
    out.push_back(p.ident);
    put(out, p.colon, ':');
    print(p.ty, out);
    if (p.default_value) {
      put(out, p.eq ? *p.eq : TokenTree{}, '=');
      print(*p.default_value, out);
    }
  }
};

}  // namespace

void print(const Type& n, TokenStream& out) { std::visit(TypePrinter{out}, n.v); }

void print(const Path& n, TokenStream& out) {
  if (n.leading_colon) detail::put_colon2(out, *n.leading_colon);
  for (std::size_t i = 0; i < n.segments.size(); ++i) {
    if (i > 0) {
      if (i - 1 < n.separators.size())
        detail::put_colon2(out, n.separators[i - 1]);
      else
        host::push_colon2(out);
    }
    const PathSegment& s = n.segments[i];
    out.push_back(s.ident);
    if (const auto* a = std::get_if<AngleBracketedArgs>(&s.args))
      print(*a, out);
    else if (const auto* p = std::get_if<ParenthesizedArgs>(&s.args))
      print(*p, out);
  }
}

void print(const Expr& n, TokenStream& out) { print_tokens(n.tokens, out); }

void print(const Attribute& n, TokenStream& out) {
  put(out, n.pound, '#');
  if (n.bang) out.push_back(*n.bang);
  out.push_back(n.bracket);
}

void print(const Visibility& n, TokenStream& out) { print_tokens(n.tokens, out); }

void print(const Lifetime& n, TokenStream& out) {
  if (n.group) {
    out.push_back(*n.group);
    return;
  }
  put(out, n.apostrophe, '\'', true);
  out.push_back(n.ident);
}

void print(const GenericArgument& n, TokenStream& out) { std::visit(ArgPrinter{out}, n.v); }

void print(const AngleBracketedArgs& n, TokenStream& out) {
  if (n.turbofish) detail::put_colon2(out, *n.turbofish);
  put(out, n.lt, '<');
  for (std::size_t i = 0; i < n.args.size(); ++i) {
    print(n.args[i], out);
    put_comma(out, n.commas, i, n.args.size());
  }
  put(out, n.gt, '>');
}

void print(const ParenthesizedArgs& n, TokenStream& out) {
  TokenStream inner;
  for (std::size_t i = 0; i < n.inputs.size(); ++i) {
    print(n.inputs[i], inner);
    put_comma(inner, n.commas, i, n.inputs.size());
  }
  out.push_back(rebuild_group(n.paren, Delimiter::Parenthesis, std::move(inner)));
  if (n.output) {
    put(out, n.output->arrow_minus, '-', true);
    put(out, n.output->arrow_gt, '>');
    print(*n.output->ty, out);
  }
}

void print(const GenericParam& n, TokenStream& out) { std::visit(ParamPrinter{out}, n.v); }

void print(const Generics& n, TokenStream& out) {
  if (n.params.empty() && !n.lt) return;
  put(out, n.lt ? *n.lt : TokenTree{}, '<');
  for (std::size_t i = 0; i < n.params.size(); ++i) {
    print(n.params[i], out);
    put_comma(out, n.commas, i, n.params.size());
  }
  put(out, n.gt ? *n.gt : TokenTree{}, '>');
}

void print(const WhereClause& n, TokenStream& out) {
  if (n.predicates.empty()) return;
  detail::print_where_clause_always(n, out);
}

void print(const Field& n, TokenStream& out) {
  print_attrs(n.attrs, out);
  print(n.vis, out);
  if (n.ident) {
    out.push_back(*n.ident);
    put(out, n.colon ? *n.colon : TokenTree{}, ':');
  }
  print(n.ty, out);
}

void print(const Item& n, TokenStream& out) {
  print_attrs(n.attrs, out);
  print(n.vis, out);
  const char* kw = n.kind == ItemKind::Struct ? "struct" : n.kind == ItemKind::Enum ? "enum" : "union";
  out.push_back(n.keyword.is_ident() ? n.keyword : host::make_ident(kw));
  out.push_back(n.ident);
  print(n.generics, out);
  const std::optional<WhereClause>& w = n.generics.where_clause;
  bool tuple = n.kind == ItemKind::Struct && n.fields.kind == FieldsKind::Unnamed;
  if (w && !tuple) detail::print_where_clause_always(*w, out);
  if (n.kind == ItemKind::Enum) {
    TokenStream inner;
    for (std::size_t i = 0; i < n.variants.size(); ++i) {
      const Variant& v = n.variants[i];
      print_attrs(v.attrs, inner);
      inner.push_back(v.ident);
      print_fields(v.fields, inner);
      if (v.discriminant) {
        put(inner, v.discriminant->eq, '=');
        print(v.discriminant->expr, inner);
      }
      put_comma(inner, n.variant_commas, i, n.variants.size());
    }
    out.push_back(rebuild_group(n.brace ? *n.brace : TokenTree{}, Delimiter::Brace, std::move(inner)));
    return;
  }
  print_fields(n.fields, out);
  if (tuple && w) detail::print_where_clause_always(*w, out);
  if (n.kind == ItemKind::Struct && n.fields.kind != FieldsKind::Named) put(out, n.semi ? *n.semi : TokenTree{}, ';');
}

}  // namespace calyxo::syntax
