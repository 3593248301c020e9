// The container fits, the adapter inside does not handle the elements.
use calyxo::{serde_as, BoolAsInt};
use serde::{Deserialize, Serialize};

#[serde_as]
#[derive(Serialize, Deserialize)]
struct Config {
    #[serde_as(as = "Vec<BoolAsInt>")]
    flags: Vec<String>,
}

fn main() {}
