// Our own field namespace: a key other than `skip_apply` is an error at the
// key (with a suggestion when one is close), so a misspelt opt-out does not
// silently leave the field to the rules.
use calyxo::apply;
use serde::Serialize;

#[apply(u8 => #[serde(rename = "x")])]
#[derive(Serialize)]
struct Config {
    #[calyxo(skip_aply)]
    a: u8,
    #[calyxo(skip_apply, bogus = 3)]
    b: u8,
    #[calyxo(skip_apply = true)]
    c: u8,
}

fn main() {}
