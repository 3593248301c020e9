// Two failures of one field have no single place: both at the call site.
use calyxo::serde_as;

#[serde_as]
#[derive(serde::Serialize, serde::Deserialize)]
struct Serialize {
    #[serde_as(as = "calyxo::Same", serialize_as = "calyxo::Same")]
    #[serde(with = "m")]
    a: u8,
}

#[calyxo::serde_as]
#[derive(serde::Serialize, serde::Deserialize)]
enum Deserialize {
    A(
        #[serde(deserialize_with = "f")]
        #[serde_as(as = "calyxo::Same", deserialize_as = "calyxo::Same")]
        u8,
    ),
}

fn main() {}
