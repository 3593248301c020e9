//! Compile-fail tests: each message of `serde_as` at its span.

#[test]
fn ui() {
    let t = trybuild::TestCases::new();
    t.compile_fail("tests/ui/serde_as/*.rs");
}
