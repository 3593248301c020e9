use calyxo::skip_serializing_none;

#[skip_serializing_none]
#[derive(serde::Serialize)]
struct S {
    a: Option<u8>,
    #[serialize_always]
    b: u8,
}

fn main() {}
