#[calyxo::apply(Option => #[serde(default)], => #[serde(default)])]
#[derive(serde::Serialize)]
struct MissingType {
    a: Option<u8>,
}

#[calyxo::apply([u8; ] => #[serde(default)])]
#[derive(serde::Serialize)]
struct BadArray {
    a: [u8; 1],
}

fn main() {}
