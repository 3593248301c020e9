use calyxo::serde_as;

#[serde_as]
#[derive(serde::Serialize, serde::Deserialize)]
struct S {
    #[serde_as(as = "calyxo::DisplayFromStr")]
    #[serde(with = "m")]
    a: u8,
    #[serde(serialize_with = "f")]
    #[serde_as(deserialize_as = "calyxo::DisplayFromStr")]
    b: u8,
}

fn main() {}
