// Every diagnostic of the core's message table is expected somewhere in the
// tests: in a C++ test, a Rust test or a UI snapshot. A message nobody
// checks can silently change or stop being reachable; this names it.
#include "messages/messages.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

namespace fs = std::filesystem;
using calyxo::messages::format;
using calyxo::messages::kMessages;
using calyxo::messages::Message;

// The text of every test file, each file once.
const std::vector<std::string>& test_texts() {
  static const std::vector<std::string> texts = [] {
    std::vector<std::string> out;
    const fs::path tests = fs::path(CALYXO_SOURCE_DIR) / "tests";
    for (const auto& entry : fs::recursive_directory_iterator(tests)) {
      if (!entry.is_regular_file()) continue;
      const std::string ext = entry.path().extension().string();
      if (ext != ".cpp" && ext != ".hpp" && ext != ".rs" && ext != ".stderr") continue;
      if (entry.path().filename() == "messages_test.cpp") continue;  // the table's own check
      std::ifstream in(entry.path(), std::ios::binary);
      std::stringstream text;
      text << in.rdbuf();
      out.push_back(text.str());
    }
    return out;
  }();
  return texts;
}

// `s` as a C++ or Rust string literal spells it.
std::string escaped(std::string_view s) {
  std::string out;
  for (char c : s) {
    if (c == '\\' || c == '"') out += '\\';
    out += c;
  }
  return out;
}

// The fixed parts of a message, between its `{}`.
std::vector<std::string_view> fragments(std::string_view text) {
  std::vector<std::string_view> out;
  std::size_t start = 0;
  for (std::size_t at = text.find("{}"); at != std::string_view::npos; at = text.find("{}", start)) {
    out.push_back(text.substr(start, at - start));
    start = at + 2;
  }
  out.push_back(text.substr(start));
  return out;
}

// Whether one test file holds every fixed part of `text` (each as written
// or as a string literal spells it).
bool expected_by_some_test(std::string_view text) {
  for (const std::string& file : test_texts()) {
    bool all = true;
    for (std::string_view part : fragments(text)) {
      if (part.empty()) continue;
      if (file.find(part) == std::string::npos && file.find(escaped(part)) == std::string::npos) {
        all = false;
        break;
      }
    }
    if (all) return true;
  }
  return false;
}

// Messages no test can provoke, each with the reason.
bool unreachable_from_tests(Message m) {
  // The C ABI's last resort for an exception that is no std::exception:
  // the core throws none.
  return m == Message::UnknownFailure;
}

TEST(Messages, EveryMessageIsExpectedBySomeTest) {
  ASSERT_FALSE(test_texts().empty());
  std::string missing;
  for (const auto& m : kMessages)
    if (!unreachable_from_tests(m.id) && !expected_by_some_test(m.text))
      missing += std::string(m.name) + ": " + std::string(m.text) + "\n";
  EXPECT_TRUE(missing.empty()) << "messages no test expects:\n" << missing;
}

TEST(Messages, TableIsInIdOrderAndTextsAreDistinct) {
  for (std::size_t i = 0; i < std::size(kMessages); ++i) {
    EXPECT_EQ(static_cast<std::size_t>(kMessages[i].id), i) << kMessages[i].name;
    for (std::size_t j = 0; j < i; ++j) EXPECT_NE(kMessages[i].text, kMessages[j].text) << kMessages[i].name;
  }
}

TEST(Messages, FormatFillsPlaceholdersInOrder) {
  struct Case {
    Message id;
    std::vector<std::string_view> parts;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {Message::Expected, {"`,`", "`;`"}, "expected `,`, found `;`"},
      {Message::DuplicateField, {"as"}, "Duplicate field `as`"},
      // A missing part keeps its placeholder; a part is inserted as is,
      // braces included.
      {Message::Expected, {"{}"}, "expected {}, found {}"},
      {Message::UnknownFieldDidYouMean, {"a"}, "Unknown field: `a`. Did you mean `{}`?"},
      {Message::NestingTooDeep, {"ignored"}, "nesting too deep"},
  };
  for (const Case& c : cases) {
    std::string got;
    switch (c.parts.size()) {
      case 1: got = format(c.id, {c.parts[0]}); break;
      case 2: got = format(c.id, {c.parts[0], c.parts[1]}); break;
      default: got = format(c.id); break;
    }
    EXPECT_EQ(got, c.expected);
  }
}

}  // namespace
