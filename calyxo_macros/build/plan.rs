//! Building the C++ core. The decisions (which variables name the tools,
//! which family a compiler is, the unity units, the command lines and link
//! directives) are functions of their arguments, checked as data by the
//! tests; `build_core`, at the end, gathers the facts and runs the commands.
//! Any build script may call it: `#[path]` this file in.

// The build scripts and the tests each use a different part.
#![allow(dead_code)]

use std::env;
use std::fs;
use std::path::{Path, PathBuf};
use std::process::{Child, Command, Output, Stdio};

/// A compiler family: decides the flag syntax and how the C++ runtime links.
#[derive(Clone, Copy, Debug, PartialEq, Eq)]
pub enum Family {
    /// GCC, also as MinGW-w64's `g++`.
    Gnu,
    /// LLVM's clang++ with the GNU-style driver.
    Clang,
    /// Apple's clang++ from Xcode or its command-line tools.
    AppleClang,
    /// Microsoft's `cl.exe`.
    Msvc,
    /// clang-cl: clang with the MSVC-style driver.
    ClangCl,
}

impl Family {
    /// Whether the compiler takes `/flag` options rather than `-flag`.
    pub fn msvc_syntax(self) -> bool {
        matches!(self, Family::Msvc | Family::ClangCl)
    }

    /// A name for messages.
    pub fn name(self) -> &'static str {
        match self {
            Family::Gnu => "GCC",
            Family::Clang => "Clang",
            Family::AppleClang => "Apple Clang",
            Family::Msvc => "MSVC",
            Family::ClangCl => "clang-cl",
        }
    }
}

/// The kind of system the core is built for, from the host triple.
#[derive(Clone, Copy, Debug, PartialEq, Eq)]
pub enum Platform {
    /// Linux, the BSDs and other ELF systems.
    Elf,
    /// macOS and Apple's other systems (Mach-O, ld64).
    Apple,
    /// Windows with the MSVC toolchain and C runtime.
    WindowsMsvc,
    /// Windows with MinGW-w64.
    WindowsGnu,
}

impl Platform {
    pub fn of(triple: &str) -> Platform {
        if triple.contains("-windows-msvc") || triple.contains("-uwp-windows-msvc") {
            Platform::WindowsMsvc
        } else if triple.contains("-windows-gnu") || triple.contains("-windows-gnullvm") {
            Platform::WindowsGnu
        } else if triple.contains("-apple-") {
            Platform::Apple
        } else {
            Platform::Elf
        }
    }

    pub fn is_windows(self) -> bool {
        matches!(self, Platform::WindowsMsvc | Platform::WindowsGnu)
    }
}

/// The environment variables that may name `var` (`CXX`, `CXXFLAGS`, `AR`)
/// for the host build, most specific first: the proc macro runs inside the
/// compiler, so it is always built for the host, also under `--target`.
pub fn var_names(var: &str, host: &str) -> Vec<String> {
    vec![
        format!("{}_{}", var, host),
        format!("{}_{}", var, host.replace('-', "_")),
        format!("HOST_{}", var),
        var.to_string(),
    ]
}

/// The first of `var_names` that is set to something other than blanks,
/// with its value.
pub fn lookup(
    var: &str,
    host: &str,
    env: &dyn Fn(&str) -> Option<String>,
) -> Option<(String, String)> {
    var_names(var, host)
        .into_iter()
        .find_map(|name| match env(&name) {
            Some(v) if !v.trim().is_empty() => Some((name, v)),
            _ => None,
        })
}

/// Splits a command such as `ccache g++ -stdlib=libc++` into words.
/// Quotes group words (`"C:\Program Files\LLVM\bin\clang-cl.exe"`);
/// backslashes are kept as they are, since they separate Windows paths.
pub fn split_words(s: &str) -> Vec<String> {
    let mut words = Vec::new();
    let mut word = String::new();
    let mut in_word = false;
    let mut quote: Option<char> = None;
    for c in s.chars() {
        match quote {
            Some(q) if c == q => quote = None,
            Some(_) => word.push(c),
            None if c == '"' || c == '\'' => {
                quote = Some(c);
                in_word = true;
            }
            None if c.is_whitespace() => {
                if in_word {
                    words.push(std::mem::take(&mut word));
                    in_word = false;
                }
            }
            None => {
                word.push(c);
                in_word = true;
            }
        }
    }
    if in_word {
        words.push(word);
    }
    words
}

/// Launchers that run the compiler named after them.
const WRAPPERS: &[&str] = &["ccache", "sccache", "distcc", "icecc", "buildcache"];

/// The file name, without directory or `.exe`, in lower case.
fn base_name(word: &str) -> String {
    let name = word.rsplit(['/', '\\']).next().unwrap_or(word);
    let lower = name.to_ascii_lowercase();
    match lower.strip_suffix(".exe") {
        Some(stem) => stem.to_string(),
        None => lower,
    }
}

/// Index of the compiler itself in a command: the first word that is not a
/// launcher.
pub fn compiler_index(cmd: &[String]) -> usize {
    cmd.iter()
        .position(|w| !WRAPPERS.contains(&base_name(w).as_str()))
        .unwrap_or(0)
}

/// The family a compiler's name alone tells: only the MSVC-style drivers,
/// which cannot print their predefined macros the GNU way.
pub fn family_from_name(cmd: &[String]) -> Option<Family> {
    let name = base_name(cmd.get(compiler_index(cmd))?);
    if name == "cl" {
        Some(Family::Msvc)
    } else if name == "clang-cl" || name.starts_with("clang-cl-") {
        Some(Family::ClangCl)
    } else {
        None
    }
}

/// The predefined macros a compiler printed (`-dM -E`), as name and value.
pub fn parse_macros(text: &str) -> Vec<(String, String)> {
    text.lines()
        .filter_map(|l| l.trim().strip_prefix("#define "))
        .map(|rest| {
            let mut parts = rest.splitn(2, ' ');
            let name = parts.next().unwrap_or("").to_string();
            let value = parts.next().unwrap_or("").trim().to_string();
            (name, value)
        })
        .collect()
}

fn macro_value<'a>(macros: &'a [(String, String)], name: &str) -> Option<&'a str> {
    macros
        .iter()
        .find(|(n, _)| n == name)
        .map(|(_, v)| v.as_str())
}

fn macro_number(macros: &[(String, String)], name: &str) -> Option<u64> {
    let v = macro_value(macros, name)?;
    v.trim_end_matches(['L', 'l', 'U', 'u']).parse().ok()
}

/// The family its predefined macros reveal.
pub fn family_from_macros(macros: &[(String, String)]) -> Option<Family> {
    let has = |n: &str| macro_value(macros, n).is_some();
    if has("__clang__") && has("_MSC_VER") {
        Some(Family::ClangCl)
    } else if has("__clang__") && has("__apple_build_version__") {
        Some(Family::AppleClang)
    } else if has("__clang__") {
        Some(Family::Clang)
    } else if has("__GNUC__") {
        Some(Family::Gnu)
    } else if has("_MSC_VER") {
        Some(Family::Msvc)
    } else {
        None
    }
}

/// The arguments that make the compiler speak the family's flag syntax: a
/// GNU-style clang++ that targets MSVC (it predefines `_MSC_VER`) is driven
/// as clang-cl, so that it gets MSVC's flags and C runtime choice.
pub fn driver_args(by_name: Option<Family>, detected: Family) -> Vec<String> {
    if by_name.is_none() && detected == Family::ClangCl {
        vec!["--driver-mode=cl".to_string()]
    } else {
        Vec::new()
    }
}

/// Whether the C++ runtime is LLVM's libc++: its own macro when the probe
/// saw the standard headers, else an explicit `-stdlib=libc++`, else the
/// platform's default (Apple's is libc++).
pub fn uses_libcxx(
    family: Family,
    platform: Platform,
    cxx: &[String],
    cxxflags: &[String],
    macros: &[(String, String)],
) -> bool {
    if family.msvc_syntax() {
        return false;
    }
    if macro_value(macros, "_LIBCPP_VERSION").is_some() {
        return true;
    }
    if macro_value(macros, "__GLIBCXX__").is_some() {
        return false;
    }
    let mut stdlib = None;
    for w in cxx.iter().chain(cxxflags) {
        if let Some(lib) = w.strip_prefix("-stdlib=") {
            stdlib = Some(lib == "libc++");
        }
    }
    stdlib.unwrap_or(platform == Platform::Apple && family != Family::Gnu)
}

/// What the probe found out about a GNU-style compiler: whether it speaks
/// C++20 with the flags given, and a version for messages.
#[derive(Clone, Debug, PartialEq, Eq)]
pub struct Capability {
    pub cxx20: bool,
    pub version: String,
}

/// Judges the predefined macros of a `-std=c++20` preprocessing run of the
/// probe: `__cplusplus` must say C++20 (g++ 10 still says 201709) and the
/// standard library must have `<span>`.
pub fn capability(family: Family, macros: &[(String, String)]) -> Capability {
    let cplusplus = macro_number(macros, "__cplusplus").unwrap_or(0);
    let span = macro_value(macros, "__cpp_lib_span").is_some();
    let version = match family {
        Family::Gnu => format!(
            "{}.{}",
            macro_number(macros, "__GNUC__").unwrap_or(0),
            macro_number(macros, "__GNUC_MINOR__").unwrap_or(0)
        ),
        _ => format!(
            "{}.{}",
            macro_number(macros, "__clang_major__").unwrap_or(0),
            macro_number(macros, "__clang_minor__").unwrap_or(0)
        ),
    };
    Capability {
        cxx20: cplusplus >= 202002 && span,
        version,
    }
}

/// The probe's source: C++20 headers the core relies on, and for the
/// MSVC-style drivers (checked by compiling it) a test of the language mode.
pub const PROBE_SOURCE: &str = "#include <version>\n#include <span>\n#include <string_view>\n\
#if defined(_MSVC_LANG) && _MSVC_LANG < 202002L\n#error C++20 is not available\n#endif\n\
#if !defined(__cpp_lib_span)\n#error std::span is missing\n#endif\n";

/// The command that probes a compiler: GNU-style drivers print their
/// predefined macros after preprocessing the probe in C++20 mode (family,
/// runtime and language level in one run); MSVC-style ones check it.
pub fn probe_command(
    family: Option<Family>,
    cxx: &[String],
    cxxflags: &[String],
    probe: &str,
) -> Vec<String> {
    let mut cmd = cxx.to_vec();
    if matches!(family, Some(f) if f.msvc_syntax()) {
        cmd.extend(["/nologo", "/std:c++20", "/EHsc", "/Zs"].map(String::from));
        cmd.extend(cxxflags.iter().cloned());
        cmd.push(probe.to_string());
    } else {
        cmd.extend(["-std=c++20", "-x", "c++"].map(String::from));
        cmd.extend(cxxflags.iter().cloned());
        cmd.extend(["-dM", "-E", probe].map(String::from));
    }
    cmd
}

/// The compilers tried in turn when none is named.
pub fn default_compilers(platform: Platform) -> Vec<&'static str> {
    match platform {
        Platform::WindowsMsvc => vec!["cl.exe", "clang-cl.exe"],
        Platform::Apple => vec!["c++", "clang++"],
        Platform::WindowsGnu => vec!["g++", "c++", "clang++"],
        Platform::Elf => vec![
            "c++",
            "g++",
            "clang++",
            "g++-14",
            "g++-13",
            "g++-12",
            "clang++-18",
            "clang++-17",
            "clang++-16",
            "clang++-15",
            "clang++-14",
        ],
    }
}

/// The archiver used when `AR` names none.
pub fn default_archiver(family: Family) -> &'static str {
    match family {
        Family::Msvc => "lib.exe",
        Family::ClangCl => "llvm-lib",
        _ => "ar",
    }
}

/// What to install, per platform, when there is no usable C++20 compiler.
pub fn install_hint(platform: Platform) -> &'static str {
    match platform {
        Platform::Apple => {
            "Install the Xcode command-line tools (`xcode-select --install`), which provide \
             clang++ with C++20 support"
        }
        Platform::WindowsMsvc => {
            "Install Visual Studio 2019 16.11 or newer, or its Build Tools, with the \
             \"Desktop development with C++\" workload; build from a Developer Command Prompt, \
             or from any prompt and let the build script find the installation with vswhere"
        }
        Platform::WindowsGnu => {
            "Install MinGW-w64's g++ 12 or newer (MSYS2: `pacman -S mingw-w64-ucrt-x86_64-gcc`) \
             and put it on PATH"
        }
        Platform::Elf => {
            "Install g++ 12 or newer, or clang++ 14 or newer, with the package manager \
             (Debian, Ubuntu: `apt install g++`; Fedora: `dnf install gcc-c++`; Arch: \
             `pacman -S gcc`; Alpine: `apk add g++`; FreeBSD: `pkg install llvm`)"
        }
    }
}

/// The message when no candidate compiler runs at all.
pub fn no_compiler_message(platform: Platform, tried: &[String]) -> String {
    format!(
        "calyxo_macros needs a C++20 compiler to build its core, and none was found (tried: {}). \
         {}, or set CXX to a C++20 compiler (for example CXX=clang++).",
        tried.join(", "),
        install_hint(platform)
    )
}

/// The message when compilers run but none supports C++20: `found` lists
/// each with what it said.
pub fn not_cxx20_message(platform: Platform, found: &[String]) -> String {
    format!(
        "calyxo_macros needs a C++20 compiler to build its core; {}. {}, or set CXX to a \
         C++20 compiler (for example CXX=clang++).",
        found.join("; "),
        install_hint(platform)
    )
}

/// The toolchain the build script settled on.
#[derive(Clone, Debug, PartialEq, Eq)]
pub struct Toolchain {
    /// The compiler command: launcher, compiler and its leading arguments.
    pub cxx: Vec<String>,
    pub family: Family,
    /// The C++ runtime is libc++ (else libstdc++, or MSVC's own).
    pub libcxx: bool,
    /// The archiver command.
    pub ar: Vec<String>,
}

/// What to build and with which settings.
#[derive(Clone, Debug, PartialEq, Eq)]
pub struct Request {
    pub host: String,
    /// The host's Rust target links the C runtime statically
    /// (`crt-static` in `CARGO_CFG_TARGET_FEATURE`): MSVC's `/MT`.
    pub crt_static: bool,
    /// User flags, appended after ours so that they win.
    pub cxxflags: Vec<String>,
    pub core_dir: String,
    pub out_dir: String,
    /// The translation units to compile.
    pub units: Vec<String>,
}

/// Every command and directive of one build of the core.
#[derive(Clone, Debug, PartialEq, Eq)]
pub struct Plan {
    pub compiles: Vec<Vec<String>>,
    pub objects: Vec<String>,
    pub archive: Vec<String>,
    pub library: String,
}

fn join(dir: &str, file: &str) -> String {
    let sep = if dir.contains('\\') && !dir.contains('/') {
        '\\'
    } else {
        '/'
    };
    if dir.ends_with(['/', '\\']) {
        format!("{}{}", dir, file)
    } else {
        format!("{}{}{}", dir, sep, file)
    }
}

/// The object file of a unit: its file name with the platform's extension.
fn object_name(unit: &str, msvc: bool) -> String {
    let name = unit.rsplit(['/', '\\']).next().unwrap_or(unit);
    format!("{}.{}", name, if msvc { "obj" } else { "o" })
}

/// Our compile flags, before the user's. The core is always optimised:
/// cargo builds a proc macro's build script at opt-level 0, the core need
/// not follow. `-O1` costs about a quarter less compile time than `-O2` for
/// some 7% more instructions; CXXFLAGS may ask for more.
pub fn compile_flags(tc: &Toolchain, req: &Request) -> Vec<String> {
    let platform = Platform::of(&req.host);
    let mut flags: Vec<String> = Vec::new();
    if tc.family.msvc_syntax() {
        flags.extend(["/nologo", "/std:c++20", "/EHsc", "/O1"].map(String::from));
        flags.push(if req.crt_static { "/MT" } else { "/MD" }.into());
        flags.extend(["/utf-8", "/DNDEBUG"].map(String::from));
        flags.push(format!("/I{}", req.core_dir));
    } else {
        flags.extend(["-std=c++20", "-O1"].map(String::from));
        if tc.family == Family::Gnu {
            // g++'s points-to analysis is 3-4% of each unit's compile and
            // buys the core about 0.2% of its instructions.
            flags.push("-fno-tree-pta".into());
        }
        if !platform.is_windows() {
            // All code is position independent on Windows; MinGW's g++
            // warns about the flag.
            flags.push("-fPIC".into());
            flags.extend(["-fvisibility=hidden", "-fvisibility-inlines-hidden"].map(String::from));
        }
        if platform == Platform::Apple {
            // The driver's default architecture is the machine's, which
            // need not be the Rust host's (Rosetta, universal toolchains).
            let arch = match req.host.split('-').next().unwrap_or("") {
                "aarch64" | "arm64" | "arm64e" => "arm64",
                other => other,
            };
            flags.extend(["-arch".to_string(), arch.to_string()]);
        }
        flags.push("-DNDEBUG".into());
        flags.push(format!("-I{}", req.core_dir));
    }
    flags.extend(req.cxxflags.iter().cloned());
    flags
}

/// The compile, archive and file names for a build.
pub fn plan(tc: &Toolchain, req: &Request) -> Plan {
    let msvc = tc.family.msvc_syntax();
    let flags = compile_flags(tc, req);
    let mut compiles = Vec::new();
    let mut objects = Vec::new();
    for unit in &req.units {
        let object = join(&req.out_dir, &object_name(unit, msvc));
        let mut cmd = tc.cxx.clone();
        cmd.extend(flags.iter().cloned());
        if msvc {
            cmd.extend(["/c".to_string(), unit.clone(), format!("/Fo{}", object)]);
        } else {
            cmd.extend(["-c".to_string(), unit.clone(), "-o".into(), object.clone()]);
        }
        compiles.push(cmd);
        objects.push(object);
    }
    let library = join(
        &req.out_dir,
        if msvc {
            "calyxo_core.lib"
        } else {
            "libcalyxo_core.a"
        },
    );
    let mut archive = tc.ar.clone();
    let lib_style = tc
        .ar
        .get(compiler_index(&tc.ar))
        .map(|w| matches!(base_name(w).as_str(), "lib" | "llvm-lib"))
        .unwrap_or(false);
    if lib_style {
        archive.extend(["/nologo".to_string(), format!("/OUT:{}", library)]);
    } else {
        archive.extend(["crs".to_string(), library.clone()]);
    }
    archive.extend(objects.iter().cloned());
    Plan {
        compiles,
        objects,
        archive,
        library,
    }
}

/// The static archives of the C++ runtime to look for, in link order
/// (none where it links dynamically or by itself).
pub fn runtime_archives(tc: &Toolchain, host: &str) -> Vec<&'static str> {
    match Platform::of(host) {
        Platform::Elf if tc.libcxx => vec!["libc++.a", "libc++abi.a"],
        Platform::WindowsGnu if tc.libcxx => vec!["libc++.a"],
        Platform::Elf | Platform::WindowsGnu => vec!["libstdc++.a"],
        Platform::Apple | Platform::WindowsMsvc => vec![],
    }
}

/// The command that asks the compiler where `archive` lives.
pub fn runtime_query(tc: &Toolchain, cxxflags: &[String], archive: &str) -> Vec<String> {
    let mut cmd = tc.cxx.clone();
    cmd.extend(cxxflags.iter().cloned());
    cmd.push(format!("-print-file-name={}", archive));
    cmd
}

/// The cargo directives that link the core and the C++ runtime. `found`
/// holds, for each of `runtime_archives` in order, the directory the
/// compiler reported for it (`None`: not found, or static linking turned
/// off).
///
/// The runtime is linked so that it never meets the copy inside the
/// compiler that loads the macro: on ELF statically with its symbols made
/// local (`--exclude-libs`); on macOS the system's libc++ dynamically, the
/// same one the compiler uses; with MSVC the objects name their runtime
/// themselves (`/MD`, `/MT`); with MinGW statically (a DLL exports only
/// what the compiler asks of a proc macro).
pub fn link_directives(tc: &Toolchain, req: &Request, found: &[Option<String>]) -> Vec<String> {
    let platform = Platform::of(&req.host);
    let mut out = vec![
        format!("cargo:rustc-link-search=native={}", req.out_dir),
        "cargo:rustc-link-lib=static=calyxo_core".to_string(),
    ];
    let runtime = if tc.libcxx { "c++" } else { "stdc++" };
    match platform {
        Platform::WindowsMsvc => {}
        Platform::Apple => out.push(format!("cargo:rustc-link-lib=dylib={}", runtime)),
        Platform::Elf | Platform::WindowsGnu => {
            let archives = runtime_archives(tc, &req.host);
            let all_found = !archives.is_empty()
                && found.len() == archives.len()
                && found.iter().all(Option::is_some);
            if all_found {
                let mut dirs: Vec<&String> = Vec::new();
                for dir in found.iter().flatten() {
                    if !dirs.contains(&dir) {
                        dirs.push(dir);
                    }
                }
                for dir in dirs {
                    out.push(format!("cargo:rustc-link-search=native={}", dir));
                }
                for archive in archives {
                    let name = archive
                        .strip_prefix("lib")
                        .and_then(|a| a.strip_suffix(".a"))
                        .unwrap_or(archive);
                    out.push(format!("cargo:rustc-link-lib=static={}", name));
                }
                if platform == Platform::Elf {
                    out.push("cargo:rustc-link-arg=-Wl,--exclude-libs,ALL".to_string());
                }
            } else {
                out.push(format!("cargo:rustc-link-lib=dylib={}", runtime));
            }
        }
    }
    out
}

/// The minimum versions the core is tested with, for the hint after a
/// failed compile: (family, major).
pub fn minimum_major(family: Family) -> Option<u64> {
    match family {
        Family::Gnu => Some(12),
        Family::Clang => Some(14),
        _ => None,
    }
}

/// A hint to add when compiling the core failed with a compiler older
/// than the ones it is tested with.
pub fn old_compiler_hint(family: Family, version: &str, platform: Platform) -> Option<String> {
    let min = minimum_major(family)?;
    let major: u64 = version.split('.').next()?.parse().ok()?;
    if major >= min {
        return None;
    }
    Some(format!(
        "{} {} is older than the oldest version the core is tested with ({}). {}, or set CXX \
         to a newer compiler.",
        family.name(),
        version,
        min,
        install_hint(platform)
    ))
}

/// The unity units of a plan (`core/units.txt`): a `[name]` line starts a
/// unit, every other line names one of its sources relative to the core,
/// `#` starts a comment. `sources` are the core's sources, relative and
/// with `/`: each must be in exactly one unit, so that a file added to the
/// core without a place in the plan stops the build instead of silently
/// changing the grouping.
pub fn units(plan: &str, sources: &[String]) -> Result<Vec<(String, Vec<String>)>, String> {
    let mut units: Vec<(String, Vec<String>)> = Vec::new();
    let mut listed: Vec<&str> = Vec::new();
    for line in plan.lines() {
        let line = line.split('#').next().unwrap_or("").trim();
        if line.is_empty() {
            continue;
        }
        if let Some(name) = line.strip_prefix('[').and_then(|l| l.strip_suffix(']')) {
            units.push((name.trim().to_string(), Vec::new()));
            continue;
        }
        let unit = match units.last_mut() {
            Some(u) => u,
            None => return Err(format!("`{}` comes before the first `[unit]`", line)),
        };
        if !sources.iter().any(|s| s == line) {
            return Err(format!("`{}` is not a source of the core", line));
        }
        if listed.contains(&line) {
            return Err(format!("`{}` is in two units", line));
        }
        listed.push(line);
        unit.1.push(line.to_string());
    }
    let missing: Vec<&str> = sources
        .iter()
        .map(|s| s.as_str())
        .filter(|s| !listed.contains(s))
        .collect();
    if !missing.is_empty() {
        return Err(format!("no unit holds {}", missing.join(", ")));
    }
    units.retain(|u| !u.1.is_empty());
    Ok(units)
}

/// The text of a unity translation unit: one `#include` a source, found
/// through the core's include directory.
pub fn unity_source(files: &[String]) -> String {
    files
        .iter()
        .map(|f| format!("#include \"{}\"\n", f))
        .collect()
}

/// Builds the core in `core` as the static library `calyxo_core` in
/// `out_dir`, with the C++ sources `extra` compiled beside its units (same
/// compiler and flags, each its own translation unit) into the same
/// library, and prints the cargo directives that link it and the C++
/// runtime. A failure ends the build script with a message.
pub fn build_core(core: &Path, out_dir: &Path, extra: &[PathBuf]) {
    let host = env::var("HOST").unwrap_or_else(|_| env::var("TARGET").unwrap_or_default());
    let platform = Platform::of(&host);
    for var in ["CXX", "CXXFLAGS", "AR"] {
        for name in var_names(var, &host) {
            println!("cargo:rerun-if-env-changed={}", name);
        }
    }
    println!("cargo:rerun-if-env-changed=CALYXO_CXX_STATIC_STDLIB");

    let mut files = Vec::new();
    collect(core, &mut files);
    files.sort();
    println!("cargo:rerun-if-changed={}", core.display());
    let mut sources = Vec::new();
    for f in files.iter().chain(extra) {
        println!("cargo:rerun-if-changed={}", f.display());
        if f.starts_with(core) && f.extension() == Some(std::ffi::OsStr::new("cpp")) {
            let rel = f.strip_prefix(core).unwrap_or(f);
            sources.push(path_text(rel).replace('\\', "/"));
        }
    }
    let plan_file = core.join("units.txt");
    let plan_text = fs::read_to_string(&plan_file)
        .unwrap_or_else(|e| fail(&format!("cannot read {}: {}", plan_file.display(), e)));
    let planned = units(&plan_text, &sources)
        .unwrap_or_else(|e| fail(&format!("{}: {}", plan_file.display(), e)));
    let mut unit_paths = Vec::new();
    for (name, files) in &planned {
        let path = out_dir.join(format!("calyxo_unity_{}.cpp", name));
        let text = unity_source(files);
        // Rewritten only on change, so that the objects stay fresh.
        if fs::read_to_string(&path).ok().as_deref() != Some(text.as_str()) {
            if let Err(e) = fs::write(&path, text) {
                fail(&format!("cannot write {}: {}", path.display(), e));
            }
        }
        unit_paths.push(path_text(&path));
    }
    unit_paths.extend(extra.iter().map(|p| path_text(p)));

    let getenv = |name: &str| env::var(name).ok();
    let cxxflags: Vec<String> = lookup("CXXFLAGS", &host, &getenv)
        .map(|(_, v)| split_words(&v))
        .unwrap_or_default();
    let found = find_compiler(&host, platform, &cxxflags, out_dir);
    let ar = match lookup("AR", &host, &getenv) {
        Some((_, v)) => command_words(&v),
        None => vec![archiver(found.toolchain.family, &found.env)],
    };
    let toolchain = Toolchain {
        ar,
        ..found.toolchain
    };
    let request = Request {
        host: host.clone(),
        crt_static: env::var("CARGO_CFG_TARGET_FEATURE")
            .map(|f| f.split(',').any(|x| x == "crt-static"))
            .unwrap_or(false),
        cxxflags: cxxflags.clone(),
        core_dir: path_text(core),
        out_dir: path_text(out_dir),
        units: unit_paths,
    };
    let plan = plan(&toolchain, &request);

    let jobs = env::var("NUM_JOBS")
        .ok()
        .and_then(|n| n.parse::<usize>().ok())
        .unwrap_or(2)
        .max(1);
    let failures = run_all(&plan.compiles, &found.env, jobs);
    if !failures.is_empty() {
        let mut msg = format!(
            "compiling the C++ core with `{}` failed:\n{}",
            toolchain.cxx.join(" "),
            failures.join("\n")
        );
        if let Some(hint) = old_compiler_hint(toolchain.family, &found.version, platform) {
            msg = format!("{}\n{}", hint, msg);
        }
        fail(&msg);
    }

    let _ = fs::remove_file(&plan.library);
    match run(&plan.archive, &found.env) {
        Ok(o) if o.status.success() => {}
        Ok(o) => fail(&format!(
            "archiving the C++ core with `{}` failed:\n{}",
            plan.archive[0],
            output_text(&o)
        )),
        Err(e) => fail(&format!(
            "could not run the archiver `{}` ({}); set AR to one",
            plan.archive[0], e
        )),
    }

    let static_ok = env::var("CALYXO_CXX_STATIC_STDLIB").map_or(true, |v| v != "0");
    let mut located = Vec::new();
    for archive in runtime_archives(&toolchain, &host) {
        located.push(if static_ok {
            locate_archive(&toolchain, &cxxflags, archive, &found.env)
        } else {
            None
        });
    }
    for line in link_directives(&toolchain, &request, &located) {
        println!("{}", line);
    }
}

/// Ends the build script with `msg`.
pub fn fail(msg: &str) -> ! {
    eprintln!("error: {}", msg);
    println!("cargo:warning={}", msg.lines().next().unwrap_or(msg));
    std::process::exit(1);
}

fn path_text(p: &Path) -> String {
    match p.to_str() {
        Some(s) => s.to_string(),
        None => fail(&format!(
            "the path {} is not valid UTF-8; build from a directory whose path is",
            p.display()
        )),
    }
}

/// The sources and headers under `dir`.
fn collect(dir: &Path, files: &mut Vec<PathBuf>) {
    let entries = fs::read_dir(dir)
        .unwrap_or_else(|e| fail(&format!("cannot read {}: {}", dir.display(), e)));
    for entry in entries.flatten() {
        let path = entry.path();
        if path.is_dir() {
            collect(&path, files);
        } else if matches!(
            path.extension().and_then(|e| e.to_str()),
            Some("cpp" | "hpp" | "h" | "txt")
        ) {
            files.push(path);
        }
    }
}

/// A command from a variable: one word when the whole value names a file
/// (a path with spaces), else words split as a shell would.
fn command_words(value: &str) -> Vec<String> {
    let trimmed = value.trim();
    if Path::new(trimmed).is_file() {
        vec![trimmed.to_string()]
    } else {
        split_words(trimmed)
    }
}

struct Found {
    toolchain: Toolchain,
    version: String,
    /// Environment the tools need (MSVC's, when found through vswhere).
    env: Vec<(String, String)>,
}

fn command(cmd: &[String], env: &[(String, String)]) -> Command {
    let mut c = Command::new(&cmd[0]);
    c.args(&cmd[1..]).stdin(Stdio::null());
    for (k, v) in env {
        c.env(k, v);
    }
    c
}

fn run(cmd: &[String], env: &[(String, String)]) -> std::io::Result<Output> {
    command(cmd, env).output()
}

/// stdout then stderr (MSVC writes its diagnostics to stdout).
fn output_text(o: &Output) -> String {
    format!(
        "{}{}",
        String::from_utf8_lossy(&o.stdout),
        String::from_utf8_lossy(&o.stderr)
    )
}

/// Runs the commands, `jobs` at a time; the failures' output.
fn run_all(commands: &[Vec<String>], env: &[(String, String)], jobs: usize) -> Vec<String> {
    let mut failures = Vec::new();
    let mut running: Vec<(usize, Child)> = Vec::new();
    let mut next = 0;
    while next < commands.len() || !running.is_empty() {
        while next < commands.len() && running.len() < jobs {
            let mut c = command(&commands[next], env);
            match c.stdout(Stdio::piped()).stderr(Stdio::piped()).spawn() {
                Ok(child) => running.push((next, child)),
                Err(e) => failures.push(format!("could not run `{}`: {}", commands[next][0], e)),
            }
            next += 1;
        }
        if running.is_empty() {
            continue;
        }
        let (i, child) = running.remove(0);
        match child.wait_with_output() {
            Ok(o) if o.status.success() => {}
            Ok(o) => failures.push(output_text(&o)),
            Err(e) => failures.push(format!("could not run `{}`: {}", commands[i][0], e)),
        }
    }
    failures
}

/// Finds a C++20 compiler: the one `CXX` names, or the first candidate of
/// the platform that works. Fails with what to install when none does.
fn find_compiler(host: &str, platform: Platform, cxxflags: &[String], out_dir: &Path) -> Found {
    let probe = out_dir.join("calyxo_probe.cpp");
    if let Err(e) = fs::write(&probe, PROBE_SOURCE) {
        fail(&format!("cannot write {}: {}", probe.display(), e));
    }
    let probe = path_text(&probe);
    let getenv = |name: &str| env::var(name).ok();
    let named = lookup("CXX", host, &getenv);
    let candidates: Vec<Vec<String>> = match &named {
        Some((_, v)) => vec![command_words(v)],
        None => default_compilers(platform)
            .into_iter()
            .map(|c| vec![c.to_string()])
            .collect(),
    };
    let mut tried = Vec::new();
    let mut unusable = Vec::new();
    // First as the prompt's environment has it; on Windows then in that of
    // the Visual Studio installation vswhere finds, so that cl.exe works
    // from an ordinary prompt (asked only when needed: it takes a second).
    let mut env: Vec<(String, String)> = Vec::new();
    for round in 0..2 {
        if round == 1 {
            if platform != Platform::WindowsMsvc {
                break;
            }
            match msvc_environment(host) {
                Some(vs) => env = vs,
                None => break,
            }
        }
        for cxx in &candidates {
            match probe_compiler(cxx, cxxflags, &probe, platform, &env) {
                Probe::Missing => {}
                Probe::Unusable(why) => unusable.push(format!("`{}` {}", cxx.join(" "), why)),
                Probe::Usable(toolchain, version) => {
                    return Found {
                        toolchain,
                        version,
                        env,
                    }
                }
            }
            let name = cxx.join(" ");
            if !tried.contains(&name) {
                tried.push(name);
            }
        }
    }
    if unusable.is_empty() {
        fail(&no_compiler_message(platform, &tried))
    } else {
        fail(&not_cxx20_message(platform, &unusable))
    }
}

enum Probe {
    Missing,
    Unusable(String),
    Usable(Toolchain, String),
}

fn probe_compiler(
    cxx: &[String],
    cxxflags: &[String],
    probe: &str,
    platform: Platform,
    env: &[(String, String)],
) -> Probe {
    if cxx.is_empty() {
        return Probe::Missing;
    }
    let by_name = family_from_name(cxx);
    let cmd = probe_command(by_name, cxx, cxxflags, probe);
    let out = match run(&cmd, env) {
        Ok(o) => o,
        Err(_) => return Probe::Missing,
    };
    let first_error = || {
        let text = String::from_utf8_lossy(&out.stderr).to_string()
            + &String::from_utf8_lossy(&out.stdout);
        let line = text
            .lines()
            .find(|l| l.contains("error"))
            .or_else(|| text.lines().find(|l| !l.trim().is_empty()))
            .unwrap_or("");
        // The message, without the probe's path in front of it.
        let line = match line.find("error") {
            Some(at) => &line[at..],
            None => line,
        };
        let line = line.trim().trim_start_matches("error:").trim();
        let line = line.trim_start_matches("#error").trim();
        line.to_string()
    };
    let failed = || {
        if cxxflags.is_empty() {
            format!("fails a C++20 check ({})", first_error())
        } else {
            format!(
                "fails a C++20 check with CXXFLAGS `{}` ({})",
                cxxflags.join(" "),
                first_error()
            )
        }
    };
    if let Some(family) = by_name {
        if !out.status.success() {
            return Probe::Unusable(failed());
        }
        let toolchain = Toolchain {
            cxx: cxx.to_vec(),
            family,
            libcxx: false,
            ar: Vec::new(),
        };
        return Probe::Usable(toolchain, String::new());
    }
    if !out.status.success() {
        return Probe::Unusable(failed());
    }
    let macros = parse_macros(&String::from_utf8_lossy(&out.stdout));
    let family = match family_from_macros(&macros) {
        Some(f) => f,
        None => return Probe::Unusable("is not a compiler this build knows".into()),
    };
    let cap = capability(family, &macros);
    if !cap.cxx20 {
        return Probe::Unusable(format!(
            "({} {}) does not support C++20 with its standard library",
            family.name(),
            cap.version
        ));
    }
    let libcxx = uses_libcxx(family, platform, cxx, cxxflags, &macros);
    let mut cxx = cxx.to_vec();
    cxx.extend(driver_args(by_name, family));
    let toolchain = Toolchain {
        cxx,
        family,
        libcxx,
        ar: Vec::new(),
    };
    Probe::Usable(toolchain, cap.version)
}

/// The archiver when `AR` names none; for clang-cl `llvm-lib`, else MSVC's
/// `lib.exe` (installed beside clang-cl by Visual Studio's LLVM workload).
fn archiver(family: Family, env: &[(String, String)]) -> String {
    let ar = default_archiver(family);
    if family == Family::ClangCl && run(&[ar.to_string(), "/help".to_string()], env).is_err() {
        return default_archiver(Family::Msvc).to_string();
    }
    ar.to_string()
}

/// The directory the compiler reports for a static runtime archive.
fn locate_archive(
    tc: &Toolchain,
    cxxflags: &[String],
    archive: &str,
    env: &[(String, String)],
) -> Option<String> {
    let out = run(&runtime_query(tc, cxxflags, archive), env).ok()?;
    let path = PathBuf::from(String::from_utf8_lossy(&out.stdout).trim());
    if path.is_absolute() && path.is_file() {
        // The archive's own directory, not that of a link to it in a
        // system directory (Debian links libc++.a into /lib/<triple>).
        let path = fs::canonicalize(&path).unwrap_or(path);
        path.parent().and_then(|d| d.to_str()).map(String::from)
    } else {
        None
    }
}

/// The environment of a Visual Studio developer prompt for the host, found
/// with vswhere: lets `cl.exe` build from an ordinary prompt.
#[cfg(windows)]
fn msvc_environment(host: &str) -> Option<Vec<(String, String)>> {
    let program_files = env::var("ProgramFiles(x86)")
        .or_else(|_| env::var("ProgramFiles"))
        .ok()?;
    let vswhere = Path::new(&program_files)
        .join("Microsoft Visual Studio")
        .join("Installer")
        .join("vswhere.exe");
    let out = Command::new(vswhere)
        .args([
            "-latest",
            "-products",
            "*",
            "-requires",
            "Microsoft.VisualStudio.Component.VC.Tools.x86.x64",
            "-property",
            "installationPath",
        ])
        .output()
        .ok()?;
    let install = String::from_utf8_lossy(&out.stdout).trim().to_string();
    if install.is_empty() {
        return None;
    }
    let vcvars = Path::new(&install)
        .join("VC")
        .join("Auxiliary")
        .join("Build")
        .join("vcvarsall.bat");
    let arch = match host.split('-').next().unwrap_or("") {
        "aarch64" => "arm64",
        "i686" | "i586" => "x86",
        _ => "x64",
    };
    let script = format!("call \"{}\" {} >NUL && set", vcvars.display(), arch);
    let out = cmd_script(&script).output().ok()?;
    if !out.status.success() {
        return None;
    }
    let vars: Vec<(String, String)> = String::from_utf8_lossy(&out.stdout)
        .lines()
        .filter_map(|l| {
            let (k, v) = l.split_once('=')?;
            Some((k.to_string(), v.to_string()))
        })
        .filter(|(k, _)| {
            let k = k.to_ascii_uppercase();
            k == "PATH" || k == "INCLUDE" || k == "LIB" || k == "LIBPATH"
        })
        .collect();
    if vars.is_empty() {
        None
    } else {
        Some(vars)
    }
}

/// `cmd /C script`, the script passed as it is: cmd.exe does not read the
/// quoting that Windows programs' argument parsing expects.
#[cfg(windows)]
fn cmd_script(script: &str) -> Command {
    use std::os::windows::process::CommandExt;
    let mut cmd = Command::new("cmd");
    cmd.arg("/C").raw_arg(script);
    cmd
}

/// Visual Studio is looked for only where the build runs on Windows.
#[cfg(not(windows))]
fn msvc_environment(_host: &str) -> Option<Vec<(String, String)>> {
    None
}
