use calyxo::DeserializeFromStr;

#[derive(DeserializeFromStr)]
#[calyxo(crate = "::calyxo")]
#[calyxo(crate = "::calyxo")]
struct Twice;

fn main() {}
