// An adapter for the value on an optional field: the adapter must be
// wrapped in `Option` too.
use calyxo::{serde_as, DisplayFromStr};
use serde::{Deserialize, Serialize};

#[serde_as]
#[derive(Serialize, Deserialize)]
struct Config {
    #[serde_as(as = "DisplayFromStr")]
    port: Option<u32>,
}

fn main() {}
