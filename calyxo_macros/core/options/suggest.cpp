/*
 * Finds the known name that a mistyped text most resembles. did_you_mean scores each candidate
 * with jaro_winkler, which decodes both texts into scalar values, takes their Jaro similarity and
 * raises it for a shared beginning. Scores run from 0.0, when no character matches, to 1.0 for
 * equal texts, and no state is kept between calls.
 */
#include "options/suggest.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "tokens/unicode.hpp"

namespace calyxo::options {
namespace {

// Decodes UTF-8 into scalar values. Keys come from identifiers, so the text
// is valid; a stray byte still counts as one character of its own.
std::vector<std::uint32_t> scalars(std::string_view s) {
  std::vector<std::uint32_t> out;
  out.reserve(s.size());
  std::size_t i = 0;
  while (i < s.size()) {
    const std::size_t next = tokens::next_at(s, i);
    if (next > s.size() || tokens::invalid_utf8_at(s.substr(i, next - i)) != std::string_view::npos) {
      // outside the scalar range: never equals a real character
      out.push_back(static_cast<unsigned char>(s[i]) | 0x110000u);
      ++i;
      continue;
    }
    out.push_back(tokens::cp_at(s, i));
    i = next;
  }
  return out;
}

// Averages the matched share of `a`, the matched share of `b` and the share of matches in the same
// order. For `skip` and `skpi` the window is 1 and all 4 characters match; `i` and `p` are
// swapped, so differing is 2 and t is 1, giving (4/4 + 4/4 + 3/4) / 3 = 0.917.
double jaro_scalars(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b) {
  if (a.empty() && b.empty()) return 1.0;
  if (a.empty() || b.empty()) return 0.0;
  const std::size_t longer = std::max(a.size(), b.size());
  const std::size_t window = longer / 2 >= 1 ? longer / 2 - 1 : 0;

  std::vector<bool> b_matched(b.size(), false);
  std::vector<std::uint32_t> a_order;  // matched characters of `a`, in order
  for (std::size_t i = 0; i < a.size(); ++i) {
    const std::size_t lo = i >= window ? i - window : 0;
    // `b` is not empty here, so the subtraction cannot wrap. Where `a` is much longer, lo can pass
    // hi and the loop does not run.
    const std::size_t hi = std::min(i + window, b.size() - 1);
    for (std::size_t j = lo; j <= hi; ++j) {
      if (!b_matched[j] && a[i] == b[j]) {
        b_matched[j] = true;
        a_order.push_back(a[i]);
        break;
      }
    }
  }
  const std::size_t m = a_order.size();
  if (m == 0) return 0.0;

  std::size_t differing = 0;
  std::size_t k = 0;
  for (std::size_t j = 0; j < b.size(); ++j) {
    if (!b_matched[j]) continue;
    if (a_order[k] != b[j]) ++differing;
    ++k;
  }
  const double md = static_cast<double>(m);
  const double t = static_cast<double>(differing / 2);
  return (md / static_cast<double>(a.size()) + md / static_cast<double>(b.size()) + (md - t) / md) / 3.0;
}

}  // namespace

double jaro(std::string_view a, std::string_view b) { return jaro_scalars(scalars(a), scalars(b)); }

double jaro_winkler(std::string_view a, std::string_view b) {
  const std::vector<std::uint32_t> sa = scalars(a);
  const std::vector<std::uint32_t> sb = scalars(b);
  const double sim = jaro_scalars(sa, sb);
  if (!(sim > 0.7)) return sim;
  std::size_t prefix = 0;
  while (prefix < 4 && prefix < sa.size() && prefix < sb.size() && sa[prefix] == sb[prefix]) ++prefix;
  // Each prefix character closes a tenth of the gap to 1.0, so the result cannot pass 1.0. `skip`
  // and `skpi` share two: 0.917 + 0.2 * 0.083 = 0.933.
  return sim + 0.1 * static_cast<double>(prefix) * (1.0 - sim);
}

std::optional<std::string_view> did_you_mean(std::string_view text,
                                             std::span<const std::string_view> candidates) {
  std::optional<std::string_view> best;
  double best_sim = 0.0;
  for (std::string_view c : candidates) {
    const double sim = jaro_winkler(text, c);
    if (sim > 0.8 && (!best || sim > best_sim)) {
      // The result views the candidate's own characters, which must outlive it.
      best = c;
      best_sim = sim;
    }
  }
  return best;
}

}  // namespace calyxo::options
