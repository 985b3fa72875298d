#include "config/load.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "config/layout.h"
#include "report/report.h"
#include "support/scratch.h"
#include "support/stop.h"

namespace config {
namespace {

namespace fs = std::filesystem;

class LoadConfigurationTest : public support::ScratchTest {
 protected:
  void SetUp() override {
    fs::create_directories(At("prog"));
    programDirectory_ = At("prog/");
  }

  std::string Path(const std::string& name) const { return At(name); }

  void WriteBytes(const std::string& name, const std::vector<std::uint8_t>& bytes) const {
    MakeFile(name, std::string(bytes.begin(), bytes.end()));
  }

  void WriteRecord(const std::string& name, const ConfigRecord& record,
                   std::size_t size = kRecordSize) const {
    RecordBytes bytes = EncodeRecord(record);
    std::vector<std::uint8_t> data(bytes.begin(), bytes.end());
    data.resize(size, 0xEE);
    WriteBytes(name, data);
  }

  static ConfigRecord Named(const std::string& sysop) {
    ConfigRecord record;
    record.SysopName = sysop;
    return record;
  }

  // The exit code of the stop, or -1 when the load returned.
  int Load(const std::vector<std::string>& arguments) {
    return support::StopCode(
        [&] { config_ = LoadConfiguration(log_, arguments, programDirectory_); });
  }

  ConfigRecord config_;
  report::Log log_;
  std::string programDirectory_;
};

TEST_F(LoadConfigurationTest, OptionChoosesTheFile) {
  WriteRecord("prog/dorvane.cfg", Named("default"));
  WriteRecord("a.cfg", Named("a"));
  WriteRecord("b.cfg", Named("b"));
  struct Case {
    std::vector<std::string> arguments;
    std::string sysop;
  };
  const std::vector<Case> cases = {
      {{"/C" + Path("a.cfg")}, "a"},
      {{"/c" + Path("b.cfg")}, "b"},
      {{"/C" + Path("a.cfg"), "/C" + Path("b.cfg")}, "b"},
      {{"-x", "/C" + Path("a.cfg"), "C" + Path("b.cfg")}, "a"},
      {{}, "default"},
      {{"/C"}, "default"},
      {{"-x", "/X" + Path("a.cfg")}, "default"},
      // Only a slash introduces the option: -c and a bare C followed by a name are other words.
      {{"/C" + Path("a.cfg"), "-c" + Path("b.cfg"), "xC" + Path("b.cfg")}, "a"},
      // The last qualifying argument wins even when it names no file.
      {{"/C" + Path("a.cfg"), "/c"}, "default"},
  };
  for (const Case& c : cases) {
    config_ = ConfigRecord{};
    EXPECT_EQ(Load(c.arguments), -1);
    EXPECT_EQ(config_.SysopName, c.sysop) << c.arguments.size() << " arguments";
  }
}

TEST_F(LoadConfigurationTest, RelativeNameIsTakenFromTheCurrentDirectory) {
  WriteRecord("rel.cfg", Named("relative"));
  fs::path before = fs::current_path();
  fs::current_path(dir_);
  int code = Load({"/Crel.cfg"});
  fs::current_path(before);
  EXPECT_EQ(code, -1);
  EXPECT_EQ(config_.SysopName, "relative");
}

TEST_F(LoadConfigurationTest, MissingFileStopsWithCode2) {
  EXPECT_EQ(Load({"/C" + Path("none.cfg")}), 2);
  EXPECT_EQ(Load({}), 2);  // no dorvane.cfg in the program's directory
  fs::create_directory(At("dir.cfg"));
  EXPECT_EQ(Load({"/C" + Path("dir.cfg")}), 2);
}

TEST_F(LoadConfigurationTest, FileSizeDecidesCorruption) {
  ConfigRecord record = Named("sized");
  record.LogEnabled = true;
  WriteRecord("short.cfg", record, kRecordSize - 1);
  WriteBytes("empty.cfg", {});

  EXPECT_EQ(Load({"/C" + Path("short.cfg")}), 100);
  EXPECT_FALSE(config_.LogEnabled);
  EXPECT_EQ(Load({"/C" + Path("empty.cfg")}), 100);
  config_.LogEnabled = false;
  record.LogEnabled = false;
  WriteRecord("long.cfg", record, kRecordSize + 1);
  EXPECT_EQ(Load({"/C" + Path("long.cfg")}), -1);
  EXPECT_EQ(config_.SysopName, "sized");
}

TEST_F(LoadConfigurationTest, CountsBeyondTheTablesAreCorrupt) {
  struct Case {
    std::uint8_t sections;
    std::uint8_t forwards;
    int code;
  };
  const Case cases[] = {
      {13, 100, -1}, {14, 0, 100}, {0, 101, 100}, {255, 255, 100}, {0, 0, -1},
  };
  for (const Case& c : cases) {
    ConfigRecord record;
    record.SectionCount = c.sections;
    record.ForwardCount = c.forwards;
    record.SysopName = "counted";
    WriteRecord("counts.cfg", record);
    config_ = ConfigRecord{};
    EXPECT_EQ(Load({"/C" + Path("counts.cfg")}), c.code)
        << int(c.sections) << " sections, " << int(c.forwards) << " forwards";
    EXPECT_EQ(config_.SysopName, c.code == -1 ? "counted" : "");
  }
}

TEST_F(LoadConfigurationTest, DirectoriesAreNormalised) {
  ConfigRecord record;
  record.NodeListPath = "C:\\NODELIST";
  record.NodeDiffPath = "diff\\";
  record.NetmailPath = "C:";
  record.MoveDiffPath = "";
  record.FlagPath = std::string(39, 'f') + "g";  // 40 characters, no room for the separator
  record.LogFile = "C:\\LOGS";
  record.ForwardTemplate = "tpl\\forward.txt";
  record.FreezeSemaphore = "sem\\freeze";
  record.CompilerCommand = "fc.exe \\x";
  record.ArchiverSignature[0] = "\\1";
  record.SysopName = "A\\B";
  WriteRecord("paths.cfg", record);

  ASSERT_EQ(Load({"/C" + Path("paths.cfg")}), -1);
  const ConfigRecord& got = config_;
  EXPECT_EQ(got.NodeListPath, "C:/NODELIST/");
  EXPECT_EQ(got.NodeDiffPath, "diff/");
  EXPECT_EQ(got.NetmailPath, "C:/");
  EXPECT_EQ(got.MoveDiffPath, "");
  EXPECT_EQ(got.FlagPath, std::string(39, 'f') + "g/");
  EXPECT_EQ(got.LogFile, "C:/LOGS");  // a file name, never completed with a separator
  EXPECT_EQ(got.ForwardTemplate, "tpl/forward.txt");
  EXPECT_EQ(got.FreezeSemaphore, "sem/freeze");
  EXPECT_EQ(got.CompilerCommand, "fc.exe \\x");
  EXPECT_EQ(got.ArchiverSignature[0], "\\1");
  EXPECT_EQ(got.SysopName, "A\\B");
}

TEST(AddBackslash, AppendsOneSeparatorWhenMissing) {
  struct Case {
    std::string path;
    std::string expected;
  };
  const Case cases[] = {
      {"", ""},
      {"/var/nodelist", "/var/nodelist/"},
      {"/var/nodelist/", "/var/nodelist/"},
      {"C:\\NODELIST\\", "C:\\NODELIST\\"},
      {"C:", "C:/"},
      {"/", "/"},
  };
  for (const Case& c : cases) {
    std::string path = c.path;
    AddBackslash(path);
    EXPECT_EQ(path, c.expected) << c.path;
  }
}

}  // namespace
}  // namespace config
