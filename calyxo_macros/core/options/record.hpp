// Binding option records to structs: a record is a table of (key, member)
// pairs, and the member's type gives the key's value kind:
//
//   std::optional<syntax::Type>  optional type
//   std::optional<syntax::Path>  optional path
//   std::optional<bool>          optional boolean
//   bool                         flag
//   std::optional<std::string>   optional text
//   std::optional<TextOverride>  optional text override
//
//   struct MyOptions { std::optional<syntax::Path> crate_path; bool skip = false; };
//   constexpr options::OptionSlot<MyOptions> kSlots[] = {
//       {"crate", &MyOptions::crate_path}, {"skip", &MyOptions::skip}};
//   constexpr options::RecordSchema<MyOptions> kSchema{kSlots, options::UnknownKeys::Reject};
//   lib::Result<MyOptions> r = options::read_record_from_list(kSchema, items, MyOptions{});
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "lib/macro_error.hpp"
#include "options/nested_meta.hpp"
#include "options/reader.hpp"
#include "syntax/ast.hpp"

namespace calyxo::options {

template <class R>
struct OptionSlot {
  std::string_view key;
  // Alternatives in the order of ValueKind.
  std::variant<std::optional<syntax::Type> R::*, std::optional<syntax::Path> R::*, std::optional<bool> R::*,
               bool R::*, std::optional<std::string> R::*, std::optional<TextOverride> R::*>
      member;

  constexpr ValueKind kind() const { return static_cast<ValueKind>(member.index()); }
};

template <class R>
struct RecordSchema {
  std::span<const OptionSlot<R>> slots;  // declared order
  UnknownKeys unknown_keys = UnknownKeys::Reject;
};

namespace detail {

template <class R>
std::vector<KeyDescription> key_descriptions(const RecordSchema<R>& schema) {
  std::vector<KeyDescription> keys;
  keys.reserve(schema.slots.size());
  for (const OptionSlot<R>& s : schema.slots) keys.push_back(KeyDescription{s.key, s.kind()});
  return keys;
}

template <class R>
void store(R& record, const OptionSlot<R>& slot, Value& v) {
  if (std::holds_alternative<std::monostate>(v)) return;
  switch (slot.member.index()) {
    case 0: record.*std::get<0>(slot.member) = std::move(std::get<syntax::Type>(v)); break;
    case 1: record.*std::get<1>(slot.member) = std::move(std::get<syntax::Path>(v)); break;
    case 2: record.*std::get<2>(slot.member) = std::get<bool>(v); break;
    case 3: record.*std::get<3>(slot.member) = true; break;
    case 4: record.*std::get<4>(slot.member) = std::move(std::get<std::string>(v)); break;
    case 5: record.*std::get<5>(slot.member) = std::move(std::get<TextOverride>(v)); break;
    default: break;
  }
}

template <class R>
lib::Result<R> bind(const RecordSchema<R>& schema, lib::Result<RecordValues> values, R record) {
  if (!values) return std::move(values.error());
  RecordValues& vs = *values;
  for (std::size_t i = 0; i < schema.slots.size(); ++i) store(record, schema.slots[i], vs[i]);
  return record;
}

}  // namespace detail

// Reads the record from an option list; `record` supplies every member the
// schema does not name.
template <class R>
lib::Result<R> read_record_from_list(const RecordSchema<R>& schema, const std::vector<NestedMeta>& items, R record) {
  const std::vector<KeyDescription> keys = detail::key_descriptions(schema);
  return detail::bind(schema, read_from_list(RecordDescription{keys, schema.unknown_keys}, items), std::move(record));
}

// Reads the record from every outer attribute whose path is exactly `ns`.
template <class R>
lib::Result<R> read_record_from_attributes(const RecordSchema<R>& schema, const std::vector<syntax::Attribute>& attrs,
                                           std::string_view ns, R record) {
  const std::vector<KeyDescription> keys = detail::key_descriptions(schema);
  return detail::bind(schema, read_from_attributes(RecordDescription{keys, schema.unknown_keys}, attrs, ns),
                      std::move(record));
}

}  // namespace calyxo::options
