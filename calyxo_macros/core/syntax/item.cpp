// Struct, enum and union definitions, their fields, variants and
// visibilities.
#include "messages/messages.hpp"
#include "syntax/parse_internal.hpp"

namespace calyxo::syntax {

using messages::Message;
namespace detail {
namespace {

// `pub(crate)`, `pub(self)`, `pub(super)`, `pub(in path)`: any other
// parenthesis after `pub` belongs to what follows (`pub (u8, u16)`).
bool is_restriction(const TokenTree& g) {
  if (!g.is_group(Delimiter::Parenthesis)) return false;
  const TokenStream& s = g.contents();
  if (s.empty()) return false;
  // The path after `in` is not checked here; it only has to be non-empty.
  if (s[0].is_ident("in")) return s.size() > 1;
  // The size test keeps `pub (crate::X)` out: its parenthesis holds more than one token, so it is
  // left to be read as a type.
  return s.size() == 1 && (s[0].is_ident("crate") || s[0].is_ident("self") || s[0].is_ident("super"));
}

// An invisible group holding a visibility (a `$vis` fragment), possibly empty.
bool is_visibility_group(const TokenTree& g) {
  if (!g.is_group(Delimiter::None)) return false;
  const TokenStream& s = g.contents();
  // An empty group still counts, so that read_visibility consumes it and it does not stand in
  // front of the field name or item keyword.
  if (s.empty()) return true;
  // The recursion unwraps a visibility group that sits alone inside another invisible group. A
  // group holding anything else, such as a type, is refused and left for the next reader.
  if (s.size() == 1) return s[0].is_ident("pub") || is_visibility_group(s[0]);
  return s.size() == 2 && s[0].is_ident("pub") && is_restriction(s[1]);
}

// An upper bound on the elements of a comma-separated list (fields,
// variants): one more than the commas at its level, which include those of
// generic arguments. Counted up front so the node vectors grow once.
std::size_t count_elements(const TokenStream& s) {
  std::size_t commas = 0;
  // Only this level is counted, as commas inside parentheses or braces belong to nested groups.
  // `a: Map<K, V>, b: u8` has two commas, so the bound is 3 for two fields.
  for (const TokenTree& t : s) commas += t.is_punct(',') ? 1 : 0;
  return commas + 1;
}

void reserve_fields(Fields& f, const TokenStream& s) {
  const std::size_t n = count_elements(s);
  f.fields.reserve(n);
  f.commas.reserve(n);
}

// Adds exactly one comma slot per field, empty when the last field has no trailing comma, so
// `fields` and `commas` keep the same length. `close` serves only the error text.
bool read_field_end(Ctx& cx, Cursor& in, Fields& f, const char* close) {
  if (in.eof()) {
    f.commas.emplace_back();
    return true;
  }
  if (!in.peek_punct(',')) return cx.expected(in, std::string("`,` or `") + close + "`");
  f.commas.emplace_back(in.next());
  return true;
}

CALYXO_NOINLINE bool read_named_fields(Ctx& cx, Cursor& c, Fields& f) {
  f.kind = FieldsKind::Named;
  f.group = c.next();
  // The outer cursor is already past the group; the fields are read through a second cursor that
  // ends at the closing delimiter.
  Cursor in = Cursor::enter(*f.group);
  reserve_fields(f, in.stream());
  while (!in.eof()) {
    // The reference stays valid through the iteration because nothing else is added to `fields`
    // until the next round.
    Field& fl = f.fields.emplace_back();
    if (!read_outer_attributes(cx, in, fl.attrs) || !read_visibility(cx, in, fl.vis)) return false;
    const TokenTree* t = in.peek();
    // A raw name such as `r#type` passes whatever its text, a plain keyword is refused, and `_` is
    // exempt from the keyword test.
    if (!t || !t->is_ident() || (!t->raw && t->text != "_" && is_rust_keyword(t->text)))
      return cx.expected(in, "field name");
    fl.ident = in.next();
    if (!peek_colon(in)) return cx.expected(in, "`:`");
    fl.colon = in.next();
    if (!read_type(cx, in, fl.ty, true) || !read_field_end(cx, in, f, "}")) return false;
  }
  return true;
}

CALYXO_NOINLINE bool read_tuple_fields(Ctx& cx, Cursor& c, Fields& f) {
  f.kind = FieldsKind::Unnamed;
  f.group = c.next();
  Cursor in = Cursor::enter(*f.group);
  reserve_fields(f, in.stream());
  while (!in.eof()) {
    Field& fl = f.fields.emplace_back();
    // For `pub (u8, u16)` only `pub` is taken as the visibility, which leaves the parenthesis for
    // read_type.
    if (!read_outer_attributes(cx, in, fl.attrs) || !read_visibility(cx, in, fl.vis)) return false;
    if (!read_type(cx, in, fl.ty, true) || !read_field_end(cx, in, f, ")")) return false;
  }
  return true;
}

CALYXO_NOINLINE bool read_variants(Ctx& cx, Cursor& c, Item& it) {
  it.brace = c.next();
  Cursor in = Cursor::enter(*it.brace);
  const std::size_t n = count_elements(in.stream());
  it.variants.reserve(n);
  it.variant_commas.reserve(n);
  while (!in.eof()) {
    Variant& v = it.variants.emplace_back();
    if (!read_outer_attributes(cx, in, v.attrs)) return false;
    const TokenTree* t = in.peek();
    if (!t || !is_plain_ident(*t)) return cx.expected(in, "variant name");
    v.ident = in.next();
    // With neither a brace nor a parenthesis, `fields` keeps its default state.
    if (peek_group(in, Delimiter::Brace)) {
      if (!read_named_fields(cx, in, v.fields)) return false;
    } else if (peek_group(in, Delimiter::Parenthesis)) {
      if (!read_tuple_fields(cx, in, v.fields)) return false;
    }
    // Tested after the payload, so a discriminant is accepted on variants with fields as well as
    // on bare ones.
    if (peek_eq(in)) {
      Discriminant& d = v.discriminant.emplace();
      d.eq = in.next();
      if (!read_expr(cx, in, d.expr)) return false;
    }
    if (in.eof()) {
      // As with fields, the empty entry gives the last variant its own comma slot.
      it.variant_commas.emplace_back();
      break;
    }
    if (!in.peek_punct(',')) return cx.expected(in, "`,` or `}`");
    it.variant_commas.emplace_back(in.next());
  }
  return true;
}

bool read_optional_where(Ctx& cx, Cursor& c, Generics& g) {
  // This test is needed because read_where_clause takes its first token as the keyword without
  // looking at it.
  if (!c.peek_ident("where")) return true;
  return read_where_clause(cx, c, g.where_clause.emplace());
}

enum class Want { Any, Struct, Enum };

bool read_item(Ctx& cx, Cursor& c, Item& it, Want want) {
  if (!read_outer_attributes(cx, c, it.attrs) || !read_visibility(cx, c, it.vis)) return false;
  const TokenTree* t = c.peek();
  bool is_struct = t && t->is_ident("struct");
  bool is_enum = t && t->is_ident("enum");
  // `union` is not a reserved word in Rust, so it counts as the keyword only when an identifier
  // follows.
  bool is_union = t && t->is_ident("union") && c.peek(1) && c.peek(1)->is_ident();
  // The specific wants are tested first so that the error names the one keyword the caller asked
  // for. A union therefore gets through only with Want::Any.
  if (want == Want::Struct && !is_struct) return cx.expected(c, "`struct`");
  if (want == Want::Enum && !is_enum) return cx.expected(c, "`enum`");
  if (!is_struct && !is_enum && !is_union) return cx.expected(c, "`struct`, `enum` or `union`");
  it.kind = is_struct ? ItemKind::Struct : is_enum ? ItemKind::Enum : ItemKind::Union;
  it.keyword = c.next();
  if (!c.peek() || !is_plain_ident(*c.peek())) return cx.expected(c, "identifier");
  it.ident = c.next();
  if (!read_generics(cx, c, it.generics)) return false;
  switch (it.kind) {
    case ItemKind::Struct: {
      // Recorded before the clause is consumed. A tuple struct has its clause after the fields, as
      // in `struct A<T>(T) where T: Copy;`, so once a clause has come first, a parenthesis is no
      // longer accepted. This also means the clause is filled at most once.
      bool had_where = c.peek_ident("where");
      if (!read_optional_where(cx, c, it.generics)) return false;
      if (peek_group(c, Delimiter::Brace)) return read_named_fields(cx, c, it.fields);
      if (!had_where && peek_group(c, Delimiter::Parenthesis)) {
        if (!read_tuple_fields(cx, c, it.fields) || !read_optional_where(cx, c, it.generics)) return false;
        // The expected tokens depend on whether a clause was just read: after one, it could only
        // go on with a comma or end.
        if (!c.peek_punct(';')) return cx.expected(c, it.generics.where_clause ? "`,` or `;`" : "`where` or `;`");
        it.semi = c.next();
        return true;
      }
      // A unit struct may also carry a where clause, which has been read by this point.
      if (c.peek_punct(';')) {
        it.fields.kind = FieldsKind::Unit;
        it.semi = c.next();
        return true;
      }
      return cx.expected(c, had_where ? "`{` or `;`" : "`<`, `where`, `{`, `(` or `;`");
    }
    case ItemKind::Union:
      if (!read_optional_where(cx, c, it.generics)) return false;
      if (!peek_group(c, Delimiter::Brace)) return cx.expected(c, "`{`");
      return read_named_fields(cx, c, it.fields);
    case ItemKind::Enum:
      if (!read_optional_where(cx, c, it.generics)) return false;
      if (!peek_group(c, Delimiter::Brace)) return cx.expected(c, "`{`");
      return read_variants(cx, c, it);
  }
  return true;
}

PResult<Item> parse_whole_item(const TokenStream& s, Want want) {
  StackBase base;
  Cursor c(s);
  Ctx cx;
  Item it;
  if (!read_item(cx, c, it, want)) return cx.take_error();
  // The stream must hold exactly one item, so leftover tokens are reported at the position where
  // reading stopped.
  if (!c.eof()) return ParseError{c.span(), messages::format(Message::UnexpectedToken)};
  return it;
}

}  // namespace

// Cannot fail: when no visibility is present, nothing is consumed and `tokens` stays empty.
bool read_visibility(Ctx&, Cursor& c, Visibility& out) {
  const TokenTree* t = c.peek();
  if (!t) return true;
  if (t->is_ident("pub")) {
    out.tokens.push_back(c.next());
    if (c.peek() && is_restriction(*c.peek())) out.tokens.push_back(c.next());
    return true;
  }
  // The group is stored whole, even when it is empty, so a non-empty `tokens` does not by itself
  // mean that `pub` was written.
  if (is_visibility_group(*t)) out.tokens.push_back(c.next());
  return true;
}

}  // namespace detail

PResult<Visibility> parse_visibility(Cursor& c) {
  detail::Ctx cx;
  Visibility v;
  if (!detail::read_visibility(cx, c, v)) return cx.take_error();
  return v;
}

PResult<Item> parse_item(const TokenStream& s) { return detail::parse_whole_item(s, detail::Want::Any); }
PResult<Item> parse_item_struct(const TokenStream& s) { return detail::parse_whole_item(s, detail::Want::Struct); }
PResult<Item> parse_item_enum(const TokenStream& s) { return detail::parse_whole_item(s, detail::Want::Enum); }

}  // namespace calyxo::syntax
