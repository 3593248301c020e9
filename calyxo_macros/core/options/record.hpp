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
//   constexpr options::RecordSchema kSchema{kSlots, options::UnknownKeys::Reject};
//   diagnostics::Result<MyOptions> r = options::read_record_from_list(kSchema, items, MyOptions{});
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "diagnostics/macro_error.hpp"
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

// One key of a record as declared: its text and the member it fills.
template <class R>
struct OptionSlot {
  using Member =
      std::variant<std::optional<syntax::Type> R::*, std::optional<syntax::Path> R::*, std::optional<bool> R::*,
                   bool R::*, std::optional<std::string> R::*, std::optional<TextOverride> R::*>;
  std::string_view key;
  Member member;
};

// A record as the reader reads it: the description of its keys, each with
// the value kind of its member, built where the schema is declared, and the
// member each key's value goes to. `N` is the number of keys.
template <class R, std::size_t N>
struct RecordSchema {
  static_assert(N <= kMaxKeys, "more keys than the reader holds");

  constexpr RecordSchema(const OptionSlot<R> (&slots)[N], UnknownKeys unknown) : unknown_keys(unknown) {
    for (std::size_t i = 0; i < N; ++i) {
      keys[i] =
          KeyDescription{slots[i].key, std::visit([](auto m) { return detail::member_kind(m); }, slots[i].member)};
      members[i] = slots[i].member;
    }
  }

  constexpr RecordDescription description() const { return RecordDescription{keys, unknown_keys}; }

  // Key i's value into its member.
  void store(R& record, std::size_t i, Value& v) const {
    std::visit([&](auto m) { detail::assign(record.*m, v); }, members[i]);
  }

  std::array<KeyDescription, N> keys{};  // declared order
  std::array<typename OptionSlot<R>::Member, N> members{};
  UnknownKeys unknown_keys;
};

template <class R, std::size_t N>
RecordSchema(const OptionSlot<R> (&)[N], UnknownKeys) -> RecordSchema<R, N>;

namespace detail {

// Reads with `read(state)` into one value a key on the stack and binds
// them to a copy of `record`.
template <class R, std::size_t N, class Read>
diagnostics::Result<R> read_record(const RecordSchema<R, N>& schema, R record, Read read) {
  const RecordDescription d = schema.description();
  std::array<Value, N> values;
  ReaderState state(d, values);
  read(state);
  diagnostics::Status st = std::move(state).finish();
  if (!st) return std::move(st.error());
  for (std::size_t i = 0; i < N; ++i) schema.store(record, i, values[i]);
  return record;
}

}  // namespace detail

// Reads the record from an option list; `record` supplies every member the
// schema does not name.
template <class R, std::size_t N>
diagnostics::Result<R> read_record_from_list(const RecordSchema<R, N>& schema, const std::vector<NestedMeta>& items,
                                             R record) {
  return detail::read_record(schema, std::move(record), [&](ReaderState& s) { s.read_list(items); });
}

// Reads the record from every outer attribute whose path is exactly `ns`.
template <class R, std::size_t N>
diagnostics::Result<R> read_record_from_attributes(const RecordSchema<R, N>& schema,
                                                   const std::vector<syntax::Attribute>& attrs, std::string_view ns,
                                                   R record) {
  // Nothing to read: every member keeps its value.
  if (!has_attribute_named(attrs, ns)) return record;
  return detail::read_record(schema, std::move(record), [&](ReaderState& s) {
    for (const syntax::Attribute& a : attrs) s.read_attribute(a, ns);
  });
}

}  // namespace calyxo::options
