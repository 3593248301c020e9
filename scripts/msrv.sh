#!/usr/bin/env bash
# Builds calyxo_macros and calyxo with Debian 12's own toolchain (rustc
# 1.63, the minimum supported Rust version), with and without its optional
# integrations, in a scratch copy so that the
# workspace's lock file (written by a newer cargo) stays out of the way.
set -eu
source "$(dirname "${BASH_SOURCE[0]}")/env.sh"
if [ ! -x /usr/bin/cargo ] || [ ! -x /usr/bin/rustc ]; then
  calyxo_install rustc cargo
fi
work="$CALYXO_ROOT/.build/msrv"
rm -rf "$work/src"
mkdir -p "$work/src"
cp -r "$CALYXO_ROOT/calyxo_macros" "$CALYXO_ROOT/calyxo_adapters" "$CALYXO_ROOT/calyxo" "$work/src/"
cat > "$work/src/Cargo.toml" <<TOML
[workspace]
members = ["calyxo_macros", "calyxo_adapters", "calyxo"]
TOML
cd "$work/src"
/usr/bin/rustc --version
CARGO_TARGET_DIR="$work/target" RUSTC=/usr/bin/rustc /usr/bin/cargo build --offline -p calyxo
# The optional integrations too: their crates must build with the old
# toolchain at the versions the lock file picks.
CARGO_TARGET_DIR="$work/target" RUSTC=/usr/bin/rustc /usr/bin/cargo build --offline -p calyxo --all-features
