//! The marker derive emits nothing and makes `serde_as` and `calyxo`
//! attributes inert on the item, its fields and its variants.

#[derive(calyxo::__private_consume_serde_as_attributes)]
#[serde_as(anything = "goes")]
#[calyxo(crate = "::calyxo")]
struct Plain {
    #[serde_as(as = "X")]
    #[calyxo(skip_apply)]
    a: u8,
    b: (u16, [u8; 2]),
}

#[derive(calyxo::__private_consume_serde_as_attributes)]
enum Choice {
    #[serde_as]
    #[calyxo]
    A(#[serde_as(as = "Y")] u8),
    B {
        #[serde_as(as = "Z")]
        x: String,
    },
    C,
}

#[derive(::calyxo::__private_consume_serde_as_attributes)]
struct Generic<'a, T: Clone + 'a, const N: usize>(#[serde_as(x)] &'a [T; N]);

#[test]
fn marker_derive_adds_nothing() {
    let p = Plain {
        a: 1,
        b: (2, [3, 4]),
    };
    assert_eq!(p.a + p.b.1[0], 4);
    assert_eq!(p.b.0, 2);
    let cs = [Choice::A(1), Choice::B { x: "x".into() }, Choice::C];
    let n: usize = cs
        .iter()
        .map(|c| match c {
            Choice::A(v) => *v as usize,
            Choice::B { x } => x.len(),
            Choice::C => 0,
        })
        .sum();
    assert_eq!(n, 2);
    let g = Generic(&[1u8, 2]);
    assert_eq!(g.0.len(), 2);
}
