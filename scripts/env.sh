# Sourced by the project's scripts: puts the Rust toolchain on PATH and, on a
# machine whose only crate source is Debian's packaged crates, points cargo at
# them (offline) through a private CARGO_HOME. A machine with a normal
# registry keeps its own cargo configuration.
CALYXO_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
export CALYXO_ROOT
if ! command -v cargo >/dev/null 2>&1 && [ -x "$HOME/.cargo/bin/cargo" ]; then
  export PATH="$HOME/.cargo/bin:$PATH"
fi
# Rust crates the tests and the demo need, from Debian's packages.
CALYXO_DEB_CRATES="librust-serde-dev librust-serde-derive-dev librust-serde-json-dev librust-trybuild-dev librust-chrono-dev librust-time-dev librust-indexmap-dev librust-smallvec-dev librust-bincode-dev librust-rmp-serde-dev librust-serde-test-dev librust-proc-macro2-dev librust-toml-dev librust-serde-yaml-dev librust-ron-dev librust-serde-cbor-dev librust-csv-dev librust-serde-urlencoded-dev librust-serde-xml-rs-dev librust-hashbrown-dev"
# The Windows run (scripts/windows.sh) needs MinGW-w64's g++ with POSIX
# threads, GoogleTest's sources to build with it, and Wine.
CALYXO_DEB_TOOLS="g++ cmake make libgtest-dev ccache clang libc++-dev libc++abi-dev g++-mingw-w64-x86-64-posix googletest wine64"
# Installed when the distribution has them; the tests that need them are
# skipped otherwise.
CALYXO_DEB_OPTIONAL=""

calyxo_install() {
  local missing=""
  for p in $CALYXO_DEB_CRATES $CALYXO_DEB_TOOLS "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
  done
  if [ -n "$missing" ]; then
    echo "installing:$missing" >&2
    local sudo=""
    [ "$(id -u)" = 0 ] || sudo="sudo"
    $sudo apt-get update -qq >&2 && DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq $missing >&2
  fi
  local optional=""
  for p in $CALYXO_DEB_OPTIONAL; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || optional="$optional $p"
  done
  if [ -n "$optional" ] && command -v apt-get >/dev/null 2>&1; then
    echo "installing if available:$optional" >&2
    local sudo=""
    [ "$(id -u)" = 0 ] || sudo="sudo"
    { [ -n "$missing" ] || $sudo apt-get update -qq >&2; } &&
      DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq $optional >&2 ||
      echo "not installed:$optional (the checks that need it are skipped)" >&2
  fi
  if ! command -v cargo >/dev/null 2>&1; then
    echo "cargo not found: install a Rust toolchain (rustup, or Debian's cargo)" >&2
    return 1
  fi
  calyxo_cargo_offline
}

# Points cargo at Debian's packaged crates, offline, through a private
# CARGO_HOME. Runs when this file is sourced and again after calyxo_install,
# since on a fresh machine the packaged crates only appear once it has run.
calyxo_cargo_offline() {
  [ -z "${CALYXO_USE_DEFAULT_REGISTRY:-}" ] || return 0
  [ -z "${CALYXO_KEEP_CARGO_HOME:-}" ] || return 0
  [ -z "${CALYXO_CARGO_HOME_SET:-}" ] || return 0
  [ -d /usr/share/cargo/registry ] || return 0
  CALYXO_CARGO_HOME="$CALYXO_ROOT/.build/cargo-home"
  mkdir -p "$CALYXO_CARGO_HOME"
  cat > "$CALYXO_CARGO_HOME/config.toml" <<CFG
[source.crates-io]
replace-with = "debian-packages"
[source.debian-packages]
directory = "/usr/share/cargo/registry"
[net]
offline = true
CFG
  export CARGO_HOME="$CALYXO_CARGO_HOME"
  export CALYXO_CARGO_HOME_SET=1
}
calyxo_cargo_offline
