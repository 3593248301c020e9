/*
 * Reads the options in front of the rules against a table with the crate key alone, starting from
 * an empty ApplyOptions, so a missing key leaves crate_path unset.
 */
#include "macros/apply/apply_options.hpp"

#include "options/record.hpp"
#include "macros/common/symbols.hpp"

namespace calyxo::macros::apply {
namespace {

constexpr options::KeyDescription kKeys[] = {
    crate_key<ApplyOptions>(),
};
constexpr options::RecordDescription kRecord{kKeys, options::UnknownKeys::Reject};

}  // namespace

diagnostics::Result<ApplyOptions> ApplyOptions::from_list(const std::vector<options::NestedMeta>& items) {
  return options::read_record_from_list(kRecord, items, ApplyOptions{});
}

}  // namespace calyxo::macros::apply
