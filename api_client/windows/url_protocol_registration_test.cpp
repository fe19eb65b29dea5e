// The scheme registration against the registry (under Wine in the tests), written below a
// test key of HKEY_CURRENT_USER, read back with the registry calls and with `reg query`.
#include "api_client/windows/url_protocol_registration.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

#include "platform/windows/wide_text.h"
#include "platform/windows/win32_handles.h"

namespace tarnvelle {
namespace {

// A path with a space and non-ASCII UTF-8, to check that quoting and UTF-16 conversion survive the
// round trip.
constexpr const char* kExecutable = "C:\\Program Files\\Tarnvelle Z\xC3\xB6\\tarnvelle.exe";

std::string test_root() {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  // Each test writes under its own key, below the one parent that TearDown deletes whole.
  return "Software\\TarnvelleTests\\" + std::string(info->name()) + "\\Classes";
}

// Every value of every key below `path`, as key -> (name -> text).
using Tree = std::map<std::string, std::map<std::string, std::string>>;

// Walks the key recursively: first its values, then each subkey, with paths relative to the
// starting key. The start is "" and children are "\\name". tree[relative] is created even for a
// key without values, so shell and shell\open appear as empty maps.
void read_tree(HKEY root, const std::wstring& path, const std::string& relative, Tree& tree) {
  HKEY opened = nullptr;
  ASSERT_EQ(RegOpenKeyExW(root, path.c_str(), 0, KEY_READ, &opened), ERROR_SUCCESS);
  win32::OwnedKey key(opened);
  auto& values = tree[relative];
  for (DWORD index = 0;; ++index) {
    wchar_t name[256];
    // Reset on every pass, because RegEnumValueW overwrites both sizes with the lengths it
    // returned.
    DWORD name_length = 256;
    BYTE data[2048];
    DWORD data_bytes = sizeof data;
    DWORD type = 0;
    // The loop ends at the first non-success, normally when no items are left. A value too large
    // for the buffers would also end it.
    if (RegEnumValueW(key.get(), index, name, &name_length, nullptr, &type, data, &data_bytes) != ERROR_SUCCESS) break;
    ASSERT_EQ(type, static_cast<DWORD>(REG_SZ));
    std::wstring text(reinterpret_cast<const wchar_t*>(data), data_bytes / sizeof(wchar_t));
    ASSERT_FALSE(text.empty());
    // This confirms that write_text counted the closing zero in its byte size.
    ASSERT_EQ(text.back(), L'\0');  // stored with its closing zero
    text.pop_back();
    // The enumerated name length excludes the zero, so the default value's name reads as "".
    values[win32::to_utf8(std::wstring(name, name_length)).value()] = win32::to_utf8(text).value();
  }
  for (DWORD index = 0;; ++index) {
    wchar_t name[256];
    DWORD name_length = 256;
    if (RegEnumKeyExW(key.get(), index, name, &name_length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    const std::wstring child(name, name_length);
    // Recurses with the full path for opening and the relative path for the map key. A failed
    // ASSERT inside returns only from that call.
    read_tree(root, path + L"\\" + child, relative + "\\" + win32::to_utf8(child).value(), tree);
  }
}

Tree tree_below(const std::string& path) {
  Tree tree;
  read_tree(HKEY_CURRENT_USER, win32::to_utf16(path).value(), "", tree);
  return tree;
}

void delete_tree(const std::string& path) {
  RegDeleteTreeW(HKEY_CURRENT_USER, win32::to_utf16(path).value().c_str());
}

class UrlProtocol : public ::testing::Test {
 protected:
  // Deletes every test's keys in one call, whichever test wrote them.
  void TearDown() override { delete_tree("Software\\TarnvelleTests"); }
};

TEST_F(UrlProtocol, ValuesAreTheFourOfTheScheme) {
  EXPECT_EQ(url_protocol_values("tarnvelle", "com.tarnvelle.app.windows", "C:\\T\\t.exe"),
            (std::vector<RegistryText>{
                {"tarnvelle", "", "URL:com.tarnvelle.app.windows protocol"},
                {"tarnvelle", "URL Protocol", ""},
                {"tarnvelle\\DefaultIcon", "", "C:\\T\\t.exe,0"},
                {"tarnvelle\\shell\\open\\command", "", "\"C:\\T\\t.exe\" \"%1\""},
            }));
}

TEST_F(UrlProtocol, WritesExactlyTheKeysAndValues) {
  const std::string root = test_root();
  // Stale values of an earlier registration are overwritten, not kept beside.
  ASSERT_TRUE(register_url_protocol("tarnvelle", "com.tarnvelle.app.windows", "C:\\Old\\old.exe", HKEY_CURRENT_USER, root));
  auto written = register_url_protocol("tarnvelle", "com.tarnvelle.app.windows", kExecutable, HKEY_CURRENT_USER, root);
  ASSERT_TRUE(written) << written.error();
  const std::string exe = kExecutable;
  // Only the four values appear. The intermediate keys exist without values because
  // RegCreateKeyExW created them along the path.
  EXPECT_EQ(tree_below(root + "\\tarnvelle"),
            (Tree{
                {"", {{"", "URL:com.tarnvelle.app.windows protocol"}, {"URL Protocol", ""}}},
                {"\\DefaultIcon", {{"", exe + ",0"}}},
                {"\\shell", {}},
                {"\\shell\\open", {}},
                {"\\shell\\open\\command", {{"", "\"" + exe + "\" \"%1\""}}},
            }));
}

TEST_F(UrlProtocol, RegQueryShowsTheSameRegistration) {
  const std::string root = test_root();
  ASSERT_TRUE(register_url_protocol("tarnvelle", "com.tarnvelle.app.windows", "C:\\Tarnvelle\\tarnvelle.exe",
                                    HKEY_CURRENT_USER, root));
  const auto output = std::filesystem::temp_directory_path() / "tarnvelle-reg-query.txt";
  // Runs the system's reg tool recursively over the scheme key and redirects its output to a
  // temporary file.
  const std::string command = "reg query \"HKCU\\" + root + "\\tarnvelle\" /s > \"" + output.string() + "\"";
  ASSERT_EQ(std::system(command.c_str()), 0);
  // Read in binary so the "\r\n" line ends stay in the text the substrings are matched against.
  std::ifstream in(output, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  in.close();
  std::filesystem::remove(output);
  // Substring checks, so the column spacing of reg's output matters only in the "URL Protocol
  // REG_SZ" entry.
  for (const char* expected :
       {"\\tarnvelle\r\n", "URL:com.tarnvelle.app.windows protocol", "URL Protocol    REG_SZ",
        "\\tarnvelle\\DefaultIcon\r\n", "C:\\Tarnvelle\\tarnvelle.exe,0", "\\tarnvelle\\shell\\open\\command\r\n",
        "\"C:\\Tarnvelle\\tarnvelle.exe\" \"%1\""}) {
    EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
  }
}

TEST_F(UrlProtocol, ARegistryFailureGivesTheSystemsText) {
  // A path through a value-less root that cannot hold keys: HKEY_LOCAL_MACHINE\\HARDWARE
  // is volatile, so a non-volatile key below it is refused.
  auto written = register_url_protocol("tarnvelle", "com.tarnvelle.app.windows", "C:\\t.exe",
                                       HKEY_LOCAL_MACHINE, "HARDWARE\\Tarnvelle");
  // Registries that accept the key cannot show the failure path, so the test is skipped rather
  // than failed.
  if (written) GTEST_SKIP() << "this registry accepted the key";
  EXPECT_FALSE(written.error().empty());
  // The failure must come back as non-empty text that does not contain the words "Windows error".
  EXPECT_EQ(written.error().find("Windows error"), std::string::npos) << written.error();
}

}  // namespace
}  // namespace tarnvelle
