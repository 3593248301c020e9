#include "macros/apply/apply_options.hpp"

#include "options/record.hpp"
#include "macros/common/symbols.hpp"

namespace calyxo::macros::apply {
namespace {

constexpr options::OptionSlot<SerdeContainerOptions> kSlots[] = {
    {sym::kCrate, &SerdeContainerOptions::crate_path},
};
constexpr options::RecordSchema<SerdeContainerOptions> kSchema{kSlots, options::UnknownKeys::Reject};

}  // namespace

diagnostics::Result<SerdeContainerOptions> SerdeContainerOptions::from_list(const std::vector<options::NestedMeta>& items) {
  return options::read_record_from_list(kSchema, items, SerdeContainerOptions{});
}

}  // namespace calyxo::macros::apply
