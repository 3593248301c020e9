use calyxo::serde_as;

#[serde_as]
#[derive(serde::Serialize)]
enum E {
    #[serde_as]
    A,
    /// Doc comments come first.
    #[serde_as(as = "calyxo::Same")]
    B(u8),
    #[serde_as = "x"]
    C,
    #[calyxo::serde_as]
    D,
}

fn main() {}
