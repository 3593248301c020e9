use calyxo::serde_as;

#[serde_as(crat = "x")]
#[derive(serde::Serialize)]
struct UnknownWithSuggestion {
    #[serde_as]
    a: u8,
}

#[serde_as(unknown = 1)]
#[derive(serde::Serialize)]
struct Unknown {
    a: u8,
}

#[serde_as(= x)]
#[derive(serde::Serialize)]
struct NotAnItem {
    a: u8,
}

#[serde_as(crate = "::calyxo", schemars, crate = "::calyxo")]
#[derive(serde::Serialize)]
struct Duplicate {
    a: u8,
}

#[serde_as(crate = "a b", schemars = "no")]
#[derive(serde::Serialize)]
struct BadValues {
    a: u8,
}

fn main() {}
