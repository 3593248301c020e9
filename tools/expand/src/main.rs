//! calyxo-expand: prints a Rust source file with the uses of the calyxo
//! macros expanded. The work is done in C++ (`cli.cpp`), by the same core
//! the macro crate runs inside the compiler; this only hands it the
//! command line.

use std::ffi::CString;
use std::os::raw::{c_char, c_int};

extern "C" {
    fn calyxo_expand_main(argc: c_int, argv: *mut *mut c_char) -> c_int;
}

fn argument(arg: std::ffi::OsString) -> CString {
    #[cfg(unix)]
    let bytes = {
        use std::os::unix::ffi::OsStringExt;
        arg.into_vec()
    };
    #[cfg(not(unix))]
    let bytes = arg.to_string_lossy().into_owned().into_bytes();
    // An argument cannot hold a NUL byte on any platform Rust runs on.
    CString::new(bytes).unwrap_or_default()
}

fn main() {
    let args: Vec<CString> = std::env::args_os().map(argument).collect();
    let mut argv: Vec<*mut c_char> = args.iter().map(|a| a.as_ptr() as *mut c_char).collect();
    argv.push(std::ptr::null_mut());
    let argc = c_int::try_from(args.len()).unwrap_or(c_int::MAX);
    // SAFETY: `argv` holds `argc` NUL-terminated strings and a null pointer,
    // all alive for the call; the C++ side only reads them and catches its
    // own exceptions.
    let status = unsafe { calyxo_expand_main(argc, argv.as_mut_ptr()) };
    std::process::exit(status);
}
