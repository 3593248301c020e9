use calyxo::skip_serializing_none;

#[skip_serializing_none]
#[derive(serde::Serialize)]
enum E {
    A(#[serialize_always] u8, Option<u8>),
    B,
    C {
        #[serialize_always]
        c: String,
    },
}

fn main() {}
