#include "macros/derives/derive_options.hpp"

#include "options/record.hpp"
#include "macros/common/symbols.hpp"

namespace calyxo::macros::derives {
namespace {

constexpr options::OptionSlot<DeriveOptions> kSlots[] = {
    crate_slot<DeriveOptions>(),
};
constexpr options::RecordSchema kSchema{kSlots, options::UnknownKeys::Reject};

}  // namespace

diagnostics::Result<DeriveOptions> DeriveOptions::read(const syntax::Item& item) {
  return options::read_record_from_attributes(kSchema, item.attrs, sym::kCalyxo, DeriveOptions{});
}

}  // namespace calyxo::macros::derives
