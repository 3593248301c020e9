// The option reader: fills the values of a described record from nested meta
// items, collecting every diagnostic instead of stopping at the first one.
//
// Records are usually bound to a struct with options/record.hpp, whose
// setters store the values into its members; without setters the reader
// yields one value per key.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "diagnostics/collector.hpp"
#include "diagnostics/macro_error.hpp"
#include "options/nested_meta.hpp"
#include "syntax/ast.hpp"

namespace calyxo::options {

enum class ValueKind {
  OptionalType,          // `key = "Vec<u8>"`
  OptionalPath,          // `key = "::a::b"` or `key = ::a::b`
  OptionalBool,          // `key`, `key = true`, `key = "false"`
  Flag,                  // `key`
  OptionalText,          // `key = "text"`
  OptionalTextOverride,  // `key` or `key = "text"`
};

enum class UnknownKeys { Reject, Ignore };

// The most keys a record may have (the reader marks the keys it has seen
// one bit a key): the macros' records have five at most.
inline constexpr std::size_t kMaxKeys = 8;

// A flag that was given.
struct Present {};
// An optional text override that was given, with or without a text.
struct TextOverride {
  std::optional<std::string> text;
  bool operator==(const TextOverride&) const = default;
};

// One converted value; monostate while the key is absent.
using Value = std::variant<std::monostate, syntax::Type, syntax::Path, bool, Present, std::string, TextOverride>;

struct KeyDescription {
  std::string_view key;  // the key text as written (`r#as` for a raw key)
  ValueKind kind;
  // Stores the key's value (of `kind`, or absent) into its member of the
  // record read into; none where the reader only yields values.
  void (*set)(void* record, Value& value) = nullptr;
};

struct RecordDescription {
  std::span<const KeyDescription> keys;  // declared order: suggestion order too
  UnknownKeys unknown_keys = UnknownKeys::Reject;
};

// One value per key of the description, in its order.
using RecordValues = std::vector<Value>;

// Converts one meta item by the value kind. Diagnostics carry their spans.
diagnostics::Result<Value> convert_value(ValueKind kind, const Meta& item);

// "Unknown field: `{key}`" with a "Did you mean" among the description's
// keys when one is close enough.
std::string unknown_field_message(std::string_view key, const RecordDescription& d);

// Reading state of one record; one state may read several lists (e.g. every
// matching attribute of a field), so a key given twice anywhere counts twice.
class ReaderState {
 public:
  // Writes the values into `values` (one per key, each still monostate),
  // which the caller owns and keeps alive. A description of more than
  // kMaxKeys keys, or fewer values than keys, is an internal error.
  ReaderState(const RecordDescription& d, std::span<Value> values);
  ReaderState(const ReaderState&) = delete;
  ReaderState& operator=(const ReaderState&) = delete;

  void read_item(const NestedMeta& item);
  void read_list(const std::vector<NestedMeta>& items);
  // Reads the attribute when its path is exactly the identifier `ns`;
  // passes over every other attribute.
  void read_attribute(const syntax::Attribute& attr, std::string_view ns);

  // Every collected diagnostic in order, or success (the values are then in
  // the caller's storage).
  [[nodiscard]] diagnostics::Status finish() &&;

 private:
  const RecordDescription* desc_;
  unsigned seen_ = 0;  // bit i: key i was given
  std::span<Value> values_;
  diagnostics::ErrorCollector errors_;
};

// Whether ReaderState::read_attribute would read `attr` for `ns`.
bool is_attribute_named(const syntax::Attribute& attr, std::string_view ns);
bool has_attribute_named(const std::vector<syntax::Attribute>& attrs, std::string_view ns);

// Reads into `record` through the setters of the description's keys, all
// made for the record's type. The record is written only when the read
// succeeds; an absent key leaves its member as it was.
[[nodiscard]] diagnostics::Status read_into(const RecordDescription& d, void* record,
                                            const std::vector<NestedMeta>& items);
[[nodiscard]] diagnostics::Status read_into(const RecordDescription& d, void* record,
                                            const std::vector<syntax::Attribute>& attrs, std::string_view ns);

// A value into a member of its kind; an absent value leaves the member.
void store_value(std::optional<syntax::Type>& member, Value& v);
void store_value(std::optional<syntax::Path>& member, Value& v);
void store_value(std::optional<bool>& member, Value& v);
void store_value(bool& member, Value& v);
void store_value(std::optional<std::string>& member, Value& v);
void store_value(std::optional<TextOverride>& member, Value& v);

// One value per key, read from an option list.
diagnostics::Result<RecordValues> read_from_list(const RecordDescription& d, const std::vector<NestedMeta>& items);

}  // namespace calyxo::options
