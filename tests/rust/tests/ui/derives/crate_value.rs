use calyxo::DeserializeFromStr;

#[derive(DeserializeFromStr)]
#[calyxo(crate = 5)]
struct Number;

#[derive(DeserializeFromStr)]
#[calyxo(crate = "not a path")]
struct Spaces;

// Quotes and backslashes of the value reach the message unchanged.
#[derive(DeserializeFromStr)]
#[calyxo(crate = "a\\b", crate = "c")]
struct Backslash;

#[derive(DeserializeFromStr)]
#[calyxo(crate = "\"quoted\"")]
struct Quotes;

fn main() {}
