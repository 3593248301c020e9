//! Compile-fail tests: the option errors of `SerializeDisplay` and
//! `DeserializeFromStr` at their spans.

#[test]
fn ui() {
    let t = trybuild::TestCases::new();
    t.compile_fail("tests/ui/derives/*.rs");
}
