// "Did you mean" suggestions for unknown option keys.
#pragma once

#include <optional>
#include <span>
#include <string_view>

namespace calyxo::options {

// Jaro similarity of two UTF-8 texts, compared by Unicode scalar values.
double jaro(std::string_view a, std::string_view b);
// Jaro similarity with the Winkler prefix boost (prefix counted up to 4),
// applied only when the Jaro similarity exceeds 0.7.
double jaro_winkler(std::string_view a, std::string_view b);

// The candidate most similar to `text` whose similarity is above 0.8; on a
// tie the earlier candidate wins. nullopt when none qualifies.
std::optional<std::string_view> did_you_mean(std::string_view text,
                                             std::span<const std::string_view> candidates);

}  // namespace calyxo::options
