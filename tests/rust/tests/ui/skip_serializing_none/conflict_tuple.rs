use calyxo::skip_serializing_none;

#[skip_serializing_none]
#[derive(serde::Serialize)]
struct S(
    #[serialize_always]
    #[serde(skip_serializing_if = "Option::is_some")]
    Option<u8>,
    u8,
);

fn main() {}
