//! calyxo's runtime with the syn-based macros in place of calyxo_macros.

pub use bench_syn_serde_as::{serde_as, skip_serializing_none};
pub use calyxo_adapters::*;
