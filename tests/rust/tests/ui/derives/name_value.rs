use calyxo::SerializeDisplay;

#[derive(SerializeDisplay)]
#[calyxo = "::calyxo"]
enum Color {
    Red,
}

fn main() {}
