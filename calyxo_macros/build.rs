//! Compiles the C++20 core in `core/` with the platform's C++ compiler.
//!
//! No dependencies: the compiler is found and driven by hand, translation
//! units are compiled in parallel, and the C++ is always optimised. The
//! decisions (family, flags, commands, link directives) live in
//! `build/plan.rs`, free of I/O; this file gathers the facts and runs the
//! commands. A proc macro runs inside the compiler, so everything is chosen
//! for the host, also under `cargo build --target`.

#[path = "build/plan.rs"]
mod plan;
#[path = "build/protocol.rs"]
mod protocol;

use std::env;
use std::fs;
use std::path::{Path, PathBuf};
use std::process::{Command, Output, Stdio};
use std::sync::atomic::{AtomicUsize, Ordering};
use std::sync::Mutex;
use std::thread;

use plan::{Family, Platform, Request, Toolchain};

fn main() {
    let manifest = PathBuf::from(env::var("CARGO_MANIFEST_DIR").expect("CARGO_MANIFEST_DIR"));
    build_core(&manifest, &[]);
}

/// Builds the core of the macro crate in `manifest` into the archive that
/// the link directives name, with `extra` sources as translation units of
/// their own beside it. calyxo-expand's build script includes this file and
/// calls this with its own sources.
pub fn build_core(manifest: &Path, extra: &[PathBuf]) {
    let out_dir = PathBuf::from(env::var("OUT_DIR").expect("OUT_DIR"));
    let core = manifest.join("core");
    let host = env::var("HOST").unwrap_or_else(|_| env::var("TARGET").unwrap_or_default());
    let platform = Platform::of(&host);

    if let Err(e) = protocol::generate(
        &core.join("bridge").join("protocol.h"),
        &out_dir.join("protocol.rs"),
    ) {
        fail(&e);
    }

    println!(
        "cargo:rerun-if-changed={}",
        manifest.join("build.rs").display()
    );
    println!(
        "cargo:rerun-if-changed={}",
        manifest.join("build").display()
    );
    for var in ["CXX", "CXXFLAGS", "AR"] {
        for name in plan::var_names(var, &host) {
            println!("cargo:rerun-if-env-changed={}", name);
        }
    }
    println!("cargo:rerun-if-env-changed=CALYXO_CXX_STATIC_STDLIB");

    let mut sources = Vec::new();
    let mut headers = Vec::new();
    collect(&core, &mut sources, &mut headers);
    sources.sort();
    println!("cargo:rerun-if-changed={}", core.display());
    for f in sources.iter().chain(headers.iter()) {
        println!("cargo:rerun-if-changed={}", f.display());
    }

    let getenv = |name: &str| env::var(name).ok();
    let cxxflags: Vec<String> = plan::lookup("CXXFLAGS", &host, &getenv)
        .map(|(_, v)| plan::split_words(&v))
        .unwrap_or_default();
    let found = find_compiler(&host, platform, &cxxflags, &out_dir);
    let ar = match plan::lookup("AR", &host, &getenv) {
        Some((_, v)) => command_words(&v),
        None => vec![default_archiver(found.toolchain.family, &found.env)],
    };
    let toolchain = Toolchain {
        ar,
        ..found.toolchain
    };

    let mut units = unity_units(&sources, &out_dir, job_count());
    units.extend(extra.iter().cloned());
    let request = Request {
        host: host.clone(),
        crt_static: env::var("CARGO_CFG_TARGET_FEATURE")
            .map(|f| f.split(',').any(|x| x == "crt-static"))
            .unwrap_or(false),
        cxxflags: cxxflags.clone(),
        core_dir: path_text(&core),
        out_dir: path_text(&out_dir),
        units: units.iter().map(|u| path_text(u)).collect(),
    };
    let plan = plan::plan(&toolchain, &request);

    if let Err(failures) = run_all(&plan.compiles, &found.env) {
        let mut msg = format!(
            "compiling the C++ core with `{}` failed:\n{}",
            toolchain.cxx.join(" "),
            failures.join("\n")
        );
        if let Some(hint) = plan::old_compiler_hint(toolchain.family, &found.version, platform) {
            msg = format!("{}\n{}", hint, msg);
        }
        fail(&msg);
    }

    let _ = fs::remove_file(&plan.library);
    match run(&plan.archive, &found.env) {
        Ok(o) if o.status.success() => {}
        Ok(o) => fail(&format!(
            "archiving the C++ core with `{}` failed:\n{}{}",
            plan.archive[0],
            String::from_utf8_lossy(&o.stdout),
            String::from_utf8_lossy(&o.stderr)
        )),
        Err(e) => fail(&format!(
            "could not run the archiver `{}` ({}); set AR to one",
            plan.archive[0], e
        )),
    }

    let static_ok = env::var("CALYXO_CXX_STATIC_STDLIB")
        .map(|v| v != "0")
        .unwrap_or(true);
    let located: Vec<Option<String>> = plan::runtime_archives(&toolchain, &host)
        .into_iter()
        .map(|archive| {
            if static_ok {
                locate_archive(&toolchain, &cxxflags, archive, &found.env)
            } else {
                None
            }
        })
        .collect();
    for line in plan::link_directives(&toolchain, &request, &located) {
        println!("{}", line);
    }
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

/// A command from a variable: one word when the whole value names a file
/// (a path with spaces), else words split as a shell would.
fn command_words(value: &str) -> Vec<String> {
    let trimmed = value.trim();
    if Path::new(trimmed).is_file() {
        vec![trimmed.to_string()]
    } else {
        plan::split_words(trimmed)
    }
}

struct Found {
    toolchain: Toolchain,
    version: String,
    /// Environment the tools need (MSVC's, when found through vswhere).
    env: Vec<(String, String)>,
}

/// Runs a command line with extra environment.
fn run(cmd: &[String], env: &[(String, String)]) -> std::io::Result<Output> {
    Command::new(&cmd[0])
        .args(&cmd[1..])
        .envs(env.iter().map(|(k, v)| (k, v)))
        .stdin(Stdio::null())
        .output()
}

/// Finds a C++20 compiler: the one `CXX` names, or the first candidate of
/// the platform that works. Fails with what to install when none does.
fn find_compiler(host: &str, platform: Platform, cxxflags: &[String], out_dir: &Path) -> Found {
    let probe = out_dir.join("calyxo_probe.cpp");
    if let Err(e) = fs::write(&probe, plan::PROBE_SOURCE) {
        fail(&format!("cannot write {}: {}", probe.display(), e));
    }
    let probe = path_text(&probe);
    let getenv = |name: &str| env::var(name).ok();
    let named = plan::lookup("CXX", host, &getenv);
    let candidates: Vec<Vec<String>> = match &named {
        Some((_, v)) => vec![command_words(v)],
        None => plan::default_compilers(platform)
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
        fail(&plan::no_compiler_message(platform, &tried))
    } else {
        fail(&plan::not_cxx20_message(platform, &unusable))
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
    let by_name = plan::family_from_name(cxx);
    let cmd = plan::probe_command(by_name, cxx, cxxflags, probe);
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
    let macros = plan::parse_macros(&String::from_utf8_lossy(&out.stdout));
    let family = match plan::family_from_macros(&macros) {
        Some(f) => f,
        None => return Probe::Unusable("is not a compiler this build knows".into()),
    };
    let cap = plan::capability(family, &macros);
    if !cap.cxx20 {
        return Probe::Unusable(format!(
            "({} {}) does not support C++20 with its standard library",
            family.name(),
            cap.version
        ));
    }
    let libcxx = plan::uses_libcxx(family, platform, cxx, cxxflags, &macros);
    let mut cxx = cxx.to_vec();
    cxx.extend(plan::driver_args(by_name, family));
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
fn default_archiver(family: Family, env: &[(String, String)]) -> String {
    let ar = plan::default_archiver(family);
    if family == Family::ClangCl && run(&[ar.to_string(), "/help".to_string()], env).is_err() {
        return plan::default_archiver(Family::Msvc).to_string();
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
    let out = run(&plan::runtime_query(tc, cxxflags, archive), env).ok()?;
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
fn cmd_script(script: &str) -> Command {
    let mut cmd = Command::new("cmd");
    cmd.arg("/C");
    #[cfg(windows)]
    {
        use std::os::windows::process::CommandExt;
        cmd.raw_arg(script);
    }
    #[cfg(not(windows))]
    cmd.arg(script);
    cmd
}

fn job_count() -> usize {
    env::var("NUM_JOBS")
        .ok()
        .and_then(|n| n.parse::<usize>().ok())
        .unwrap_or(4)
        .max(1)
}

/// At most this many unity units, whatever the job count. Every unit parses
/// the same standard and syntax-tree headers again (about a second of CPU
/// each); past four units the longest unit barely shortens, while the CPU
/// taken from the crates compiled beside the core keeps growing.
const MAX_UNITS: usize = 4;

/// Groups the sources into one unity translation unit per job (at most
/// `MAX_UNITS`), balanced by cost. Every unit of the core parses the same
/// standard and syntax-tree headers, so a few large units compile several
/// times faster than one unit per file.
fn unity_units(sources: &[PathBuf], out_dir: &Path, jobs: usize) -> Vec<PathBuf> {
    let n = jobs.min(MAX_UNITS).min(sources.len()).max(1);
    let mut by_size: Vec<(u64, &PathBuf)> = sources.iter().map(|s| (compile_cost(s), s)).collect();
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
            // Forward slashes: every compiler takes them, and a backslash
            // in an include string would start an escape.
            text.push_str(&format!(
                "#include \"{}\"\n",
                f.display().to_string().replace('\\', "/")
            ));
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

/// A source's compile cost for balancing the units: its size, or the size
/// a `// unity-weight: N` line near its top gives for a file whose size
/// misleads (a short file that instantiates much, a long table).
fn compile_cost(source: &Path) -> u64 {
    let text = fs::read_to_string(source).unwrap_or_default();
    text.lines()
        .take(20)
        .find_map(|l| l.trim().strip_prefix("// unity-weight:"))
        .and_then(|w| w.trim().parse().ok())
        .unwrap_or(text.len() as u64)
}

/// Runs the commands in parallel; the failures' output on error.
fn run_all(commands: &[Vec<String>], env: &[(String, String)]) -> Result<(), Vec<String>> {
    let jobs = job_count().min(commands.len().max(1));
    let next = AtomicUsize::new(0);
    let failures: Mutex<Vec<String>> = Mutex::new(Vec::new());
    thread::scope(|scope| {
        for _ in 0..jobs {
            scope.spawn(|| loop {
                let i = next.fetch_add(1, Ordering::SeqCst);
                if i >= commands.len() {
                    break;
                }
                let failure = match run(&commands[i], env) {
                    Ok(o) if o.status.success() => continue,
                    // MSVC writes its diagnostics to stdout.
                    Ok(o) => format!(
                        "{}{}",
                        String::from_utf8_lossy(&o.stdout),
                        String::from_utf8_lossy(&o.stderr)
                    ),
                    Err(e) => format!("could not run `{}`: {}", commands[i][0], e),
                };
                failures
                    .lock()
                    .unwrap_or_else(|e| e.into_inner())
                    .push(failure);
            });
        }
    });
    let failures = failures.into_inner().unwrap_or_else(|e| e.into_inner());
    if failures.is_empty() {
        Ok(())
    } else {
        Err(failures)
    }
}

fn fail(msg: &str) -> ! {
    eprintln!("error: {}", msg);
    println!("cargo:warning={}", msg.lines().next().unwrap_or(msg));
    std::process::exit(1);
}
