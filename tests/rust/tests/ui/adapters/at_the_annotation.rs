// An adapter that does not fit its field is reported at the field's own
// annotation too, not only at the derive; a fitting one adds nothing.
use std::time::Duration;

use calyxo::{serde_as, Hex, Secs};
use serde::{Deserialize, Serialize};

#[serde_as]
#[derive(Serialize, Deserialize)]
struct Config {
    #[serde_as(as = "Hex")]
    color: u32,
    #[serde_as(as = "Secs")]
    timeout: String,
    #[serde_as(as = "Secs")]
    fine: Duration,
}

fn main() {}
