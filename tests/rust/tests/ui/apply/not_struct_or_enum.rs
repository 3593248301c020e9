#[calyxo::apply(_ => #[serde(default)])]
fn not_a_struct() {}

fn main() {}
