//! Procedural macros of [calyxo](https://docs.rs/calyxo).
//!
//! This crate is the compiler-facing half of calyxo: a thin host adapter
//! that hands each macro call's tokens to a C++20 core compiled by the build
//! script, and rebuilds the tokens the core returns. Use the macros through
//! the `calyxo` crate, which re-exports them together with the runtime
//! items their generated code names.
//!
//! ```
//! // Written through the `calyxo` crate (`use calyxo::serde_as;`), which
//! // re-exports each of these and the runtime items they name:
//! #[allow(unused_imports)]
//! use calyxo_macros::{apply, serde_as, skip_serializing_none, DeserializeFromStr, SerializeDisplay};
//! ```

extern crate proc_macro;

use std::fmt;

use proc_macro::{Delimiter, Group, Ident, Literal, Punct, Spacing, Span, TokenStream, TokenTree};

// Record tags, delimiters, flags, macro ids and results of the bridge, as
// the core defines them (core/bridge/protocol.h, read by the build script).
include!(concat!(env!("OUT_DIR"), "/protocol.rs"));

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
    run(MACRO_SKIP_SERIALIZING_NONE, args, item)
}

/// Translates `#[serde_as(as = "...")]` field annotations into serde's
/// `with` annotations routed through `calyxo::As`; see the `calyxo` crate.
#[proc_macro_attribute]
pub fn serde_as(args: TokenStream, item: TokenStream) -> TokenStream {
    run(MACRO_SERDE_AS, args, item)
}

/// Derives `Deserialize` through the type's `FromStr` implementation; see
/// the `calyxo` crate.
#[proc_macro_derive(DeserializeFromStr, attributes(calyxo))]
pub fn derive_deserialize_fromstr(item: TokenStream) -> TokenStream {
    run_derive(MACRO_DERIVE_DESERIALIZE_FROMSTR, item)
}

/// Derives `Serialize` through the type's `Display` implementation; see the
/// `calyxo` crate.
#[proc_macro_derive(SerializeDisplay, attributes(calyxo))]
pub fn derive_serialize_display(item: TokenStream) -> TokenStream {
    run_derive(MACRO_DERIVE_SERIALIZE_DISPLAY, item)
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
    run(MACRO_APPLY, args, item)
}

/// Runs macro `id` on its argument and item tokens.
fn run(id: u32, args: TokenStream, item: TokenStream) -> TokenStream {
    let mut enc = Encoder::new();
    enc.stream(args);
    let args_len = enc.buf.len();
    enc.stream(item);
    call(id, enc, args_len)
}

/// Runs derive `id`, whose generator reads only the item's attributes, name,
/// generics and where clause: the body is sent as an opaque group, which
/// saves reading its tokens (the bulk of most items) on both sides.
fn run_derive(id: u32, item: TokenStream) -> TokenStream {
    let top: Vec<TokenTree> = item.into_iter().collect();
    let body = body_index(&top);
    let mut enc = Encoder::new();
    for (i, tt) in top.into_iter().enumerate() {
        match &tt {
            TokenTree::Group(g) if body == Some(i) => {
                enc.buf
                    .extend_from_slice(&[RECORD_OPAQUE, delimiter_code(g.delimiter())]);
                enc.trees.push(Some(tt));
            }
            _ => enc.tree(tt),
        }
    }
    call(id, enc, 0)
}

/// What `body_index` reads of a token tree. The compiler's trees exist only
/// inside a macro call, so the unit tests run it on trees of their own.
trait TreeShape {
    fn is_ident(&self) -> bool;
    /// An identifier's text as the compiler prints it (`r#` included).
    fn word(&self) -> Option<String>;
    fn punct(&self) -> Option<(char, Spacing)>;
    fn delimiter(&self) -> Option<Delimiter>;
}

impl TreeShape for TokenTree {
    fn is_ident(&self) -> bool {
        matches!(self, TokenTree::Ident(_))
    }
    fn word(&self) -> Option<String> {
        match self {
            TokenTree::Ident(ident) => Some(ident.to_string()),
            _ => None,
        }
    }
    fn punct(&self) -> Option<(char, Spacing)> {
        match self {
            TokenTree::Punct(p) => Some((p.as_char(), p.spacing())),
            _ => None,
        }
    }
    fn delimiter(&self) -> Option<Delimiter> {
        match self {
            TokenTree::Group(g) => Some(g.delimiter()),
            _ => None,
        }
    }
}

/// The index of the top-level tree holding the fields or variants of a
/// struct, enum or union, or None when there is none or the item is not
/// laid out as expected (the body is then sent like everything else).
///
/// Named structs, enums and unions end with their brace group; unit and
/// tuple structs end with `;`. A tuple struct's fields follow its name or
/// the `>` closing its generics (a where clause comes after them). The
/// `<`/`>` nesting inside generics is counted on loose punctuation, skipping
/// the `>` of `->`; groups in generics (`Fn(..)` bounds, `{..}` const
/// defaults) are single trees here. The core's item parser and
/// calyxo-expand's item splitter find the same trees: tests/item_shapes.txt
/// holds all three to one table.
fn body_index<T: TreeShape>(top: &[T]) -> Option<usize> {
    let last = top.len().checked_sub(1)?;
    if top[last].delimiter() == Some(Delimiter::Brace) {
        return Some(last);
    }
    // Attributes are `#` and a bracket group, a visibility `pub` and maybe
    // a parenthesis group: the first identifier of the item's own words is
    // a visibility or its keyword.
    let mut i = 0;
    loop {
        if let Some(word) = top.get(i)?.word() {
            if word == "struct" {
                break;
            }
            if word != "pub" {
                return None;
            }
        }
        i += 1;
    }
    if !top.get(i + 1)?.is_ident() {
        return None;
    }
    i += 2;
    if top.get(i)?.punct().map(|(c, _)| c) == Some('<') {
        let mut depth = 0u32;
        let mut arrow = false;
        loop {
            if let Some((c, spacing)) = top.get(i)?.punct() {
                if c == '<' {
                    depth += 1;
                } else if c == '>' && !arrow {
                    depth -= 1;
                    if depth == 0 {
                        i += 1;
                        break;
                    }
                }
                arrow = c == '-' && spacing == Spacing::Joint;
            } else {
                arrow = false;
            }
            i += 1;
        }
    }
    match top.get(i)?.delimiter() {
        Some(Delimiter::Parenthesis) => Some(i),
        _ => None,
    }
}

/// Calls the core on the encoded argument tokens (`enc.buf[..args_len]`)
/// and item tokens (the rest), and rebuilds its output.
fn call(id: u32, mut enc: Encoder, args_len: usize) -> TokenStream {
    let (args, item) = enc.buf.split_at(args_len);
    let mut out: *mut u8 = std::ptr::null_mut();
    let mut out_len: usize = 0;
    // SAFETY: the buffers outlive the call; the core writes a buffer it
    // allocated into `out`, which is released with `calyxo_free` below.
    let status = unsafe {
        calyxo_expand(
            id,
            args.as_ptr(),
            args.len(),
            item.as_ptr(),
            item.len(),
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
    let result = if status == STATUS_OK {
        decode(bytes, &mut enc.trees)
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
        Delimiter::Parenthesis => DELIMITER_PARENTHESIS,
        Delimiter::Brace => DELIMITER_BRACE,
        Delimiter::Bracket => DELIMITER_BRACKET,
        Delimiter::None => DELIMITER_NONE,
    }
}

/// The input records of both streams in one buffer, and the input trees by
/// span handle (handle n is entry n - 1; None once moved into the output).
struct Encoder {
    buf: Vec<u8>,
    trees: Vec<Option<TokenTree>>,
}

/// Lets identifiers and literals print their text straight into the
/// buffer, without a String per token.
struct Sink<'a>(&'a mut Vec<u8>);

impl fmt::Write for Sink<'_> {
    fn write_str(&mut self, s: &str) -> fmt::Result {
        self.0.extend_from_slice(s.as_bytes());
        Ok(())
    }
}

impl Encoder {
    fn new() -> Encoder {
        Encoder {
            buf: Vec::with_capacity(1 << 12),
            trees: Vec::with_capacity(1 << 9),
        }
    }

    /// Writes `stream` in preorder without recursion: nesting is as deep as
    /// the user's code.
    fn stream(&mut self, stream: TokenStream) {
        let mut outer: Vec<proc_macro::token_stream::IntoIter> = Vec::new();
        let mut iter = stream.into_iter();
        loop {
            let tt = match iter.next() {
                Some(tt) => tt,
                None => match outer.pop() {
                    Some(up) => {
                        self.buf.push(RECORD_CLOSE);
                        iter = up;
                        continue;
                    }
                    None => return,
                },
            };
            if let TokenTree::Group(g) = &tt {
                self.buf
                    .extend_from_slice(&[RECORD_OPEN, delimiter_code(g.delimiter())]);
                outer.push(std::mem::replace(&mut iter, g.stream().into_iter()));
            } else {
                self.leaf(&tt);
            }
            self.trees.push(Some(tt));
        }
    }

    /// Writes one tree (a group with its contents).
    fn tree(&mut self, tt: TokenTree) {
        if let TokenTree::Group(g) = &tt {
            self.buf
                .extend_from_slice(&[RECORD_OPEN, delimiter_code(g.delimiter())]);
            let inner = g.stream();
            self.trees.push(Some(tt));
            self.stream(inner);
            self.buf.push(RECORD_CLOSE);
        } else {
            self.leaf(&tt);
            self.trees.push(Some(tt));
        }
    }

    /// Writes the record of a token that is not a group.
    fn leaf(&mut self, tt: &TokenTree) {
        match tt {
            TokenTree::Ident(i) => {
                // Ident's text is `r#name` for raw identifiers.
                self.buf
                    .extend_from_slice(&[RECORD_IDENT, FLAG_UNSET, 0, 0, 0, 0]);
                let at = self.buf.len();
                self.text(at, format_args!("{}", i));
                let b = self.buf.as_slice();
                if b.len() > at + 1 && b[at] == b'r' && b[at + 1] == b'#' {
                    self.buf.drain(at..at + 2);
                    self.buf[at - 5] = FLAG_SET;
                    self.put_len(at);
                }
            }
            TokenTree::Punct(p) => {
                // The host's punctuation is ASCII; anything else is sent
                // as NUL, which the core rejects as a malformed buffer.
                let c = p.as_char();
                let c = if c.is_ascii() { c as u8 } else { 0 };
                let joint = if p.spacing() == Spacing::Joint {
                    FLAG_SET
                } else {
                    FLAG_UNSET
                };
                self.buf.extend_from_slice(&[RECORD_PUNCT, c, joint]);
            }
            TokenTree::Literal(l) => {
                self.buf.extend_from_slice(&[RECORD_LITERAL, 0, 0, 0, 0]);
                let at = self.buf.len();
                self.text(at, format_args!("{}", l));
            }
            TokenTree::Group(_) => unreachable!(),
        }
    }

    /// Prints `args` at the end of the buffer, whose text starts at `at`
    /// and whose length goes in the four bytes before it.
    fn text(&mut self, at: usize, args: fmt::Arguments<'_>) {
        // Writing into a Vec cannot fail.
        let _ = fmt::Write::write_fmt(&mut Sink(&mut self.buf), args);
        self.put_len(at);
    }

    fn put_len(&mut self, at: usize) {
        let n = (self.buf.len() - at) as u32;
        let b = self.buf.as_mut_slice();
        b[at - 4] = n as u8;
        b[at - 3] = (n >> 8) as u8;
        b[at - 2] = (n >> 16) as u8;
        b[at - 1] = (n >> 24) as u8;
    }
}

/// Reads output records. A read past the end yields zeros and sets `bad`,
/// which the decoder checks once per record.
struct Reader<'a> {
    bytes: &'a [u8],
    pos: usize,
    bad: bool,
}

impl<'a> Reader<'a> {
    fn u8(&mut self) -> u8 {
        let b = self.bytes;
        if self.pos < b.len() {
            self.pos += 1;
            b[self.pos - 1]
        } else {
            self.bad = true;
            0
        }
    }
    fn u32(&mut self) -> u32 {
        let b = self.bytes;
        let p = self.pos;
        if b.len() - p >= 4 {
            self.pos = p + 4;
            u32::from(b[p])
                | u32::from(b[p + 1]) << 8
                | u32::from(b[p + 2]) << 16
                | u32::from(b[p + 3]) << 24
        } else {
            self.bad = true;
            self.pos = b.len();
            0
        }
    }
    fn text(&mut self) -> &'a str {
        let n = self.u32() as usize;
        let b = self.bytes;
        let p = self.pos;
        if b.len() - p >= n {
            self.pos = p + n;
            match std::str::from_utf8(&b[p..p + n]) {
                Ok(s) => return s,
                Err(_) => self.bad = true,
            }
        } else {
            self.bad = true;
            self.pos = b.len();
        }
        ""
    }
}

/// The span of handle `h`: for a group, its opening delimiter's.
fn span(trees: &[Option<TokenTree>], h: u32) -> Span {
    match trees.get((h as usize).wrapping_sub(1)) {
        Some(Some(TokenTree::Group(g))) => g.span_open(),
        Some(Some(tt)) => tt.span(),
        _ => Span::call_site(),
    }
}

/// The span of a rebuilt group with handle `h`: the whole group's.
fn group_span(trees: &[Option<TokenTree>], h: u32) -> Span {
    match trees.get((h as usize).wrapping_sub(1)) {
        Some(Some(tt)) => tt.span(),
        _ => Span::call_site(),
    }
}

fn decode(bytes: &[u8], trees: &mut [Option<TokenTree>]) -> Result<TokenStream, String> {
    let mut r = Reader {
        bytes,
        pos: 0,
        bad: false,
    };
    // Every tree decoded so far, open groups' contents last; an open group
    // is its delimiter, span and where its contents start in `out` and
    // `texts`.
    let mut out: Vec<TokenTree> = Vec::with_capacity(1 << 9);
    // Streams parsed from Text records, each with the length `out` had
    // when it arrived: it goes between those trees and the later ones.
    let mut texts: Vec<(usize, TokenStream)> = Vec::new();
    let mut open: Vec<(Delimiter, Span, usize, usize)> = Vec::new();
    // Whether parsed text must be respanned, found out at the first Text
    // record of the call.
    let mut respan: Option<bool> = None;
    while r.pos < bytes.len() {
        let tt: TokenTree = match r.u8() {
            RECORD_IDENT => {
                let raw = r.u8() != FLAG_UNSET;
                let span = span(trees, r.u32());
                let text = r.text();
                if r.bad {
                    break;
                }
                ident(text, raw, span)?.into()
            }
            RECORD_PUNCT => {
                let c = r.u8() as char;
                let spacing = if r.u8() != FLAG_UNSET {
                    Spacing::Joint
                } else {
                    Spacing::Alone
                };
                // `Punct::new` panics on any other character.
                if !"=<>!~+-*/%^&|@.,;:#$?'".contains(c) || c == '\0' {
                    return Err(format!("invalid punctuation {:?} in output", c));
                }
                let mut p = Punct::new(c, spacing);
                p.set_span(span(trees, r.u32()));
                p.into()
            }
            RECORD_LITERAL => {
                let span = span(trees, r.u32());
                let text = r.text();
                if r.bad {
                    break;
                }
                let mut lit: Literal = match text.parse() {
                    Ok(lit) => lit,
                    Err(_) => return Err(format!("invalid literal `{}` in output", text)),
                };
                lit.set_span(span);
                lit.into()
            }
            RECORD_OPEN => {
                let d = match r.u8() {
                    DELIMITER_PARENTHESIS => Delimiter::Parenthesis,
                    DELIMITER_BRACE => Delimiter::Brace,
                    DELIMITER_BRACKET => Delimiter::Bracket,
                    _ => Delimiter::None,
                };
                open.push((d, group_span(trees, r.u32()), out.len(), texts.len()));
                continue;
            }
            RECORD_CLOSE => {
                let (d, span, start, text_start) = match open.pop() {
                    Some(o) => o,
                    None => return Err("unbalanced output buffer".to_string()),
                };
                let mut g = Group::new(d, join(&mut out, start, &mut texts, text_start));
                g.set_span(span);
                g.into()
            }
            RECORD_REF => match trees.get((r.u32() as usize).wrapping_sub(1)) {
                Some(Some(tt)) => tt.clone(),
                _ => return Err("bad reference in output".to_string()),
            },
            // The last use of an input group: hand it over rather than copy it.
            RECORD_MOVE => match trees.get_mut((r.u32() as usize).wrapping_sub(1)) {
                Some(slot) => match slot.take() {
                    Some(tt) => tt,
                    None => return Err("bad reference in output".to_string()),
                },
                None => return Err("bad reference in output".to_string()),
            },
            RECORD_STRING => {
                let span = span(trees, r.u32());
                let mut lit = Literal::string(r.text());
                lit.set_span(span);
                lit.into()
            }
            // Generated call-site tokens as source text, parsed in one call
            // and spliced in as a whole. rustc gives parsed tokens the call
            // site's span, but rust-analyzer's server gives them ranges
            // inside the text, so they are respanned unless the host is
            // known to have done it.
            RECORD_TEXT => {
                let text = r.text();
                if r.bad {
                    break;
                }
                match text.parse::<TokenStream>() {
                    Ok(ts) => {
                        let ts = if *respan.get_or_insert_with(parse_needs_respan) {
                            respanned(ts, Span::call_site())
                        } else {
                            ts
                        };
                        texts.push((out.len(), ts))
                    }
                    Err(_) => return Err(format!("invalid token text `{}` in output", text)),
                }
                continue;
            }
            _ => return Err("malformed output buffer".to_string()),
        };
        out.push(tt);
    }
    if r.bad {
        return Err("truncated output buffer".to_string());
    }
    if !open.is_empty() {
        return Err("unbalanced output buffer".to_string());
    }
    Ok(join(&mut out, 0, &mut texts, 0))
}

/// The identifier `text` (raw: `r#text`) at `span`, or an error where
/// `Ident::new` would panic. An ASCII text is checked here; any other goes
/// through the host's own lexer, the only judge of what Unicode it takes.
fn ident(text: &str, raw: bool, span: Span) -> Result<Ident, String> {
    let bad = || Err(format!("invalid identifier `{}` in output", text));
    if text.is_ascii() {
        let b = text.as_bytes();
        let start = matches!(b.first(), Some(c) if c.is_ascii_alphabetic() || *c == b'_');
        if !start || !b.iter().all(|c| c.is_ascii_alphanumeric() || *c == b'_') {
            return bad();
        }
        if raw && matches!(text, "_" | "crate" | "self" | "super" | "Self") {
            return bad();
        }
        return Ok(if raw {
            Ident::new_raw(text, span)
        } else {
            Ident::new(text, span)
        });
    }
    let source = if raw {
        format!("r#{}", text)
    } else {
        text.to_string()
    };
    let mut tokens = match source.parse::<TokenStream>() {
        Ok(ts) => ts.into_iter(),
        Err(_) => return bad(),
    };
    match (tokens.next(), tokens.next()) {
        (Some(TokenTree::Ident(mut i)), None) if i.to_string() == source => {
            i.set_span(span);
            Ok(i)
        }
        _ => bad(),
    }
}

/// `ts` with every token, in groups too, at `span`. Text records hold only
/// generated code, whose nesting is shallow, so plain recursion is safe.
fn respanned(ts: TokenStream, span: Span) -> TokenStream {
    ts.into_iter()
        .map(|mut tt| {
            if let TokenTree::Group(g) = &tt {
                let mut inner = Group::new(g.delimiter(), respanned(g.stream(), span));
                inner.set_span(span);
                tt = inner.into();
            } else {
                tt.set_span(span);
            }
            tt
        })
        .collect()
}

/// Whether tokens parsed from text may carry spans other than the call
/// site's. proc_macro has no way on our minimum Rust to compare two spans,
/// so the probe reads their `Debug` text, whose format is unspecified: it
/// trusts that text only where it tells spans apart (the call site's and
/// the mixed site's differ in hygiene on every host that prints spans at
/// all), and then skips respanning only if both words of a parsed probe
/// print as the call site (rustc). Every other answer, a failed parse or a
/// host whose spans all print alike included, means respanning, which is
/// right on every host and only costs time.
fn parse_needs_respan() -> bool {
    let site = format!("{:?}", Span::call_site());
    if format!("{:?}", Span::mixed_site()) == site {
        return true;
    }
    let probe: TokenStream = match "a b".parse() {
        Ok(ts) => ts,
        Err(_) => return true,
    };
    let mut n = 0;
    for tt in probe {
        if format!("{:?}", tt.span()) != site {
            return true;
        }
        n += 1;
    }
    n != 2
}

/// Takes one level's trees (`out[start..]`) and text streams
/// (`texts[text_start..]`) out of the buffers, as one stream in order.
fn join(
    out: &mut Vec<TokenTree>,
    start: usize,
    texts: &mut Vec<(usize, TokenStream)>,
    text_start: usize,
) -> TokenStream {
    if texts.len() == text_start {
        return out.drain(start..).collect();
    }
    let mut pieces: Vec<TokenStream> = Vec::with_capacity(2 * (texts.len() - text_start) + 1);
    let mut trees = out.drain(start..);
    let mut at = start;
    for (pos, ts) in texts.drain(text_start..) {
        if pos > at {
            pieces.push(trees.by_ref().take(pos - at).collect());
            at = pos;
        }
        pieces.push(ts);
    }
    let rest: TokenStream = trees.collect();
    if !rest.is_empty() {
        pieces.push(rest);
    }
    pieces.into_iter().collect()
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

#[cfg(test)]
mod tests {
    use super::{body_index, Delimiter, Spacing, TreeShape};

    /// A top-level tree of the table's items: a group is one tree, its
    /// contents are never looked at.
    #[derive(Debug)]
    enum Tree {
        Word(String),
        Punct(char, Spacing),
        Literal,
        Group(Delimiter),
    }

    impl TreeShape for Tree {
        fn is_ident(&self) -> bool {
            matches!(self, Tree::Word(_))
        }
        fn word(&self) -> Option<String> {
            match self {
                Tree::Word(w) => Some(w.clone()),
                _ => None,
            }
        }
        fn punct(&self) -> Option<(char, Spacing)> {
            match self {
                Tree::Punct(c, s) => Some((*c, *s)),
                _ => None,
            }
        }
        fn delimiter(&self) -> Option<Delimiter> {
            match self {
                Tree::Group(d) => Some(*d),
                _ => None,
            }
        }
    }

    fn is_word_char(c: char) -> bool {
        c.is_ascii_alphanumeric() || c == '_'
    }

    /// The top-level trees of `text`, spaced as the compiler spaces them: a
    /// punct is joint when another punct follows at once, a lifetime is a
    /// joint `'` and a word. Enough of Rust's lexis for the table's items
    /// (no comments, char literals or raw strings).
    fn lex_top(text: &str) -> Vec<Tree> {
        let chars: Vec<char> = text.chars().collect();
        let is_punct = |c: char| "=<>!~+-*/%^&|@.,;:#$?'".contains(c);
        let mut out = Vec::new();
        let mut i = 0;
        while i < chars.len() {
            let c = chars[i];
            if c.is_whitespace() {
                i += 1;
            } else if is_word_char(c) {
                let start = i;
                while i < chars.len() && is_word_char(chars[i]) {
                    i += 1;
                }
                if chars[start..i] == ['r'] && chars.get(i) == Some(&'#') {
                    i += 1;
                    while i < chars.len() && is_word_char(chars[i]) {
                        i += 1;
                    }
                }
                if c.is_ascii_digit() {
                    out.push(Tree::Literal);
                } else {
                    out.push(Tree::Word(chars[start..i].iter().collect()));
                }
            } else if c == '"' {
                i += 1;
                while i < chars.len() && chars[i] != '"' {
                    i += if chars[i] == '\\' { 2 } else { 1 };
                }
                i += 1;
                out.push(Tree::Literal);
            } else if "([{".contains(c) {
                let delimiter = match c {
                    '(' => Delimiter::Parenthesis,
                    '[' => Delimiter::Bracket,
                    _ => Delimiter::Brace,
                };
                let mut depth = 0;
                loop {
                    match chars[i] {
                        '(' | '[' | '{' => depth += 1,
                        ')' | ']' | '}' => depth -= 1,
                        '"' => {
                            i += 1;
                            while chars[i] != '"' {
                                i += if chars[i] == '\\' { 2 } else { 1 };
                            }
                        }
                        _ => {}
                    }
                    i += 1;
                    if depth == 0 {
                        break;
                    }
                }
                out.push(Tree::Group(delimiter));
            } else if is_punct(c) {
                i += 1;
                let joint = c == '\'' || chars.get(i).map_or(false, |&n| is_punct(n) && n != '\'');
                let spacing = if joint {
                    Spacing::Joint
                } else {
                    Spacing::Alone
                };
                out.push(Tree::Punct(c, spacing));
            } else {
                panic!("the test lexer does not know {:?} in {:?}", c, text);
            }
        }
        out
    }

    /// The table the C++ tests also run on the core's item parser and on
    /// calyxo-expand's item splitter.
    #[test]
    fn body_index_finds_the_tree_the_core_parses_as_the_body() {
        let table = include_str!("../../tests/item_shapes.txt");
        let mut rows = 0;
        let mut wrong = Vec::new();
        for line in table.lines() {
            let line = line.trim();
            if line.is_empty() || line.starts_with("//") {
                continue;
            }
            let (index, item) = line.split_once(' ').expect("a row is an index and an item");
            let expected = if index == "-" {
                None
            } else {
                Some(index.parse::<usize>().expect("an index or -"))
            };
            let found = body_index(&lex_top(item));
            if found != expected {
                wrong.push(format!("{}: {:?}, not {:?}", item, found, expected));
            }
            rows += 1;
        }
        assert!(rows > 0, "the table is empty");
        assert!(wrong.is_empty(), "{:#?}", wrong);
    }
}
