use calyxo::skip_serializing_none;

#[skip_serializing_none]
#[derive(serde::Serialize)]
struct S<'a> {
    #[serialize_always]
    a: &'a Option<u8>,
}

fn main() {}
