// Binding option records to structs: a record is a plain table of keys, each
// with its value kind and a setter that stores the read value into its
// member. One reader, not a template, reads every record; only the setters
// (one small function a key) and a two-line wrapper are instantiated per
// record. The member's type gives the key's value kind:
//
//   std::optional<syntax::Type>  optional type
//   std::optional<syntax::Path>  optional path
//   std::optional<bool>          optional boolean
//   bool                         flag
//   std::optional<std::string>   optional text
//   std::optional<TextOverride>  optional text override
//
//   struct MyOptions { std::optional<syntax::Path> crate_path; bool skip = false; };
//   constexpr options::KeyDescription kKeys[] = {
//       options::key<&MyOptions::crate_path>("crate"), options::key<&MyOptions::skip>("skip")};
//   constexpr options::RecordDescription kRecord{kKeys, options::UnknownKeys::Reject};
//   diagnostics::Result<MyOptions> r = options::read_record_from_list(kRecord, items, MyOptions{});
#pragma once

#include <string_view>
#include <utility>
#include <vector>

#include "diagnostics/macro_error.hpp"
#include "options/nested_meta.hpp"
#include "options/reader.hpp"
#include "syntax/ast.hpp"

namespace calyxo::options {

namespace detail {

template <class M>
struct Member;
template <class R, class T>
struct Member<T R::*> {
  using Record = R;
  using Type = T;
};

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

template <auto M, class R>
void set(void* record, Value& value) {
  store_value(static_cast<R*>(record)->*M, value);
}

}  // namespace detail

// The row of the key spelled `text` that fills the member `M` of `R` (the
// class that declares `M` unless given: a member of a base class names the
// record that derives from it).
template <auto M, class R = typename detail::Member<decltype(M)>::Record>
constexpr KeyDescription key(std::string_view text) {
  return {text, detail::kind_of<typename detail::Member<decltype(M)>::Type>(), &detail::set<M, R>};
}

// Reads the record from an option list; `record` supplies every member the
// table does not name. Every key of `d` must have been made for `R`.
template <class R>
diagnostics::Result<R> read_record_from_list(const RecordDescription& d, const std::vector<NestedMeta>& items,
                                             R record) {
  diagnostics::Status st = read_into(d, &record, items);
  if (!st) return std::move(st.error());
  return record;
}

// Reads the record from every outer attribute whose path is exactly `ns`.
template <class R>
diagnostics::Result<R> read_record_from_attributes(const RecordDescription& d,
                                                   const std::vector<syntax::Attribute>& attrs, std::string_view ns,
                                                   R record) {
  diagnostics::Status st = read_into(d, &record, attrs, ns);
  if (!st) return std::move(st.error());
  return record;
}

}  // namespace calyxo::options
