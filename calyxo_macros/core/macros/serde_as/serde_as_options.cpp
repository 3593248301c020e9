/*
 * Ties the `serde_as` arguments to SerdeAsContainerOptions fields through a constant key table
 * that from_list hands to the shared record reader.
 */
#include "macros/serde_as/serde_as_options.hpp"

#include "options/record.hpp"
#include "macros/common/symbols.hpp"

namespace calyxo::macros::serde_as {
namespace {

constexpr options::KeyDescription kKeys[] = {
    crate_key<SerdeAsContainerOptions>(),
    options::key<&SerdeAsContainerOptions::schemars>(sym::kSchemars),
};
constexpr options::RecordDescription kRecord{kKeys, options::UnknownKeys::Reject};

}  // namespace

Result<SerdeAsContainerOptions> SerdeAsContainerOptions::from_list(const std::vector<options::NestedMeta>& items) {
  // Starts from a default record, so `schemars` begins unset.
  return options::read_record_from_list(kRecord, items, SerdeAsContainerOptions{});
}

}  // namespace calyxo::macros::serde_as
