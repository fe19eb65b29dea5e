// Registration of the tarnvelle:// handler in temporary XDG folders.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "bridge/dispatcher.h"
#include "api_client/linux/scheme_registration.h"
#include "api_client/linux/loopback_https_server.h"
#include "api_client/service_commands.h"

namespace tarnvelle {
namespace {

// Streams the whole file into a string; a file that cannot be opened yields an empty string.
std::string read_file(const std::string& path) {
  std::ifstream in(path);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

// Creates any missing parent folders first, so a test can plant a file under the temporary XDG
// homes, including a file where a folder is expected.
void write_file(const std::string& path, const std::string& content) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  // The temporary stream is flushed and closed at the end of this statement, so the content is on
  // disk before the next step reads it.
  std::ofstream(path) << content;
}

// Runs a shell command through popen and collects its standard output in reads of up to 256 bytes;
// if the pipe cannot be opened the result is empty.
std::string output_of(const std::string& command) {
  std::string out;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
    pclose(pipe);
  }
  return out;
}

// Each case pairs an executable path with its expected Exec value. The path is wrapped in double
// quotes and followed by %u. A literal percent sign is doubled. A quote, dollar, backtick or
// backslash gets two backslashes before it. A real newline becomes the two characters backslash
// and n.
TEST(SchemeRegistration, ExecValueQuotesAndEscapes) {
  const std::pair<const char*, const char*> cases[] = {
      {"/usr/bin/tarnvelle", R"("/usr/bin/tarnvelle" %u)"},
      {"/opt/Tarnvelle App/tarnvelle", R"("/opt/Tarnvelle App/tarnvelle" %u)"},
      {"/opt/50%/tarnvelle", R"("/opt/50%%/tarnvelle" %u)"},
      {"/opt/a\"b/t", R"("/opt/a\\"b/t" %u)"},
      {"/opt/$HOME/`x`/t", R"("/opt/\\$HOME/\\`x\\`/t" %u)"},
      {"/opt/back\\slash/t", R"("/opt/back\\\\slash/t" %u)"},
      {"/opt/new\nline/t", R"("/opt/new\nline/t" %u)"},
  };
  for (const auto& [executable, expected] : cases) EXPECT_EQ(exec_value(executable), expected);
}

// Four cases for rewriting mimeapps.list text. Empty input gets a new [Default Applications]
// section. Text without that section gets it appended after a blank line, with a newline added
// first. An existing section keeps its comments and other lines but loses every old line for the
// key, spaced or not, and the new line goes first. A key that only shares a prefix stays, and
// [Added Associations] entries are left alone.
TEST(SchemeRegistration, DefaultHandlerReplacesOnlyItsOwnLine) {
  const std::string key = std::string(kSchemeMimeType);
  const std::pair<std::string, std::string> cases[] = {
      {"", "[Default Applications]\n" + key + "=new.desktop\n"},
      {"[Added Associations]\ntext/plain=gedit.desktop;",
       "[Added Associations]\ntext/plain=gedit.desktop;\n\n[Default Applications]\n" + key + "=new.desktop\n"},
      {"# keep me\n[Default Applications]\ntext/html=firefox.desktop\n" + key + "=old.desktop\n" + key +
           " = older.desktop\n\n[Added Associations]\n" + key + "=old.desktop;\n",
       "# keep me\n[Default Applications]\n" + key + "=new.desktop\ntext/html=firefox.desktop\n\n"
       "[Added Associations]\n" + key + "=old.desktop;\n"},
      {"[Default Applications]\n" + key + "-other=x.desktop\n",
       "[Default Applications]\n" + key + "=new.desktop\n" + key + "-other=x.desktop\n"},
  };
  for (const auto& [before, after] : cases) {
    // Streaming the input into the failure message shows which case broke.
    EXPECT_EQ(with_default_handler(before, kSchemeMimeType, "new.desktop"), after) << before;
  }
}

class SchemeRegistrationFiles : public ::testing::Test {
 protected:
  // Points both XDG variables into this test's temporary folder before any command runs, so
  // registration writes only there; the table holds just the auth callback command.
  void SetUp() override {
    setenv("XDG_DATA_HOME", data_home().c_str(), 1);
    setenv("XDG_CONFIG_HOME", config_home().c_str(), 1);
    add_auth_callback_command(table);
  }
  std::string data_home() const { return dir.path() + "/data"; }
  std::string config_home() const { return dir.path() + "/config"; }
  std::string entry_path() const {
    return data_home() + "/applications/" + std::string(kDesktopEntryName);
  }
  // The executable in the context takes precedence over the running program's path, so a test can
  // register any path it likes.
  Result<std::string> prepare(const std::string& executable) {
    return run_command(table, "prepare_auth_callback", "{}", CommandContext{executable});
  }
  testing::TempDir dir;
  CommandTable table;
};

// Registers twice with different executables. The entry must then name only the second one, and
// mimeapps.list must gain exactly one default line, placed first in its section, with the rest
// unchanged.
TEST_F(SchemeRegistrationFiles, TwoCallsLeaveOneRegistrationForTheCurrentExecutable) {
  write_file(config_home() + "/mimeapps.list",
             "[Default Applications]\ntext/html=firefox.desktop\n[Added Associations]\nimage/png=eog.desktop;\n");
  ASSERT_EQ(prepare("/opt/Old Tarnvelle/tarnvelle").value(), "null");
  ASSERT_EQ(prepare("/opt/Tarnvelle/tarnvelle").value(), "null");

  const std::string entry = read_file(entry_path());
  EXPECT_NE(entry.find("\nExec=\"/opt/Tarnvelle/tarnvelle\" %u\n"), std::string::npos) << entry;
  EXPECT_EQ(entry.find("Old"), std::string::npos);
  EXPECT_NE(entry.find("\nMimeType=x-scheme-handler/tarnvelle;\n"), std::string::npos);
  EXPECT_NE(entry.find("\nIcon=com.tarnvelle.app.windows\n"), std::string::npos);
  EXPECT_EQ(entry.find("NoDisplay"), std::string::npos) << "the entry stands in for the installed one";
  // rfind at position 0 checks that the entry starts with the group header.
  EXPECT_EQ(entry.rfind("[Desktop Entry]\n", 0), 0u);

  EXPECT_EQ(read_file(config_home() + "/mimeapps.list"),
            "[Default Applications]\nx-scheme-handler/tarnvelle=" + std::string(kDesktopEntryName) +
                "\ntext/html=firefox.desktop\n[Added Associations]\nimage/png=eog.desktop;\n");

  // Counts entries in the config folder. Only mimeapps.list should be there, so any leftover file
  // beside it raises the count above one.
  const auto leftovers = std::distance(std::filesystem::directory_iterator(config_home()),
                                       std::filesystem::directory_iterator());
  EXPECT_EQ(leftovers, 1) << "no temporary files are left behind";

  // Asks the xdg-mime tool itself, with the desktop-identifying variables removed so it does not
  // choose a desktop-specific method, which default handler it reads from the two temporary
  // folders.
  const std::string answer = output_of("env -u XDG_CURRENT_DESKTOP -u DESKTOP_SESSION XDG_DATA_HOME='" +
                                       data_home() + "' XDG_CONFIG_HOME='" + config_home() +
                                       "' xdg-mime query default x-scheme-handler/tarnvelle 2>&1");
  EXPECT_EQ(answer, std::string(kDesktopEntryName) + "\n");
}

TEST_F(SchemeRegistrationFiles, FolderThatCannotBeMadeFailsWithTheFileError) {
  // A plain file sits where the data folder must be, so creating the applications folder under it
  // fails and the command's error carries the system text "Not a directory".
  write_file(data_home(), "a file where the data folder should be");
  auto result = prepare("/opt/Tarnvelle/tarnvelle");
  ASSERT_FALSE(result.ok());
  EXPECT_NE(result.error().find("Not a directory"), std::string::npos) << result.error();
}

// A relative XDG_DATA_HOME is ignored like an unset one, and both homes fall back to the usual
// folders under HOME. The process environment is changed here and not restored.
TEST(SchemeRegistrationDirs, RelativeXdgValuesFallBackToHome) {
  setenv("HOME", "/home/someone", 1);
  setenv("XDG_DATA_HOME", "relative/data", 1);
  unsetenv("XDG_CONFIG_HOME");
  auto dirs = xdg_dirs_from_environment();
  ASSERT_TRUE(dirs.ok());
  EXPECT_EQ(dirs->data_home, "/home/someone/.local/share");
  EXPECT_EQ(dirs->config_home, "/home/someone/.config");
}

}  // namespace
}  // namespace tarnvelle
