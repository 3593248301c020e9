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
//   diagnostics::Result<MyOptions> r = options::read_record_from_list(kSchema, items, MyOptions{});
#pragma once

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "diagnostics/macro_error.hpp"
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

// Records of up to this many keys are read with their values on the stack.
inline constexpr std::size_t kInlineKeys = 8;

// Calls `f` with the schema's key descriptions, kept on the stack for the
// usual small records.
template <class R, class F>
auto with_key_descriptions(const RecordSchema<R>& schema, F&& f) {
  constexpr std::size_t kInline = 16;
  auto fill = [&schema](KeyDescription* keys) {
    for (std::size_t i = 0; i < schema.slots.size(); ++i)
      keys[i] = KeyDescription{schema.slots[i].key, schema.slots[i].kind()};
  };
  if (schema.slots.size() <= kInline) {
    KeyDescription keys[kInline];
    fill(keys);
    return f(RecordDescription{std::span<const KeyDescription>(keys, schema.slots.size()), schema.unknown_keys});
  }
  std::vector<KeyDescription> keys(schema.slots.size());
  fill(keys.data());
  return f(RecordDescription{keys, schema.unknown_keys});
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

// Reads with `read(state)` into values on the stack and binds them: the
// path of the usual small records, which allocates no value storage.
template <class R, class Read>
diagnostics::Result<R> read_in_place(const RecordSchema<R>& schema, const RecordDescription& d, R record, Read read) {
  std::array<Value, kInlineKeys> values;
  ReaderState state(d, std::span<Value>(values.data(), schema.slots.size()));
  read(state);
  diagnostics::Status st = std::move(state).finish_in_place();
  if (!st) return std::move(st.error());
  for (std::size_t i = 0; i < schema.slots.size(); ++i) store(record, schema.slots[i], values[i]);
  return record;
}

template <class R>
diagnostics::Result<R> bind(const RecordSchema<R>& schema, diagnostics::Result<RecordValues> values, R record) {
  if (!values) return std::move(values.error());
  RecordValues& vs = *values;
  for (std::size_t i = 0; i < schema.slots.size(); ++i) store(record, schema.slots[i], vs[i]);
  return record;
}

}  // namespace detail

// Reads the record from an option list; `record` supplies every member the
// schema does not name.
template <class R>
diagnostics::Result<R> read_record_from_list(const RecordSchema<R>& schema, const std::vector<NestedMeta>& items, R record) {
  return detail::with_key_descriptions(schema, [&](const RecordDescription& d) {
    if (schema.slots.size() <= detail::kInlineKeys)
      return detail::read_in_place(schema, d, std::move(record), [&](ReaderState& s) { s.read_list(items); });
    return detail::bind(schema, read_from_list(d, items), std::move(record));
  });
}

// Reads the record from every outer attribute whose path is exactly `ns`.
template <class R>
diagnostics::Result<R> read_record_from_attributes(const RecordSchema<R>& schema, const std::vector<syntax::Attribute>& attrs,
                                           std::string_view ns, R record) {
  // Nothing to read: every member keeps its value.
  if (!has_attribute_named(attrs, ns)) return record;
  return detail::with_key_descriptions(schema, [&](const RecordDescription& d) {
    if (schema.slots.size() <= detail::kInlineKeys)
      return detail::read_in_place(schema, d, std::move(record), [&](ReaderState& s) {
        for (const syntax::Attribute& a : attrs) s.read_attribute(a, ns);
      });
    return detail::bind(schema, read_from_attributes(d, attrs, ns), std::move(record));
  });
}

}  // namespace calyxo::options
