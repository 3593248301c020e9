//! Compiles the C++20 core in `core/` with the platform's C++ compiler
//! (`build/plan.rs`: no dependencies, the compiler found and driven by
//! hand) and writes the bridge protocol's constants for the adapter. A proc
//! macro runs inside the compiler, so everything is built for the host, also
//! under `cargo build --target`.

#[path = "build/plan.rs"]
mod plan;
#[path = "build/protocol.rs"]
mod protocol;

use std::env;
use std::path::{Path, PathBuf};

fn main() {
    let manifest = PathBuf::from(env::var("CARGO_MANIFEST_DIR").expect("CARGO_MANIFEST_DIR"));
    build_core(&manifest, &[]);
}

/// Builds the core of the macro crate in `manifest` into the archive that
/// the link directives name, with `extra` sources as translation units of
/// their own beside it. calyxo-expand's build script includes this file and
/// calls this with its own sources.
pub fn build_core(manifest: &Path, extra: &[PathBuf]) {
    let out_dir = PathBuf::from(env::var("OUT_DIR").expect("OUT_DIR"));
    let core = manifest.join("core");
    println!(
        "cargo:rerun-if-changed={}",
        manifest.join("build.rs").display()
    );
    println!(
        "cargo:rerun-if-changed={}",
        manifest.join("build").display()
    );
    if let Err(e) = protocol::generate(
        &core.join("bridge").join("protocol.h"),
        &out_dir.join("protocol.rs"),
    ) {
        plan::fail(&e);
    }
    plan::build_core(&core, &out_dir, extra);
}
