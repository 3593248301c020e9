// Written below serde's derive, the macros come too late: each says so in a
// warning at the macro (made an error here so that the snapshot shows it).
// A serde derive still on the item, also under `cfg_attr`, is the right
// order and warns of nothing.
#![deny(deprecated)]

use calyxo::{serde_as, skip_serializing_none, DisplayFromStr};
use serde::Serialize;

#[derive(Serialize)]
#[serde_as]
struct Below {
    #[serde_as(as = "DisplayFromStr")]
    port: u16,
}

#[derive(Serialize)]
#[skip_serializing_none]
enum AlsoBelow {
    A { port: Option<u16> },
}

#[serde_as]
#[cfg_attr(all(), derive(Serialize))]
struct Above {
    #[serde_as(as = "DisplayFromStr")]
    port: u16,
}

#[skip_serializing_none]
#[derive(serde::Serialize)]
struct AlsoAbove {
    port: Option<u16>,
}

fn main() {}
