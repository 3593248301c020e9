// The check follows the item's generics, each direction on its own (only
// `Serialize` is derived here, and `serialize_as` checks serializing only),
// compositions, enum variants, misspelt adapter names and `apply` rules.
use std::time::Duration;

use calyxo::{apply, serde_as, Hex, Secs};
use serde::Serialize;

#[serde_as]
#[derive(Serialize)]
enum Event<'a, T, const N: usize>
where
    T: Clone,
{
    Tick {
        #[serde_as(serialize_as = "Vec<Hex>")]
        ids: Vec<u16>,
        // Depends on `T`: left to serde's derive.
        #[serde_as(as = "Vec<Hex>")]
        other: Vec<T>,
        #[serde_as(as = "[Hex; N]")]
        fits: [[u8; 4]; N],
    },
    Named(#[serde_as(as = "DisplayFromString")] &'a str),
    Quiet,
}

#[apply(u32 => #[serde_as(as = "Secs")])]
#[calyxo::serde_as]
#[derive(Serialize)]
struct Applied {
    n: u32,
    #[serde_as(deserialize_as = "Secs")]
    unused_direction: u64,
    #[serde_as(as = "Secs")]
    fine: Duration,
}

fn main() {}
