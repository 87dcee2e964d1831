#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/fileutils.h"
#include "common/gama_debug.h"

namespace {

// Points the settings folder at a folder of the test's own, so that traces written by other
// test programs running at the same time do not land in the file under test.
class OwnSettingsFolder {
 public:
  explicit OwnSettingsFolder(bool create) {
    const char* old = std::getenv("XDG_DATA_HOME");
    had_ = old != nullptr;
    if (had_) old_ = old;
    base_ = std::filesystem::temp_directory_path() / ("debugtest-" + std::to_string(getpid()));
    if (create) std::filesystem::create_directories(base_ / "Kovandor");
    setenv("XDG_DATA_HOME", base_.c_str(), 1);
  }
  ~OwnSettingsFolder() {
    if (had_)
      setenv("XDG_DATA_HOME", old_.c_str(), 1);
    else
      unsetenv("XDG_DATA_HOME");
    std::filesystem::remove_all(base_);
  }
  const std::filesystem::path& base() const { return base_; }

 private:
  bool had_ = false;
  std::string old_;
  std::filesystem::path base_;
};

// ">>>KVDEBUG H:mm:ss >>> text <<<" with any time of day.
bool IsTraceLine(const std::string& line, const std::string& text) {
  const std::string head = ">>>KVDEBUG ";
  const std::string tail = " >>> " + text + " <<<";
  if (line.compare(0, head.size(), head) != 0 || line.size() < head.size() + tail.size()) return false;
  if (line.compare(line.size() - tail.size(), tail.size(), tail) != 0) return false;
  const std::string time = line.substr(head.size(), line.size() - head.size() - tail.size());
  int h, m, s;
  char rest;
  const size_t colon = time.find(':');
  return (colon == 1 || colon == 2) && time.size() == colon + 6 &&
         std::sscanf(time.c_str(), "%d:%2d:%2d%c", &h, &m, &s, &rest) == 3 && h < 24 && m < 60 && s < 60;
}

std::vector<std::string> TraceLines() {
  std::ifstream in(kv::SettingsFolder() / "debug.txt", std::ios::binary);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(Debug, InitEmptiesTheTraceAndEachCallAddsOneLine) {
  OwnSettingsFolder settings(true);
  ASSERT_EQ(kv::SettingsFolder(), settings.base() / "Kovandor");
  {
    std::ofstream old(kv::SettingsFolder() / "debug.txt");
    old << "trace of the previous run\n";
  }
  kv::DebugInit();
  EXPECT_TRUE(TraceLines().empty());

  // Without KOVANDOR_TRACE the trace goes to the file only; stderr stays for real errors.
  unsetenv("KOVANDOR_TRACE");
  testing::internal::CaptureStderr();
  kv::DebugLog("TfrmKovandor.FormCloseQuery");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

  setenv("KOVANDOR_TRACE", "1", 1);
  testing::internal::CaptureStderr();
  kv::DebugLogFmt("%d pont, %s", 12, "mérés");
  const std::string err = testing::internal::GetCapturedStderr();
  unsetenv("KOVANDOR_TRACE");

  const auto lines = TraceLines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_TRUE(IsTraceLine(lines[0], "TfrmKovandor.FormCloseQuery")) << lines[0];
  // The file is in code page 1250 like every file of the program; stderr gets UTF-8.
  EXPECT_TRUE(IsTraceLine(lines[1], "12 pont, m\xE9r\xE9s")) << lines[1];
  EXPECT_NE(err.find(">>> 12 pont, mérés <<<\n"), std::string::npos);

  testing::internal::CaptureStderr();
  kv::DebugLogStderr("csak stderr");
  EXPECT_NE(testing::internal::GetCapturedStderr().find(">>> csak stderr <<<"), std::string::npos);
  EXPECT_EQ(TraceLines().size(), 2u);
}

TEST(Debug, AMissingSettingsFolderDropsTheTraceQuietly) {
  OwnSettingsFolder settings(false);
  setenv("KOVANDOR_TRACE", "1", 1);
  testing::internal::CaptureStderr();
  kv::DebugInit();
  kv::DebugLog("elveszik");
  unsetenv("KOVANDOR_TRACE");
  EXPECT_NE(testing::internal::GetCapturedStderr().find("elveszik"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(settings.base()));  // the folder is never created
}

}  // namespace
