/*
 * Reads the options in the macro's arguments through a table that ties an accepted key to the
 * member it fills.
 */
#include "apply/apply_options.hpp"

#include "options/record.hpp"

namespace calyxo::apply {
namespace {

constexpr options::OptionSlot<SerdeContainerOptions> kSlots[] = {
    {"crate", &SerdeContainerOptions::crate_path},
};
// `crate` is the one key in the table; any other is rejected as unknown.
constexpr options::RecordSchema<SerdeContainerOptions> kSchema{kSlots, options::UnknownKeys::Reject};

}  // namespace

lib::Result<SerdeContainerOptions> SerdeContainerOptions::from_list(const std::vector<options::NestedMeta>& items) {
  return options::read_record_from_list(kSchema, items, SerdeContainerOptions{});
}

}  // namespace calyxo::apply
