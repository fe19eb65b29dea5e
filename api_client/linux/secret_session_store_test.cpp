// The session store and the session commands on a real Secret Service keyring. ctest runs
// these inside a private session bus with an unlocked throwaway keyring; the locked and
// no-bus cases run this same program again in a nested session of their own.
#include <gtest/gtest.h>
#include <libsecret/secret.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <climits>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <cstdlib>
#include <string>
#include <vector>

#include "bridge/dispatcher.h"
#include "api_client/linux/secret_session_store.h"
#include "api_client/linux/loopback_https_server.h"
#include "api_client/service_commands.h"

namespace tarnvelle {
namespace {

// The session exactly as load_session returns it: compact JSON with the four members in this
// order.
constexpr const char* kSession =
    R"({"access_token":"tok-secret","name":"Ada","email":"ada@example.com","picture":"https://p/a.png"})";
// Fed on standard input to the keyring daemon's unlock option in the nested run, so the fresh
// keyring starts unlocked.
constexpr const char* kNestedKeyringPassword = "nested-keyring-pw";

// Reads the /proc link to this test binary so it can be run again. One byte of the buffer is held
// back, and a failed read gives an empty path.
std::string this_program() {
  char path[PATH_MAX];
  const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
  return std::string(path, static_cast<std::size_t>(length > 0 ? length : 0));
}

// Runs `argv` with extra/removed environment and its output in a log file (daemons it
// starts may outlive it and must not hold the test's own output open); its exit status.
int run_child(std::vector<std::string> argv, const std::vector<std::string>& set_env,
              const std::vector<std::string>& unset_env) {
  testing::TempDir logs;
  const std::string log = logs.path() + "/child.log";
  // Flushes every C stream before fork so buffered output is not written twice, once by each
  // process.
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    // In the child, standard input comes from /dev/null and both output streams go to the log
    // file.
    const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int in = open("/dev/null", O_RDONLY);
    dup2(in, 0);
    dup2(out, 1);
    dup2(out, 2);
    for (const auto& name : unset_env) unsetenv(name.c_str());
    // putenv stores the pointer rather than a copy; the strings live in set_env, which stays alive
    // until the exec replaces this child.
    for (const auto& assignment : set_env) putenv(const_cast<char*>(assignment.c_str()));
    std::vector<char*> args;
    for (auto& arg : argv) args.push_back(arg.data());
    args.push_back(nullptr);
    // execvp searches PATH for the first argument; exit code 127 reports that the exec itself
    // failed.
    execvp(args[0], args.data());
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  // A child ended by a signal is reported as 128, so it still counts as a failure.
  const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128;
  // The child's log is copied to the test output only when it failed.
  if (code != 0) {
    std::ifstream in(log);
    std::cout << "--- nested run ---\n" << in.rdbuf() << "--- end of nested run ---" << std::endl;
  }
  return code;
}

// The role variable is set only for nested runs, which is how a re-run child tells itself apart
// from the outer test process.
bool in_child(const char* role) {
  const char* value = std::getenv("TARNVELLE_KEYRING_TEST_ROLE");
  return value && std::string(value) == role;
}

// A command's answer, or a marker with its failure text, for comparisons that must not
// print a session when they fail (compare with EXPECT_TRUE).
std::string answer(const Result<std::string>& result) {
  return result.ok() ? result.value() : "failure: " + result.error();
}

// Folds a read failure into the optional as text starting with "failure: ", so one comparison
// covers stored, absent and failing reads.
std::optional<std::string> stored_text(SecretSessionStore& store) {
  auto read = store.read();
  return read.ok() ? read.value() : std::optional<std::string>("failure: " + read.error());
}

// Each table gets a new SecretSessionStore. Every store call opens its own connection and searches
// the same attributes, so tables and stores in one test share one keyring item.
CommandTable session_table() {
  CommandTable table;
  add_session_commands(table, std::make_shared<SecretSessionStore>());
  return table;
}

// Runs the current test again inside a private session bus with a fresh keyring of its own,
// so keyring tests never share the one stored session with each other or with other suites.
// Returns true in that nested run, where the test body goes on.
bool in_own_keyring() {
  // In the nested run the test body goes on. Otherwise the filter names only this test, so the
  // child runs nothing else.
  if (in_child("own-keyring")) return true;
  const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
  const std::string filter = std::string("--gtest_filter=") + test->test_suite_name() + "." + test->name();
  testing::TempDir home;
  // The script starts an unlocked keyring daemon in the background, then execs this program. Here
  // "$0" and "$@" are the words after the script: the program path and the filter.
  const std::string script = std::string("printf '") + kNestedKeyringPassword +
                             "' | gnome-keyring-daemon --unlock --components=secrets "
                             "--daemonize >/dev/null && exec \"$0\" \"$@\"";
  // dbus-run-session gives the child a private session bus that ends with it. HOME, XDG_DATA_HOME
  // and XDG_RUNTIME_DIR all point into a temporary folder, so the keyring files land there and are
  // deleted with it.
  const int status = run_child(
      {"dbus-run-session", "--", "sh", "-c", script, this_program(), filter},
      {"TARNVELLE_KEYRING_TEST_ROLE=own-keyring", "XDG_DATA_HOME=" + home.path() + "/data",
       "XDG_RUNTIME_DIR=" + home.path(), "HOME=" + home.path()},
      {});
  EXPECT_EQ(status, 0) << "the nested keyring run failed (its output is above)";
  // The outer run returns false so its copy of the test body is skipped; only the child's exit
  // status counts.
  return false;
}

// A second write updates the item the search finds instead of adding one, so a read returns the
// latest value. After remove nothing is found, and removing again still succeeds.
TEST(SecretSessionStore, WriteReadReplaceAndRemove) {
  if (!in_own_keyring()) return;
  SecretSessionStore store;
  EXPECT_TRUE(stored_text(store) == std::nullopt);

  ASSERT_TRUE(store.write("first").ok());
  ASSERT_TRUE(store.write("second").ok());
  EXPECT_TRUE(stored_text(store) == "second");

  ASSERT_TRUE(store.remove().ok());
  EXPECT_TRUE(stored_text(store) == std::nullopt);
  EXPECT_TRUE(store.remove().ok()) << "removing nothing succeeds";
}

// save_session drops members beyond the four and reorders them, and the stored text equals what
// load_session returns.
TEST(SecretSessionStore, SessionCommandsRoundTripFourMembers) {
  if (!in_own_keyring()) return;
  SecretSessionStore store;
  const CommandTable table = session_table();
  auto nothing = run_command(table, "load_session", "{}");
  ASSERT_TRUE(nothing.ok());
  EXPECT_EQ(*nothing, "null");
  EXPECT_TRUE(answer(run_command(table, "clear_session", "{}")) == "null");

  const std::string with_extra =
      R"({"session":{"picture":"https://p/a.png","email":"ada@example.com","name":"Ada","access_token":"tok-secret","plan":"gold"}})";
  ASSERT_TRUE(answer(run_command(table, "save_session", with_extra)) == "null");
  EXPECT_TRUE(answer(run_command(table, "load_session", "{}")) == kSession);
  EXPECT_TRUE(stored_text(store) == std::optional<std::string>(kSession))
      << "stored as compact JSON in member order";

  ASSERT_TRUE(answer(run_command(table, "clear_session", "{}")) == "null");
  EXPECT_TRUE(answer(run_command(table, "load_session", "{}")) == "null");
}

// A null picture fails argument parsing, so the store is never reached.
TEST(SecretSessionStore, RefusedSessionStoresNothing) {
  if (!in_own_keyring()) return;
  SecretSessionStore store;
  const CommandTable table = session_table();
  auto refused = run_command(
      table, "save_session",
      R"({"session":{"access_token":"t","name":"n","email":"e","picture":null}})");
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().rfind("invalid args `session` for command `save_session`: invalid type: null", 0), 0u)
      << refused.error();
  EXPECT_TRUE(stored_text(store) == std::nullopt);
}

// Each corrupt text is written straight into the store, bypassing save_session. The first expected
// error comes from the same JSON parser, so the test does not depend on its wording. clear_session
// still removes the entry.
TEST(SecretSessionStore, CorruptStoredTextFailsUntilCleared) {
  if (!in_own_keyring()) return;
  SecretSessionStore store;
  const CommandTable table = session_table();
  simdjson::dom::parser parser;
  const std::pair<std::string, std::string> corrupt[] = {
      {"not json", json::parse(parser, "not json").error()},
      {R"({"access_token":"t","name":"n","email":"e"})", "missing field `picture`"},
  };
  for (const auto& [stored, expected] : corrupt) {
    ASSERT_TRUE(store.write(stored).ok());
    auto loaded = run_command(table, "load_session", "{}");
    ASSERT_FALSE(loaded.ok());
    EXPECT_EQ(loaded.error(), expected);
    EXPECT_TRUE(stored_text(store) == stored) << "a failed load leaves the entry alone";
  }
  ASSERT_TRUE(answer(run_command(table, "clear_session", "{}")) == "null");
  EXPECT_TRUE(answer(run_command(table, "load_session", "{}")) == "null");
}

// Locks every collection of the nested keyring (no prompt is needed to lock).
void lock_all_collections() {
  // Opens a service with its collections loaded, locks them all and asserts that at least one was
  // locked. The returned lists and the service are then released.
  GError* error = nullptr;
  SecretService* service = secret_service_open_sync(SECRET_TYPE_SERVICE, nullptr,
                                                    SECRET_SERVICE_LOAD_COLLECTIONS, nullptr, &error);
  ASSERT_NE(service, nullptr);
  GList* collections = secret_service_get_collections(service);
  GList* locked = nullptr;
  ASSERT_GE(secret_service_lock_sync(service, collections, nullptr, &locked, &error), 1);
  g_list_free_full(locked, g_object_unref);
  g_list_free_full(collections, g_object_unref);
  g_object_unref(service);
}

// The keyring daemon's files: any write or delete would change them.
std::string keyring_files() {
  // Joins the name and raw bytes of each file in the keyrings folder under XDG_DATA_HOME into one
  // string, to compare before and after.
  std::string content;
  const char* data_home = std::getenv("XDG_DATA_HOME");
  for (const auto& entry : std::filesystem::directory_iterator(std::string(data_home) + "/keyrings")) {
    std::ifstream in(entry.path(), std::ios::binary);
    content += entry.path().filename().string() + ":" +
               std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  return content;
}

// With no stored item the search finds nothing, so read checks the default collection's locked
// state instead. Save fails too, since a new item would have to go into that locked keyring.
TEST(LockedKeyring, EmptyLockedKeyringIsNotReadAsNoSession) {
  if (!in_own_keyring()) return;
  const CommandTable table = session_table();
  lock_all_collections();
  EXPECT_TRUE(answer(run_command(table, "load_session", "{}")) ==
              std::string("failure: ") + kKeyringLockedText);
  EXPECT_TRUE(answer(run_command(table, "save_session", std::string(R"({"session":)") + kSession + "}")) ==
              std::string("failure: ") + kKeyringLockedText);
}

// With a stored item locked, all three commands stop at the locked check before loading, writing
// or deleting, and the keyring files stay byte for byte the same.
TEST(LockedKeyring, StoredSessionIsNeitherOverwrittenNorDeleted) {
  if (!in_own_keyring()) return;
  SecretSessionStore store;
  const CommandTable table = session_table();
  ASSERT_TRUE(store.write(kSession).ok());
  lock_all_collections();
  const std::string before = keyring_files();

  const std::string other =
      R"({"session":{"access_token":"other","name":"B","email":"b@example.com","picture":""}})";
  for (const char* name : {"load_session", "save_session", "clear_session"}) {
    SCOPED_TRACE(name);
    auto refused = run_command(table, name, std::string(name) == "save_session" ? other : "{}");
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error(), kKeyringLockedText);
  }
  EXPECT_TRUE(keyring_files() == before) << "nothing was written or deleted";
}

TEST(NoSessionBus, StoreFailsWithItsOwnText) {
  // The outer run re-executes this one test with the session bus address, display and runtime
  // folder removed, so no Secret Service can be reached.
  if (!in_child("no-bus")) {
    const int status = run_child({this_program(), "--gtest_filter=NoSessionBus.StoreFailsWithItsOwnText"},
                                 {"TARNVELLE_KEYRING_TEST_ROLE=no-bus"},
                                 {"DBUS_SESSION_BUS_ADDRESS", "DISPLAY", "XDG_RUNTIME_DIR"});
    EXPECT_EQ(status, 0) << "the no-bus case failed (its output is above)";
    return;
  }
  const CommandTable table = session_table();
  // Both commands must fail with non-empty text, which is printed so the message from the system
  // can be seen.
  for (const char* name : {"load_session", "clear_session"}) {
    auto result = run_command(table, name, "{}");
    ASSERT_FALSE(result.ok()) << name;
    EXPECT_FALSE(result.error().empty());
    std::printf("%s without a session bus: %s\n", name, result.error().c_str());
  }
}

}  // namespace
}  // namespace tarnvelle
