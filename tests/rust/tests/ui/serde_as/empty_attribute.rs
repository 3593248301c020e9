use calyxo::serde_as;

#[serde_as]
#[derive(serde::Serialize)]
struct S {
    #[serde_as]
    a: u8,
    /// A doc comment is the field's first token.
    #[serde_as()]
    b: u8,
    #[serde_as(no_default)]
    c: Option<u8>,
    d: u8,
}

fn main() {}
