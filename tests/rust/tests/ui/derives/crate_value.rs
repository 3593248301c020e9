use calyxo::DeserializeFromStr;

#[derive(DeserializeFromStr)]
#[calyxo(crate = 5)]
struct Number;

#[derive(DeserializeFromStr)]
#[calyxo(crate = "not a path")]
struct Spaces;

fn main() {}
