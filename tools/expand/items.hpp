// Item-level structure of a token stream, as calyxo-expand needs it: where
// items begin and end, their attributes, and printing them readably.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "tokens/token.hpp"

namespace calyxo::expand {

// Tokens [begin, end) of one item in a stream; [begin, head) are its outer
// attributes (two tokens each: `#` and the bracket group).
struct ItemRange {
  std::size_t begin = 0;
  std::size_t head = 0;
  std::size_t end = 0;
  // The last token is the item's own brace body (`struct S { .. }`, not the
  // braces of `use a::{b};`).
  bool has_body = false;
};

// Splits a stream of items (or statements) into ranges. An item ends at a
// `;` or at its brace body; `use`, `const`, `static`, `type`, `let` and
// `extern crate` items end only at `;`. An inner attribute is an item of its
// own. Every token belongs to exactly one range.
std::vector<ItemRange> split_items(const tokens::TokenStream& ts);
// The one item that starts at `i`, as split_items splits it.
ItemRange next_item(const tokens::TokenStream& ts, std::size_t i);

bool is_outer_attr(const tokens::TokenStream& ts, std::size_t i);
bool is_inner_attr(const tokens::TokenStream& ts, std::size_t i);

// Index of the first token after `pub`, `pub(..)`, `unsafe` and similar
// qualifiers in [i, end).
std::size_t skip_visibility(const tokens::TokenStream& ts, std::size_t i, std::size_t end);

// Prints tokens as Rust source, one item per line, attributes and fields
// on lines of their own, `indent` levels of four spaces. Re-lexing the text
// gives the same tokens.
void print_items(const tokens::TokenStream& ts, int indent, std::string& out);
// Prints tokens on one line.
void print_inline(const tokens::TokenStream& ts, std::size_t begin, std::size_t end, std::string& out);

}  // namespace calyxo::expand
