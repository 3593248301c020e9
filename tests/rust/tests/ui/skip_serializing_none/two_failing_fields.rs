use calyxo::skip_serializing_none;

#[skip_serializing_none]
#[derive(serde::Serialize)]
struct S {
    /// Documented.
    #[serialize_always]
    a: u8,
    b: Option<u8>,
    #[serialize_always]
    #[serde(skip_serializing_if)]
    c: Option<u8>,
}

fn main() {}
