//! The macros inside an editor: rust-analyzer's proc-macro server, shipped
//! with the toolchain, loads the built `calyxo_macros` library and expands
//! every macro in both of its span modes. The expansions must match what
//! the compiler produces, every generated token must carry the call site's
//! span, and every diagnostic must land where the compiler puts it.
//!
//! The server speaks one JSON object per line on stdin/stdout. Token trees
//! travel as a flat tree: integer arrays of subtrees (open span, close span,
//! delimiter, first and past-the-last child in `token_tree`), literals
//! (span, text, kind, suffix), puncts (span, char, spacing) and idents
//! (span, text, raw), children as `index << 2 | tag`, and a string table.
//! In the "Id" span mode a span is an opaque number; in the "RustAnalyzer"
//! mode it indexes a table of (file, AST id, start, end, context) rows.
//!
//! On a toolchain that ships no server binary the test says so and passes.

use std::io::{BufRead, BufReader, Write};
use std::path::{Path, PathBuf};
use std::process::{Child, ChildStdin, ChildStdout, Command, Stdio};
use std::str::FromStr;

use serde_json::{json, Value};

/// A span as the test sees it: in "Id" mode the number, in "RustAnalyzer"
/// mode the table row.
type SpanKey = Vec<u32>;

#[derive(Clone, Debug, PartialEq)]
enum Tok {
    /// Delimiter (`(`, `{`, `[`, or ' ' for none), contents, open span.
    Group(char, Vec<Tok>, SpanKey),
    /// Text (`r#` included for raw identifiers), span.
    Ident(String, SpanKey),
    /// Char, joint to the next token, span.
    Punct(char, bool, SpanKey),
    /// Source text, span.
    Literal(String, SpanKey),
}

impl Tok {
    fn span(&self) -> &SpanKey {
        match self {
            Tok::Group(_, _, s) | Tok::Ident(_, s) | Tok::Punct(_, _, s) | Tok::Literal(_, s) => s,
        }
    }
}

/// Tokens without spans, for comparing expansions.
fn shape(toks: &[Tok]) -> String {
    let mut out = String::new();
    for t in toks {
        match t {
            Tok::Group(d, inner, _) => {
                let close = match d {
                    '(' => ')',
                    '{' => '}',
                    '[' => ']',
                    _ => ' ',
                };
                out.push(*d);
                out.push(' ');
                out.push_str(&shape(inner));
                out.push(close);
                out.push(' ');
            }
            Tok::Ident(s, _) | Tok::Literal(s, _) => {
                out.push_str(s);
                out.push(' ');
            }
            Tok::Punct(c, _, _) => {
                out.push(*c);
                out.push(' ');
            }
        }
    }
    out
}

/// Rust source as tokens, each with a span of its own numbered in preorder
/// from `first`; returns them and the next free number.
fn lex(src: &str, first: u32) -> (Vec<Tok>, u32) {
    fn walk(ts: proc_macro2::TokenStream, next: &mut u32) -> Vec<Tok> {
        let mut out = Vec::new();
        for tt in ts {
            let span = vec![*next];
            *next += 1;
            out.push(match tt {
                proc_macro2::TokenTree::Group(g) => {
                    let d = match g.delimiter() {
                        proc_macro2::Delimiter::Parenthesis => '(',
                        proc_macro2::Delimiter::Brace => '{',
                        proc_macro2::Delimiter::Bracket => '[',
                        proc_macro2::Delimiter::None => ' ',
                    };
                    Tok::Group(d, walk(g.stream(), next), span)
                }
                proc_macro2::TokenTree::Ident(i) => Tok::Ident(i.to_string(), span),
                proc_macro2::TokenTree::Punct(p) => Tok::Punct(
                    p.as_char(),
                    p.spacing() == proc_macro2::Spacing::Joint,
                    span,
                ),
                proc_macro2::TokenTree::Literal(l) => Tok::Literal(l.to_string(), span),
            });
        }
        out
    }
    let ts = proc_macro2::TokenStream::from_str(src).expect("test input lexes");
    let mut next = first;
    let toks = walk(ts, &mut next);
    (toks, next)
}

/// The server's literal kind and symbol of a literal's source text (only
/// the kinds the inputs use).
fn literal_parts(text: &str) -> (u32, String) {
    if let Some(inner) = text.strip_prefix('"') {
        (
            5,
            inner.strip_suffix('"').expect("closed string").to_string(),
        )
    } else if text.starts_with(|c: char| c.is_ascii_digit()) {
        (3, text.to_string())
    } else {
        panic!("literal kind of `{}` not modelled", text)
    }
}

/// A literal's source text from the server's kind, symbol and suffix.
fn literal_text(kind: u32, sym: &str, suffix: &str) -> String {
    let hashes = "#".repeat((kind >> 8) as usize);
    let body = match kind & 0xff {
        1 => format!("b'{}'", sym),
        2 => format!("'{}'", sym),
        5 => format!("\"{}\"", sym),
        6 => format!("r{0}\"{1}\"{0}", hashes, sym),
        7 => format!("b\"{}\"", sym),
        8 => format!("br{0}\"{1}\"{0}", hashes, sym),
        9 => format!("c\"{}\"", sym),
        10 => format!("cr{0}\"{1}\"{0}", hashes, sym),
        _ => sym.to_string(),
    };
    format!("{}{}", body, suffix)
}

#[derive(Clone, Copy, Debug, PartialEq)]
enum Mode {
    Id,
    RustAnalyzer,
}

/// Spans handed to the server: the test's span numbers become ids, or rows
/// of the span table whose ranges sit far from any offset inside a
/// macro's own text.
struct Spans {
    mode: Mode,
    table: Vec<u32>,
}

impl Spans {
    fn key(&self, n: u32) -> SpanKey {
        match self.mode {
            Mode::Id => vec![n],
            Mode::RustAnalyzer => vec![0, 0, 100_000 + 16 * n, 100_000 + 16 * n + 3, 0],
        }
    }

    /// The wire form of span number `n`. The server reads the table into a
    /// set, so each row must appear once.
    fn wire(&mut self, n: u32) -> u32 {
        match self.mode {
            Mode::Id => n,
            Mode::RustAnalyzer => {
                let row = self.key(n);
                match self.table.chunks(5).position(|r| r == row.as_slice()) {
                    Some(i) => i as u32,
                    None => {
                        self.table.extend_from_slice(&row);
                        (self.table.len() / 5 - 1) as u32
                    }
                }
            }
        }
    }
}

/// Encodes `toks` (the contents of an invisible root group) as a flat tree,
/// writing subtrees breadth-first like the server does.
fn flatten(toks: &[Tok], root_span: u32, spans: &mut Spans) -> Value {
    let mut subtree: Vec<u32> = Vec::new();
    let mut literal: Vec<u32> = Vec::new();
    let mut punct: Vec<u32> = Vec::new();
    let mut ident: Vec<u32> = Vec::new();
    let mut token_tree: Vec<u32> = Vec::new();
    let mut text: Vec<String> = Vec::new();
    let intern = |s: &str, text: &mut Vec<String>| -> u32 {
        match text.iter().position(|t| t == s) {
            Some(i) => i as u32,
            None => {
                text.push(s.to_string());
                (text.len() - 1) as u32
            }
        }
    };
    let root = spans.wire(root_span);
    subtree.extend_from_slice(&[root, root, 0, 0, 0]);
    let mut queue: Vec<&[Tok]> = vec![toks];
    let mut qi = 0;
    while qi < queue.len() {
        let kids = queue[qi];
        let lo = token_tree.len() as u32;
        subtree[qi * 5 + 3] = lo;
        subtree[qi * 5 + 4] = lo + kids.len() as u32;
        for k in kids {
            let n = k.span()[0];
            match k {
                Tok::Group(d, inner, _) => {
                    let kind = match d {
                        '(' => 1,
                        '{' => 2,
                        '[' => 3,
                        _ => 0,
                    };
                    let s = spans.wire(n);
                    token_tree.push((queue.len() as u32) << 2);
                    queue.push(inner);
                    subtree.extend_from_slice(&[s, s, kind, 0, 0]);
                }
                Tok::Literal(t, _) => {
                    let (kind, sym) = literal_parts(t);
                    token_tree.push(((literal.len() / 4) as u32) << 2 | 1);
                    let s = spans.wire(n);
                    let sym = intern(&sym, &mut text);
                    literal.extend_from_slice(&[s, sym, kind, u32::MAX]);
                }
                Tok::Punct(c, joint, _) => {
                    token_tree.push(((punct.len() / 3) as u32) << 2 | 2);
                    let s = spans.wire(n);
                    punct.extend_from_slice(&[s, *c as u32, u32::from(*joint)]);
                }
                Tok::Ident(t, _) => {
                    token_tree.push(((ident.len() / 3) as u32) << 2 | 3);
                    let s = spans.wire(n);
                    let (raw, t) = match t.strip_prefix("r#") {
                        Some(t) => (1, t),
                        None => (0, t.as_str()),
                    };
                    let t = intern(t, &mut text);
                    ident.extend_from_slice(&[s, t, raw]);
                }
            }
        }
        qi += 1;
    }
    json!({
        "subtree": subtree, "literal": literal, "punct": punct,
        "ident": ident, "token_tree": token_tree, "text": text,
    })
}

/// A flat tree's arrays, for decoding.
struct Flat<'a> {
    subtree: Vec<u32>,
    literal: Vec<u32>,
    punct: Vec<u32>,
    ident: Vec<u32>,
    token_tree: Vec<u32>,
    text: Vec<&'a str>,
    key: &'a dyn Fn(u32) -> SpanKey,
}

impl Flat<'_> {
    fn text(&self, i: u32) -> &str {
        if i == u32::MAX {
            ""
        } else {
            self.text[i as usize]
        }
    }

    /// The contents of subtree `i`.
    fn group(&self, i: usize) -> Vec<Tok> {
        let (lo, hi) = (
            self.subtree[i * 5 + 3] as usize,
            self.subtree[i * 5 + 4] as usize,
        );
        let key = self.key;
        self.token_tree[lo..hi]
            .iter()
            .map(|&tt| {
                let idx = (tt >> 2) as usize;
                match tt & 3 {
                    0 => {
                        let d = match self.subtree[idx * 5 + 2] {
                            1 => '(',
                            2 => '{',
                            3 => '[',
                            _ => ' ',
                        };
                        Tok::Group(d, self.group(idx), key(self.subtree[idx * 5]))
                    }
                    1 => {
                        let l = &self.literal[idx * 4..idx * 4 + 4];
                        let text = literal_text(l[2], self.text(l[1]), self.text(l[3]));
                        Tok::Literal(text, key(l[0]))
                    }
                    2 => {
                        let p = &self.punct[idx * 3..idx * 3 + 3];
                        Tok::Punct(char::from_u32(p[1]).expect("char"), p[2] == 1, key(p[0]))
                    }
                    _ => {
                        let t = &self.ident[idx * 3..idx * 3 + 3];
                        let raw = if t[2] != 0 { "r#" } else { "" };
                        Tok::Ident(format!("{}{}", raw, self.text(t[1])), key(t[0]))
                    }
                }
            })
            .collect()
    }
}

/// Decodes a flat tree; spans go through `key` (id or table row).
fn unflatten(tree: &Value, key: &dyn Fn(u32) -> SpanKey) -> Vec<Tok> {
    let ints = |name: &str| -> Vec<u32> {
        tree[name]
            .as_array()
            .unwrap_or_else(|| panic!("flat tree without `{}`: {}", name, tree))
            .iter()
            .map(|v| v.as_u64().expect("integer") as u32)
            .collect()
    };
    let flat = Flat {
        subtree: ints("subtree"),
        literal: ints("literal"),
        punct: ints("punct"),
        ident: ints("ident"),
        token_tree: ints("token_tree"),
        text: tree["text"]
            .as_array()
            .expect("text table")
            .iter()
            .map(|v| v.as_str().expect("string"))
            .collect(),
        key,
    };
    flat.group(0)
}

/// The proc-macro server of the toolchain that runs the tests.
fn server_path() -> Option<PathBuf> {
    let rustc = std::env::var("RUSTC").unwrap_or_else(|_| "rustc".to_string());
    let out = Command::new(rustc)
        .args(["--print", "sysroot"])
        .output()
        .ok()?;
    let sysroot = String::from_utf8(out.stdout).ok()?;
    let path = Path::new(sysroot.trim()).join("libexec").join(format!(
        "rust-analyzer-proc-macro-srv{}",
        std::env::consts::EXE_SUFFIX
    ));
    if path.is_file() {
        Some(path)
    } else {
        None
    }
}

/// The newest `calyxo_macros` library cargo built beside this test.
fn macro_dylib() -> PathBuf {
    let exe = std::env::current_exe().expect("test executable");
    let deps = exe.parent().expect("deps directory");
    let prefix = format!("{}calyxo_macros-", std::env::consts::DLL_PREFIX);
    let suffix = std::env::consts::DLL_SUFFIX;
    std::fs::read_dir(deps)
        .expect("deps directory lists")
        .filter_map(|e| e.ok())
        .filter(|e| {
            let name = e.file_name().to_string_lossy().into_owned();
            name.starts_with(&prefix) && name.ends_with(suffix)
        })
        .max_by_key(|e| e.metadata().and_then(|m| m.modified()).ok())
        .map(|e| e.path())
        .unwrap_or_else(|| panic!("no {}*{} in {}", prefix, suffix, deps.display()))
}

struct Server {
    child: Child,
    stdin: ChildStdin,
    stdout: BufReader<ChildStdout>,
}

impl Server {
    fn start(path: &Path) -> Server {
        let mut child = Command::new(path)
            .env("RUST_ANALYZER_INTERNALS_DO_NOT_USE", "this is unstable")
            .stdin(Stdio::piped())
            .stdout(Stdio::piped())
            .spawn()
            .expect("the proc-macro server starts");
        let stdin = child.stdin.take().expect("stdin");
        let stdout = BufReader::new(child.stdout.take().expect("stdout"));
        Server {
            child,
            stdin,
            stdout,
        }
    }

    fn request(&mut self, req: Value) -> Value {
        writeln!(self.stdin, "{}", req).expect("request written");
        self.stdin.flush().expect("request flushed");
        let mut line = String::new();
        self.stdout.read_line(&mut line).expect("response read");
        assert!(!line.is_empty(), "the server quit on {}", req);
        serde_json::from_str(&line).expect("response is JSON")
    }
}

impl Drop for Server {
    fn drop(&mut self) {
        let _ = self.child.kill();
        let _ = self.child.wait();
    }
}

/// One server in one span mode with the library loaded.
struct Editor {
    server: Server,
    mode: Mode,
    lib: String,
}

const CALL_SITE: u32 = 1;
const DEF_SITE: u32 = 2;
const MIXED_SITE: u32 = 3;
const FIRST_TOKEN: u32 = 10;

/// What the server gave back for one call.
struct Expansion {
    /// The input tokens (item, then arguments) with their spans.
    input: Vec<Tok>,
    output: Vec<Tok>,
    call_site: SpanKey,
}

impl Editor {
    fn open(path: &Path, mode: Mode) -> Editor {
        let mut server = Server::start(path);
        assert_eq!(
            server.request(json!({"ApiVersionCheck": {}})),
            json!({"ApiVersionCheck": 6})
        );
        let name = match mode {
            Mode::Id => "Id",
            Mode::RustAnalyzer => "RustAnalyzer",
        };
        let r = server.request(json!({"SetConfig": {"span_mode": name}}));
        assert_eq!(r, json!({"SetConfig": {"span_mode": name}}));
        Editor {
            server,
            mode,
            lib: macro_dylib().to_string_lossy().into_owned(),
        }
    }

    fn list(&mut self) -> Value {
        self.server
            .request(json!({"ListMacros": {"dylib_path": self.lib}}))
    }

    /// Expands `name` on `item`, with `args` for an attribute macro.
    fn expand(&mut self, name: &str, args: Option<&str>, item: &str) -> Expansion {
        let mut spans = Spans {
            mode: self.mode,
            table: Vec::new(),
        };
        let (body, next) = lex(item, FIRST_TOKEN);
        let attr = args.map(|a| lex(a, next).0);
        let call = spans.wire(CALL_SITE);
        let def = spans.wire(DEF_SITE);
        let mixed = spans.wire(MIXED_SITE);
        let macro_body = flatten(&body, CALL_SITE, &mut spans);
        let attributes = attr.as_ref().map(|a| flatten(a, CALL_SITE, &mut spans));
        let mut req = json!({
            "lib": self.lib,
            "env": [],
            "current_dir": null,
            "macro_body": macro_body,
            "macro_name": name,
            "attributes": attributes,
            "has_global_spans": {"serialize": false, "def_site": def, "call_site": call, "mixed_site": mixed},
        });
        if self.mode == Mode::RustAnalyzer {
            req["span_data_table"] = json!(spans.table);
        }
        let resp = self.server.request(json!({ "ExpandMacro": req }));
        let output = match self.mode {
            Mode::Id => {
                let tree = resp["ExpandMacro"]["Ok"].clone();
                assert!(tree.is_object(), "{} failed: {}", name, resp);
                unflatten(&tree, &|s| vec![s])
            }
            Mode::RustAnalyzer => {
                let ok = &resp["ExpandMacroExtended"]["Ok"];
                assert!(ok.is_object(), "{} failed: {}", name, resp);
                let table: Vec<u32> = ok["span_data_table"]
                    .as_array()
                    .expect("span table")
                    .iter()
                    .map(|v| v.as_u64().expect("integer") as u32)
                    .collect();
                unflatten(&ok["tree"], &|s| {
                    let s = s as usize * 5;
                    table[s..s + 5].to_vec()
                })
            }
        };
        let mut input = body;
        input.extend(attr.unwrap_or_default());
        let spans = Spans {
            mode: self.mode,
            table: Vec::new(),
        };
        Expansion {
            input: respan(input, &spans),
            output,
            call_site: spans.key(CALL_SITE),
        }
    }
}

/// Input tokens with their span numbers turned into this mode's keys.
fn respan(toks: Vec<Tok>, spans: &Spans) -> Vec<Tok> {
    toks.into_iter()
        .map(|t| match t {
            Tok::Group(d, inner, s) => Tok::Group(d, respan(inner, spans), spans.key(s[0])),
            Tok::Ident(t, s) => Tok::Ident(t, spans.key(s[0])),
            Tok::Punct(c, j, s) => Tok::Punct(c, j, spans.key(s[0])),
            Tok::Literal(t, s) => Tok::Literal(t, spans.key(s[0])),
        })
        .collect()
}

fn preorder(toks: &[Tok], out: &mut Vec<Tok>) {
    for t in toks {
        out.push(t.clone());
        if let Tok::Group(_, inner, _) = t {
            preorder(inner, out);
        }
    }
}

/// Every output token carries the call site or the span of an input token
/// that reads the same: nothing points into a macro's own text or at an
/// unrelated token.
fn check_spans(what: &str, e: &Expansion) {
    let mut input = Vec::new();
    preorder(&e.input, &mut input);
    let mut output = Vec::new();
    preorder(&e.output, &mut output);
    for t in &output {
        if t.span() == &e.call_site {
            continue;
        }
        let same = |i: &&Tok| i.span() == t.span();
        match input.iter().find(same) {
            Some(Tok::Group(d, _, _)) => match t {
                Tok::Group(d2, _, _) if d2 == d => {}
                _ => panic!("{}: {:?} has the span of a `{}` group", what, t, d),
            },
            // A field check's adapter and bound carry the span of the
            // annotation they check, so that the compiler reports there.
            Some(Tok::Literal(lit, _)) if lit.starts_with('"') && is_check_path_token(t) => {}
            // Paths and types read out of a string (`crate = "::x"`) carry
            // the string's span, as in the compiler.
            Some(Tok::Literal(lit, _)) if lit.starts_with('"') => {
                let text = shape(std::slice::from_ref(t));
                assert!(
                    lit.contains(text.trim()),
                    "{}: {:?} has the span of {}",
                    what,
                    t,
                    lit
                );
            }
            // serde_as writes the `as` of its attributes back raw.
            Some(i) => assert_eq!(
                shape(std::slice::from_ref(i)),
                shape(std::slice::from_ref(t)).replace("r#as", "as"),
                "{}: token with another input token's span",
                what
            ),
            None => panic!(
                "{}: {:?} carries neither the call site nor an input span",
                what, t
            ),
        }
    }
}

/// A token of a field check's predicate (`A: __s<T> + __d<'static, T>`)
/// besides the field type's: adapter and bound carry the annotation's span.
fn is_check_path_token(t: &Tok) -> bool {
    match t {
        Tok::Ident(..) => true,
        Tok::Punct(c, _, _) => matches!(c, ':' | '<' | '>' | ',' | '+' | '\''),
        Tok::Group(d, _, _) => *d == '(' || *d == '[',
        Tok::Literal(..) => false,
    }
}

/// Tokens without commas that end a list: before a closing delimiter or a
/// brace group.
fn without_trailing_commas(toks: &[Tok]) -> Vec<Tok> {
    let mut out = Vec::new();
    for (i, t) in toks.iter().enumerate() {
        let ends_list = matches!(toks.get(i + 1), None | Some(Tok::Group('{', _, _)));
        match t {
            Tok::Punct(',', _, _) if ends_list => {}
            Tok::Group(d, inner, s) => {
                out.push(Tok::Group(*d, without_trailing_commas(inner), s.clone()))
            }
            _ => out.push(t.clone()),
        }
    }
    out
}

fn normalize(src: &str) -> String {
    shape(&without_trailing_commas(&lex(src, 0).0))
}

/// The editor host's expansion of each macro, compared with the compiler's.
/// The expected texts are the compiler's expansions of the same inputs
/// (printed by `-Zunpretty=expanded`) with the derive attributes that the
/// compiler goes on to expand written back where the macro put them. The
/// printer adds and drops trailing commas (field lists, where clauses), so
/// the comparison ignores a comma before a closing delimiter or a brace
/// group. (`r#as` in rewritten `serde_as` attributes is the macro's.)
const EXPANSIONS: &[(&str, Option<&str>, &str, &str)] = &[
    (
        "skip_serializing_none",
        Some(""),
        "#[derive(Serialize)]
         struct Ssn { a: u8, b: Option<u8>, #[serialize_always] c: Option<u8>, d: std::option::Option<u8> }",
        "#[derive(Serialize)]
         struct Ssn {
             a: u8,
             #[serde(skip_serializing_if = \"Option::is_none\")]
             b: Option<u8>,
             c: Option<u8>,
             #[serde(skip_serializing_if = \"Option::is_none\")]
             d: std::option::Option<u8>
         }",
    ),
    (
        "skip_serializing_none",
        Some(""),
        "enum SsnE { A(Option<u8>, u8), B { #[serde(skip_serializing_if = \"f\")] x: Option<u8>, y: Option<Vec<u8>> } }",
        "enum SsnE {
             A(
                 #[serde(skip_serializing_if = \"Option::is_none\")]
                 Option<u8>, u8),
             B {
                 #[serde(skip_serializing_if = \"f\")]
                 x: Option<u8>,
                 #[serde(skip_serializing_if = \"Option::is_none\")]
                 y: Option<Vec<u8>>
             }
         }
         const _: () = {
             #[deprecated(note = \"`skip_serializing_none` has no effect here: it must come before `#[derive(Serialize, Deserialize)]`\")]
             const fn skip_serializing_none() {}
             skip_serializing_none()
         };",
    ),
    (
        "serde_as",
        Some(""),
        "#[derive(Serialize)]
         struct Sa<'a> {
             #[serde_as(as = \"DisplayFromStr\")] port: u16,
             #[serde_as(as = \"Option<DisplayFromStr>\")] limit: Option<u32>,
             #[serde_as(as = \"BTreeMap<DisplayFromStr, _>\")] by_id: BTreeMap<u8, String>,
             #[serde_as(as = \"BorrowCow\")] name: Cow<'a, str>,
             #[serde_as(deserialize_as = \"DisplayFromStr\", serialize_as = \"_\")] d: u8,
             plain: [u8; 2],
         }",
        "#[derive(Serialize)]
         #[derive(::calyxo::__private_consume_serde_as_attributes)]
         struct Sa<'a> {
             #[serde_as(r#as = \"DisplayFromStr\")]
             #[serde(with = \"::calyxo::As::<DisplayFromStr>\")]
             port: u16,
             #[serde_as(r#as = \"Option<DisplayFromStr>\")]
             #[serde(default)]
             #[serde(with = \"::calyxo::As::<Option<DisplayFromStr>>\")]
             limit: Option<u32>,
             #[serde_as(r#as = \"BTreeMap<DisplayFromStr, _>\")]
             #[serde(with =
             \"::calyxo::As::<BTreeMap<DisplayFromStr, ::calyxo::Same>>\")]
             by_id: BTreeMap<u8, String>,
             #[serde_as(r#as = \"BorrowCow\")]
             #[serde(borrow)]
             #[serde(with = \"::calyxo::As::<BorrowCow>\")]
             name: Cow<'a, str>,
             #[serde_as(deserialize_as = \"DisplayFromStr\", serialize_as = \"_\")]
             #[serde(deserialize_with = \"::calyxo::As::<DisplayFromStr>::deserialize\")]
             #[serde(serialize_with = \"::calyxo::As::<::calyxo::Same>::serialize\")]
             d: u8,
             plain: [u8; 2],
         }
         const _: () = {
             use ::calyxo::SerializeAs as __s;
             use ::calyxo::Same as __S;
             fn __calyxo_check()
             where
                 DisplayFromStr: __s<u16>,
                 Option<DisplayFromStr>: __s<Option<u32>>,
                 BTreeMap<DisplayFromStr, __S>: __s<BTreeMap<u8, String>>,
                 BorrowCow: __s<Cow<'static, str>>,
                 __S: __s<u8>,
             {}
         };",
    ),
    (
        "serde_as",
        Some("crate = \"::calyxo\""),
        "enum SaE { A(#[serde_as(as = \"Vec<DisplayFromStr>\")] Vec<u8>), B }",
        "#[derive(::calyxo::__private_consume_serde_as_attributes)]
         enum SaE {
             A(
                 #[serde_as(r#as = \"Vec<DisplayFromStr>\")]
                 #[serde(with = \"::calyxo::As::<Vec<DisplayFromStr>>\")]
                 Vec<u8>),
             B
         }
         const _: () = {
             #[deprecated(note = \"`serde_as` has no effect here: it must come before `#[derive(Serialize, Deserialize)]`\")]
             const fn serde_as() {}
             serde_as()
         };",
    ),
    (
        "apply",
        Some("Option => #[serde(default)], Vec<_> => #[serde(skip)] #[serde(default)]"),
        "struct Ap { a: Option<u8>, b: Vec<u8>, #[calyxo(skip_apply)] c: Option<u8>, d: u8 }",
        "#[derive(::calyxo::__private_consume_serde_as_attributes)]
         struct Ap {
             #[serde(default)]
             a: Option<u8>,
             #[serde(skip)]
             #[serde(default)]
             b: Vec<u8>,
             #[calyxo(skip_apply)]
             c: Option<u8>,
             d: u8
         }",
    ),
    (
        "SerializeDisplay",
        None,
        "struct Sd<T>(T) where T: Display;",
        "#[automatically_derived]
         impl<T> ::calyxo::serde::Serialize for Sd<T> where T: Display,
             Self: ::calyxo::__private__::Display {
             fn serialize<__S>(&self, serializer: __S)
                 -> ::calyxo::__private__::Result<__S::Ok, __S::Error> where
                 __S: ::calyxo::serde::Serializer {
                 serializer.collect_str(&self)
             }
         }",
    ),
    (
        "DeserializeFromStr",
        None,
        "#[calyxo(crate = \"::calyxo\")]
         enum Dfs<'a, T: FromStr = u8> { A(&'a T), B }",
        "#[automatically_derived]
         impl<'de, 'a, T: FromStr> ::calyxo::serde::Deserialize<'de> for Dfs<'a, T>
             where Self: ::calyxo::__private__::FromStr,
             <Self as
             ::calyxo::__private__::FromStr>::Err: ::calyxo::__private__::Display {
             fn deserialize<__D>(deserializer: __D)
                 -> ::calyxo::__private__::Result<Self, __D::Error> where
                 __D: ::calyxo::serde::Deserializer<'de> {
                 struct Helper<__S>(::calyxo::__private__::PhantomData<__S>);
                 impl<'de, __S> ::calyxo::serde::de::Visitor<'de> for Helper<__S> where
                     __S: ::calyxo::__private__::FromStr,
                     <__S as
                     ::calyxo::__private__::FromStr>::Err: ::calyxo::__private__::Display
                     {
                     type Value = __S;
                     fn expecting(&self,
                         formatter: &mut ::calyxo::core::fmt::Formatter<'_>)
                         -> ::calyxo::core::fmt::Result {
                         ::calyxo::__private__::Display::fmt(\"a string\", formatter)
                     }
                     fn visit_str<__E>(self, value: &str)
                         -> ::calyxo::__private__::Result<Self::Value, __E> where
                         __E: ::calyxo::serde::de::Error {
                         value.parse::<Self::Value>().map_err(::calyxo::serde::de::Error::custom)
                     }
                     fn visit_bytes<__E>(self, value: &[u8])
                         -> ::calyxo::__private__::Result<Self::Value, __E> where
                         __E: ::calyxo::serde::de::Error {
                         let utf8 =
                             ::calyxo::core::str::from_utf8(value).map_err(::calyxo::serde::de::Error::custom)?;
                         self.visit_str(utf8)
                     }
                 }
                 deserializer.deserialize_str(Helper(::calyxo::__private__::PhantomData))
             }
         }",
    ),
    (
        "__private_consume_serde_as_attributes",
        None,
        "struct C { #[serde_as(as = \"x\")] #[calyxo(skip_apply)] a: u8 }",
        "",
    ),
];

/// Where a diagnostic must land.
enum At {
    CallSite,
    /// The `n`-th (from 0) input token, in preorder, that reads like this.
    Token(&'static str, usize),
}

/// Errors and where the compiler shows them.
/// Macro, arguments, item, and each diagnostic's message and place.
type ErrorCase = (
    &'static str,
    Option<&'static str>,
    &'static str,
    &'static [(&'static str, At)],
);

const ERRORS: &[ErrorCase] = &[
    (
        "skip_serializing_none",
        Some(""),
        "fn f() {}",
        &[("The attribute can only be applied to struct or enum definitions.", At::CallSite)],
    ),
    (
        "skip_serializing_none",
        Some(""),
        "struct S { a: Option<u8>, #[serialize_always] b: u8 }",
        &[("`serialize_always` may only be used on fields of type `Option`.", At::Token("#", 0))],
    ),
    (
        "serde_as",
        Some("crat = \"x\", schemars = \"no\""),
        "struct S;",
        &[
            ("Unknown field: `crat`. Did you mean `crate`?", At::Token("crat", 0)),
            ("Unknown literal value `no`", At::Token("\"no\"", 0)),
        ],
    ),
    (
        "serde_as",
        Some(""),
        "struct S {
             #[serde_as(as = \"calyxo::Same\", serialize_as = \"calyxo::Same\")]
             #[serde(with = \"m\")]
             a: u8,
         }",
        &[
            (
                "Cannot combine `serde_as` with serde's `with`, `deserialize_with`, or `serialize_with`.",
                At::CallSite,
            ),
            (
                "Cannot combine `as` with `serialize_as`. Use `deserialize_as` to specify different deserialization code.",
                At::CallSite,
            ),
        ],
    ),
    (
        "serde_as",
        Some(""),
        "enum E { #[serde_as] A }",
        &[("serde_as attribute is not allowed on enum variants", At::Token("#", 0))],
    ),
    (
        "apply",
        Some("Option #[serde(default)]"),
        "struct S { a: Option<u8> }",
        &[("expected `=>`", At::Token("#", 0))],
    ),
    (
        "apply",
        Some("_ => #[serde(default)]"),
        "fn not_a_struct() {}",
        &[("The attribute can only be applied to struct or enum definitions.", At::CallSite)],
    ),
    (
        "SerializeDisplay",
        None,
        "#[calyxo(crat = \"::calyxo\")] struct Misspelled;",
        &[("Unknown field: `crat`. Did you mean `crate`?", At::Token("crat", 0))],
    ),
    (
        "DeserializeFromStr",
        None,
        "#[calyxo(crate = \"::calyxo\")] #[calyxo(crate = \"::calyxo\")] struct Twice;",
        &[("Duplicate field `crate`", At::Token("crate", 1))],
    ),
];

/// The `::core::compile_error! { "..." }` invocations of an expansion: the
/// message, the first token's span and the brace group's span.
fn compile_errors(toks: &[Tok]) -> Vec<(String, SpanKey, SpanKey)> {
    let mut found = Vec::new();
    for (i, w) in toks.windows(8).enumerate() {
        let text = shape(&w[..7]);
        if text != ": : core : : compile_error ! " {
            continue;
        }
        if let Tok::Group('{', inner, group_span) = &w[7] {
            let msg = match inner.as_slice() {
                [Tok::Literal(m, _)] => m.clone(),
                _ => panic!("compile_error! without one message: {:?}", inner),
            };
            let first = toks[i].span().clone();
            for t in &w[..7] {
                assert!(
                    t.span() == &first || t.span() == group_span,
                    "compile_error! {} mixes spans: {:?}",
                    msg,
                    w
                );
            }
            found.push((msg, first, group_span.clone()));
        }
    }
    found
}

fn without_compile_errors(toks: &[Tok]) -> Vec<Tok> {
    let mut out = Vec::new();
    let mut i = 0;
    while i < toks.len() {
        if i + 8 <= toks.len() && shape(&toks[i..i + 7]) == ": : core : : compile_error ! " {
            i += 8;
        } else {
            out.push(toks[i].clone());
            i += 1;
        }
    }
    out
}

fn check_mode(server: &Path, mode: Mode) {
    let mut editor = Editor::open(server, mode);
    let listed = editor.list();
    let mut names: Vec<(String, String)> =
        serde_json::from_value(listed["ListMacros"]["Ok"].clone()).expect("macro list");
    names.sort();
    assert_eq!(
        names,
        [
            ("DeserializeFromStr", "CustomDerive"),
            ("SerializeDisplay", "CustomDerive"),
            ("__private_consume_serde_as_attributes", "CustomDerive"),
            ("apply", "Attr"),
            ("serde_as", "Attr"),
            ("skip_serializing_none", "Attr"),
        ]
        .iter()
        .map(|(a, b)| (a.to_string(), b.to_string()))
        .collect::<Vec<_>>()
    );

    for (name, args, item, expected) in EXPANSIONS {
        let what = format!("{:?} mode, {} on `{}`", mode, name, item);
        let e = editor.expand(name, *args, item);
        assert_eq!(
            shape(&without_trailing_commas(&e.output)),
            normalize(expected),
            "{}",
            what
        );
        check_spans(&what, &e);
    }

    for (name, args, item, diagnostics) in ERRORS {
        let what = format!("{:?} mode, {} on `{}`", mode, name, item);
        let mut e = editor.expand(name, *args, item);
        let found = compile_errors(&e.output);
        // What the error tokens carry is checked below; the rest of the
        // output follows the rules of any expansion.
        e.output = without_compile_errors(&e.output);
        check_spans(&what, &e);
        let mut input = Vec::new();
        preorder(&e.input, &mut input);
        let want: Vec<(String, SpanKey, SpanKey)> = diagnostics
            .iter()
            .map(|(msg, at)| {
                let span = match at {
                    At::CallSite => e.call_site.clone(),
                    At::Token(text, n) => input
                        .iter()
                        .filter(|t| shape(std::slice::from_ref(t)).trim() == *text)
                        .nth(*n)
                        .unwrap_or_else(|| panic!("{}: no token `{}` #{}", what, text, n))
                        .span()
                        .clone(),
                };
                (format!("{:?}", msg), span.clone(), span)
            })
            .collect();
        assert_eq!(found, want, "{}", what);
    }
}

#[test]
fn macros_expand_in_rust_analyzer_server() {
    let server = match server_path() {
        Some(p) => p,
        None => {
            println!(
                "skipped: the toolchain's libexec holds no \
                 rust-analyzer-proc-macro-srv to run the macros in"
            );
            return;
        }
    };
    for mode in [Mode::Id, Mode::RustAnalyzer] {
        check_mode(&server, mode);
    }
}
