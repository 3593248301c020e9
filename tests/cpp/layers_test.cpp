// The core's folders are layers: a file may include headers of its own layer
// and of the layers below it, never above. The table below is the rule; the
// test reads every source file of the core and names each include that
// breaks it.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

namespace fs = std::filesystem;

// One row of the table. The folder has no trailing slash, because `in_folder` checks for the slash
// itself. The views point at string literals, so a row owns no text.
struct Layer {
  std::string_view folder;               // relative to the core
  std::vector<std::string_view> may_use;  // folders it may include, its own included
};

// Bottom to top.
const std::vector<Layer>& layers() {
  // Built on the first call and const from then on, so the `Layer` pointers that `layer_of` hands
  // out stay valid while the tests run.
  static const std::vector<Layer> table = {
      {"messages", {"messages"}},
      {"tokens", {"messages", "tokens"}},
      {"diagnostics", {"messages", "tokens", "diagnostics"}},
      {"syntax", {"messages", "tokens", "diagnostics", "syntax"}},
      {"options", {"messages", "tokens", "diagnostics", "syntax", "options"}},
      {"macros/common", {"messages", "tokens", "diagnostics", "syntax", "options", "macros/common"}},
      {"macros/serde_as",
       {"messages", "tokens", "diagnostics", "syntax", "options", "macros/common", "macros/serde_as"}},
      {"macros/skip_serializing_none",
       {"messages", "tokens", "diagnostics", "syntax", "options", "macros/common", "macros/skip_serializing_none"}},
      {"macros/apply", {"messages", "tokens", "diagnostics", "syntax", "options", "macros/common", "macros/apply"}},
      {"macros/derives",
       {"messages", "tokens", "diagnostics", "syntax", "options", "macros/common", "macros/derives"}},
      {"bridge",
       {"messages", "tokens", "diagnostics", "syntax", "options", "macros/common", "macros/serde_as",
        "macros/skip_serializing_none", "macros/apply", "macros/derives", "bridge"}},
  };
  return table;
}

// True for a path below the folder, not for the folder itself. The strict size test keeps the read
// of `path[folder.size()]` in range, and the slash stops a longer name from matching:
// `macros/apply_x/a.hpp` is not in `macros/apply`.
bool in_folder(std::string_view path, std::string_view folder) {
  return path.size() > folder.size() && path.substr(0, folder.size()) == folder && path[folder.size()] == '/';
}

// Takes the first match; no folder in the table lies inside another, so the order of the rows does
// not matter here. A file placed directly in `macros/` is in none of them and gives null.
const Layer* layer_of(std::string_view path) {
  for (const Layer& l : layers())
    if (in_folder(path, l.folder)) return &l;
  return nullptr;
}

// The problems of one source file (`path` relative to the core): each
// project include (`#include "..."`) outside the layers it may use, and a
// file outside every layer.
std::vector<std::string> violations(std::string_view path, const std::string& text) {
  std::vector<std::string> out;
  const Layer* own = layer_of(path);
  // Without a layer there is no list to check against, so this one problem stands for the file and
  // its includes are not looked at.
  if (!own) {
    out.push_back(std::string(path) + ": not in any layer");
    return out;
  }
  std::istringstream lines(text);
  std::string line;
  int number = 0;
  while (std::getline(lines, line)) {
    ++number;
    // Indented directives count too. A blank line has to be skipped before `compare`, which throws
    // when its position is past the end; a remainder shorter than eight characters just compares
    // unequal.
    std::size_t i = line.find_first_not_of(" \t");
    if (i == std::string::npos || line.compare(i, 8, "#include") != 0) continue;
    std::size_t open = line.find('"', i);
    if (open == std::string::npos) continue;  // a system header
    std::size_t close = line.find('"', open + 1);
    // With no closing quote, the rest of the line is taken as the target.
    std::string target = line.substr(open + 1, close == std::string::npos ? std::string::npos : close - open - 1);
    const Layer* to = layer_of(target);
    // A target outside the table gives null and is refused, so a header named without its folder,
    // like `gen.hpp`, is a problem even when it sits beside the file that includes it. Includes
    // within one layer pass because each row lists its own folder.
    bool allowed = to && std::find(own->may_use.begin(), own->may_use.end(), to->folder) != own->may_use.end();
    if (!allowed)
      out.push_back(std::string(path) + ":" + std::to_string(number) + ": includes \"" + target + "\" (" +
                    std::string(own->folder) + " may not use " +
                    (to ? std::string(to->folder) : std::string("a file outside the layers")) + ")");
  }
  return out;
}

TEST(Layers, EveryIncludeOfTheCorePointsDownward) {
  const fs::path core = fs::path(CALYXO_SOURCE_DIR) / "calyxo_macros" / "core";
  std::vector<std::string> problems;
  std::size_t files = 0;
  for (const auto& entry : fs::recursive_directory_iterator(core)) {
    if (!entry.is_regular_file()) continue;
    const std::string ext = entry.path().extension().string();
    if (ext != ".cpp" && ext != ".hpp" && ext != ".h") continue;
    ++files;
    std::ifstream in(entry.path());
    std::stringstream text;
    text << in.rdbuf();
    // `in_folder` needs paths relative to the core with forward slashes; `generic_string` gives
    // those slashes on each platform.
    for (std::string& p : violations(fs::relative(entry.path(), core).generic_string(), text.str()))
      problems.push_back(std::move(p));
  }
  // With no file read, the list of problems would be empty and the test would pass without having
  // checked anything.
  EXPECT_GT(files, 0u) << "no sources under " << core;
  std::string report;
  for (const std::string& p : problems) report += p + "\n";
  EXPECT_TRUE(problems.empty()) << report;
}

// Runs `violations` on made-up files, because a core without problems never shows that the check
// can find one. An empty `expected` means the includes are allowed.
TEST(Layers, TheCheckNamesTheOffendingInclude) {
  struct Case {
    std::string_view path;
    std::string text;
    std::vector<std::string> expected;
  };
  const std::vector<Case> cases = {
      {"syntax/print.cpp", "#include \"syntax/print.hpp\"\n#include <vector>\n#include \"tokens/token.hpp\"\n", {}},
      {"options/reader.hpp",
       "#pragma once\n#include \"macros/common/names.hpp\"\n",
       {"options/reader.hpp:2: includes \"macros/common/names.hpp\" (options may not use macros/common)"}},
      // Sibling macros do not see each other; only the bridge sees them all.
      {"macros/apply/apply.cpp",
       "  #include \"macros/serde_as/serde_as.hpp\"\n",
       {"macros/apply/apply.cpp:1: includes \"macros/serde_as/serde_as.hpp\" (macros/apply may not use "
        "macros/serde_as)"}},
      {"bridge/dispatch.cpp", "#include \"macros/apply/apply.hpp\"\n#include \"tokens/token.hpp\"\n", {}},
      {"messages/messages.cpp",
       "#include \"tokens/token.hpp\"\n",
       {"messages/messages.cpp:1: includes \"tokens/token.hpp\" (messages may not use tokens)"}},
      {"tokens/token.cpp",
       "#include \"gen.hpp\"\n",
       {"tokens/token.cpp:1: includes \"gen.hpp\" (tokens may not use a file outside the layers)"}},
      {"helpers/x.cpp", "", {"helpers/x.cpp: not in any layer"}},
  };
  for (const Case& c : cases) EXPECT_EQ(violations(c.path, c.text), c.expected) << c.path;
}

}  // namespace
