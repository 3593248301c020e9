#include "macros/serde_as/serde_as_options.hpp"

#include "options/record.hpp"
#include "macros/common/symbols.hpp"

namespace calyxo::macros::serde_as {
namespace {

constexpr options::OptionSlot<SerdeContainerOptions> kSlots[] = {
    {sym::kCrate, &SerdeContainerOptions::crate_path},
    {sym::kSchemars, &SerdeContainerOptions::schemars},
};
constexpr options::RecordSchema<SerdeContainerOptions> kSchema{kSlots, options::UnknownKeys::Reject};

}  // namespace

Result<SerdeContainerOptions> SerdeContainerOptions::from_list(const std::vector<options::NestedMeta>& items) {
  return options::read_record_from_list(kSchema, items, SerdeContainerOptions{});
}

}  // namespace calyxo::macros::serde_as
