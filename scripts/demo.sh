#!/usr/bin/env bash
# Installs what is missing, then builds and runs the demo program, which
# uses the calyxo macros and prints its JSON.
set -eu
source "$(dirname "${BASH_SOURCE[0]}")/env.sh"
calyxo_install
cd "$CALYXO_ROOT"
cargo run -q -p calyxo_demo
