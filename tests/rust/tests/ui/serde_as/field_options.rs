use calyxo::serde_as;

#[serde_as]
#[derive(serde::Serialize)]
struct S {
    #[serde_as(as = "calyxo::Same")]
    #[serde_as(as = "calyxo::Same")]
    a: u8,
    #[serde_as(serialise_as = "calyxo::Same")]
    b: u8,
    #[serde_as(as = "Vec<")]
    c: u8,
    #[serde_as = "calyxo::Same"]
    d: u8,
}

fn main() {}
