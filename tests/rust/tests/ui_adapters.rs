//! Compile-fail tests: an adapter that does not apply to a field's type is
//! reported with the adapter's and the type's names.

#[test]
fn ui() {
    let t = trybuild::TestCases::new();
    t.compile_fail("tests/ui/adapters/*.rs");
}
