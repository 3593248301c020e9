#[calyxo::apply(Option => #[serde(default)] Vec<_> => #[serde(default)])]
#[derive(serde::Serialize)]
struct MissingComma {
    a: Option<u8>,
}

fn main() {}
