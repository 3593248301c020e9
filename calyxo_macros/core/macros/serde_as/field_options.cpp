#include "macros/serde_as/field_options.hpp"

#include "macros/common/queries.hpp"
#include "options/record.hpp"

namespace calyxo::macros::serde_as {
namespace {

constexpr options::OptionSlot<SerdeAsOptions> kSerdeAsSlots[] = {
    {"r#as", &SerdeAsOptions::as},
    {"deserialize_as", &SerdeAsOptions::deserialize_as},
    {"serialize_as", &SerdeAsOptions::serialize_as},
    {"no_default", &SerdeAsOptions::no_default},
};
constexpr options::RecordSchema<SerdeAsOptions> kSerdeAsSchema{kSerdeAsSlots, options::UnknownKeys::Reject};

constexpr options::OptionSlot<SerdeOptions> kSerdeSlots[] = {
    {"with", &SerdeOptions::with},
    {"deserialize_with", &SerdeOptions::deserialize_with},
    {"serialize_with", &SerdeOptions::serialize_with},
    {"borrow", &SerdeOptions::borrow},
    {"default", &SerdeOptions::default_},
};
constexpr options::RecordSchema<SerdeOptions> kSerdeSchema{kSerdeSlots, options::UnknownKeys::Ignore};

}  // namespace

Result<SerdeAsOptions> SerdeAsOptions::from_field(const syntax::Field& field) {
  Result<SerdeAsOptions> read =
      options::read_record_from_attributes(kSerdeAsSchema, field.attrs, "serde_as", SerdeAsOptions{});
  // Copied only once the read succeeded, straight into the result.
  if (read) read->field_type = field.ty;
  return read;
}

Result<SerdeOptions> SerdeOptions::from_field(const syntax::Field& field) {
  Result<SerdeOptions> read = options::read_record_from_attributes(kSerdeSchema, field.attrs, "serde", SerdeOptions{});
  if (!read) return read;
  auto conditional = [&field](std::string_view key) { return field_has_conditional_attribute(field, "serde", key); };
  read->conditional_with =
      conditional("with") || conditional("deserialize_with") || conditional("serialize_with");
  read->conditional_borrow = conditional("borrow");
  read->conditional_default = conditional("default");
  return read;
}

}  // namespace calyxo::macros::serde_as
