//! Compile-fail tests: each message of `skip_serializing_none` at its span.

#[test]
fn ui() {
    let t = trybuild::TestCases::new();
    t.compile_fail("tests/ui/skip_serializing_none/*.rs");
}
