use calyxo::serde_as;

#[serde_as]
#[derive(serde::Serialize, serde::Deserialize)]
struct S {
    #[serde_as(as = "calyxo::Same", deserialize_as = "calyxo::Same")]
    a: u8,
    // With all three, only the `deserialize_as` conflict is reported.
    #[serde_as(as = "X", deserialize_as = "Y", serialize_as = "Z")]
    b: u8,
}

fn main() {}
