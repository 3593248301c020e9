// One macro through the C ABI, as the compiler calls it, on structure-aware
// token buffers (fuzz/token_gen.hpp). CALYXO_FUZZ_MACRO is the macro's
// index in the macro table. An internal error or an output the Rust adapter
// could not rebuild is a finding.
#include "bridge/abi.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "token_gen.hpp"

#ifndef CALYXO_FUZZ_MACRO
#error "define CALYXO_FUZZ_MACRO"
#endif

namespace {
// The three derives take no arguments.
constexpr bool kDerive = CALYXO_FUZZ_MACRO == 2 || CALYXO_FUZZ_MACRO == 3 || CALYXO_FUZZ_MACRO == 4;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  calyxo::fuzz::Buffers in = calyxo::fuzz::generate(data, size, kDerive);
  std::uint8_t* out = nullptr;
  std::size_t out_len = 0;
  std::int32_t status =
      calyxo_expand(CALYXO_FUZZ_MACRO, reinterpret_cast<const std::uint8_t*>(in.args.data()), in.args.size(),
                    reinterpret_cast<const std::uint8_t*>(in.item.data()), in.item.size(), &out, &out_len);
  if (status != 0) {
    std::fprintf(stderr, "finding: internal error: %.*s\n", static_cast<int>(out_len), reinterpret_cast<char*>(out));
    __builtin_trap();
  }
  std::string problem = calyxo::fuzz::check_output(out, out_len, in.tokens);
  if (!problem.empty()) {
    std::fprintf(stderr, "finding: output the adapter cannot rebuild: %s\n", problem.c_str());
    __builtin_trap();
  }
  calyxo_free(out, out_len);
  return 0;
}
