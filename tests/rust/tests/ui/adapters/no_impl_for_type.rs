// An adapter of the user's own that handles no type at all yet.
use calyxo::serde_as;
use serde::{Deserialize, Serialize};

struct Unfinished;

#[serde_as]
#[derive(Serialize, Deserialize)]
struct Config {
    #[serde_as(as = "Unfinished")]
    name: String,
}

fn main() {}
