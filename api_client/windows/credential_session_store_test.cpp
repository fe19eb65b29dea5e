// The session store against the Credential Manager (under Wine in the tests), each test
// under names of its own so none meets the application's real entry.
#include "api_client/windows/credential_session_store.h"

#include <gtest/gtest.h>

#include <deque>

#include <windows.h>
#include <wincred.h>

#include "bridge/command_table.h"
#include "bridge/dispatcher.h"
#include "platform/windows/wide_text.h"
#include "api_client/service_commands.h"

namespace tarnvelle {
namespace {

// Builds a service name from the running test's name, so each test's credential differs from the
// application's and from the other tests'.
std::string unique_service(const char* suffix = "") {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  return "com.tarnvelle.test." + std::string(info->name()) + suffix;
}

class CredentialStore : public ::testing::Test {
 protected:
  // Errors are discarded because some stores were never written or cannot even build their names.
  void TearDown() override {
    for (auto& store : stores_) (void)store.remove();
  }
  CredentialSessionStore& store(std::string service, std::string account = kSessionAccountName) {
    return stores_.emplace_back(std::move(service), std::move(account));
  }
  std::deque<CredentialSessionStore> stores_;  // references stay valid as it grows
};

// A fresh name reads as nothing, and removing what is not there succeeds, because ERROR_NOT_FOUND
// counts as success on both paths.
TEST_F(CredentialStore, MissingIsNothingAndClearingNothingSucceeds) {
  auto& entry = store(unique_service());
  auto read = entry.read();
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ(*read, std::nullopt);
  auto removed = entry.remove();
  EXPECT_TRUE(removed) << removed.error();
}

TEST_F(CredentialStore, WriteReadReplaceClear) {
  auto& entry = store(unique_service());
  ASSERT_TRUE(entry.write(R"({"access_token":"one"})"));
  EXPECT_EQ(entry.read().value(), R"({"access_token":"one"})");
  ASSERT_TRUE(entry.write(R"({"access_token":"two"})"));
  EXPECT_EQ(entry.read().value(), R"({"access_token":"two"})");
  ASSERT_TRUE(entry.remove());
  EXPECT_EQ(entry.read().value(), std::nullopt);
}

// Reads the credential back through the system call itself, so the type, user name and byte size
// are checked as stored rather than through read().
TEST_F(CredentialStore, OneGenericCredentialUnderBothNames) {
  auto& entry = store(unique_service());
  ASSERT_TRUE(entry.write("secret"));
  auto target = win32::to_utf16(entry.target_name());
  CREDENTIALW* found = nullptr;
  ASSERT_TRUE(CredReadW(target->c_str(), CRED_TYPE_GENERIC, 0, &found));
  EXPECT_EQ(win32::to_utf8(found->UserName).value(), kSessionAccountName);
  EXPECT_EQ(found->Type, static_cast<DWORD>(CRED_TYPE_GENERIC));
  // Six is the byte length of "secret": no closing zero is stored.
  EXPECT_EQ(found->CredentialBlobSize, 6u);
  CredFree(found);
  EXPECT_EQ(entry.target_name(), unique_service() + "/" + kSessionAccountName);
}

TEST_F(CredentialStore, NonAsciiNamesAndSecretsStayApartAndIntact) {
  auto& first = store(unique_service(".\xC3\xBC\xC3\xB1\xC3\xAF"), "\xE5\xB8\xB3\xE6\x88\xB7");
  // The two accounts differ only in their last byte, so writing one must not create or change the
  // other.
  auto& second = store(unique_service(".\xC3\xBC\xC3\xB1\xC3\xAF"), "\xE5\xB8\xB3\xE6\x88\xB8");
  const std::string secret = R"({"name":"Zo\u00eb","email":"z\xC3\xB6\xF0\x9F\x93\x88"})";
  ASSERT_TRUE(first.write(secret));
  EXPECT_EQ(first.read().value(), secret);
  EXPECT_EQ(second.read().value(), std::nullopt);
  // Removing the never-written second entry takes the not-found path and leaves the first intact.
  ASSERT_TRUE(second.remove());
  EXPECT_EQ(first.read().value(), secret);
}

TEST_F(CredentialStore, AnOversizedSessionIsRefusedAndTheStoredOneStays) {
  auto& entry = store(unique_service());
  ASSERT_TRUE(entry.write("kept"));
  // One byte over the limit is refused before CredWriteW runs, so "kept" survives. Exactly the
  // limit is accepted, because the check is a strict greater-than.
  auto written = entry.write(std::string(kCredentialSecretMaxBytes + 1, 'x'));
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error(), "The session is too large for the Windows Credential Manager.");
  EXPECT_EQ(entry.read().value(), "kept");
  EXPECT_TRUE(entry.write(std::string(kCredentialSecretMaxBytes, 'x')));
}

TEST_F(CredentialStore, NamesThatAreNotTextFailWithAText) {
  // A lone byte that is not valid UTF-8 fails in to_utf16, before the Credential Manager is
  // called.
  auto& entry = store("\xFF");
  auto read = entry.read();
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error(), "The text is not valid UTF-8.");
}

// The session commands over the Credential Manager, as the window and tarnvelle-invoke run them.
TEST_F(CredentialStore, SessionCommandsKeepTheFourMembers) {
  auto& entry = store(unique_service());
  CommandTable table;
  // The shared store is a copy of entry with the same service and account, so both name the same
  // credential, and TearDown's removal of entry also clears what the commands wrote.
  add_session_commands(table, std::make_shared<CredentialSessionStore>(entry));
  const CommandContext context;
  EXPECT_EQ(run_command(table, "load_session", "{}", context).value(), "null");
  ASSERT_TRUE(run_command(table, "save_session",
                          R"({"session":{"access_token":"t","name":"Zo\u00eb","email":"e","picture":"p","extra":1}})",
                          context));
  // The unknown "extra" member is dropped, and the JSON escape is stored as raw UTF-8 bytes.
  EXPECT_EQ(entry.read().value(), "{\"access_token\":\"t\",\"name\":\"Zo\xC3\xAB\",\"email\":\"e\",\"picture\":\"p\"}");
  EXPECT_EQ(run_command(table, "load_session", "{}", context).value(),
            "{\"access_token\":\"t\",\"name\":\"Zo\xC3\xAB\",\"email\":\"e\",\"picture\":\"p\"}");
  ASSERT_TRUE(entry.write("not json"));
  // Text in the store that is not JSON makes load_session fail rather than return null.
  EXPECT_FALSE(run_command(table, "load_session", "{}", context));
  EXPECT_EQ(run_command(table, "clear_session", "{}", context).value(), "null");
  // Clearing twice succeeds, because remove treats a missing credential as success.
  EXPECT_EQ(run_command(table, "clear_session", "{}", context).value(), "null");
  EXPECT_EQ(run_command(table, "load_session", "{}", context).value(), "null");
}

}  // namespace
}  // namespace tarnvelle
