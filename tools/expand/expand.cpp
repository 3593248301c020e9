/*
 * Lexes a Rust source, finds the items that carry the calyxo macros, and replaces their bytes with
 * the printed expansion; the bytes between them are copied through as they are. The scan works on
 * source text and byte offsets, while macro output, which has no text of its own, is expanded as
 * tokens: expand_item and expand_output call each other until no macro is left. Both levels share
 * one Expander, which gathers errors and warnings on the way, so these are taken out after the
 * scan. Spans tie the levels together: a span is a byte offset in the full source plus one, or
 * kCallSite for a token with no place there. The tree walks recurse with the nesting of the input,
 * which is why run_with_stack offers a thread with a stack of chosen size.
 */
#include "expand.hpp"

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <pthread.h>
#endif

#include <algorithm>
#include <exception>
#include <utility>

#include "bridge/dispatch.hpp"
#include "items.hpp"
#include "syntax/keyword.hpp"

namespace calyxo::expand {

namespace {

using tokens::Delimiter;
using tokens::SpanId;
using tokens::TokenKind;
using tokens::TokenStream;
using tokens::TokenTree;
using bridge::MacroId;

// A derive of ours with the span that diagnostics fall back to when the tokens it outputs have no
// place in the source.
struct MacroUse {
  MacroId id;
  SpanId call_site;
};

// The tokens hold `::` as two `:` puncts. The first must be joint, so `: :` with a space between
// does not count as a path separator.
bool is_path_sep(const TokenStream& ts, std::size_t i) {
  return i + 1 < ts.size() && ts[i].is_punct(':') && ts[i].joint && ts[i + 1].is_punct(':');
}

// Looks at a single token. The caller passes the last segment of a path, so the crate or module in
// front plays no part in the match.
std::optional<MacroId> attribute_macro_named(const TokenTree& t) {
  if (t.is_ident("skip_serializing_none")) return MacroId::SkipSerializingNone;
  if (t.is_ident("serde_as")) return MacroId::SerdeAs;
  if (t.is_ident("apply")) return MacroId::Apply;
  return std::nullopt;
}

std::optional<MacroId> derive_named(const TokenTree& t) {
  if (t.is_ident("SerializeDisplay")) return MacroId::DeriveSerializeDisplay;
  if (t.is_ident("DeserializeFromStr")) return MacroId::DeriveDeserializeFromStr;
  if (t.is_ident("__private_consume_serde_as_attributes")) return MacroId::ConsumeSerdeAsAttributes;
  return std::nullopt;
}

// The name users know a macro by, in messages.
const char* macro_name(MacroId id) {
  // The last branch takes whatever is left, derives included, so pass only the id of an attribute
  // macro.
  return id == MacroId::SerdeAs ? "serde_as" : id == MacroId::Apply ? "apply" : "skip_serializing_none";
}

// Index just past a path (`a::b`, `::a::b`) starting at `i`, or `i` when
// there is none.
std::size_t path_end(const TokenStream& a, std::size_t i) {
  // For `::a::b`, six tokens from 0, k goes 2, 3, 5, 6 and the result is 6. A path that breaks off
  // after `::`, such as `a::`, gives `i`, the same as no path at all.
  std::size_t k = i;
  if (is_path_sep(a, k)) k += 2;
  for (;;) {
    if (k >= a.size() || !a[k].is_ident()) return i;
    ++k;
    if (!is_path_sep(a, k)) return k;
    k += 2;
  }
}

// A path whose last segment names one of the attribute macros (a re-export
// or a renamed crate is written that way), optionally followed by one
// delimited group holding the arguments.
std::optional<MacroId> attribute_macro(const TokenTree& bracket, TokenStream& args) {
  const TokenStream& a = bracket.contents();
  const std::size_t end = path_end(a, 0);
  // The path starts at 0, so an end of 0 means that there is none. Past this check `end - 1` is a
  // valid index.
  if (end == 0) return std::nullopt;
  std::optional<MacroId> id = attribute_macro_named(a[end - 1]);
  if (!id) return std::nullopt;
  if (end == a.size()) {
    args.clear();
    return id;
  }
  // The group must be the last token of the attribute. Forms such as `#[serde_as = ..]` fall
  // through and are not taken for the macro.
  if (end + 1 == a.size() && a[end].is_group() && a[end].delim != Delimiter::None) {
    args = a[end].contents();
    return id;
  }
  return std::nullopt;
}

// One entry of a `#[derive(...)]` list: tokens [first, last] of the list.
struct DeriveEntry {
  std::size_t first;
  std::size_t last;
  std::optional<MacroId> id;  // one of ours
  bool serde = false;         // `Serialize` or `Deserialize`, by any path
};

// The list of a `#[derive(...)]` attribute, or null.
const TokenStream* derive_list(const TokenTree& bracket) {
  // The returned pointer refers into the token tree of the attribute, so it is valid only as long
  // as that tree is neither changed nor destroyed.
  const TokenStream& a = bracket.contents();
  if (a.size() != 2 || !a[0].is_ident("derive") || !a[1].is_group(Delimiter::Parenthesis)) return nullptr;
  return &a[1].contents();
}

// Splits the list at its commas and names an entry by its last token. `Serialize,
// serde::Deserialize` has six tokens and gives [0, 0] and [2, 5], the second one named by token 5.
std::vector<DeriveEntry> derive_entries(const TokenStream& list) {
  std::vector<DeriveEntry> out;
  std::size_t start = 0;
  // Runs one step past the last token so that an entry with no comma behind it is closed too.
  for (std::size_t i = 0; i <= list.size(); ++i) {
    if (i < list.size() && !list[i].is_punct(',')) continue;
    // Nothing between two commas, or after a trailing one, makes no entry. This also keeps `i - 1`
    // from reaching back before the entry.
    if (i > start) {
      const TokenTree& name = list[i - 1];
      out.push_back({start, i - 1, derive_named(name), name.is_ident("Serialize") || name.is_ident("Deserialize")});
    }
    start = i + 1;
  }
  return out;
}

// Derives whose expansion replaces them: the item keeps the inert helper
// derive, which outputs nothing and is what makes `#[serde_as(..)]` and
// `#[calyxo(..)]` legal on it.
bool is_replaced_derive(const DeriveEntry& e) { return e.id && *e.id != MacroId::ConsumeSerdeAsAttributes; }

// Our derives inside the item's `#[derive(...)]` attributes, in order.
std::vector<MacroUse> item_derives(const TokenStream& ts, const ItemRange& r) {
  std::vector<MacroUse> uses;
  // The attributes of an item fill [begin, head) as pairs of `#` and a bracket group, hence the
  // step of two and the group at `a + 1`. The other loops over attributes rely on the same layout.
  for (std::size_t a = r.begin; a < r.head; a += 2) {
    const TokenStream* list = derive_list(ts[a + 1]);
    if (!list) continue;
    for (const DeriveEntry& e : derive_entries(*list))
      if (e.id) uses.push_back({*e.id, (*list)[e.first].span});
  }
  return uses;
}

// May read the unedited tokens, because the helper derive is never one of those taken out: if it
// is there before the edit, it is there after it.
bool has_consume_derive_left(const TokenStream& ts, const ItemRange& r) {
  for (std::size_t a = r.begin; a < r.head; a += 2) {
    const TokenStream* list = derive_list(ts[a + 1]);
    if (!list) continue;
    for (const DeriveEntry& e : derive_entries(*list))
      if (e.id == MacroId::ConsumeSerdeAsAttributes) return true;
  }
  return false;
}

// Accepts `#[calyxo]` and `#[calyxo(..)]`. A path such as `#[calyxo::serde_as]` has more tokens
// and is left alone, since it names a macro and not a helper.
bool is_helper_attribute(const TokenStream& ts, std::size_t i) {
  if (!is_outer_attr(ts, i)) return false;
  const TokenStream& a = ts[i + 1].contents();
  return !a.empty() && a[0].is_ident("calyxo") && (a.size() == 1 || (a.size() == 2 && a[1].is_group()));
}

// The attribute occupies tokens `at` and `at + 1`, which expand_item cuts out before it runs the
// macro.
struct AttributeMacro {
  std::size_t at = 0;  // index of its `#`
  MacroId id{};
  TokenStream args;
  // Written below a serde derive, which has already seen the item by the
  // time the macro runs.
  bool after_serde_derive = false;
};

// The item's first attribute-macro attribute.
std::optional<AttributeMacro> first_attribute_macro(const TokenStream& ts, const ItemRange& r) {
  AttributeMacro m;
  bool serde_derive = false;
  bool helpers_declared = false;  // `serde_as` is an inert helper attribute from here on
  // Goes from top to bottom and looks at the flags before it updates them, so a derive affects the
  // attributes below it and not those above.
  for (std::size_t a = r.begin; a < r.head; a += 2) {
    const TokenStream& path = ts[a + 1].contents();
    // Whether the attribute is written without a path. `#[calyxo::serde_as]` cannot be a helper
    // attribute, so it counts as the macro even below the derive that declares `serde_as` as a
    // helper.
    const bool bare = !path.empty() && path[0].is_ident() && !is_path_sep(path, 1);
    std::optional<MacroId> found = attribute_macro(ts[a + 1], m.args);
    if (found && !(*found == MacroId::SerdeAs && bare && helpers_declared)) {
      m.at = a;
      m.id = *found;
      // `apply` is exempt: it is expanded even below a serde derive, with no placement warning.
      m.after_serde_derive = serde_derive && *found != MacroId::Apply;
      return m;
    }
    if (const TokenStream* list = derive_list(ts[a + 1])) {
      for (const DeriveEntry& e : derive_entries(*list)) {
        serde_derive = serde_derive || e.serde;
        helpers_declared = helpers_declared || e.id == MacroId::ConsumeSerdeAsAttributes;
      }
    }
  }
  return std::nullopt;
}

std::string placement_warning(MacroId id) {
  return std::string("`") + macro_name(id) +
         "` has no effect here: it must come before `#[derive(Serialize, Deserialize)]`";
}

// The item's tokens with the replaced derives taken out of its derive lists
// (an emptied `#[derive()]` goes) and, when no derive declares them any
// more, the `#[calyxo(..)]` helper attributes at every level.
TokenStream without_replaced_derives(const TokenStream& ts, const ItemRange& r);

// Returns a copy, with nested groups rebuilt around their filtered contents, so helpers on fields
// and variants go as well as those on the item.
TokenStream without_helper_attributes(const TokenStream& ts) {
  TokenStream out;
  out.reserve(ts.size());
  for (std::size_t i = 0; i < ts.size(); ++i) {
    if (is_helper_attribute(ts, i)) {
      ++i;
      continue;
    }
    if (is_outer_attr(ts, i) || is_inner_attr(ts, i) || !ts[i].is_group()) {
      out.push_back(ts[i]);
      continue;
    }
    out.push_back(tokens::make_group(ts[i].delim, without_helper_attributes(ts[i].contents()), ts[i].span));
    // make_group is not given the group's second span, so it is carried over by hand.
    out.back().group_span = ts[i].group_span;
  }
  return out;
}

TokenStream without_replaced_derives(const TokenStream& ts, const ItemRange& r) {
  TokenStream out;
  // Set once a derive has been dropped from any list. It decides below whether the helper
  // attributes may have lost the derive that declares them.
  bool replaced = false;
  for (std::size_t a = r.begin; a < r.head; a += 2) {
    const TokenStream* list = derive_list(ts[a + 1]);
    if (!list) {
      out.push_back(ts[a]);
      out.push_back(ts[a + 1]);
      continue;
    }
    TokenStream kept;
    bool changed = false;
    for (const DeriveEntry& e : derive_entries(*list)) {
      if (is_replaced_derive(e)) {
        changed = true;
        continue;
      }
      // Commas are made anew between the entries that stay, so dropping a first or last entry
      // leaves none dangling: `Debug, SerializeDisplay, Clone` becomes `Debug, Clone`.
      if (!kept.empty()) kept.push_back(tokens::make_punct(','));
      kept.insert(kept.end(), list->begin() + static_cast<std::ptrdiff_t>(e.first),
                  list->begin() + static_cast<std::ptrdiff_t>(e.last + 1));
    }
    replaced = replaced || changed;
    // An attribute with nothing to drop is copied with its tokens and spans as they were. One that
    // lost all its entries gets no push at all and so disappears.
    if (!changed) {
      out.push_back(ts[a]);
      out.push_back(ts[a + 1]);
    } else if (!kept.empty()) {
      const TokenStream& attr = ts[a + 1].contents();
      TokenStream inner{attr[0], tokens::make_group(Delimiter::Parenthesis, std::move(kept), attr[1].span)};
      out.push_back(ts[a]);
      out.push_back(tokens::make_group(Delimiter::Bracket, std::move(inner), ts[a + 1].span));
    }
  }
  TokenStream rest(ts.begin() + static_cast<std::ptrdiff_t>(r.head), ts.begin() + static_cast<std::ptrdiff_t>(r.end));
  // If the helper derive is still on the item, the helper attributes are legal and stay. If no
  // derive was taken out, they are not ours to touch.
  if (replaced && !has_consume_derive_left(ts, r)) {
    out = without_helper_attributes(out);
    rest = without_helper_attributes(rest);
  }
  out.insert(out.end(), rest.begin(), rest.end());
  return out;
}

// `path::compile_error!{"message"}` (any delimiter, optional `;`).
bool compile_error_message(const TokenStream& ts, const ItemRange& r, std::string& message) {
  std::size_t i = r.head;
  std::size_t end = r.end;
  if (end > i && ts[end - 1].is_punct(';')) --end;
  // The shortest match is `compile_error`, `!` and the group, so three tokens must be left before
  // `end - 3` is read.
  if (end < i + 3) return false;
  const TokenTree& group = ts[end - 1];
  if (!group.is_group() || !ts[end - 2].is_punct('!') || !ts[end - 3].is_ident("compile_error")) return false;
  // Everything before `compile_error` must be a path prefix.
  for (std::size_t k = i; k < end - 3; ++k)
    if (!(ts[k].is_ident() || ts[k].is_punct(':'))) return false;
  const TokenStream& inside = group.contents();
  if (inside.size() != 1 || !inside[0].is_literal()) return false;
  std::optional<std::string> value = tokens::string_literal_value(inside[0].text);
  // A literal that is not a string yields no value, and the item is then treated as ordinary
  // output.
  if (!value) return false;
  // `message` is written on success alone, so expand_output can hand the same string to
  // is_warning_item after a mismatch here.
  message = std::move(*value);
  return true;
}

}  // namespace

// Matches `const _: () = { #[deprecated(note = "..")] const fn ..};`. The outer part is six tokens
// without the `;`, while the block is checked by its first four tokens and may go on freely.
// expand_output turns the note into a warning and drops the item.
bool is_warning_item(const TokenStream& ts, std::size_t begin, std::size_t end, std::string& message) {
  if (end > begin && ts[end - 1].is_punct(';')) --end;
  if (end != begin + 6 || !ts[begin].is_ident("const") || !ts[begin + 1].is_ident("_") ||
      !ts[begin + 2].is_punct(':') || !ts[begin + 3].is_group(Delimiter::Parenthesis) ||
      !ts[begin + 3].contents().empty() || !ts[begin + 4].is_punct('=') || !ts[begin + 5].is_group(Delimiter::Brace))
    return false;
  const TokenStream& body = ts[begin + 5].contents();
  if (body.size() < 4 || !is_outer_attr(body, 0) || !body[2].is_ident("const") || !body[3].is_ident("fn")) return false;
  const TokenStream& attr = body[1].contents();
  if (attr.size() != 2 || !attr[0].is_ident("deprecated") || !attr[1].is_group(Delimiter::Parenthesis)) return false;
  const TokenStream& note = attr[1].contents();
  if (note.size() != 3 || !note[0].is_ident("note") || !note[1].is_punct('=') || !note[2].is_literal()) return false;
  std::optional<std::string> value = tokens::string_literal_value(note[2].text);
  if (!value) return false;
  message = std::move(*value);
  return true;
}

namespace {

// Whether the group at `i` holds a macro invocation's input (`m!(..)`,
// `a::m![..]`, `macro_rules! m {..}`), which the compiler does not expand.
bool is_macro_input(const TokenStream& ts, std::size_t i) {
  if (i >= 2 && ts[i - 1].is_punct('!') && ts[i - 2].is_ident())
    return ts[i - 2].raw || !syntax::is_rust_keyword(ts[i - 2].text);
  return i >= 2 && ts[i - 1].is_ident() && ts[i - 2].is_punct('!');
}

// `mod name {..}` must reach exactly to the end of the item, which also keeps the three indexes
// within it. `mod name;` has no body and is not inline.
bool is_inline_mod(const TokenStream& ts, const ItemRange& r) {
  if (!r.has_body) return false;
  std::size_t i = skip_visibility(ts, r.head, r.end);
  return i + 3 == r.end && ts[i].is_ident("mod") && ts[i + 1].is_ident() && ts[i + 2].is_group(Delimiter::Brace);
}

// Whether the statement or item at `i` is a struct, enum or union: its
// body holds fields, never items.
bool starts_field_item(const TokenStream& ts, std::size_t i) {
  // The identifier after the keyword is required because `union` is an ordinary name elsewhere: in
  // `union = 1` it starts no item.
  const std::size_t k = skip_visibility(ts, i, ts.size());
  return k + 1 < ts.size() && (ts[k].is_ident("struct") || ts[k].is_ident("enum") || ts[k].is_ident("union")) &&
         ts[k + 1].is_ident();
}

// Takes a space and the range 0x09 to 0x0D: tab, line feed, vertical tab, form feed and carriage
// return.
bool is_ascii_space(unsigned char c) { return c == ' ' || (c >= 0x09 && c <= 0x0D); }

// Works on tokens whose spans point into `source`, which is held as a view and must outlive the
// object. Run scan first, then take the diagnostics.
class Expander {
 public:
  explicit Expander(std::string_view source) : src_(source) {}

  // Moves the list out, so call this once, after the scan. The entries are in the order they were
  // found, which need not be source order.
  std::vector<Diagnostic> take_errors() { return std::move(errors_); }
  std::vector<Diagnostic> take_warnings() { return std::move(warnings_); }

  // Bytes [begin, end) of the source and the text that takes their place. scan adds these in
  // ascending order without overlap, because it steps over a replaced item as a whole;
  // expand_source depends on that order.
  struct Replacement {
    std::size_t begin;
    std::size_t end;
    std::string text;
  };

  // Source level: finds the items that carry macros wherever the compiler
  // expands them (in modules, function bodies, blocks, `impl` and `trait`
  // bodies, at any depth; not inside macro inputs, attributes or the fields
  // of a struct) and records what replaces their bytes.
  void scan(const TokenStream& ts, std::vector<Replacement>& reps) {
    bool item_start = true;  // an item or statement may begin at `i`
    std::size_t i = 0;
    while (i < ts.size()) {
      if (is_inner_attr(ts, i)) {
        i += 3;
        item_start = true;
        continue;
      }
      // next_item is called just where an item can begin, so a `#` in the middle of an expression
      // is passed over as a plain token.
      if (item_start && (is_outer_attr(ts, i) || starts_field_item(ts, i))) {
        const ItemRange r = next_item(ts, i);
        // True means that the item is dealt with, replaced or left as written on purpose. Its
        // inside must not be scanned again, since a second replacement there would overlap the
        // first.
        if (r.head > r.begin && expand_source_item(ts, r, reps)) {
          i = r.end;
          continue;
        }
        // A struct, enum or union without our macros is stepped over whole, so attributes on its
        // fields are never taken for those of an item.
        if (starts_field_item(ts, r.head)) {
          i = r.end;
          continue;
        }
        // For another item the attributes alone are skipped. The loop then walks its tokens and
        // reaches the items nested in its body.
        i = r.head;
      }
      const TokenTree& t = ts[i];
      if (t.is_group() && !is_macro_input(ts, i)) scan(t.contents(), reps);
      // A `;` or a brace group ends a statement or item, so the next token may start one.
      // Parentheses and brackets do not.
      item_start = t.is_punct(';') || t.is_group(Delimiter::Brace);
      ++i;
    }
  }

  // One item with attributes: records its replacement when one of our
  // macros is on it.
  bool expand_source_item(const TokenStream& ts, const ItemRange& r, std::vector<Replacement>& reps) {
    const std::size_t begin = offset_of(ts[r.begin].span);
    const std::size_t end = token_end(ts[r.end - 1]);
    // Attribute macros come before derives. If there is one, the derives are handled later, when
    // expand_item meets them on the macro's output.
    if (std::optional<AttributeMacro> m = first_attribute_macro(ts, r)) {
      if (m->after_serde_derive) {
        // Shown as written: the compiler runs the derive on the item as
        // written too, so what the macro rewrites reaches no serde code.
        warnings_.push_back({placement_warning(m->id), offset_of(ts[m->at].span)});
        // Returns true without a replacement, so the source bytes stay as they are and scan moves
        // past the item.
        return true;
      }
      TokenStream out;
      expand_item(ts, r, ts[r.begin].span, out);
      reps.push_back({begin, end, print(out, begin)});
      return true;
    }
    std::vector<MacroUse> derives = item_derives(ts, r);
    if (derives.empty()) return false;
    // The derives get the item as written, with all its derives and helper attributes, and not the
    // trimmed text that is printed.
    const TokenStream item(ts.begin() + static_cast<std::ptrdiff_t>(r.begin),
                           ts.begin() + static_cast<std::ptrdiff_t>(r.end));
    std::string text = text_without_replaced_derives(ts, r, begin, end);
    for (const MacroUse& u : derives) {
      TokenStream derived;
      expand_output(bridge::expand(u.id, {}, item), u.call_site, derived);
      // A derive that outputs nothing, or nothing but diagnostics, adds no blank lines.
      if (derived.empty()) continue;
      text += "\n\n";
      // print indents the later lines only, so the first line of the derived code gets its
      // indentation here.
      text += indentation(begin);
      text += print(derived, begin);
    }
    reps.push_back({begin, end, std::move(text)});
    return true;
  }

  // The source text of bytes [begin, end) of item `r`, edited as
  // without_replaced_derives edits its tokens; the rest keeps its layout.
  std::string text_without_replaced_derives(const TokenStream& ts, const ItemRange& r, std::size_t begin,
                                            std::size_t end) const {
    struct Edit {
      std::size_t from;
      std::size_t to;
      std::string text;
    };
    std::vector<Edit> edits;
    bool replaced = false;
    for (std::size_t a = r.begin; a < r.head; a += 2) {
      const TokenStream* list = derive_list(ts[a + 1]);
      if (!list) continue;
      const std::vector<DeriveEntry> entries = derive_entries(*list);
      std::string kept;
      bool changed = false;
      for (const DeriveEntry& e : entries) {
        if (is_replaced_derive(e)) {
          changed = true;
          continue;
        }
        // The kept entries are cut from the source as written and joined with `, `, whatever stood
        // between them before.
        if (!kept.empty()) kept += ", ";
        const std::size_t from = offset_of((*list)[e.first].span);
        kept += src_.substr(from, token_end((*list)[e.last]) - from);
      }
      if (!changed) continue;
      replaced = true;
      if (kept.empty()) {
        // Nothing is left to derive, so the attribute goes, together with the whitespace after it;
        // otherwise an empty line would stay in its place.
        edits.push_back({offset_of(ts[a].span), skip_trivia(token_end(ts[a + 1])), ""});
      } else {
        // Replaces the span from the first entry to the last and leaves the parentheses and a
        // trailing comma alone: in `#[derive(Debug, SerializeDisplay)]` the text `Debug,
        // SerializeDisplay` becomes `Debug`.
        const std::size_t from = offset_of((*list)[entries.front().first].span);
        edits.push_back({from, token_end((*list)[entries.back().last]), std::move(kept)});
      }
    }
    if (replaced && !has_consume_derive_left(ts, r)) helper_attribute_edits(ts, r.begin, r.end, edits);
    // The helper edits are added after the derive edits but may lie before them in the source, and
    // the loop below copies from left to right.
    std::sort(edits.begin(), edits.end(), [](const Edit& x, const Edit& y) { return x.from < y.from; });
    std::string text;
    std::size_t pos = begin;
    for (const Edit& e : edits) {
      // An edit that starts inside bytes already dealt with is dropped, so `pos` never moves back
      // and no text is copied twice.
      if (e.from < pos) continue;
      text += src_.substr(pos, e.from - pos);
      text += e.text;
      pos = e.to;
    }
    text += src_.substr(pos, end - pos);
    return text;
  }

  // A template because the edit type is local to text_without_replaced_derives and cannot be named
  // here.
  template <class Edits>
  void helper_attribute_edits(const TokenStream& ts, std::size_t from, std::size_t to, Edits& edits) const {
    for (std::size_t i = from; i < to; ++i) {
      if (is_helper_attribute(ts, i)) {
        edits.push_back({offset_of(ts[i].span), skip_trivia(token_end(ts[i + 1])), ""});
        ++i;
      } else if (is_outer_attr(ts, i)) {
        // Steps over the bracket of another attribute, so nothing inside attribute arguments is
        // edited.
        ++i;
      } else if (ts[i].is_group()) {
        helper_attribute_edits(ts[i].contents(), 0, ts[i].contents().size(), edits);
      }
    }
  }

  // Byte offset just past a token. A token records where it starts, so the end comes from its kind
  // and the length of its text; for a group it has to be searched for, because its span marks the
  // opening delimiter.
  std::size_t token_end(const TokenTree& t) const {
    const std::size_t off = offset_of(t.span);
    if (byte(off) == '/') return comment_end(off);  // a doc comment's tokens
    switch (t.kind) {
      case TokenKind::Punct:
        return off + 1;
      case TokenKind::Literal:
        return off + t.text.size();
      case TokenKind::Ident: {
        // A raw identifier's text lacks the `r#`, which takes two bytes in the source: `r#type` is
        // 2 + 4 = 6 bytes long.
        std::size_t n = (t.raw ? 2 : 0) + t.text.size();
        return byte(off) == '\'' ? off + 1 + n : off + n;  // a lifetime's name has the `'`'s span
      }
      case TokenKind::Group:
        break;
    }
    // Follow the chain of last tokens that are groups, then walk back out
    // past each closing delimiter.
    std::vector<const TokenTree*> chain{&t};
    // A loop and not recursion, so a long run of groups closing together uses no call stack. In `{
    // (a) }` the chain is the brace and the parenthesis, and `a` ends at 4.
    for (;;) {
      const TokenStream& in = chain.back()->contents();
      if (in.empty()) break;
      const TokenTree& last = in.back();
      if (!last.is_group() || byte(offset_of(last.span)) == '/') break;
      chain.push_back(&last);
    }
    const TokenTree& innermost = *chain.back();
    std::size_t pos =
        innermost.contents().empty() ? offset_of(innermost.span) + 1 : token_end(innermost.contents().back());
    // One closing delimiter per group in the chain, with whitespace and comments before it
    // skipped. In `{ (a) }` the position goes from 4 to 5 past `)` and then to 7 past `}`.
    for (std::size_t k = chain.size(); k-- > 0;) pos = skip_trivia(pos) + 1;
    return pos;
  }

  // Returns `pos` itself when no whitespace or comment starts there, and the source size when
  // nothing else follows.
  std::size_t skip_trivia(std::size_t pos) const {
    while (pos < src_.size()) {
      const unsigned char c = byte(pos);
      if (is_ascii_space(c)) {
        ++pos;
      } else if (c == '/' && (byte(pos + 1) == '/' || byte(pos + 1) == '*')) {
        pos = comment_end(pos);
      } else if (c == 0xC2 && byte(pos + 1) == 0x85) {
        pos += 2;  // U+0085
      } else if (c == 0xE2 && byte(pos + 1) == 0x80 &&
                 (byte(pos + 2) == 0x8E || byte(pos + 2) == 0x8F || byte(pos + 2) == 0xA8 || byte(pos + 2) == 0xA9)) {
        pos += 3;  // U+200E, U+200F, U+2028, U+2029
      } else {
        break;
      }
    }
    return pos;
  }

  std::size_t comment_end(std::size_t off) const {
    if (byte(off + 1) == '/') {
      std::size_t nl = src_.find('\n', off);
      return nl == std::string_view::npos ? src_.size() : nl;
    }
    std::size_t depth = 0;
    std::size_t i = off;
    while (i < src_.size()) {
      if (src_[i] == '/' && byte(i + 1) == '*') {
        ++depth;
        i += 2;
      } else if (src_[i] == '*' && byte(i + 1) == '/') {
        i += 2;
        if (--depth == 0) return i;
      } else {
        ++i;
      }
    }
    return src_.size();
  }

 private:
  // Gives 0 past the end, so the code that looks one or two bytes ahead needs no bounds checks of
  // its own.
  unsigned char byte(std::size_t i) const { return i < src_.size() ? static_cast<unsigned char>(src_[i]) : 0; }
  // Turns a span back into a byte offset. kCallSite has no place in the source and becomes 0, so
  // where the position matters callers put a real span in its place first.
  static std::size_t offset_of(SpanId span) { return span == tokens::kCallSite ? 0 : span - 1; }

  // Token level: the expansion of one item, appended to `out`. `fallback`
  // stands for the call site of the macro that produced the item.
  void expand_item(const TokenStream& ts, const ItemRange& r, SpanId fallback, TokenStream& out) {
    const auto span_or = [&](SpanId s) { return s != tokens::kCallSite ? s : fallback; };
    // Deals with one attribute macro at a time. Others on the item stay in the tokens passed to
    // the macro and are found when its output comes back through expand_output.
    std::optional<AttributeMacro> m = first_attribute_macro(ts, r);
    if (m && m->after_serde_derive) {
      warnings_.push_back({placement_warning(m->id), offset_of(span_or(ts[m->at].span))});
      out.insert(out.end(), ts.begin() + static_cast<std::ptrdiff_t>(r.begin),
                 ts.begin() + static_cast<std::ptrdiff_t>(r.end));
      return;
    }
    if (m) {
      // The item without tokens `at` and `at + 1`, the attribute being expanded. Left in, it could
      // come back in the output and be expanded again without end.
      TokenStream rest(ts.begin() + static_cast<std::ptrdiff_t>(r.begin),
                       ts.begin() + static_cast<std::ptrdiff_t>(m->at));
      rest.insert(rest.end(), ts.begin() + static_cast<std::ptrdiff_t>(m->at + 2),
                  ts.begin() + static_cast<std::ptrdiff_t>(r.end));
      expand_output(bridge::expand(m->id, m->args, rest), span_or(ts[m->at].span), out);
      return;
    }
    // scan sees the source alone, so a module produced by a macro has to be opened here for the
    // items inside it to be expanded.
    if (is_inline_mod(ts, r)) {
      const std::size_t first = out.size();
      out.insert(out.end(), ts.begin() + static_cast<std::ptrdiff_t>(r.begin),
                 ts.begin() + static_cast<std::ptrdiff_t>(r.end));
      const TokenTree& body = ts[r.end - 1];
      TokenStream inner;
      for (const ItemRange& sub : split_items(body.contents())) expand_item(body.contents(), sub, fallback, inner);
      TokenTree rebuilt = tokens::make_group(Delimiter::Brace, std::move(inner), body.span);
      // The module was copied with its old body as last token, and that one is now swapped. With 5
      // tokens already in `out`, `mod m {..}` puts its body at 5 + 2 = 7.
      out[first + (r.end - 1 - r.begin)] = std::move(rebuilt);
      return;
    }
    std::vector<MacroUse> derives = item_derives(ts, r);
    if (derives.empty()) {
      out.insert(out.end(), ts.begin() + static_cast<std::ptrdiff_t>(r.begin),
                 ts.begin() + static_cast<std::ptrdiff_t>(r.end));
      return;
    }
    // The derives are run on this full copy, since `kept` may have lost the helper attributes that
    // they read.
    const TokenStream item(ts.begin() + static_cast<std::ptrdiff_t>(r.begin),
                           ts.begin() + static_cast<std::ptrdiff_t>(r.end));
    TokenStream kept = without_replaced_derives(ts, r);
    out.insert(out.end(), kept.begin(), kept.end());
    for (const MacroUse& u : derives) expand_output(bridge::expand(u.id, {}, item), span_or(u.call_site), out);
  }

  // Takes a macro's output apart: compile errors are reported, every other
  // item is expanded further.
  void expand_output(const TokenStream& output, SpanId call_site, TokenStream& out) {
    for (const ItemRange& r : split_items(output)) {
      std::string message;
      if (compile_error_message(output, r, message)) {
        // Prefers the item's own place in the source. Tokens made by the macro have none, so the
        // error then points at the macro's call site.
        const SpanId at = output[r.head].span != tokens::kCallSite ? output[r.head].span : call_site;
        errors_.push_back({std::move(message), offset_of(at)});
        // The item is reported and not copied to `out`, so the printed code holds no
        // `compile_error!` call from it.
        continue;
      }
      if (is_warning_item(output, r.head, r.end, message)) {
        const SpanId at = output[r.head].span != tokens::kCallSite ? output[r.head].span : call_site;
        warnings_.push_back({std::move(message), offset_of(at)});
        continue;
      }
      // The item may carry further macros, so it goes back through expand_item, with this macro's
      // call site as the new fallback.
      expand_item(output, r, call_site, out);
    }
  }

  // Prints tokens that replace the item at byte `at`: later lines take the
  // indentation of the line the item starts on.
  std::string print(const TokenStream& ts, std::size_t at) const {
    std::string text;
    print_items(ts, 0, text);
    while (!text.empty() && text.back() == '\n') text.pop_back();
    const std::string_view prefix = indentation(at);
    if (prefix.empty()) return text;
    std::string indented;
    indented.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
      indented += text[i];
      // The first line needs no prefix, because the source before `at` already holds it. Empty
      // lines get none either, which avoids trailing whitespace.
      if (text[i] == '\n' && i + 1 < text.size() && text[i + 1] != '\n') indented += prefix;
    }
    return indented;
  }

  // The whitespace before byte `at` on its line, or nothing if other text
  // precedes it there.
  std::string_view indentation(std::size_t at) const {
    // At offset 0 there is no earlier byte to search from, and `at - 1` would wrap around to the
    // largest value.
    std::size_t line_start = at == 0 ? std::string_view::npos : src_.rfind('\n', at - 1);
    line_start = line_start == std::string_view::npos ? 0 : line_start + 1;
    std::string_view prefix = src_.substr(line_start, at - line_start);
    for (char c : prefix)
      if (c != ' ' && c != '\t') return {};
    return prefix;
  }

  std::string_view src_;
  std::vector<Diagnostic> errors_;
  std::vector<Diagnostic> warnings_;
};

// Length of a leading byte-order mark and `#!` interpreter line, which the
// compiler skips (`#![attr]` is not such a line).
std::size_t preamble_length(std::string_view src, const Expander& ex) {
  // The byte-order mark is three bytes long in UTF-8, and the `#!` is looked for behind it.
  std::size_t skip = src.substr(0, 3) == "\xEF\xBB\xBF" ? 3 : 0;
  if (src.substr(skip, 2) == "#!") {
    // Whitespace and comments may stand between `#!` and `[`, so `#! [attr]` is still an inner
    // attribute and stays for the lexer.
    std::size_t after = ex.skip_trivia(skip + 2);
    if (after >= src.size() || src[after] != '[') {
      std::size_t nl = src.find('\n', skip);
      // Stops at the newline and not past it: for `#!/bin/x` and a newline the result is 8.
      return nl == std::string_view::npos ? src.size() : nl;
    }
  }
  return skip;
}

}  // namespace

// When lexing fails, the result holds the lex error alone and its output stays empty.
Expansion expand_source(std::string_view source, syntax::Edition edition) {
  Expansion result;
  Expander ex(source);
  const std::size_t skip = preamble_length(source, ex);
  // The lexer gets the source without its preamble, so its first span is shifted by `skip`. With a
  // preamble of 3 bytes the first byte lexed has span 4, which offset_of turns back into 3.
  syntax::LexResult lexed = syntax::lex(source.substr(skip), static_cast<SpanId>(1 + skip), tokens::kCallSite, edition);
  if (lexed.error) {
    // The lexer counts from the start of the part it was given; this makes the offset one in the
    // full source, as format_diagnostic expects.
    lexed.error->offset += skip;
    result.lex_error = std::move(lexed.error);
    return result;
  }
  std::vector<Expander::Replacement> reps;
  ex.scan(lexed.tokens, reps);
  std::size_t pos = 0;
  for (const Expander::Replacement& r : reps) {
    // Copies the gap before the replacement. The first gap starts at 0, so the byte-order mark and
    // interpreter line are kept in the output.
    result.output.append(source.substr(pos, r.begin - pos));
    result.output += r.text;
    pos = r.end;
  }
  result.output.append(source.substr(pos));
  result.errors = ex.take_errors();
  result.warnings = ex.take_warnings();
  return result;
}

LineColumn line_column(std::string_view text, std::size_t offset) {
  LineColumn lc;
  // An offset past the end is taken as the end of the text.
  if (offset > text.size()) offset = text.size();
  for (std::size_t i = 0; i < offset; ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '\n') {
      ++lc.line;
      lc.column = 1;
    } else if ((c & 0xC0) != 0x80) {
      ++lc.column;
    }
  }
  return lc;
}

// Gives two lines, such as `error: text` and ` --> a.rs:3:5`, each ended by a newline.
std::string format_diagnostic(std::string_view file, std::string_view source, std::string_view message,
                              std::size_t offset, std::string_view level) {
  const LineColumn lc = line_column(source, offset);
  std::string out(level);
  out += ": ";
  out += message;
  out += "\n --> ";
  out += file;
  out += ':' + std::to_string(lc.line) + ':' + std::to_string(lc.column) + '\n';
  return out;
}

namespace {

// Lives on the stack of run_with_stack, which waits for the thread to end, so the pointers to it
// and to `work` stay valid for the whole run.
struct StackContext {
  const std::function<void()>* work;
  std::exception_ptr failure;
};

// An exception cannot cross from one thread to another by itself, and leaving the thread function
// would end the program. It is stored here and thrown again by the caller.
void run_context(StackContext& c) {
  try {
    (*c.work)();
  } catch (...) {
    c.failure = std::current_exception();
  }
}

}  // namespace

// Blocks until `work` has finished, so `work` may use the caller's locals by reference. It runs
// once, on the new thread or on this one.
void run_with_stack(std::size_t stack_bytes, const std::function<void()>& work) {
  StackContext ctx{&work, nullptr};
  bool started = false;
#ifdef _WIN32
  // The size reserves the address space; pages are committed as they are used.
  HANDLE thread = CreateThread(
      nullptr, stack_bytes,
      [](LPVOID p) -> DWORD {
        run_context(*static_cast<StackContext*>(p));
        return 0;
      },
      &ctx, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
  if (thread != nullptr) {
    started = true;
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
  }
#else
  pthread_attr_t attr;
  pthread_t thread{};
  if (pthread_attr_init(&attr) == 0) {
    // The system may refuse the size. Then no thread is started, and the work runs on the caller's
    // own stack below.
    if (pthread_attr_setstacksize(&attr, stack_bytes) == 0) {
      started = pthread_create(
                    &thread, &attr,
                    [](void* p) -> void* {
                      run_context(*static_cast<StackContext*>(p));
                      return nullptr;
                    },
                    &ctx) == 0;
    }
    pthread_attr_destroy(&attr);
  }
  if (started) pthread_join(thread, nullptr);
#endif
  // Without a thread the work still gets done, but on the stack at hand; its exceptions then reach
  // the caller directly.
  if (!started) {
    work();
    return;
  }
  // Reached after the thread has ended, so `failure` is complete. The caller sees the exception as
  // if `work` had been called in place.
  if (ctx.failure) std::rethrow_exception(ctx.failure);
}

}  // namespace calyxo::expand
