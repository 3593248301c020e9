//! Compiles the C++20 core in `core/` with the system C++ compiler.
//!
//! No dependencies: the compiler is found and driven by hand, translation
//! units are compiled in parallel, and the C++ is always optimised (cargo
//! builds proc-macro build scripts at opt-level 0, the core need not follow).

use std::env;
use std::fs;
use std::path::{Path, PathBuf};
use std::process::{Command, Stdio};
use std::sync::atomic::{AtomicUsize, Ordering};
use std::sync::Mutex;
use std::thread;

#[path = "build/protocol.rs"]
mod protocol;

fn main() {
    let manifest = PathBuf::from(env::var("CARGO_MANIFEST_DIR").expect("CARGO_MANIFEST_DIR"));
    let out_dir = PathBuf::from(env::var("OUT_DIR").expect("OUT_DIR"));
    let core = manifest.join("core");

    if let Err(e) = protocol::generate(
        &core.join("bridge").join("protocol.h"),
        &out_dir.join("protocol.rs"),
    ) {
        fail(&e);
    }

    println!("cargo:rerun-if-changed=build.rs");
    println!("cargo:rerun-if-changed=build/protocol.rs");
    for var in ["CXX", "CXXFLAGS", "CALYXO_CXX_STATIC_STDLIB"] {
        println!("cargo:rerun-if-env-changed={}", var);
    }

    let mut sources = Vec::new();
    let mut headers = Vec::new();
    collect(&core, &mut sources, &mut headers);
    sources.sort();
    println!("cargo:rerun-if-changed={}", core.display());
    for f in sources.iter().chain(headers.iter()) {
        println!("cargo:rerun-if-changed={}", f.display());
    }

    let cxx = find_compiler();
    // -O1: about a quarter less compile time than -O2 for some 7% more
    // instructions in the core; CXXFLAGS (appended last) may ask for -O2.
    let mut flags: Vec<String> = vec![
        "-std=c++20".into(),
        "-O1".into(),
        "-fPIC".into(),
        "-fvisibility=hidden".into(),
        "-fvisibility-inlines-hidden".into(),
        "-DNDEBUG".into(),
        "-DCALYXO_COMPILER_HOST".into(),
        format!("-I{}", core.display()),
    ];
    if let Ok(extra) = env::var("CXXFLAGS") {
        flags.extend(extra.split_whitespace().map(String::from));
    }

    let units = unity_units(&sources, &out_dir, job_count());
    let objects = compile_all(&cxx, &flags, &out_dir, &units, &out_dir);

    let lib = out_dir.join("libcalyxo_core.a");
    let _ = fs::remove_file(&lib);
    let ar = env::var("AR").unwrap_or_else(|_| "ar".into());
    let status = Command::new(&ar)
        .arg("crs")
        .arg(&lib)
        .args(&objects)
        .status()
        .unwrap_or_else(|e| fail(&format!("could not run `{}`: {}", ar, e)));
    if !status.success() {
        fail("archiving the C++ core failed");
    }
    println!("cargo:rustc-link-search=native={}", out_dir.display());
    println!("cargo:rustc-link-lib=static=calyxo_core");

    link_cxx_runtime(&cxx);
}

fn collect(dir: &Path, sources: &mut Vec<PathBuf>, headers: &mut Vec<PathBuf>) {
    let entries = match fs::read_dir(dir) {
        Ok(e) => e,
        Err(e) => fail(&format!("cannot read {}: {}", dir.display(), e)),
    };
    for entry in entries.flatten() {
        let path = entry.path();
        if path.is_dir() {
            collect(&path, sources, headers);
        } else {
            match path.extension().and_then(|e| e.to_str()) {
                Some("cpp") => sources.push(path),
                Some("hpp") | Some("h") => headers.push(path),
                _ => {}
            }
        }
    }
}

fn find_compiler() -> String {
    let candidates: Vec<String> = match env::var("CXX") {
        Ok(c) if !c.trim().is_empty() => vec![c],
        _ => vec!["c++".into(), "g++".into(), "clang++".into()],
    };
    for cand in &candidates {
        let probe = Command::new(cand)
            .args(["-std=c++20", "-x", "c++", "-fsyntax-only", "-"])
            .stdin(Stdio::piped())
            .stdout(Stdio::null())
            .stderr(Stdio::null())
            .spawn();
        if let Ok(mut child) = probe {
            if let Some(stdin) = child.stdin.as_mut() {
                use std::io::Write;
                let _ = stdin.write_all(b"#include <concepts>\n#include <variant>\ntemplate <std::integral T> T f(T x) { return x; }\nint main() { return f(0); }\n");
            }
            drop(child.stdin.take());
            if let Ok(status) = child.wait() {
                if status.success() {
                    return cand.clone();
                }
            }
        }
    }
    fail(&format!(
        "calyxo_macros needs a C++20 compiler to build its core, and none was found (tried: {}). \
         Install g++ 12 or newer (or clang++ 14 or newer), or set CXX to one.",
        candidates.join(", ")
    ))
}

fn job_count() -> usize {
    env::var("NUM_JOBS")
        .ok()
        .and_then(|n| n.parse::<usize>().ok())
        .unwrap_or(4)
        .max(1)
}

/// Groups the sources into one unity translation unit per job, balanced by
/// size. Every unit of the core parses the same standard and syntax-tree
/// headers, so a few large units compile several times faster than one unit
/// per file.
fn unity_units(sources: &[PathBuf], out_dir: &Path, jobs: usize) -> Vec<PathBuf> {
    let n = jobs.min(sources.len()).max(1);
    let mut by_size: Vec<(u64, &PathBuf)> = sources
        .iter()
        .map(|s| (fs::metadata(s).map(|m| m.len()).unwrap_or(0), s))
        .collect();
    by_size.sort_by(|a, b| b.0.cmp(&a.0).then_with(|| a.1.cmp(b.1)));
    let mut units: Vec<(u64, Vec<&PathBuf>)> = vec![(0, Vec::new()); n];
    for (size, src) in by_size {
        let lightest = units
            .iter_mut()
            .min_by_key(|u| u.0)
            .expect("at least one unit");
        lightest.0 += size;
        lightest.1.push(src);
    }
    let mut paths = Vec::new();
    for (k, (_, mut files)) in units.into_iter().enumerate() {
        if files.is_empty() {
            continue;
        }
        files.sort();
        let mut text = String::new();
        for f in files {
            text.push_str(&format!("#include \"{}\"\n", f.display()));
        }
        let path = out_dir.join(format!("calyxo_unity_{}.cpp", k));
        // Rewrite only on change, so that the compiler's output stays fresh.
        if fs::read_to_string(&path).ok().as_deref() != Some(text.as_str()) {
            if let Err(e) = fs::write(&path, text) {
                fail(&format!("cannot write {}: {}", path.display(), e));
            }
        }
        paths.push(path);
    }
    paths
}

fn compile_all(
    cxx: &str,
    flags: &[String],
    core: &Path,
    sources: &[PathBuf],
    out_dir: &Path,
) -> Vec<PathBuf> {
    let jobs = job_count().min(sources.len().max(1));
    let objects: Vec<PathBuf> = sources
        .iter()
        .map(|s| {
            let rel = s.strip_prefix(core).unwrap_or(s);
            let name = rel.to_string_lossy().replace(['/', '\\'], "_");
            out_dir.join(format!("{}.o", name))
        })
        .collect();
    let next = AtomicUsize::new(0);
    let failures: Mutex<Vec<String>> = Mutex::new(Vec::new());
    thread::scope(|scope| {
        for _ in 0..jobs {
            scope.spawn(|| loop {
                let i = next.fetch_add(1, Ordering::SeqCst);
                if i >= sources.len() {
                    break;
                }
                let output = Command::new(cxx)
                    .args(flags)
                    .arg("-c")
                    .arg(&sources[i])
                    .arg("-o")
                    .arg(&objects[i])
                    .output();
                match output {
                    Ok(o) if o.status.success() => {}
                    Ok(o) => failures.lock().unwrap().push(format!(
                        "{}:\n{}",
                        sources[i].display(),
                        String::from_utf8_lossy(&o.stderr)
                    )),
                    Err(e) => {
                        failures
                            .lock()
                            .unwrap()
                            .push(format!("{}: {}", sources[i].display(), e))
                    }
                }
            });
        }
    });
    let failures = failures.into_inner().unwrap();
    if !failures.is_empty() {
        fail(&format!(
            "compiling the C++ core failed:\n{}",
            failures.join("\n")
        ));
    }
    objects
}

/// Links libstdc++ statically with its symbols kept local, so that the copy
/// inside the compiler's own LLVM never meets ours. Falls back to dynamic
/// linking where no static archive exists.
fn link_cxx_runtime(cxx: &str) {
    let lib = "stdc++";
    let static_ok = env::var("CALYXO_CXX_STATIC_STDLIB")
        .map(|v| v != "0")
        .unwrap_or(true);
    if static_ok {
        if let Ok(o) = Command::new(cxx)
            .arg(format!("-print-file-name=lib{}.a", lib))
            .output()
        {
            let path = PathBuf::from(String::from_utf8_lossy(&o.stdout).trim().to_string());
            if path.is_absolute() && path.exists() {
                if let Some(dir) = path.parent() {
                    println!("cargo:rustc-link-search=native={}", dir.display());
                    println!("cargo:rustc-link-lib=static={}", lib);
                    println!("cargo:rustc-link-arg=-Wl,--exclude-libs,ALL");
                    return;
                }
            }
        }
    }
    println!("cargo:rustc-link-lib=dylib={}", lib);
}

fn fail(msg: &str) -> ! {
    eprintln!("error: {}", msg);
    println!("cargo:warning={}", msg.lines().next().unwrap_or(msg));
    std::process::exit(1);
}
