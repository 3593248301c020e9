#include "macros/serde_as/field_options.hpp"

#include "macros/common/queries.hpp"
#include "options/record.hpp"
#include "macros/common/symbols.hpp"

namespace calyxo::macros::serde_as {
namespace {

constexpr options::OptionSlot<SerdeAsOptions> kSerdeAsSlots[] = {
    {"r#as", &SerdeAsOptions::as},
    {sym::kDeserializeAs, &SerdeAsOptions::deserialize_as},
    {sym::kSerializeAs, &SerdeAsOptions::serialize_as},
    {sym::kNoDefault, &SerdeAsOptions::no_default},
};
constexpr options::RecordSchema kSerdeAsSchema{kSerdeAsSlots, options::UnknownKeys::Reject};

constexpr options::OptionSlot<SerdeOptions> kSerdeSlots[] = {
    {sym::kWith, &SerdeOptions::with},
    {sym::kDeserializeWith, &SerdeOptions::deserialize_with},
    {sym::kSerializeWith, &SerdeOptions::serialize_with},
    {sym::kBorrow, &SerdeOptions::borrow},
    {sym::kDefault, &SerdeOptions::default_},
};
constexpr options::RecordSchema kSerdeSchema{kSerdeSlots, options::UnknownKeys::Ignore};

}  // namespace

Result<SerdeAsOptions> SerdeAsOptions::from_field(const syntax::Field& field) { return from_attributes(field.attrs); }

Result<SerdeAsOptions> SerdeAsOptions::from_attributes(const std::vector<syntax::Attribute>& attrs) {
  return options::read_record_from_attributes(kSerdeAsSchema, attrs, sym::kSerdeAs, SerdeAsOptions{});
}

Result<SerdeOptions> SerdeOptions::from_field(const syntax::Field& field) {
  Result<SerdeOptions> read =
      options::read_record_from_attributes(kSerdeSchema, field.attrs, sym::kSerde, SerdeOptions{});
  if (!read) return read;
  auto conditional = [&field](std::string_view key) {
    return field_has_conditional_attribute(field, sym::kSerde, key);
  };
  read->conditional_with =
      conditional(sym::kWith) || conditional(sym::kDeserializeWith) || conditional(sym::kSerializeWith);
  read->conditional_borrow = conditional(sym::kBorrow);
  read->conditional_default = conditional(sym::kDefault);
  return read;
}

}  // namespace calyxo::macros::serde_as
