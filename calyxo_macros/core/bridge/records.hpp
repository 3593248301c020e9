// Reading and writing the records of the bridge's buffers (the format is in
// protocol.h). Everything that reads or writes buffers goes through these:
// the codec, the tests, the fuzzers' generators and checkers, the benches.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "bridge/protocol.h"
#include "tokens/token.hpp"

namespace calyxo::bridge {

// Which kind of buffer a reader reads: the two share tags but not layouts.
enum class Direction { Input, Output };

// One record. Which fields are set depends on `tag`: `flag` (Ident: raw,
// Punct: joint), `punct`, `delim` (Open, Opaque), `handle` (the span handle
// of output records; the tree of Ref and Move) and `text` (Ident, Literal,
// String, Text; a view into the buffer).
struct Record {
  std::uint8_t tag = 0;
  bool flag = false;
  char punct = 0;
  tokens::Delimiter delim = tokens::Delimiter::Parenthesis;
  std::uint32_t handle = CALYXO_SPAN_CALL_SITE;
  std::string_view text;
};

class RecordReader {
 public:
  RecordReader(const std::uint8_t* data, std::size_t len, Direction direction)
      : p_(data), end_(data + len), direction_(direction) {}
  RecordReader(std::string_view bytes, Direction direction)
      : RecordReader(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), direction) {}

  bool done() const { return p_ >= end_; }
  // Reads the next record into `r`. False (and the reader stays where the
  // record started) when the record is truncated, its tag unknown for the
  // direction or its delimiter out of range.
  [[nodiscard]] bool next(Record& r);

 private:
  bool u8(std::uint8_t& v);
  bool u32(std::uint32_t& v);
  bool text(std::string_view& s);

  const std::uint8_t* p_;
  const std::uint8_t* end_;
  Direction direction_;
};

// Appends records to a byte string. Input records are the overloads
// without a span, output records those with one.
class RecordWriter {
 public:
  explicit RecordWriter(std::string& out) : out_(out) {}

  // Input records.
  void ident(std::string_view text, bool raw);
  void punct(char c, bool joint);
  void literal(std::string_view text);
  void open(tokens::Delimiter d);
  void opaque(tokens::Delimiter d);
  // Both directions.
  void close() { out_.push_back(static_cast<char>(CALYXO_RECORD_CLOSE)); }
  // Output records.
  void ident(std::string_view text, bool raw, std::uint32_t span);
  void punct(char c, bool joint, std::uint32_t span);
  void literal(std::string_view text, std::uint32_t span);
  void string(std::string_view value, std::uint32_t span);
  void open(tokens::Delimiter d, std::uint32_t span);
  void ref(std::uint32_t handle);
  void move(std::uint32_t handle);
  // A Text record whose text the caller appends to `out()` between the two
  // calls: begin_text returns what end_text needs.
  [[nodiscard]] std::size_t begin_text();
  void end_text(std::size_t at);

  std::string& out() { return out_; }

 private:
  void tag(int t) { out_.push_back(static_cast<char>(t)); }
  void u8(std::uint8_t v) { out_.push_back(static_cast<char>(v)); }
  void u32(std::uint32_t v);
  void text(std::string_view s);

  std::string& out_;
};

}  // namespace calyxo::bridge
