// Structure-aware input for the fuzz targets that call the C ABI.
//
// The fuzz bytes are read as a little program of operations that append
// token records (the input format of bridge/protocol.h) to the argument buffer and
// then to the item buffer. Whatever the bytes, the buffers are well formed
// and every token is one the compiler could hand over: identifiers are
// identifiers, punctuation is punctuation, literals lex as one literal. That
// keeps every finding reachable from real code instead of from a corrupt
// buffer.
//
// Operation byte: low nibble = operation, high nibble = parameter P.
//   0..3  open a group: parenthesis, brace, bracket, invisible
//   4     close the innermost group (ignored at the top level)
//   5     identifier from the dictionary: next byte = index; P&1 = raw
//   6     generated identifier: next byte F (raw = F&1, length = F/2 + 1),
//         then one byte per character (index into kIdentChars)
//   7     punctuation: next byte = index into kPunctChars; P&1 = joint.
//         A `'` starts a lifetime: it is joint, and an identifier follows
//         (`a` unless the next operation makes one)
//   8     generated literal: next byte = form, P = length of its content,
//         then content bytes (see make_literal)
//   9     literal as written: next byte = length, then the text; dropped
//         unless it lexes as exactly one literal
//   10    switch from the argument buffer to the item buffer
//   11    mark: remember the position for a later repeat
//   12    repeat the operations since the mark (or the last one) N times,
//         N = next byte + 1, times 2^(2P - 16) when P >= 12 (huge inputs)
//   13..15 identifier from the dictionary like 5 (they are the most common
//         token, so they get more of the byte space)
// All groups still open at the end are closed. Depth and size are capped at
// what the compiler itself can hand over.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace calyxo::fuzz {

inline constexpr std::string_view kPunctChars = "=<>!~+-*/%^&|@.,;:#$?'";
inline constexpr std::string_view kIdentChars = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ_0123456789";

// Words the macros look at, keywords, and a few plain names.
inline constexpr std::string_view kDictionary[] = {
    "struct",
    "enum",
    "union",
    "pub",
    "crate",
    "in",
    "self",
    "super",
    "Self",
    "where",
    "for",
    "fn",
    "dyn",
    "impl",
    "const",
    "unsafe",
    "extern",
    "mut",
    "as",
    "_",
    "serde_as",
    "serde",
    "calyxo",
    "apply",
    "skip_serializing_none",
    "serialize_always",
    "skip_serializing_if",
    "with",
    "deserialize_with",
    "serialize_with",
    "borrow",
    "default",
    "no_default",
    "deserialize_as",
    "serialize_as",
    "Option",
    "Vec",
    "Box",
    "Cow",
    "BorrowCow",
    "HashMap",
    "String",
    "u8",
    "u32",
    "i64",
    "str",
    "T",
    "U",
    "a",
    "b",
    "x",
    "derive",
    "doc",
    "cfg_attr",
    "schemars",
    "skip_apply",
    "true",
    "false",
    "repr",
    "Same",
    "As",
    "std",
    "core",
    "option",
    "DisplayFromStr",
    "SerializeDisplay",
    "DeserializeFromStr",
    "__private_consume_serde_as_attributes",
    "static",
    "type",
    "let",
    "if",
    "else",
    "match",
    "loop",
    "while",
    "return",
    "break",
    "continue",
    "move",
    "ref",
    "async",
    "await",
    "try",
    "yield",
    "macro",
    "box",
    "abstract",
    "final",
    "override",
    "typeof",
    "virtual",
    "become",
    "do",
    "priv",
    "unsized",
    "mod",
    "use",
    "trait",
    "é",
    "Ünïcödé",
    "ⅈ",
    "z_9",
};
inline constexpr std::size_t kDictionarySize = sizeof(kDictionary) / sizeof(kDictionary[0]);

// Most nesting and most tokens rustc passes to a macro before it fails
// itself; beyond that the input cannot come from the compiler.
inline constexpr std::size_t kMaxDepth = 12000;
inline constexpr std::size_t kMaxRecords = 100000;
inline constexpr std::size_t kMaxBytes = 16u << 20;

// Identifiers that cannot be raw (`r#self` and friends are refused).
bool raw_allowed(std::string_view text);
// `text` lexes as exactly one token: a literal with that exact text.
bool is_single_literal(std::string_view text);
// `text` (with `r#` in front when raw) lexes as exactly one identifier.
bool is_single_ident(std::string_view text, bool raw);

struct Buffers {
  std::string args;
  std::string item;
  std::size_t tokens = 0;  // token trees in both, i.e. the largest handle
};

// Runs the operation program in `data`. With `derive` the argument buffer
// stays empty, as the compiler leaves it for derives.
Buffers generate(const std::uint8_t* data, std::size_t size, bool derive);

// The literal of form `form` built from `content` (see token_gen.cpp for the
// forms: every string, byte, C-string, char, integer and float spelling).
std::string make_literal(std::uint8_t form, std::string_view content);

// Checks an output buffer the way the Rust adapter will read it; returns an
// empty string when it is sound, else what is wrong.
std::string check_output(const std::uint8_t* data, std::size_t size, std::size_t input_tokens);

// Encodes Rust text as an operation program (used to turn test fixtures into
// seeds). Returns false when the text does not lex. `args` may be empty.
bool encode_program(std::string_view args, std::string_view item, bool derive, std::string& out);

}  // namespace calyxo::fuzz
