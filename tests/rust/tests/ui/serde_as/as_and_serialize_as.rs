use calyxo::serde_as;

#[serde_as]
#[derive(serde::Serialize, serde::Deserialize)]
struct S(
    u8,
    #[serde_as(serialize_as = "calyxo::Same", as = "calyxo::Same")] pub u8,
);

fn main() {}
