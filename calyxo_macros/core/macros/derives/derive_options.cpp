#include "macros/derives/derive_options.hpp"

#include "options/record.hpp"

namespace calyxo::macros::derives {
namespace {

constexpr options::OptionSlot<DeriveOptions> kSlots[] = {
    {"crate", &DeriveOptions::crate_path},
};
constexpr options::RecordSchema<DeriveOptions> kSchema{kSlots, options::UnknownKeys::Reject};

}  // namespace

diagnostics::Result<DeriveOptions> DeriveOptions::read(const syntax::Item& item) {
  return options::read_record_from_attributes(kSchema, item.attrs, "calyxo", DeriveOptions{});
}

}  // namespace calyxo::macros::derives
