/*
 * Turns byte buffers into Record values and back, one tagged record at a time. The reader moves a
 * single cursor through memory it does not own: next reads the tag, then pulls the fields that tag
 * has in the reader's direction through the bounds-checked primitives. The writer appends to the
 * caller's string, and its methods must emit fields in exactly the order next reads them. Nesting
 * of OPEN and CLOSE is not tracked here.
 */
#include "bridge/records.hpp"

namespace calyxo::bridge {

// The writer casts a Delimiter straight to its wire byte and next casts the byte back, so the two
// numberings have to agree.
static_assert(static_cast<int>(tokens::Delimiter::Parenthesis) == CALYXO_DELIMITER_PARENTHESIS &&
                  static_cast<int>(tokens::Delimiter::Brace) == CALYXO_DELIMITER_BRACE &&
                  static_cast<int>(tokens::Delimiter::Bracket) == CALYXO_DELIMITER_BRACKET &&
                  static_cast<int>(tokens::Delimiter::None) == CALYXO_DELIMITER_NONE,
              "delimiter codes are the token model's delimiters");

bool RecordReader::u8(std::uint8_t& v) {
  if (p_ >= end_) return false;
  v = *p_++;
  return true;
}

bool RecordReader::u32(std::uint32_t& v) {
  // Compares the bytes left rather than forming p_ + 4, which could point beyond the buffer.
  if (end_ - p_ < 4) return false;
  // Bytes are widened before shifting so the top one cannot shift into the sign bit of an int. The
  // bytes 2C 01 00 00 give 44 + 256 = 300.
  v = static_cast<std::uint32_t>(p_[0]) | static_cast<std::uint32_t>(p_[1]) << 8 |
      static_cast<std::uint32_t>(p_[2]) << 16 | static_cast<std::uint32_t>(p_[3]) << 24;
  p_ += 4;
  return true;
}

bool RecordReader::text(std::string_view& s) {
  std::uint32_t n = 0;
  if (!u32(n) || static_cast<std::size_t>(end_ - p_) < n) return false;
  s = std::string_view(reinterpret_cast<const char*>(p_), n);
  p_ += n;
  return true;
}

bool RecordReader::next(Record& r) {
  const std::uint8_t* start = p_;
  r = Record{};
  const bool out = direction_ == Direction::Output;
  std::uint8_t b = 0;
  bool ok = u8(r.tag);
  if (ok) {
    switch (r.tag) {
      case CALYXO_RECORD_IDENT:
        // The && chain reads in wire order and stops at the first field that fails; the handle is
        // read only in output buffers.
        ok = u8(b) && (!out || u32(r.handle)) && text(r.text);
        r.flag = b != CALYXO_FLAG_UNSET;
        break;
      case CALYXO_RECORD_PUNCT: {
        std::uint8_t c = 0;
        ok = u8(c) && u8(b) && (!out || u32(r.handle));
        r.punct = static_cast<char>(c);
        r.flag = b != CALYXO_FLAG_UNSET;
        break;
      }
      case CALYXO_RECORD_LITERAL:
        ok = (!out || u32(r.handle)) && text(r.text);
        break;
      case CALYXO_RECORD_OPEN:
        // The range check covers the cast below: after a failure delim may hold no valid
        // enumerator, but next then returns false.
        ok = u8(b) && b <= CALYXO_DELIMITER_NONE && (!out || u32(r.handle));
        r.delim = static_cast<tokens::Delimiter>(b);
        break;
      case CALYXO_RECORD_CLOSE:
        break;
      case CALYXO_RECORD_STRING:
        ok = out && u32(r.handle) && text(r.text);
        break;
      case CALYXO_RECORD_MOVE:
        ok = out && u32(r.handle);
        break;
      case CALYXO_RECORD_TEXT:
        ok = out && text(r.text);
        break;
      default:
        // Tag 5 carries a four-byte handle in output and a one-byte delimiter in input. Equal
        // values cannot be two case labels, so the direction is tested here.
        static_assert(CALYXO_RECORD_OPAQUE == CALYXO_RECORD_REF, "one tag, read by direction");
        if (r.tag == CALYXO_RECORD_REF && out) {
          ok = u32(r.handle);
        } else if (r.tag == CALYXO_RECORD_OPAQUE && !out) {
          ok = u8(b) && b <= CALYXO_DELIMITER_NONE;
          r.delim = static_cast<tokens::Delimiter>(b);
        } else {
          ok = false;
        }
    }
  }
  // Undoes partial reads, including the tag. Fields of r may already be filled, so r is meaningful
  // only after true.
  if (!ok) p_ = start;
  return ok;
}

void RecordWriter::u32(std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out_.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}

void RecordWriter::text(std::string_view s) {
  u32(static_cast<std::uint32_t>(s.size()));
  out_.append(s.data(), s.size());
}

void RecordWriter::ident(std::string_view t, bool raw) {
  tag(CALYXO_RECORD_IDENT);
  u8(raw ? CALYXO_FLAG_SET : CALYXO_FLAG_UNSET);
  text(t);
}

void RecordWriter::punct(char c, bool joint) {
  tag(CALYXO_RECORD_PUNCT);
  out_.push_back(c);
  u8(joint ? CALYXO_FLAG_SET : CALYXO_FLAG_UNSET);
}

void RecordWriter::literal(std::string_view t) {
  tag(CALYXO_RECORD_LITERAL);
  text(t);
}

void RecordWriter::open(tokens::Delimiter d) {
  tag(CALYXO_RECORD_OPEN);
  u8(static_cast<std::uint8_t>(d));
}

void RecordWriter::opaque(tokens::Delimiter d) {
  tag(CALYXO_RECORD_OPAQUE);
  u8(static_cast<std::uint8_t>(d));
}

void RecordWriter::ident(std::string_view t, bool raw, std::uint32_t span) {
  tag(CALYXO_RECORD_IDENT);
  u8(raw ? CALYXO_FLAG_SET : CALYXO_FLAG_UNSET);
  u32(span);
  text(t);
}

void RecordWriter::punct(char c, bool joint, std::uint32_t span) {
  // The span comes last in a PUNCT record, so the input form can be reused; in IDENT and LITERAL
  // it precedes the length, which rules that out.
  punct(c, joint);
  u32(span);
}

void RecordWriter::literal(std::string_view t, std::uint32_t span) {
  tag(CALYXO_RECORD_LITERAL);
  u32(span);
  text(t);
}

void RecordWriter::string(std::string_view value, std::uint32_t span) {
  tag(CALYXO_RECORD_STRING);
  u32(span);
  text(value);
}

void RecordWriter::open(tokens::Delimiter d, std::uint32_t span) {
  open(d);
  u32(span);
}

void RecordWriter::ref(std::uint32_t handle) {
  tag(CALYXO_RECORD_REF);
  u32(handle);
}

void RecordWriter::move(std::uint32_t handle) {
  tag(CALYXO_RECORD_MOVE);
  u32(handle);
}

std::size_t RecordWriter::begin_text() {
  tag(CALYXO_RECORD_TEXT);
  // An offset, not a pointer, because appending the text may reallocate the string.
  const std::size_t at = out_.size();
  u32(0);
  return at;
}

void RecordWriter::end_text(std::size_t at) {
  // The 4 is the length field itself: with at = 1 and a final size of 10, the text is 5 bytes
  // long.
  const auto n = static_cast<std::uint32_t>(out_.size() - at - 4);
  for (int k = 0; k < 4; ++k) out_[at + k] = static_cast<char>((n >> (8 * k)) & 0xff);
}

}  // namespace calyxo::bridge
