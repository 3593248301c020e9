// calyxo-expand as the CMake build links it.
#include "cli.hpp"

int main(int argc, char** argv) { return calyxo_expand_main(argc, argv); }
