// An adapter for a container on a plain field.
use calyxo::{serde_as, DisplayFromStr};
use serde::{Deserialize, Serialize};

#[serde_as]
#[derive(Serialize, Deserialize)]
struct Config {
    #[serde_as(as = "Vec<DisplayFromStr>")]
    port: u16,
}

fn main() {}
