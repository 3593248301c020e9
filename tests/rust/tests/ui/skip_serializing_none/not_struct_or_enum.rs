use calyxo::skip_serializing_none;

#[skip_serializing_none]
union U {
    a: u8,
}

#[skip_serializing_none]
fn f() {}

fn main() {}
