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
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "diagnostics/internal_error.hpp"
#include "diagnostics/macro_error.hpp"
#include "messages/messages.hpp"
#include "options/nested_meta.hpp"
#include "options/reader.hpp"
#include "syntax/ast.hpp"

namespace calyxo::options {

namespace detail {

// The value kind a member of type `T` reads as.
template <class T>
constexpr ValueKind kind_of() {
  if constexpr (std::is_same_v<T, std::optional<syntax::Type>>)
    return ValueKind::OptionalType;
  else if constexpr (std::is_same_v<T, std::optional<syntax::Path>>)
    return ValueKind::OptionalPath;
  else if constexpr (std::is_same_v<T, std::optional<bool>>)
    return ValueKind::OptionalBool;
  else if constexpr (std::is_same_v<T, bool>)
    return ValueKind::Flag;
  else if constexpr (std::is_same_v<T, std::optional<std::string>>)
    return ValueKind::OptionalText;
  else if constexpr (std::is_same_v<T, std::optional<TextOverride>>)
    return ValueKind::OptionalTextOverride;
  else
    static_assert(sizeof(T) == 0, "not a member type the option reader fills");
}

template <class R, class T>
constexpr ValueKind member_kind(T R::*) {
  return kind_of<T>();
}

// A read value into its member; an absent one leaves the member as it was.
template <class T>
void assign(std::optional<T>& member, Value& v) {
  if (T* x = std::get_if<T>(&v)) member = std::move(*x);
}
inline void assign(bool& member, Value& v) {
  if (std::holds_alternative<Present>(v)) member = true;
}

}  // namespace detail

template <class R>
struct OptionSlot {
  std::string_view key;
  std::variant<std::optional<syntax::Type> R::*, std::optional<syntax::Path> R::*, std::optional<bool> R::*,
               bool R::*, std::optional<std::string> R::*, std::optional<TextOverride> R::*>
      member;

  constexpr ValueKind kind() const {
    return std::visit([](auto m) { return detail::member_kind(m); }, member);
  }
  void store(R& record, Value& v) const {
    std::visit([&](auto m) { detail::assign(record.*m, v); }, member);
  }
};

template <class R>
struct RecordSchema {
  std::span<const OptionSlot<R>> slots;  // declared order, at most kMaxKeys
  UnknownKeys unknown_keys = UnknownKeys::Reject;
};

namespace detail {

// Reads with `read(state)` into values on the stack and binds them to a
// copy of `record`.
template <class R, class Read>
diagnostics::Result<R> read_record(const RecordSchema<R>& schema, R record, Read read) {
  const std::size_t n = schema.slots.size();
  if (n > kMaxKeys)
    diagnostics::internal_error(messages::format(messages::Message::OptionRecordTooLarge, {std::to_string(n)}));
  std::array<KeyDescription, kMaxKeys> keys;
  for (std::size_t i = 0; i < n; ++i) keys[i] = KeyDescription{schema.slots[i].key, schema.slots[i].kind()};
  const RecordDescription d{std::span<const KeyDescription>(keys.data(), n), schema.unknown_keys};
  std::array<Value, kMaxKeys> values;
  ReaderState state(d, values);
  read(state);
  diagnostics::Status st = std::move(state).finish();
  if (!st) return std::move(st.error());
  for (std::size_t i = 0; i < n; ++i) schema.slots[i].store(record, values[i]);
  return record;
}

}  // namespace detail

// Reads the record from an option list; `record` supplies every member the
// schema does not name.
template <class R>
diagnostics::Result<R> read_record_from_list(const RecordSchema<R>& schema, const std::vector<NestedMeta>& items,
                                             R record) {
  return detail::read_record(schema, std::move(record), [&](ReaderState& s) { s.read_list(items); });
}

// Reads the record from every outer attribute whose path is exactly `ns`.
template <class R>
diagnostics::Result<R> read_record_from_attributes(const RecordSchema<R>& schema,
                                                   const std::vector<syntax::Attribute>& attrs, std::string_view ns,
                                                   R record) {
  // Nothing to read: every member keeps its value.
  if (!has_attribute_named(attrs, ns)) return record;
  return detail::read_record(schema, std::move(record), [&](ReaderState& s) {
    for (const syntax::Attribute& a : attrs) s.read_attribute(a, ns);
  });
}

}  // namespace calyxo::options
