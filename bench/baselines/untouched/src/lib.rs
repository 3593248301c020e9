//! The floor of any attribute macro: hands the item back untouched, so all
//! that is measured is the compiler's own cost of calling a macro (turning
//! the item into tokens, crossing the bridge, parsing the result again).

extern crate proc_macro;

use proc_macro::TokenStream;

#[proc_macro_attribute]
pub fn untouched(_args: TokenStream, item: TokenStream) -> TokenStream {
    item
}
