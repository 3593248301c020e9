//! The build script's decisions as data: for each compiler family and host,
//! the commands it runs and the directives it prints.

#[path = "../../../calyxo_macros/build/plan.rs"]
mod plan;

use plan::{Family, Platform, Request, Toolchain};

fn words(s: &str) -> Vec<String> {
    s.split_whitespace().map(String::from).collect()
}

fn toolchain(cxx: &str, family: Family, libcxx: bool) -> Toolchain {
    Toolchain {
        cxx: words(cxx),
        family,
        libcxx,
        ar: words(plan::default_archiver(family)),
    }
}

fn request(host: &str, crt_static: bool, cxxflags: &str) -> Request {
    Request {
        host: host.into(),
        crt_static,
        cxxflags: words(cxxflags),
        core_dir: "/src/core".into(),
        out_dir: "/out".into(),
        units: vec!["/out/u0.cpp".into(), "/out/u1.cpp".into()],
    }
}

const LINUX: &str = "x86_64-unknown-linux-gnu";
const MAC: &str = "aarch64-apple-darwin";
const MAC_INTEL: &str = "x86_64-apple-darwin";
const WIN: &str = "x86_64-pc-windows-msvc";
const MINGW: &str = "x86_64-pc-windows-gnu";

const GNU_FLAGS: &str = "-std=c++20 -O1 -fPIC -fvisibility=hidden -fvisibility-inlines-hidden \
                         -DNDEBUG -I/src/core";
// g++ alone also gets -fno-tree-pta.
const GCC_FLAGS: &str = "-std=c++20 -O1 -fno-tree-pta -fPIC -fvisibility=hidden \
                         -fvisibility-inlines-hidden -DNDEBUG -I/src/core";
const MSVC_FLAGS: &str = "/nologo /std:c++20 /EHsc /O1 /MD /utf-8 /DNDEBUG \
                          /I/src/core";

#[test]
fn compile_and_archive_commands_per_family() {
    struct Case {
        name: &'static str,
        tc: Toolchain,
        req: Request,
        // The first unit's command line.
        compile: String,
        archive: &'static str,
    }
    let cases = [
        Case {
            name: "g++ on Linux",
            tc: toolchain("g++", Family::Gnu, false),
            req: request(LINUX, false, ""),
            compile: format!("g++ {} -c /out/u0.cpp -o /out/u0.cpp.o", GCC_FLAGS),
            archive: "ar crs /out/libcalyxo_core.a /out/u0.cpp.o /out/u1.cpp.o",
        },
        Case {
            name: "wrapped clang++ with libc++, user flags last",
            tc: toolchain("ccache clang++ -stdlib=libc++", Family::Clang, true),
            req: request(LINUX, false, "-O2 -g"),
            compile: format!(
                "ccache clang++ -stdlib=libc++ {} -O2 -g -c /out/u0.cpp -o /out/u0.cpp.o",
                GNU_FLAGS
            ),
            archive: "ar crs /out/libcalyxo_core.a /out/u0.cpp.o /out/u1.cpp.o",
        },
        Case {
            name: "Apple clang on Apple silicon",
            tc: toolchain("c++", Family::AppleClang, true),
            req: request(MAC, false, ""),
            compile: "c++ -std=c++20 -O1 -fPIC -fvisibility=hidden -fvisibility-inlines-hidden \
                      -arch arm64 -DNDEBUG -I/src/core -c /out/u0.cpp \
                      -o /out/u0.cpp.o"
                .into(),
            archive: "ar crs /out/libcalyxo_core.a /out/u0.cpp.o /out/u1.cpp.o",
        },
        Case {
            name: "Apple clang on an Intel Mac",
            tc: toolchain("clang++", Family::AppleClang, true),
            req: request(MAC_INTEL, false, ""),
            compile: "clang++ -std=c++20 -O1 -fPIC -fvisibility=hidden \
                      -fvisibility-inlines-hidden -arch x86_64 -DNDEBUG \
                      -I/src/core -c /out/u0.cpp -o /out/u0.cpp.o"
                .into(),
            archive: "ar crs /out/libcalyxo_core.a /out/u0.cpp.o /out/u1.cpp.o",
        },
        Case {
            name: "cl.exe, dynamic C runtime",
            tc: toolchain("cl.exe", Family::Msvc, false),
            req: request(WIN, false, ""),
            compile: format!("cl.exe {} /c /out/u0.cpp /Fo/out/u0.cpp.obj", MSVC_FLAGS),
            archive: "lib.exe /nologo /OUT:/out/calyxo_core.lib /out/u0.cpp.obj /out/u1.cpp.obj",
        },
        Case {
            name: "cl.exe, static C runtime",
            tc: toolchain("sccache cl.exe", Family::Msvc, false),
            req: request(WIN, true, "/W4"),
            compile: format!(
                "sccache cl.exe {} /W4 /c /out/u0.cpp /Fo/out/u0.cpp.obj",
                MSVC_FLAGS.replace("/MD", "/MT")
            ),
            archive: "lib.exe /nologo /OUT:/out/calyxo_core.lib /out/u0.cpp.obj /out/u1.cpp.obj",
        },
        Case {
            name: "clang-cl",
            tc: toolchain("clang-cl", Family::ClangCl, false),
            req: request(WIN, false, ""),
            compile: format!("clang-cl {} /c /out/u0.cpp /Fo/out/u0.cpp.obj", MSVC_FLAGS),
            archive: "llvm-lib /nologo /OUT:/out/calyxo_core.lib /out/u0.cpp.obj /out/u1.cpp.obj",
        },
        Case {
            name: "MinGW g++: no -fPIC or visibility flags on Windows",
            tc: toolchain("x86_64-w64-mingw32-g++", Family::Gnu, false),
            req: request(MINGW, true, ""),
            compile: "x86_64-w64-mingw32-g++ -std=c++20 -O1 -fno-tree-pta -DNDEBUG \
                      -I/src/core -c /out/u0.cpp -o /out/u0.cpp.o"
                .into(),
            archive: "ar crs /out/libcalyxo_core.a /out/u0.cpp.o /out/u1.cpp.o",
        },
    ];
    for c in &cases {
        let p = plan::plan(&c.tc, &c.req);
        assert_eq!(p.compiles.len(), 2, "{}", c.name);
        assert_eq!(p.compiles[0], words(&c.compile), "{}", c.name);
        // Every unit gets the same flags and its own object.
        let second: Vec<String> = p.compiles[0]
            .iter()
            .map(|w| w.replace("u0", "u1"))
            .collect();
        assert_eq!(p.compiles[1], second, "{}", c.name);
        assert_eq!(p.archive, words(c.archive), "{}", c.name);
        assert_eq!(p.archive.last(), p.objects.last(), "{}", c.name);
    }
}

#[test]
fn an_archiver_named_by_ar_keeps_its_own_syntax() {
    let cases = [
        (
            "llvm-ar",
            Family::Clang,
            "llvm-ar crs /out/libcalyxo_core.a",
        ),
        (
            "C:\\LLVM\\bin\\llvm-lib.exe",
            Family::ClangCl,
            "C:\\LLVM\\bin\\llvm-lib.exe /nologo /OUT:/out/calyxo_core.lib",
        ),
        ("lib", Family::Msvc, "lib /nologo /OUT:/out/calyxo_core.lib"),
    ];
    for (ar, family, expected) in cases {
        let tc = Toolchain {
            ar: words(ar),
            ..toolchain("cc", family, false)
        };
        let p = plan::plan(&tc, &request(WIN, false, ""));
        assert_eq!(
            p.archive[..p.archive.len() - 2],
            words(expected)[..],
            "{}",
            ar
        );
    }
}

#[test]
fn cxx_runtime_links_per_platform() {
    let dir = |d: &str| Some(d.to_string());
    let base = [
        "cargo:rustc-link-search=native=/out",
        "cargo:rustc-link-lib=static=calyxo_core",
    ];
    struct Case {
        name: &'static str,
        tc: Toolchain,
        host: &'static str,
        found: Vec<Option<String>>,
        expected: Vec<&'static str>,
    }
    let cases = [
        Case {
            name: "libstdc++ on ELF: static, symbols local",
            tc: toolchain("g++", Family::Gnu, false),
            host: LINUX,
            found: vec![dir("/usr/lib/gcc/x86_64-linux-gnu/12")],
            expected: vec![
                "cargo:rustc-link-search=native=/usr/lib/gcc/x86_64-linux-gnu/12",
                "cargo:rustc-link-lib=static=stdc++",
                "cargo:rustc-link-arg=-Wl,--exclude-libs,ALL",
            ],
        },
        Case {
            name: "libstdc++ without a static archive: dynamic",
            tc: toolchain("g++", Family::Gnu, false),
            host: "x86_64-unknown-freebsd",
            found: vec![None],
            expected: vec!["cargo:rustc-link-lib=dylib=stdc++"],
        },
        Case {
            name: "libc++ on ELF: libc++ and libc++abi, each directory once",
            tc: toolchain("clang++", Family::Clang, true),
            host: LINUX,
            found: vec![dir("/usr/lib/llvm-14/lib"), dir("/usr/lib/llvm-14/lib")],
            expected: vec![
                "cargo:rustc-link-search=native=/usr/lib/llvm-14/lib",
                "cargo:rustc-link-lib=static=c++",
                "cargo:rustc-link-lib=static=c++abi",
                "cargo:rustc-link-arg=-Wl,--exclude-libs,ALL",
            ],
        },
        Case {
            name: "libc++ with only half of it static: dynamic",
            tc: toolchain("clang++", Family::Clang, true),
            host: LINUX,
            found: vec![dir("/usr/lib"), None],
            expected: vec!["cargo:rustc-link-lib=dylib=c++"],
        },
        Case {
            name: "macOS: the system's libc++, dynamically",
            tc: toolchain("c++", Family::AppleClang, true),
            host: MAC,
            found: vec![],
            expected: vec!["cargo:rustc-link-lib=dylib=c++"],
        },
        Case {
            name: "MSVC: the objects name their runtime",
            tc: toolchain("cl.exe", Family::Msvc, false),
            host: WIN,
            found: vec![],
            expected: vec![],
        },
        Case {
            name: "clang-cl: likewise",
            tc: toolchain("clang-cl", Family::ClangCl, false),
            host: WIN,
            found: vec![],
            expected: vec![],
        },
        Case {
            name: "MinGW: static libstdc++, no ELF linker option",
            tc: toolchain("g++", Family::Gnu, false),
            host: MINGW,
            found: vec![dir("C:/msys64/ucrt64/lib/gcc/x86_64-w64-mingw32/13.2.0")],
            expected: vec![
                "cargo:rustc-link-search=native=C:/msys64/ucrt64/lib/gcc/x86_64-w64-mingw32/13.2.0",
                "cargo:rustc-link-lib=static=stdc++",
            ],
        },
    ];
    for c in &cases {
        let archives = plan::runtime_archives(&c.tc, c.host);
        assert_eq!(archives.len(), c.found.len(), "{}", c.name);
        let got = plan::link_directives(&c.tc, &request(c.host, false, ""), &c.found);
        let want: Vec<String> = base
            .iter()
            .chain(c.expected.iter())
            .map(|s| s.to_string())
            .collect();
        assert_eq!(got, want, "{}", c.name);
    }
}

#[test]
fn runtime_archive_query_uses_the_users_flags() {
    let tc = toolchain("ccache clang++", Family::Clang, true);
    assert_eq!(
        plan::runtime_query(&tc, &words("-stdlib=libc++"), "libc++abi.a"),
        words("ccache clang++ -stdlib=libc++ -print-file-name=libc++abi.a")
    );
}

#[test]
fn tool_variables_most_specific_first() {
    let host = "x86_64-unknown-linux-gnu";
    assert_eq!(
        plan::var_names("CXX", host),
        [
            "CXX_x86_64-unknown-linux-gnu",
            "CXX_x86_64_unknown_linux_gnu",
            "HOST_CXX",
            "CXX",
        ]
    );
    type Env = &'static [(&'static str, &'static str)];
    let cases: &[(Env, Option<(&str, &str)>)] = &[
        (&[], None),
        (&[("CXX", "g++")], Some(("CXX", "g++"))),
        (
            &[("CXX", "g++"), ("HOST_CXX", "clang++")],
            Some(("HOST_CXX", "clang++")),
        ),
        (
            &[
                ("HOST_CXX", "clang++"),
                ("CXX_x86_64_unknown_linux_gnu", "g++-12"),
            ],
            Some(("CXX_x86_64_unknown_linux_gnu", "g++-12")),
        ),
        (
            &[
                ("CXX_x86_64_unknown_linux_gnu", "g++-12"),
                ("CXX_x86_64-unknown-linux-gnu", "g++-13"),
            ],
            Some(("CXX_x86_64-unknown-linux-gnu", "g++-13")),
        ),
        // Blank counts as unset.
        (&[("HOST_CXX", "  "), ("CXX", "c++")], Some(("CXX", "c++"))),
    ];
    for (env, expected) in cases {
        let get = |name: &str| {
            env.iter()
                .find(|(k, _)| *k == name)
                .map(|(_, v)| v.to_string())
        };
        let got = plan::lookup("CXX", host, &get);
        let want = expected.map(|(k, v)| (k.to_string(), v.to_string()));
        assert_eq!(got, want, "{:?}", env);
    }
}

#[test]
fn commands_split_into_words() {
    let cases: &[(&str, &[&str])] = &[
        ("g++", &["g++"]),
        ("  ccache   g++ ", &["ccache", "g++"]),
        (
            "clang++ -stdlib=libc++ -O2",
            &["clang++", "-stdlib=libc++", "-O2"],
        ),
        (
            "\"C:\\Program Files\\LLVM\\bin\\clang-cl.exe\" /W4",
            &["C:\\Program Files\\LLVM\\bin\\clang-cl.exe", "/W4"],
        ),
        ("-DX='a b'", &["-DX=a b"]),
        ("''", &[""]),
        ("", &[]),
    ];
    for (text, expected) in cases {
        assert_eq!(plan::split_words(text), *expected, "{:?}", text);
    }
}

#[test]
fn family_from_the_compilers_name_or_macros() {
    let by_name: &[(&str, Option<Family>)] = &[
        ("cl", Some(Family::Msvc)),
        ("CL.EXE", Some(Family::Msvc)),
        ("sccache cl.exe", Some(Family::Msvc)),
        ("C:\\VS\\bin\\Hostx64\\x64\\cl.exe", Some(Family::Msvc)),
        ("clang-cl", Some(Family::ClangCl)),
        ("clang-cl-17", Some(Family::ClangCl)),
        ("ccache clang-cl.exe", Some(Family::ClangCl)),
        // GNU-style drivers tell by their macros, whatever their name.
        ("g++", None),
        ("clang++", None),
        ("ccache", None),
        ("clang", None),
    ];
    for (cmd, expected) in by_name {
        assert_eq!(plan::family_from_name(&words(cmd)), *expected, "{}", cmd);
    }

    let by_macros: &[(&str, Option<Family>)] = &[
        (
            "#define __GNUC__ 12\n#define __GLIBCXX__ 20230528",
            Some(Family::Gnu),
        ),
        (
            "#define __GNUC__ 4\n#define __clang__ 1",
            Some(Family::Clang),
        ),
        (
            "#define __clang__ 1\n#define __apple_build_version__ 15000040\n#define __GNUC__ 4",
            Some(Family::AppleClang),
        ),
        (
            "#define __clang__ 1\n#define _MSC_VER 1938",
            Some(Family::ClangCl),
        ),
        (
            "#define __GNUC__ 13\n#define __MINGW32__ 1",
            Some(Family::Gnu),
        ),
        ("#define __cplusplus 202002L", None),
    ];
    for (text, expected) in by_macros {
        let macros = plan::parse_macros(text);
        assert_eq!(plan::family_from_macros(&macros), *expected, "{}", text);
    }
}

#[test]
fn gnu_style_clang_targeting_msvc_is_driven_as_clang_cl() {
    let msvc_target = plan::parse_macros("#define __clang__ 1\n#define _MSC_VER 1938");
    let family = plan::family_from_macros(&msvc_target).unwrap();
    assert_eq!(family, Family::ClangCl);
    assert_eq!(plan::driver_args(None, family), ["--driver-mode=cl"]);
    // Named clang-cl, or any other family: nothing to add.
    assert!(plan::driver_args(Some(Family::ClangCl), family).is_empty());
    assert!(plan::driver_args(None, Family::Clang).is_empty());
}

#[test]
fn libcxx_from_headers_flags_or_platform() {
    let none = plan::parse_macros("");
    let libcxx = plan::parse_macros("#define _LIBCPP_VERSION 14000");
    let libstdcxx = plan::parse_macros("#define __GLIBCXX__ 20230528");
    let cases = [
        // The headers the probe saw decide.
        (Family::Clang, LINUX, "clang++", "", &libcxx, true),
        (Family::Clang, MAC, "clang++", "", &libstdcxx, false),
        // Without them, the last -stdlib= ...
        (Family::Clang, LINUX, "clang++", "", &none, false),
        (
            Family::Clang,
            LINUX,
            "clang++",
            "-stdlib=libc++",
            &none,
            true,
        ),
        (
            Family::Clang,
            LINUX,
            "clang++ -stdlib=libc++",
            "",
            &none,
            true,
        ),
        (
            Family::Clang,
            LINUX,
            "clang++",
            "-stdlib=libc++ -stdlib=libstdc++",
            &none,
            false,
        ),
        // ... else the platform's own.
        (Family::AppleClang, MAC, "c++", "", &none, true),
        (Family::Gnu, MAC, "g++-13", "", &none, false),
        (Family::Msvc, WIN, "cl", "-stdlib=libc++", &libcxx, false),
    ];
    for (family, host, cxx, flags, macros, expected) in cases {
        let got = plan::uses_libcxx(
            family,
            Platform::of(host),
            &words(cxx),
            &words(flags),
            macros,
        );
        assert_eq!(got, expected, "{:?} {} {} {}", family, host, cxx, flags);
    }
}

#[test]
fn cxx20_capability_from_the_probe() {
    let cases = [
        // g++ 12 and clang 14, with libstdc++ or libc++.
        (
            Family::Gnu,
            "#define __GNUC__ 12\n#define __GNUC_MINOR__ 2\n#define __cplusplus 202002L\n\
             #define __cpp_lib_span 202002L",
            true,
            "12.2",
        ),
        (
            Family::Clang,
            "#define __clang_major__ 14\n#define __clang_minor__ 0\n\
             #define __cplusplus 202002L\n#define __cpp_lib_span 202002L",
            true,
            "14.0",
        ),
        // g++ 10 takes -std=c++20 but reports the draft's value.
        (
            Family::Gnu,
            "#define __GNUC__ 10\n#define __GNUC_MINOR__ 2\n#define __cplusplus 201709L\n\
             #define __cpp_lib_span 202002L",
            false,
            "10.2",
        ),
        // A C++20 language mode over an older standard library.
        (
            Family::Clang,
            "#define __clang_major__ 12\n#define __clang_minor__ 0\n#define __cplusplus 202002L",
            false,
            "12.0",
        ),
    ];
    for (family, text, cxx20, version) in cases {
        let cap = plan::capability(family, &plan::parse_macros(text));
        assert_eq!(cap.cxx20, cxx20, "{}", text);
        assert_eq!(cap.version, version, "{}", text);
    }
}

#[test]
fn probe_commands_per_driver_style() {
    let flags = words("-stdlib=libc++");
    assert_eq!(
        plan::probe_command(None, &words("ccache clang++"), &flags, "p.cpp"),
        words("ccache clang++ -std=c++20 -x c++ -stdlib=libc++ -dM -E p.cpp")
    );
    assert_eq!(
        plan::probe_command(Some(Family::Msvc), &words("cl.exe"), &words("/W4"), "p.cpp"),
        words("cl.exe /nologo /std:c++20 /EHsc /Zs /W4 p.cpp")
    );
}

#[test]
fn messages_say_what_to_install_per_platform() {
    let tried = vec!["c++".to_string(), "g++".to_string()];
    let cases = [
        (LINUX, "g++ 12 or newer"),
        (MAC, "xcode-select --install"),
        (WIN, "\"Desktop development with C++\""),
        (MINGW, "MinGW-w64"),
    ];
    for (host, hint) in cases {
        let platform = Platform::of(host);
        let none = plan::no_compiler_message(platform, &tried);
        assert!(none.contains(hint), "{}: {}", host, none);
        assert!(none.contains("tried: c++, g++"), "{}", none);
        assert!(none.contains("set CXX"), "{}", none);
        let old = plan::not_cxx20_message(platform, &["`g++` (GCC 10.2) does not".into()]);
        assert!(old.contains(hint) && old.contains("GCC 10.2"), "{}", old);
    }
    assert!(plan::old_compiler_hint(Family::Gnu, "11.4", Platform::Elf)
        .unwrap()
        .contains("GCC 11.4 is older"));
    assert_eq!(
        plan::old_compiler_hint(Family::Gnu, "12.2", Platform::Elf),
        None
    );
    assert_eq!(
        plan::old_compiler_hint(Family::Msvc, "", Platform::WindowsMsvc),
        None
    );
}

#[test]
fn platforms_from_host_triples() {
    let cases = [
        (LINUX, Platform::Elf),
        ("x86_64-unknown-linux-musl", Platform::Elf),
        ("x86_64-unknown-freebsd", Platform::Elf),
        (MAC, Platform::Apple),
        (WIN, Platform::WindowsMsvc),
        ("aarch64-pc-windows-msvc", Platform::WindowsMsvc),
        (MINGW, Platform::WindowsGnu),
        ("x86_64-pc-windows-gnullvm", Platform::WindowsGnu),
    ];
    for (host, expected) in cases {
        assert_eq!(Platform::of(host), expected, "{}", host);
    }
}

#[test]
fn unity_units_from_the_plan() {
    let sources: Vec<String> = ["a/x.cpp", "a/y.cpp", "b/z.cpp"]
        .iter()
        .map(|s| s.to_string())
        .collect();
    let ok = "# comment\n[one]\na/x.cpp\nb/z.cpp  # trailing\n\n[empty]\n[two]\na/y.cpp\n";
    let units = plan::units(ok, &sources).unwrap();
    let names: Vec<(&str, usize)> = units.iter().map(|(n, f)| (n.as_str(), f.len())).collect();
    // Order as written; a unit without sources compiles nothing.
    assert_eq!(names, [("one", 2), ("two", 1)]);
    assert_eq!(
        plan::unity_source(&units[0].1),
        "#include \"a/x.cpp\"\n#include \"b/z.cpp\"\n"
    );

    let faults = [
        ("a/x.cpp\n[u]\na/y.cpp\nb/z.cpp\n", "before the first"),
        (
            "[u]\na/x.cpp\na/y.cpp\nb/z.cpp\nc/gone.cpp\n",
            "`c/gone.cpp` is not a source",
        ),
        (
            "[u]\na/x.cpp\na/y.cpp\n[v]\na/x.cpp\nb/z.cpp\n",
            "`a/x.cpp` is in two units",
        ),
        ("[u]\na/x.cpp\n", "no unit holds a/y.cpp, b/z.cpp"),
    ];
    for (text, expected) in faults {
        let e = plan::units(text, &sources).unwrap_err();
        assert!(e.contains(expected), "{:?}: {}", text, e);
    }
}
