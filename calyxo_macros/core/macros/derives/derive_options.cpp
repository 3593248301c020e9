/*
 * Describes the accepted keys in a constant table and passes it, with a default-constructed record
 * to start from, to the option reader, which works on the item's own attributes.
 */
#include "macros/derives/derive_options.hpp"

#include "options/record.hpp"
#include "macros/common/symbols.hpp"

namespace calyxo::macros::derives {
namespace {

constexpr options::KeyDescription kKeys[] = {
    crate_key<DeriveOptions>(),
};
constexpr options::RecordDescription kRecord{kKeys, options::UnknownKeys::Reject};

}  // namespace

diagnostics::Result<DeriveOptions> DeriveOptions::read(const syntax::Item& item) {
  return options::read_record_from_attributes(kRecord, item.attrs, sym::kCalyxo, DeriveOptions{});
}

}  // namespace calyxo::macros::derives
