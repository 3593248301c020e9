#include "macros/serde_as/serde_as_options.hpp"

#include "options/record.hpp"
#include "macros/common/symbols.hpp"

namespace calyxo::macros::serde_as {
namespace {

constexpr options::OptionSlot<SerdeAsContainerOptions> kSlots[] = {
    crate_slot<SerdeAsContainerOptions>(),
    {sym::kSchemars, &SerdeAsContainerOptions::schemars},
};
constexpr options::RecordSchema kSchema{kSlots, options::UnknownKeys::Reject};

}  // namespace

Result<SerdeAsContainerOptions> SerdeAsContainerOptions::from_list(const std::vector<options::NestedMeta>& items) {
  return options::read_record_from_list(kSchema, items, SerdeAsContainerOptions{});
}

}  // namespace calyxo::macros::serde_as
