//! Builds the macro crate's C++ core with the macro crate's own build
//! script (the same compiler search, flags, unity units and link
//! directives), and this tool's C++ sources beside it.

#[allow(dead_code)]
#[path = "../../calyxo_macros/build.rs"]
mod core_build;

use std::path::{Path, PathBuf};

/// The tool's translation units; `main.cpp` is the CMake build's entry, the
/// Rust `main` calls `calyxo_expand_main` instead.
const SOURCES: [&str; 3] = ["cli.cpp", "expand.cpp", "items.cpp"];
const HEADERS: [&str; 3] = ["cli.hpp", "expand.hpp", "items.hpp"];

fn main() {
    let here = Path::new(env!("CARGO_MANIFEST_DIR"));
    let macros = here.join("..").join("..").join("calyxo_macros");
    let sources: Vec<PathBuf> = SOURCES.iter().map(|s| here.join(s)).collect();
    for f in SOURCES.iter().chain(HEADERS.iter()) {
        println!("cargo:rerun-if-changed={}", here.join(f).display());
    }
    println!("cargo:rerun-if-changed=build.rs");
    core_build::build_core(&macros, &sources);
}
