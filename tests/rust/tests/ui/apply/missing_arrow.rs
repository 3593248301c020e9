#[calyxo::apply(Option #[serde(default)])]
#[derive(serde::Serialize)]
struct MissingArrow {
    a: Option<u8>,
}

#[calyxo::apply(Option => #[serde(default)], Vec)]
#[derive(serde::Serialize)]
struct MissingArrowAtEnd {
    a: Option<u8>,
}

#[calyxo::apply(a::b = 1, Option => #[serde(default)])]
#[derive(serde::Serialize)]
struct PathOption {
    a: Option<u8>,
}

fn main() {}
