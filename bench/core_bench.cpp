// Scaling of the macro core, measured through the C ABI the compiler adapter
// uses (`calyxo_expand`), on inputs that grow in one dimension at a time:
//
//   fields/N       a struct of N annotated fields (the mix of bench/gen.py)
//   depth/N        one field whose type is `Option<...>` nested N deep, with an
//                  annotation `Option<...<_>>` nested as deep
//   tuple_depth/N  one field whose type is a 1-tuple nested N deep,
//                  `((u8,),)`, i.e. N nested token groups
//
// Each benchmark reports `per_unit`: time per field or per nesting level;
// flat across sizes means linear scaling. Where the kernel allows counting
// (perf_event_open), `instr_per_unit` is the user-space instruction count
// per unit: immune to the load of a shared machine, and it tells growing
// work apart from growing cache misses. Phase benchmarks split one call
// into decoding the input buffer, running the macro and encoding the output.
//
// Everything runs on a thread with an 8 MiB stack, the size rustc gives the
// thread that calls macros (CALYXO_BENCH_STACK_MIB=N gives it N MiB, to time
// depths beyond what 8 MiB accepts); an input the core's stack guard rejects
// is labelled "rejected: <message>" (the time is then the time to reject).

#include <benchmark/benchmark.h>
#include <linux/perf_event.h>
#include <pthread.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/abi.h"
#include "bridge/buffer.hpp"
#include "bridge/dispatch.hpp"
#include "diagnostics/stack_guard.hpp"
#include "support/input_records.hpp"
#include "syntax/lexer.hpp"
#include "tokens/token.hpp"

namespace {


// The field types and annotations of bench/gen.py, in the same order.
struct FieldKind {
  const char* type;
  const char* as;
};
constexpr FieldKind kFieldKinds[] = {
    {"u32", "DisplayFromStr"},
    {"String", "_"},
    {"Option<u64>", "Option<DisplayFromStr>"},
    {"Vec<T>", "Vec<_>"},
    {"Vec<Option<Vec<u8>>>", "Vec<Option<Vec<_>>>"},
    {"(u8, String)", "(_, _)"},
    {"[u16; 2]", "[_; 2]"},
    {"BTreeMap<String, Vec<u32>>", "BTreeMap<_, Vec<DisplayFromStr>>"},
    {"Option<T>", "Option<_>"},
    {"std::collections::BTreeSet<(i64, bool)>", "std::collections::BTreeSet<(_, _)>"},
};
constexpr const char* kApplyArgs =
    "Option => #[serde(default)] #[serde(skip_serializing_if = \"Option::is_none\")], "
    "Vec<_> => #[serde(default)], [_; _] => #[serde(default)]";

std::string struct_with_fields(int n) {
  std::string s = "/// Record of the benchmark.\npub struct S<T> {\n";
  constexpr int kinds = sizeof kFieldKinds / sizeof kFieldKinds[0];
  for (int j = 0; j < n; ++j) {
    const FieldKind& k = kFieldKinds[j % kinds];
    s += "    /// Field " + std::to_string(j) + " of type `" + k.type + "`.\n";
    s += "    #[serde_as(as = \"" + std::string(k.as) + "\")]\n";
    s += "    pub f" + std::to_string(j) + ": " + k.type + ",\n";
  }
  return s + "}\n";
}

std::string nested(const std::string& open, const std::string& leaf, const std::string& close, int depth) {
  std::string s;
  s.reserve((open.size() + close.size()) * depth + leaf.size());
  for (int i = 0; i < depth; ++i) s += open;
  s += leaf;
  for (int i = 0; i < depth; ++i) s += close;
  return s;
}

std::string struct_with_deep_option(int depth) {
  return "pub struct S {\n    /// Deep.\n    #[serde_as(as = \"" + nested("Option<", "_", ">", depth) +
         "\")]\n    pub f: " + nested("Option<", "u8", ">", depth) + ",\n}\n";
}

std::string struct_with_deep_tuple(int depth) {
  return "pub struct S {\n    /// Deep.\n    #[serde_as(as = \"" + nested("(", "_", ",)", depth) +
         "\")]\n    pub f: " + nested("(", "u8", ",)", depth) + ",\n}\n";
}

std::vector<std::uint8_t> to_buffer(const std::string& text) {
  auto lexed = calyxo::syntax::lex(text, 1);
  if (lexed.error) {
    std::fprintf(stderr, "benchmark input does not lex: %s\n", lexed.error->message.c_str());
    std::abort();
  }
  std::string out;
  calyxo::test::encode_input(lexed.tokens, out);
  return std::vector<std::uint8_t>(out.begin(), out.end());
}

// Counts the records of an output buffer: references to unchanged input
// trees, tokens the adapter has to build anew, and runs of tokens it parses
// from text.
struct OutputMix {
  std::size_t refs = 0;
  std::size_t fresh = 0;
  std::size_t texts = 0;
};

OutputMix output_mix(const std::uint8_t* p, std::size_t n) {
  const std::uint8_t* end = p + n;
  auto u32 = [](const std::uint8_t* q) {
    return static_cast<std::uint32_t>(q[0]) | static_cast<std::uint32_t>(q[1]) << 8 |
           static_cast<std::uint32_t>(q[2]) << 16 | static_cast<std::uint32_t>(q[3]) << 24;
  };
  OutputMix mix;
  while (p < end) {
    switch (*p++) {
      case 0: p += 9 + u32(p + 5); ++mix.fresh; break;
      case 1: p += 6; ++mix.fresh; break;
      case 2:
      case 6: p += 8 + u32(p + 4); ++mix.fresh; break;
      case 3: p += 5; ++mix.fresh; break;
      case 4: break;
      case 5:
      case 7: p += 4; ++mix.refs; break;
      case 8: p += 4 + u32(p); ++mix.texts; break;
      default: return mix;
    }
  }
  return mix;
}

// The message of the first `compile_error!` in an output buffer, or "" if
// there is none. Scans records; only what this needs is decoded.
std::string first_compile_error(const std::uint8_t* p, std::size_t n) {
  const std::uint8_t* end = p + n;
  auto u32 = [&](const std::uint8_t* q) {
    return static_cast<std::uint32_t>(q[0]) | static_cast<std::uint32_t>(q[1]) << 8 |
           static_cast<std::uint32_t>(q[2]) << 16 | static_cast<std::uint32_t>(q[3]) << 24;
  };
  bool seen = false;
  while (p < end) {
    switch (*p++) {
      case 0: {
        std::uint32_t len = u32(p + 5);
        std::string text(reinterpret_cast<const char*>(p + 9), len);
        if (text == "compile_error") seen = true;
        p += 9 + len;
        break;
      }
      case 1: p += 6; break;
      case 2:
      case 6: {
        std::uint32_t len = u32(p + 4);
        if (seen) return std::string(reinterpret_cast<const char*>(p + 8), len);
        p += 8 + len;
        break;
      }
      case 3: p += 5; break;
      case 4: break;
      case 5:
      case 7: p += 4; break;
      case 8: {
        // Generated call-site tokens as text: `compile_error!{"..."}` may
        // be among them.
        std::string_view text(reinterpret_cast<const char*>(p + 4), u32(p));
        p += 4 + text.size();
        std::size_t at = text.find("compile_error");
        if (seen) at = 0;
        if (at == std::string_view::npos) break;
        std::size_t open = text.find('"', at);
        if (open == std::string_view::npos) {
          seen = true;
          break;
        }
        std::size_t close = open + 1;
        while (close < text.size() && text[close] != '"') close += text[close] == '\\' ? 2 : 1;
        return std::string(text.substr(open + 1, close - open - 1));
      }
      default: return "malformed output";
    }
  }
  return "";
}

// Counts this thread's user-space instructions; inert where perf events are
// not available.
class InstructionCounter {
 public:
  InstructionCounter() {
    perf_event_attr attr{};
    attr.type = PERF_TYPE_HARDWARE;
    attr.size = sizeof attr;
    attr.config = PERF_COUNT_HW_INSTRUCTIONS;
    attr.disabled = 1;
    attr.exclude_kernel = 1;
    attr.exclude_hv = 1;
    fd_ = static_cast<int>(syscall(SYS_perf_event_open, &attr, 0, -1, -1, 0));
  }
  ~InstructionCounter() {
    if (fd_ >= 0) close(fd_);
  }
  InstructionCounter(const InstructionCounter&) = delete;
  InstructionCounter& operator=(const InstructionCounter&) = delete;
  void start() {
    if (fd_ < 0) return;
    ioctl(fd_, PERF_EVENT_IOC_RESET, 0);
    ioctl(fd_, PERF_EVENT_IOC_ENABLE, 0);
  }
  // Instructions since start(), or -1.
  double stop() {
    if (fd_ < 0) return -1;
    ioctl(fd_, PERF_EVENT_IOC_DISABLE, 0);
    long long n = 0;
    if (read(fd_, &n, sizeof n) != static_cast<ssize_t>(sizeof n)) return -1;
    return static_cast<double>(n);
  }

 private:
  int fd_ = -1;
};

void report_units(benchmark::State& state, int n, double instructions) {
  state.counters["per_unit"] = benchmark::Counter(
      static_cast<double>(n), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  if (instructions >= 0 && state.iterations() > 0)
    state.counters["instr_per_unit"] = instructions / static_cast<double>(state.iterations()) / n;
}

struct Macro {
  const char* name;
  calyxo::bridge::MacroId id;
  bool apply_args;
};
constexpr Macro kMacros[] = {
    {"serde_as", calyxo::bridge::MacroId::SerdeAs, false},
    {"skip_serializing_none", calyxo::bridge::MacroId::SkipSerializingNone, false},
    {"apply", calyxo::bridge::MacroId::Apply, true},
    {"SerializeDisplay", calyxo::bridge::MacroId::DeriveSerializeDisplay, false},
    {"DeserializeFromStr", calyxo::bridge::MacroId::DeriveDeserializeFromStr, false},
    {"consume_marker", calyxo::bridge::MacroId::ConsumeSerdeAsAttributes, false},
};

enum class Shape { Fields, Depth, TupleDepth };

std::string input_text(Shape shape, int n) {
  switch (shape) {
    case Shape::Fields: return struct_with_fields(n);
    case Shape::Depth: return struct_with_deep_option(n);
    case Shape::TupleDepth: return struct_with_deep_tuple(n);
  }
  return {};
}

void bm_expand(benchmark::State& state, Macro m, Shape shape) {
  const int n = static_cast<int>(state.range(0));
  const auto args = m.apply_args ? to_buffer(kApplyArgs) : std::vector<std::uint8_t>{};
  const auto item = to_buffer(input_text(shape, n));
  std::string rejected;
  std::size_t out_bytes = 0;
  OutputMix mix;
  InstructionCounter counter;
  counter.start();
  for (auto _ : state) {
    std::uint8_t* out = nullptr;
    std::size_t out_len = 0;
    std::int32_t rc = calyxo_expand(static_cast<std::uint32_t>(m.id), args.data(), args.size(), item.data(),
                                    item.size(), &out, &out_len);
    benchmark::DoNotOptimize(out);
    if (rc != 0) {
      rejected = "internal error: " + std::string(reinterpret_cast<const char*>(out), out_len);
    } else if (rejected.empty() && out_bytes == 0) {
      rejected = first_compile_error(out, out_len);
      mix = output_mix(out, out_len);
    }
    out_bytes = out_len;
    calyxo_free(out, out_len);
  }
  report_units(state, n, counter.stop());
  state.counters["in_KiB"] = static_cast<double>(args.size() + item.size()) / 1024.0;
  state.counters["out_KiB"] = static_cast<double>(out_bytes) / 1024.0;
  // Output records: references to unchanged input trees, and tokens rebuilt.
  state.counters["refs"] = static_cast<double>(mix.refs);
  state.counters["fresh"] = static_cast<double>(mix.fresh);
  state.counters["texts"] = static_cast<double>(mix.texts);
  if (!rejected.empty()) state.SetLabel("rejected: " + rejected.substr(0, 120));
}

// One call of serde_as split into its three phases.
enum class Phase { Decode, Expand, Encode };

void bm_phase(benchmark::State& state, Phase phase, Shape shape) {
  const int n = static_cast<int>(state.range(0));
  const auto item = to_buffer(input_text(shape, n));
  calyxo::tokens::TokenStream args;
  calyxo::tokens::TokenStream tokens;
  std::int32_t next = 1;
  if (!calyxo::bridge::decode_input(item.data(), item.size(), next, tokens)) std::abort();
  calyxo::tokens::TokenStream result;
  {
    calyxo::diagnostics::StackGuardScope guard;
    result = calyxo::bridge::expand(calyxo::bridge::MacroId::SerdeAs, args, tokens);
  }
  InstructionCounter counter;
  counter.start();
  for (auto _ : state) {
    switch (phase) {
      case Phase::Decode: {
        calyxo::tokens::TokenStream t;
        std::int32_t h = 1;
        benchmark::DoNotOptimize(calyxo::bridge::decode_input(item.data(), item.size(), h, t).ok());
        break;
      }
      case Phase::Expand: {
        calyxo::diagnostics::StackGuardScope guard;
        auto r = calyxo::bridge::expand(calyxo::bridge::MacroId::SerdeAs, args, tokens);
        benchmark::DoNotOptimize(r.data());
        break;
      }
      case Phase::Encode: {
        std::string out;
        benchmark::DoNotOptimize(calyxo::bridge::encode_output(result, out).ok());
        benchmark::DoNotOptimize(out.data());
        break;
      }
    }
  }
  report_units(state, n, counter.stop());
}

void register_all() {
  const struct {
    const char* name;
    Shape shape;
  } shapes[] = {{"fields", Shape::Fields}, {"depth", Shape::Depth}, {"tuple_depth", Shape::TupleDepth}};
  for (const auto& m : kMacros)
    for (const auto& s : shapes) {
      auto* b = benchmark::RegisterBenchmark((std::string(m.name) + "/" + s.name).c_str(), bm_expand, m, s.shape);
      b->Arg(10)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
    }
  // Beyond the measured sizes: where the stack guard steps in (one run each).
  for (const auto& s : shapes) {
    if (s.shape == Shape::Fields) continue;
    auto* b = benchmark::RegisterBenchmark((std::string("stack_probe/serde_as/") + s.name).c_str(), bm_expand,
                                          kMacros[0], s.shape);
    b->Arg(12000)->Arg(20000)->Arg(100000)->Iterations(1)->Unit(benchmark::kMillisecond);
  }
  const struct {
    const char* name;
    Phase phase;
  } phases[] = {{"decode", Phase::Decode}, {"expand", Phase::Expand}, {"encode", Phase::Encode}};
  for (const auto& p : phases)
    for (const auto& s : shapes) {
      auto* b = benchmark::RegisterBenchmark((std::string("serde_as_phase/") + p.name + "/" + s.name).c_str(), bm_phase,
                                            p.phase, s.shape);
      b->Arg(100)->Arg(10000)->Unit(benchmark::kMicrosecond);
    }
}

struct Main {
  int argc;
  char** argv;
  int rc;
};

void* run_main(void* p) {
  auto* m = static_cast<Main*>(p);
  benchmark::Initialize(&m->argc, m->argv);
  if (benchmark::ReportUnrecognizedArguments(m->argc, m->argv)) {
    m->rc = 1;
    return nullptr;
  }
  register_all();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  m->rc = 0;
  return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  Main m{argc, argv, 1};
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  std::size_t mib = 8;
  if (const char* env = std::getenv("CALYXO_BENCH_STACK_MIB")) mib = std::max(1, std::atoi(env));
  pthread_attr_setstacksize(&attr, mib << 20);
  pthread_t thread;
  if (pthread_create(&thread, &attr, run_main, &m) != 0) {
    std::perror("pthread_create");
    return 1;
  }
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);
  return m.rc;
}
