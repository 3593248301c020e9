//! Procedural macros of [calyxo](https://docs.rs/calyxo).
//!
//! This crate is the compiler-facing half of calyxo: a thin host adapter
//! that hands each macro call's tokens to a C++20 core compiled by the build
//! script, and rebuilds the tokens the core returns. Use the macros through
//! the `calyxo` crate, which re-exports them together with the runtime
//! items their generated code names.
//!
//! ```
//! # use calyxo_macros as _;
//! ```

extern crate proc_macro;

use proc_macro::{Delimiter, Group, Ident, Literal, Punct, Spacing, Span, TokenStream, TokenTree};

extern "C" {
    fn calyxo_expand(
        id: u32,
        args: *const u8,
        args_len: usize,
        item: *const u8,
        item_len: usize,
        out: *mut *mut u8,
        out_len: *mut usize,
    ) -> i32;
    fn calyxo_free(buf: *mut u8, len: usize);
}

/// Adds `#[serde(skip_serializing_if = "Option::is_none")]` to every field
/// whose type is spelled `Option`; see the `calyxo` crate for the details.
#[proc_macro_attribute]
pub fn skip_serializing_none(args: TokenStream, item: TokenStream) -> TokenStream {
    run(0, args, item)
}

/// Translates `#[serde_as(as = "...")]` field annotations into serde's
/// `with` annotations routed through `calyxo::As`; see the `calyxo` crate.
#[proc_macro_attribute]
pub fn serde_as(args: TokenStream, item: TokenStream) -> TokenStream {
    run(1, args, item)
}

/// Derives `Deserialize` through the type's `FromStr` implementation; see
/// the `calyxo` crate.
#[proc_macro_derive(DeserializeFromStr, attributes(calyxo))]
pub fn derive_deserialize_fromstr(item: TokenStream) -> TokenStream {
    run(2, TokenStream::new(), item)
}

/// Derives `Serialize` through the type's `Display` implementation; see the
/// `calyxo` crate.
#[proc_macro_derive(SerializeDisplay, attributes(calyxo))]
pub fn derive_serialize_display(item: TokenStream) -> TokenStream {
    run(3, TokenStream::new(), item)
}

/// Emits nothing; declares `serde_as` and `calyxo` as inert helper
/// attributes of the item, its fields and variants.
#[doc(hidden)]
#[proc_macro_derive(__private_consume_serde_as_attributes, attributes(serde_as, calyxo))]
pub fn __private_consume_serde_as_attributes(_item: TokenStream) -> TokenStream {
    // The output is always empty: the item need not cross into the core,
    // which would only read it to drop it (serde_as and apply append this
    // derive to every item they return, so the saving is per item).
    TokenStream::new()
}

/// Adds attributes to every field whose type matches a pattern; see the
/// `calyxo` crate.
#[proc_macro_attribute]
pub fn apply(args: TokenStream, item: TokenStream) -> TokenStream {
    run(5, args, item)
}

/// The input tokens by span handle (handle n is entry n - 1).
struct Input {
    trees: Vec<TokenTree>,
    spans: Vec<Span>,
}

fn run(id: u32, args: TokenStream, item: TokenStream) -> TokenStream {
    let mut input = Input {
        trees: Vec::new(),
        spans: Vec::new(),
    };
    let mut args_buf = Vec::new();
    let mut item_buf = Vec::new();
    encode(args, &mut args_buf, &mut input);
    encode(item, &mut item_buf, &mut input);
    let mut out: *mut u8 = std::ptr::null_mut();
    let mut out_len: usize = 0;
    // SAFETY: the buffers outlive the call; the core writes a buffer it
    // allocated into `out`, which is released with `calyxo_free` below.
    let status = unsafe {
        calyxo_expand(
            id,
            args_buf.as_ptr(),
            args_buf.len(),
            item_buf.as_ptr(),
            item_buf.len(),
            &mut out,
            &mut out_len,
        )
    };
    let bytes: &[u8] = if out.is_null() {
        &[]
    } else {
        // SAFETY: the core returned `out_len` initialised bytes at `out`.
        unsafe { std::slice::from_raw_parts(out, out_len) }
    };
    let result = if status == 0 {
        decode(bytes, &input)
    } else {
        let msg = String::from_utf8_lossy(bytes);
        Err(format!("internal error of calyxo_macros: {}", msg))
    };
    if !out.is_null() {
        // SAFETY: `out` came from `calyxo_expand` and is freed once.
        unsafe { calyxo_free(out, out_len) };
    }
    match result {
        Ok(ts) => ts,
        Err(msg) => compile_error(&msg, Span::call_site()),
    }
}

fn delimiter_code(d: Delimiter) -> u8 {
    match d {
        Delimiter::Parenthesis => 0,
        Delimiter::Brace => 1,
        Delimiter::Bracket => 2,
        Delimiter::None => 3,
    }
}

fn put_u32(buf: &mut Vec<u8>, v: u32) {
    buf.extend_from_slice(&v.to_le_bytes());
}

fn put_text(buf: &mut Vec<u8>, s: &str) {
    put_u32(buf, s.len() as u32);
    buf.extend_from_slice(s.as_bytes());
}

/// Writes `stream` in preorder without recursion: nesting is as deep as the
/// user's code.
fn encode(stream: TokenStream, buf: &mut Vec<u8>, input: &mut Input) {
    let mut stack = vec![stream.into_iter()];
    while let Some(iter) = stack.last_mut() {
        let tt = match iter.next() {
            Some(tt) => tt,
            None => {
                stack.pop();
                if !stack.is_empty() {
                    buf.push(4);
                }
                continue;
            }
        };
        match &tt {
            TokenTree::Group(g) => {
                buf.push(3);
                buf.push(delimiter_code(g.delimiter()));
                input.spans.push(g.span_open());
                stack.push(g.stream().into_iter());
            }
            TokenTree::Ident(i) => {
                let text = i.to_string();
                buf.push(0);
                match text.strip_prefix("r#") {
                    Some(rest) => {
                        buf.push(1);
                        put_text(buf, rest);
                    }
                    None => {
                        buf.push(0);
                        put_text(buf, &text);
                    }
                }
                input.spans.push(i.span());
            }
            TokenTree::Punct(p) => {
                buf.push(1);
                let c = p.as_char();
                buf.push(if c.is_ascii() { c as u8 } else { b'?' });
                buf.push(u8::from(p.spacing() == Spacing::Joint));
                input.spans.push(p.span());
            }
            TokenTree::Literal(l) => {
                buf.push(2);
                put_text(buf, &l.to_string());
                input.spans.push(l.span());
            }
        }
        input.trees.push(tt);
    }
}

struct Reader<'a> {
    bytes: &'a [u8],
    pos: usize,
}

impl<'a> Reader<'a> {
    fn u8(&mut self) -> Result<u8, String> {
        let b = *self.bytes.get(self.pos).ok_or_else(truncated)?;
        self.pos += 1;
        Ok(b)
    }
    fn u32(&mut self) -> Result<u32, String> {
        let end = self.pos + 4;
        let b = self.bytes.get(self.pos..end).ok_or_else(truncated)?;
        self.pos = end;
        Ok(u32::from_le_bytes([b[0], b[1], b[2], b[3]]))
    }
    fn text(&mut self) -> Result<&'a str, String> {
        let n = self.u32()? as usize;
        let end = self.pos + n;
        let b = self.bytes.get(self.pos..end).ok_or_else(truncated)?;
        self.pos = end;
        std::str::from_utf8(b).map_err(|_| "output text is not UTF-8".to_string())
    }
}

fn truncated() -> String {
    "truncated output buffer".to_string()
}

impl Input {
    fn span(&self, handle: u32) -> Span {
        match handle.checked_sub(1) {
            None => Span::call_site(),
            Some(i) => self
                .spans
                .get(i as usize)
                .copied()
                .unwrap_or_else(Span::call_site),
        }
    }
    fn group_span(&self, handle: u32) -> Span {
        match handle.checked_sub(1) {
            None => Span::call_site(),
            Some(i) => match self.trees.get(i as usize) {
                Some(tt) => tt.span(),
                None => Span::call_site(),
            },
        }
    }
}

fn decode(bytes: &[u8], input: &Input) -> Result<TokenStream, String> {
    let mut r = Reader { bytes, pos: 0 };
    // Open groups: delimiter, span and the trees collected so far.
    let mut stack: Vec<(Delimiter, Span, Vec<TokenTree>)> = Vec::new();
    let mut top: Vec<TokenTree> = Vec::new();
    while r.pos < bytes.len() {
        let tag = r.u8()?;
        let tt: TokenTree = match tag {
            0 => {
                let raw = r.u8()? != 0;
                let span = input.span(r.u32()?);
                let text = r.text()?;
                if raw {
                    Ident::new_raw(text, span).into()
                } else {
                    Ident::new(text, span).into()
                }
            }
            1 => {
                let c = r.u8()? as char;
                let spacing = if r.u8()? != 0 {
                    Spacing::Joint
                } else {
                    Spacing::Alone
                };
                let span = input.span(r.u32()?);
                let mut p = Punct::new(c, spacing);
                p.set_span(span);
                p.into()
            }
            2 => {
                let span = input.span(r.u32()?);
                let text = r.text()?;
                let mut lit: Literal = text
                    .parse()
                    .map_err(|_| format!("invalid literal `{}` in output", text))?;
                lit.set_span(span);
                lit.into()
            }
            3 => {
                let d = match r.u8()? {
                    0 => Delimiter::Parenthesis,
                    1 => Delimiter::Brace,
                    2 => Delimiter::Bracket,
                    _ => Delimiter::None,
                };
                let span = input.group_span(r.u32()?);
                let outer = std::mem::take(&mut top);
                stack.push((d, span, outer));
                continue;
            }
            4 => {
                let (d, span, outer) = stack.pop().ok_or("unbalanced output buffer")?;
                let inner = std::mem::replace(&mut top, outer);
                let mut g = Group::new(d, inner.into_iter().collect());
                g.set_span(span);
                g.into()
            }
            5 => {
                let h = r.u32()?;
                let i = h.checked_sub(1).ok_or("bad reference in output")? as usize;
                input
                    .trees
                    .get(i)
                    .cloned()
                    .ok_or("bad reference in output")?
            }
            6 => {
                let span = input.span(r.u32()?);
                let mut lit = Literal::string(r.text()?);
                lit.set_span(span);
                lit.into()
            }
            _ => return Err("malformed output buffer".to_string()),
        };
        top.push(tt);
    }
    if !stack.is_empty() {
        return Err("unbalanced output buffer".to_string());
    }
    Ok(top.into_iter().collect())
}

fn compile_error(msg: &str, span: Span) -> TokenStream {
    let mut out: Vec<TokenTree> = Vec::new();
    let colon = |joint: bool| {
        let mut p = Punct::new(
            ':',
            if joint {
                Spacing::Joint
            } else {
                Spacing::Alone
            },
        );
        p.set_span(span);
        TokenTree::from(p)
    };
    out.push(colon(true));
    out.push(colon(false));
    out.push(Ident::new("core", span).into());
    out.push(colon(true));
    out.push(colon(false));
    out.push(Ident::new("compile_error", span).into());
    let mut bang = Punct::new('!', Spacing::Alone);
    bang.set_span(span);
    out.push(bang.into());
    let mut lit = Literal::string(msg);
    lit.set_span(span);
    let mut body = Group::new(Delimiter::Brace, TokenTree::from(lit).into());
    body.set_span(span);
    out.push(body.into());
    out.into_iter().collect()
}
