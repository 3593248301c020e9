// The command line of calyxo-expand, callable from C and Rust: the CMake
// build's main() and the cargo package's both call it.
#pragma once

extern "C" int calyxo_expand_main(int argc, char** argv);
