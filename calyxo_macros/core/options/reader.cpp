/*
 * Turns parsed option items into typed values, and those into a caller's record, driven by a table
 * of keys. The read_into and read_from_list entry points build a ReaderState over storage for the
 * values, feed it items or attributes, and call finish. For an item, read_item finds the key's
 * row, marks it as seen, and lets convert_value turn the item into a Value according to the row's
 * kind. Faults go to the state's collector and reading goes on, so one pass can report several.
 * Setters run after finish has succeeded, which keeps a failed read from leaving a half-written
 * record.
 */
#include "options/reader.hpp"

#include <array>
#include <string>
#include <utility>

#include "diagnostics/internal_error.hpp"
#include "messages/messages.hpp"
#include "options/suggest.hpp"
#include "syntax/ident.hpp"
#include "syntax/lexer.hpp"
#include "syntax/parse.hpp"

namespace calyxo::options {

using messages::Message;
namespace {

using diagnostics::MacroError;
using diagnostics::Result;
using syntax::ExprKind;
using tokens::LiteralKind;

// Built without a span, because convert_value has no single token to blame for a wrong form;
// read_item attaches the item's span afterwards.
MacroError unexpected_format(const char* form) {
  return MacroError::from_message(messages::format(Message::UnexpectedMetaItemFormat, {form}));
}

MacroError unexpected_type(SpanId span, std::string_view word) {
  return MacroError::from_span(span, messages::format(Message::UnexpectedType, {word}));
}

MacroError unknown_value(SpanId span, std::string_view text) {
  return MacroError::from_span(span, messages::format(Message::UnknownLiteralValue, {text}));
}

// A string that does not parse as a type or path is an unknown value, unless
// it is only nested deeper than the stack allows.
MacroError unparsable(SpanId span, std::string_view text, const syntax::ParseError& e) {
  // The two cases are told apart by message text alone, so the parser has to pass kNestingTooDeep
  // on unchanged for this test to match.
  if (e.message == syntax::kNestingTooDeep) return MacroError::from_span(span, e.message);
  return unknown_value(span, text);
}

// A literal as the conversion tables see it: a literal token, or the
// identifier `true`/`false`.
struct Literal {
  // Points into the expression that as_literal was given, so a Literal must not outlive that
  // expression.
  const TokenTree* token;
  SpanId span;  // the literal's first token (`-` of a negative literal)

  // An identifier token is enough to mean a boolean because as_literal lets no identifiers through
  // its path case except `true` and `false`; bool_value relies on the same rule when it treats
  // everything but "true" as false.
  bool is_bool() const { return token->is_ident(); }
  bool bool_value() const { return token->text == "true"; }
  LiteralKind kind() const { return is_bool() ? LiteralKind::Bool : tokens::classify_literal(token->text); }
  bool is_string() const {
    const LiteralKind k = kind();
    return k == LiteralKind::Str || k == LiteralKind::RawStr;
  }
  // The string's value, escapes resolved.
  std::string string_value() const {
    // When the token yields no string value, its source text stands in, so the diagnostics still
    // have something to quote.
    std::optional<std::string> v = tokens::string_literal_value(token->text);
    return v ? *v : token->text;
  }
};

// These words are put into the "unexpected type" message. Raw and plain spellings share a word,
// and the return after the switch covers a value outside the enumerators.
const char* literal_kind_word(LiteralKind k) {
  switch (k) {
    case LiteralKind::Str:
    case LiteralKind::RawStr: return "string";
    case LiteralKind::ByteStr:
    case LiteralKind::RawByteStr: return "byte string";
    case LiteralKind::CStr:
    case LiteralKind::RawCStr: return "unknown";
    case LiteralKind::Byte: return "byte";
    case LiteralKind::Char: return "char";
    case LiteralKind::Int: return "int";
    case LiteralKind::Float: return "float";
    case LiteralKind::Bool: return "bool";
    case LiteralKind::Other: return "verbatim";
  }
  return "verbatim";
}

// The literal an expression stands for, if it is one. `true` and `false`
// count even where the expression parser made them paths. Its span is the
// literal's own (the `-` of a negative one), not that of attributes written
// in front of it.
std::optional<Literal> as_literal(const syntax::Expr& e) {
  if (e.kind == ExprKind::Lit && e.lit) {
    SpanId span = e.lit->span;
    if (e.negative) {
      // Searching from the back finds the `-` nearest the literal, since tokens of attributes in
      // front come earlier. If there is none, the span stays that of the literal token.
      for (auto t = e.tokens.rbegin(); t != e.tokens.rend(); ++t) {
        if (t->is_punct('-')) {
          span = t->span;
          break;
        }
      }
    }
    return Literal{&*e.lit, span};
  }
  if (e.kind == ExprKind::Path && e.path) {
    const syntax::Path& p = **e.path;
    // Just a bare single segment counts: `::true`, `a::true` and a segment with generic arguments
    // remain ordinary paths.
    if (!p.leading_colon && p.segments.size() == 1 && !p.segments[0].has_args()) {
      const TokenTree& id = p.segments[0].ident;
      if (id.is_ident("true") || id.is_ident("false")) return Literal{&id, id.span};
    }
  }
  return std::nullopt;
}

// The text of a string literal lexed with the literal's span on every token.
std::optional<TokenStream> lex_literal_text(const Literal& lit, const std::string& text) {
  // A string with a suffix, such as `"u8"x`, is refused before lexing; the callers then report its
  // text as an unknown value.
  if (!tokens::literal_suffix(lit.token->text).empty()) return std::nullopt;
  syntax::LexResult r = syntax::lex(text, 0, lit.token->span);
  if (r.error) return std::nullopt;
  return std::move(r.tokens);
}

// For `key = "Vec<u8>"` the string value `Vec<u8>` is lexed into tokens and these are parsed as a
// type. A literal that is no string, such as `5`, fails earlier as unexpected type "int". Because
// the tokens carry the literal's span, later diagnostics about the type point at the string in the
// attribute.
Result<Value> type_from_literal(const Literal& lit) {
  if (!lit.is_string()) return unexpected_type(lit.span, literal_kind_word(lit.kind()));
  const std::string text = lit.string_value();
  std::optional<TokenStream> tokens = lex_literal_text(lit, text);
  if (!tokens) return unknown_value(lit.span, text);
  syntax::PResult<syntax::Type> ty = syntax::parse_type(*tokens);
  if (!ty) return unparsable(lit.span, text, ty.error());
  return Value{ty.take()};
}

// Handles the quoted spelling `key = "::a::b"`; the unquoted `key = ::a::b` never gets here and is
// taken by convert_name_value.
Result<Value> path_from_literal(const Literal& lit) {
  if (!lit.is_string()) return unexpected_type(lit.span, literal_kind_word(lit.kind()));
  const std::string text = lit.string_value();
  std::optional<TokenStream> tokens = lex_literal_text(lit, text);
  if (!tokens) return unknown_value(lit.span, text);
  syntax::PResult<syntax::Path> path = syntax::parse_path(*tokens);
  if (!path) return unparsable(lit.span, text, path.error());
  return Value{path.take()};
}

// The string spelling must match exactly: "false" gives false, "False" is an unknown value, and
// the integer `1` is an unexpected type.
Result<Value> bool_from_literal(const Literal& lit) {
  if (lit.is_bool()) return Value{lit.bool_value()};
  if (lit.is_string()) {
    const std::string text = lit.string_value();
    if (text == "true") return Value{true};
    if (text == "false") return Value{false};
    return unknown_value(lit.span, text);
  }
  return unexpected_type(lit.span, literal_kind_word(lit.kind()));
}

Result<Value> text_from_literal(const Literal& lit) {
  if (lit.is_string()) return Value{lit.string_value()};
  return unexpected_type(lit.span, literal_kind_word(lit.kind()));
}

Result<Value> convert_name_value(ValueKind kind, const syntax::Expr& value) {
  // A declarative macro's expression fragment arrives in invisible groups.
  const syntax::Expr* e = &value;
  while (e->kind == ExprKind::Group && e->inner) e = &**e->inner;

  // Literals are tried before paths because `true` may be parsed as a path expression. For an
  // OptionalPath key, `key = true` is therefore refused as type "bool" instead of being stored as
  // a path named `true`. Each kind returns from the switch, so a literal does not reach the lines
  // below it.
  if (std::optional<Literal> lit = as_literal(*e)) {
    switch (kind) {
      case ValueKind::OptionalType: return type_from_literal(*lit);
      case ValueKind::OptionalPath: return path_from_literal(*lit);
      case ValueKind::OptionalBool: return bool_from_literal(*lit);
      case ValueKind::Flag: return unexpected_type(lit->span, literal_kind_word(lit->kind()));
      case ValueKind::OptionalText: return text_from_literal(*lit);
      case ValueKind::OptionalTextOverride: {
        Result<Value> text = text_from_literal(*lit);
        if (!text) return text;
        // The get cannot fail here, because text_from_literal yields a string whenever it
        // succeeds.
        return Value{TextOverride{std::get<std::string>(text.take())}};
      }
    }
  }
  // An unquoted path is accepted for OptionalPath alone; an OptionalType key given `key = Vec`
  // without quotes ends in the error below. The path is copied because the item is const.
  if (kind == ValueKind::OptionalPath && e->kind == ExprKind::Path && e->path) return Value{syntax::Path(**e->path)};
  return unexpected_type(e->span(), syntax::expr_kind_word(e->kind));
}

}  // namespace

// Relies on the form agreeing with the optional members: `list` must be set for List and `value`
// for NameValue, as both are dereferenced unchecked. A list is an error for each kind, and a Flag
// accepts the bare word but not `key = true`.
Result<Value> convert_value(ValueKind kind, const Meta& item) {
  switch (item.form) {
    case MetaForm::Word:
      switch (kind) {
        case ValueKind::OptionalBool: return Value{true};
        case ValueKind::Flag: return Value{Present{}};
        case ValueKind::OptionalTextOverride: return Value{TextOverride{}};
        case ValueKind::OptionalType:
        case ValueKind::OptionalPath:
        case ValueKind::OptionalText: return unexpected_format("word");
      }
      break;
    case MetaForm::List: {
      // The contents are read as nested meta items first, so a list that
      // does not parse reports its own fault.
      syntax::PResult<std::vector<NestedMeta>> inner = parse_nested_meta_list(syntax::Cursor::enter(*item.list));
      if (!inner) return MacroError::from_parse(inner.error());
      return unexpected_format("list");
    }
    case MetaForm::NameValue: return convert_name_value(kind, *item.value);
  }
  return unexpected_format("word");
}

std::string unknown_field_message(std::string_view key, const RecordDescription& d) {
  std::vector<std::string_view> candidates;
  candidates.reserve(d.keys.size());
  // The candidates are views into the description's keys, so no key text is copied for the lookup.
  for (const KeyDescription& k : d.keys) candidates.push_back(k.key);
  std::optional<std::string_view> s = did_you_mean(key, candidates);
  std::string msg = s ? messages::format(Message::UnknownFieldDidYouMean, {key, *s})
                      : messages::format(Message::UnknownField, {key});
  return msg;
}

namespace {

// Whether the key of `m` names the key spelled `k` (segments joined by
// `::`), each segment compared as an identifier: `r#default` is `default`.
bool key_is(const Meta& m, std::string_view k) {
  const auto& segs = m.path.segments;
  for (std::size_t i = 0; i < segs.size(); ++i) {
    std::size_t end = k.find("::");
    // The key must run out of `::` exactly at the path's last segment. For the path `a::b`, key
    // "a::b" compares "a", drops three characters and then compares "b", while key "a" fails at
    // once because it has no separator left for the second segment. A path without segments
    // matches nothing.
    if ((end == std::string_view::npos) != (i + 1 == segs.size())) return false;
    if (!syntax::ident_is(segs[i].ident, k.substr(0, end))) return false;
    if (end != std::string_view::npos) k.remove_prefix(end + 2);
  }
  return !segs.empty();
}

}  // namespace

ReaderState::ReaderState(const RecordDescription& d, std::span<Value> values) : desc_(&d), values_(values) {
  static_assert(kMaxKeys <= sizeof(unsigned) * 8, "one bit a key");
  // There may be more values than keys, as when read_record passes its full array of kMaxKeys; too
  // few would let read_item index past the end.
  if (d.keys.size() > kMaxKeys || values.size() < d.keys.size())
    diagnostics::internal_error(messages::format(Message::OptionRecordTooLarge, {std::to_string(d.keys.size())}));
}

void ReaderState::read_item(const NestedMeta& item) {
  if (const LitItem* lit = item.lit()) {
    errors_.add(MacroError::from_span(lit->span(), messages::format(Message::UnexpectedMetaItemFormat, {"literal"})));
    return;
  }
  const Meta& meta = *item.meta();
  std::size_t i = 0;
  while (i < desc_->keys.size() && !key_is(meta, desc_->keys[i].key)) ++i;
  if (i == desc_->keys.size()) {
    // With UnknownKeys::Ignore the item is dropped silently, and its value is never converted.
    if (desc_->unknown_keys == UnknownKeys::Reject)
      errors_.add(MacroError::from_span(meta.span(), unknown_field_message(meta.key_text(), *desc_)));
    return;
  }
  const std::string_view key = desc_->keys[i].key;
  if ((seen_ >> i) & 1u) {
    errors_.add(MacroError::from_span(meta.span(), messages::format(Message::DuplicateField, {key})));
    return;
  }
  // The bit is set before the conversion, so a repeated key counts as a duplicate even when its
  // first value was faulty. Key 2, for example, sets bit value 4.
  seen_ |= 1u << i;
  Result<Value> v = convert_value(desc_->keys[i].kind, meta);
  if (v) {
    values_[i] = v.take();
    return;
  }
  MacroError e = std::move(v.error());
  // Form errors were built without a span, so they are pointed at the item's first token here; the
  // key is then prepended to name the option at fault.
  e.attach_span(meta.span());
  e.prepend_location(std::string(key));
  errors_.add(std::move(e));
}

void ReaderState::read_list(const std::vector<NestedMeta>& items) {
  for (const NestedMeta& item : items) read_item(item);
}

bool is_attribute_named(const syntax::Attribute& attr, std::string_view ns) {
  // Inner attributes, written `#![...]`, never match.
  if (attr.bang) return false;
  const syntax::Path& p = attr.path;
  if (p.leading_colon || p.segments.size() != 1 || p.segments[0].has_args()) return false;
  return syntax::ident_is(p.segments[0].ident, ns);
}

bool has_attribute_named(const std::vector<syntax::Attribute>& attrs, std::string_view ns) {
  for (const syntax::Attribute& a : attrs)
    if (is_attribute_named(a, ns)) return true;
  return false;
}

void ReaderState::read_attribute(const syntax::Attribute& attr, std::string_view ns) {
  if (!is_attribute_named(attr, ns)) return;
  const TokenTree& ident = attr.path.segments[0].ident;

  switch (attr.form) {
    case syntax::MetaForm::Path: return;  // `#[ns]` reads as an empty list
    case syntax::MetaForm::NameValue:
      errors_.add(MacroError::from_span(ident.span, messages::format(Message::NameValueNotSupported, {ident.text})));
      return;
    case syntax::MetaForm::List: {
      if (!attr.list()) return;
      syntax::PResult<std::vector<NestedMeta>> items = parse_nested_meta_list(syntax::Cursor::enter(*attr.list()));
      if (!items) {
        // A list that fails to parse contributes this one error and none of its items, but
        // attributes read later into the same state are still processed.
        errors_.add(MacroError::from_parse(items.error()));
        return;
      }
      read_list(*items);
      return;
    }
  }
}

// Moves the collector out, so the state must not be read into afterwards; the rvalue qualifier
// makes callers write std::move to show that.
diagnostics::Status ReaderState::finish() && { return std::move(errors_).finish(); }

namespace {

// Reads with `read(state)` into one value a key on the stack, then through
// the setters into the record.
template <class Read>
diagnostics::Status read_record(const RecordDescription& d, void* record, Read read) {
  // The fixed array spares an allocation for the value slots. A description with more keys than
  // slots is caught by the ReaderState constructor before anything is read.
  std::array<Value, kMaxKeys> values;
  ReaderState state(d, values);
  read(state);
  diagnostics::Status st = std::move(state).finish();
  if (!st) return st;
  // Setters run for absent keys too; their slot still holds monostate, which store_value ignores,
  // so the member keeps its default.
  for (std::size_t i = 0; i < d.keys.size(); ++i)
    if (d.keys[i].set) d.keys[i].set(record, values[i]);
  return st;
}

// Reads with `read(state)` into values of its own.
template <class Read>
Result<RecordValues> read_values(const RecordDescription& d, Read read) {
  // Sized up front because the state holds a span over the vector, which must not reallocate while
  // reading.
  RecordValues values(d.keys.size());
  ReaderState state(d, values);
  read(state);
  diagnostics::Status st = std::move(state).finish();
  if (!st) return std::move(st.error());
  return values;
}

template <class T>
void store_alternative(std::optional<T>& member, Value& v) {
  // The get_if is null for monostate and for a value of another kind, and the member is then left
  // alone. On a match the content is moved out, leaving the slot spent.
  if (T* x = std::get_if<T>(&v)) member = std::move(*x);
}

}  // namespace

diagnostics::Status read_into(const RecordDescription& d, void* record, const std::vector<NestedMeta>& items) {
  return read_record(d, record, [&](ReaderState& s) { s.read_list(items); });
}

diagnostics::Status read_into(const RecordDescription& d, void* record, const std::vector<syntax::Attribute>& attrs,
                              std::string_view ns) {
  // Nothing to read: every member keeps its value.
  if (!has_attribute_named(attrs, ns)) return diagnostics::ok_status();
  // One state serves all the attributes, so `#[ns(a)] #[ns(a)]` is reported as a duplicate just
  // like `#[ns(a, a)]`.
  return read_record(d, record, [&](ReaderState& s) {
    for (const syntax::Attribute& a : attrs) s.read_attribute(a, ns);
  });
}

void store_value(std::optional<syntax::Type>& member, Value& v) { store_alternative(member, v); }
void store_value(std::optional<syntax::Path>& member, Value& v) { store_alternative(member, v); }
void store_value(std::optional<bool>& member, Value& v) { store_alternative(member, v); }
// A flag can be switched on but never off: a member that starts as true stays true when the key is
// absent.
void store_value(bool& member, Value& v) {
  if (std::holds_alternative<Present>(v)) member = true;
}
void store_value(std::optional<std::string>& member, Value& v) { store_alternative(member, v); }
void store_value(std::optional<TextOverride>& member, Value& v) { store_alternative(member, v); }

// The setters are not called here; the caller finds a key's value at the key's index in the
// description.
Result<RecordValues> read_from_list(const RecordDescription& d, const std::vector<NestedMeta>& items) {
  return read_values(d, [&](ReaderState& s) { s.read_list(items); });
}

}  // namespace calyxo::options
