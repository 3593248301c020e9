// A collection adapter on a field that is not a collection.
use calyxo::{serde_as, CommaSeparated};
use serde::{Deserialize, Serialize};

#[serde_as]
#[derive(Serialize, Deserialize)]
struct Query {
    #[serde_as(as = "CommaSeparated")]
    ids: String,
}

fn main() {}
