use calyxo::skip_serializing_none;

// `serialize_always` is removed before the conflict is reported, so the
// message points at the `serde` attribute.
#[skip_serializing_none]
#[derive(serde::Serialize)]
struct S {
    #[serialize_always]
    #[serde(skip_serializing_if = "Option::is_some")]
    a: Option<u8>,
}

fn main() {}
