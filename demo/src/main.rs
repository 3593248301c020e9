//! A small program that uses the calyxo macros and prints its JSON.

fn main() {
    println!("calyxo demo");
}
