// Time adapters on chrono's types while calyxo's feature `chrono` is off.
use calyxo::{serde_as, Rfc3339, Secs};
use serde::{Deserialize, Serialize};

#[serde_as]
#[derive(Serialize, Deserialize)]
struct Event {
    #[serde_as(as = "Rfc3339")]
    at: chrono::DateTime<chrono::Utc>,
    #[serde_as(as = "Option<Secs>")]
    took: Option<chrono::Duration>,
}

fn main() {}
