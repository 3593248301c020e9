// Two fields of one item that pair the same adapter with the same type share
// one check: its error is at the first field's annotation, beside serde's own
// at the derive.
use calyxo::{serde_as, Hex};
use serde::Serialize;

#[serde_as]
#[derive(Serialize)]
struct Colors {
    #[serde_as(as = "Hex")]
    fg: u32,
    #[serde_as(as = "Hex")]
    bg: u32,
}

fn main() {}
