//! Compile-fail tests: each message of `apply` at its span.

#[test]
fn ui() {
    let t = trybuild::TestCases::new();
    t.compile_fail("tests/ui/apply/*.rs");
}
