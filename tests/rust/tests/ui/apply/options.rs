#[calyxo::apply(krate = "::calyxo", Option => #[serde(default)])]
#[derive(serde::Serialize)]
struct UnknownOption {
    a: Option<u8>,
}

#[calyxo::apply(crate = "::calyxo", crate = "::calyxo", Option => #[serde(default)])]
#[derive(serde::Serialize)]
struct DuplicateOption {
    a: Option<u8>,
}

#[calyxo::apply(type = "x", Option => #[serde(default)])]
#[derive(serde::Serialize)]
struct KeywordOption {
    a: Option<u8>,
}

#[calyxo::apply(crate = "a b", Option => #[serde(default)])]
#[derive(serde::Serialize)]
struct BadCratePath {
    a: Option<u8>,
}

fn main() {}
