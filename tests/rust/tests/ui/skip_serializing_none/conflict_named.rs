use calyxo::skip_serializing_none;

#[skip_serializing_none]
#[derive(serde::Serialize)]
struct S {
    #[serde(default, skip_serializing_if = "Option::is_some")]
    #[serialize_always]
    a: Option<u8>,
}

fn main() {}
