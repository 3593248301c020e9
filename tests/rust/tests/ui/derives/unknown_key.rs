use calyxo::SerializeDisplay;

#[derive(SerializeDisplay)]
#[calyxo(crat = "::calyxo")]
struct Misspelled;

#[derive(SerializeDisplay)]
#[calyxo(path = "::calyxo")]
struct Unrelated;

fn main() {}
