/*
 * Reads the calyxo attributes of an item into a DeriveOptions, using a one-slot schema that stores
 * the crate key in crate_path and asks for unknown keys to be rejected.
 */
#include "utils/derive_options.hpp"

#include "options/record.hpp"

namespace calyxo::utils {
namespace {

constexpr options::OptionSlot<DeriveOptions> kSlots[] = {
    {"crate", &DeriveOptions::crate_path},
};
constexpr options::RecordSchema<DeriveOptions> kSchema{kSlots, options::UnknownKeys::Reject};

}  // namespace

lib::Result<DeriveOptions> DeriveOptions::read(const syntax::Item& item) {
  return options::read_record_from_attributes(kSchema, item.attrs, "calyxo", DeriveOptions{});
}

}  // namespace calyxo::utils
