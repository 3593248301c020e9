//! Detects compiler features newer than the minimum supported Rust version
//! and turns them on through `cfg` flags, so the crate builds on old
//! compilers and gives better diagnostics on new ones.

use std::env;
use std::process::Command;

fn main() {
    println!("cargo:rerun-if-env-changed=RUSTC");
    let minor = rustc_minor_version();
    // Cargo 1.80 and newer check `cfg` names against a declared list; older
    // ones warn about the declaration, so it is only made for new ones.
    if minor.map_or(false, |minor| minor >= 80) {
        println!("cargo:rustc-check-cfg=cfg(calyxo_diagnostic_namespace)");
    }
    // `#[diagnostic::on_unimplemented]` is stable from Rust 1.78.
    if minor.map_or(false, |minor| minor >= 78) {
        println!("cargo:rustc-cfg=calyxo_diagnostic_namespace");
    }
}

/// The minor version of the compiler cargo builds with, from `rustc
/// --version` ("rustc 1.78.0 (9b00956e5 2024-04-29)"); `None` if it cannot
/// be told, which keeps every newer feature off.
fn rustc_minor_version() -> Option<u32> {
    let rustc = env::var_os("RUSTC").unwrap_or_else(|| "rustc".into());
    let output = Command::new(rustc).arg("--version").output().ok()?;
    let text = String::from_utf8(output.stdout).ok()?;
    let version = text.split_whitespace().nth(1)?;
    let mut parts = version.split('.');
    if parts.next()? != "1" {
        return None;
    }
    parts.next()?.parse().ok()
}
