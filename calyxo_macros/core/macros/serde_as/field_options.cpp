/*
 * Reads a field's `serde_as` and `serde` attributes into two option structs. Each is driven by a
 * table that ties a key's spelling to the member it fills, and a shared reader walks the
 * attributes with that table. The serde options then get a second pass for keys under `cfg_attr`.
 */
#include "macros/serde_as/field_options.hpp"

#include "macros/common/queries.hpp"
#include "options/record.hpp"
#include "macros/common/symbols.hpp"

namespace calyxo::macros::serde_as {
namespace {

constexpr options::KeyDescription kSerdeAsKeys[] = {
    options::key<&SerdeAsOptions::as>("r#as"),
    options::key<&SerdeAsOptions::deserialize_as>(sym::kDeserializeAs),
    options::key<&SerdeAsOptions::serialize_as>(sym::kSerializeAs),
    options::key<&SerdeAsOptions::no_default>(sym::kNoDefault),
};
constexpr options::RecordDescription kSerdeAsRecord{kSerdeAsKeys, options::UnknownKeys::Reject};

constexpr options::KeyDescription kSerdeKeys[] = {
    options::key<&SerdeOptions::with>(sym::kWith),
    options::key<&SerdeOptions::deserialize_with>(sym::kDeserializeWith),
    options::key<&SerdeOptions::serialize_with>(sym::kSerializeWith),
    options::key<&SerdeOptions::borrow>(sym::kBorrow),
    options::key<&SerdeOptions::default_>(sym::kDefault),
};
constexpr options::RecordDescription kSerdeRecord{kSerdeKeys, options::UnknownKeys::Ignore};

}  // namespace

Result<SerdeAsOptions> SerdeAsOptions::from_field(const syntax::Field& field) { return from_attributes(field.attrs); }

Result<SerdeAsOptions> SerdeAsOptions::from_attributes(const std::vector<syntax::Attribute>& attrs) {
  return options::read_record_from_attributes(kSerdeAsRecord, attrs, sym::kSerdeAs, SerdeAsOptions{});
}

Result<SerdeOptions> SerdeOptions::from_field(const syntax::Field& field) {
  Result<SerdeOptions> read =
      options::read_record_from_attributes(kSerdeRecord, field.attrs, sym::kSerde, SerdeOptions{});
  // A failed read has no options to set flags on, so it leaves before the `cfg_attr` pass.
  if (!read) return read;
  auto conditional = [&field](std::string_view key) {
    return field_has_conditional_attribute(field, sym::kSerde, key);
  };
  // With `cfg_attr(test, serde(with = "m"))` alone, `with` stays empty and this flag is set, so
  // `has_any_set()` still reports a conflict with `serde_as`.
  read->conditional_with =
      conditional(sym::kWith) || conditional(sym::kDeserializeWith) || conditional(sym::kSerializeWith);
  read->conditional_borrow = conditional(sym::kBorrow);
  read->conditional_default = conditional(sym::kDefault);
  return read;
}

}  // namespace calyxo::macros::serde_as
