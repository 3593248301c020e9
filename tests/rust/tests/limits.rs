//! Deep nesting through the real compiler, at the depths rustc itself gets
//! through: about 3,000 nested generic arguments and 10,000 parentheses in a
//! field type. The programs are generated here and built and run by
//! trybuild.
//!
//! serde's own derive cannot take types this deep, so the deep fields carry
//! `#[cfg(any())]`: the attribute macros see and rewrite them, and the
//! compiler removes them before serde's derive runs. `apply` shows that it
//! matched a deep type by giving the field that very `cfg`.

use std::fs;
use std::path::PathBuf;

const GENERICS: usize = 3000;
const PARENS: usize = 10000;
// rustc's own type checking of a generic default this deep is slow (about
// 15 s at 3,000 levels); the derives only copy their generics.
const DERIVE_DEPTH: usize = 1000;

fn nest(open: &str, inner: &str, close: &str, n: usize) -> String {
    format!("{}{}{}", open.repeat(n), inner, close.repeat(n))
}

fn programs() -> Vec<(&'static str, String)> {
    let generics = nest("Vec<", "u8", ">", GENERICS);
    let generics_as = nest("Vec<", "_", ">", GENERICS);
    let parens = nest("(", "u8", ")", PARENS);
    let parens_as = nest("(", "_", ")", PARENS);
    let slices = nest("[", "u8", "]", PARENS);
    let tuples = nest("(", "u8", ",)", GENERICS);
    let references = format!("{}u8", "&'static ".repeat(GENERICS));
    vec![
        (
            "skip_serializing_none",
            format!(
                r##"
#![allow(unused_parens, dead_code)]
#[calyxo::skip_serializing_none]
#[derive(serde::Serialize)]
struct S {{
    a: Option<u8>,
    #[cfg(any())]
    g: Option<{generics}>,
    #[cfg(any())]
    p: Option<{parens}>,
    #[cfg(any())]
    s: Option<{slices}>,
    #[cfg(any())]
    t: {tuples},
    #[cfg(any())]
    r: {references},
}}

fn main() {{
    assert_eq!(serde_json::to_string(&S {{ a: None }}).unwrap(), "{{}}");
}}
"##
            ),
        ),
        (
            "serde_as",
            format!(
                r##"
#![allow(unused_parens, dead_code)]
#[calyxo::serde_as]
#[derive(serde::Serialize)]
struct S {{
    #[serde_as(as = "calyxo::DisplayFromStr")]
    a: u8,
    #[cfg(any())]
    #[serde_as(as = "{generics_as}")]
    g: {generics},
    #[cfg(any())]
    #[serde_as(as = "{parens_as}")]
    p: {parens},
}}

fn main() {{
    assert_eq!(serde_json::to_string(&S {{ a: 5 }}).unwrap(), r#"{{"a":"5"}}"#);
}}
"##
            ),
        ),
        (
            "apply",
            format!(
                r##"
#![allow(unused_parens, dead_code)]
#[calyxo::apply(
    {generics_as} => #[cfg(any())],
    {parens_as} => #[cfg(any())],
    {slices} => #[cfg(any())],
    {tuples} => #[cfg(any())],
)]
struct S {{
    a: u8,
    g: {generics},
    p: {parens},
    s: {slices},
    t: {tuples},
}}

fn main() {{
    // Compiles only if every deep field was matched and removed.
    let s = S {{ a: 1 }};
    assert_eq!(s.a, 1);
}}
"##
            ),
        ),
        (
            "derives",
            format!(
                r##"
#![allow(unused_parens, dead_code)]
#[derive(calyxo::SerializeDisplay, calyxo::DeserializeFromStr)]
struct D<T = {generics}>(T)
where
    {parens}: Sized;

impl<T> core::fmt::Display for D<T> {{
    fn fmt(&self, f: &mut core::fmt::Formatter<'_>) -> core::fmt::Result {{
        f.write_str("d")
    }}
}}

impl<T: Default> core::str::FromStr for D<T> {{
    type Err = core::convert::Infallible;
    fn from_str(_: &str) -> Result<Self, Self::Err> {{
        Ok(D(T::default()))
    }}
}}

fn main() {{
    assert_eq!(serde_json::to_string(&D(1u8)).unwrap(), r#""d""#);
    let _: D<u8> = serde_json::from_str(r#""d""#).unwrap();
}}
"##,
                generics = nest("Vec<", "u8", ">", DERIVE_DEPTH),
                parens = nest("(", "u8", ")", DERIVE_DEPTH),
            ),
        ),
    ]
}

#[test]
fn deep_types_expand_through_the_compiler() {
    let dir = PathBuf::from(env!("CARGO_TARGET_TMPDIR")).join("limits");
    fs::create_dir_all(&dir).unwrap();
    let t = trybuild::TestCases::new();
    for (name, source) in programs() {
        let path = dir.join(format!("{}.rs", name));
        // Unchanged files keep trybuild's build of them fresh.
        if fs::read_to_string(&path).ok().as_deref() != Some(source.as_str()) {
            fs::write(&path, &source).unwrap();
        }
        t.pass(&path);
    }
}
