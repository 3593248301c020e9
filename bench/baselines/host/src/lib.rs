//! Only here to make cargo build the baseline macros as host dependencies,
//! the way calyxo_macros is built for the calyxo runtime.

pub use bench_inert::{Deserialize, Serialize};
pub use bench_probe::{probe_rebuild, probe_text, probe_walk};
pub use bench_syn_roundtrip::syn_roundtrip;
pub use bench_untouched::untouched;
