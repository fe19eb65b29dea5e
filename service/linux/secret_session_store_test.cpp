// The session store and the session commands on a real Secret Service keyring. ctest runs
// these inside a private session bus with an unlocked throwaway keyring; the locked and
// no-bus cases run this same program again in a nested session of their own.
#include <gtest/gtest.h>
#include <libsecret/secret.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

#include "host/dispatcher.h"
#include "service/linux/secret_session_store.h"
#include "service/loopback_https_server.h"
#include "service/service_commands.h"

namespace tarnvelle {
namespace {

// The compact JSON that save_session should store and load_session should return, with members in
// the order access_token, name, email, picture; later tests compare stored and loaded text against
// it byte for byte.
constexpr const char* kSession =
    R"({"access_token":"tok-secret","name":"Ada","email":"ada@example.com","picture":"https://p/a.png"})";
// Piped to gnome-keyring-daemon both when the nested keyring is first created and in
// reopen_keyring, so one value serves both.
constexpr const char* kNestedKeyringPassword = "nested-keyring-pw";

std::string this_program() {
  char path[PATH_MAX];
  // readlink writes no terminating NUL, so the returned length bounds the string; on failure it
  // returns -1, which gives an empty string.
  const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
  return std::string(path, static_cast<std::size_t>(length > 0 ? length : 0));
}

// Runs this test program again with `argv` and extra/removed environment; its exit status.
int run_child(std::vector<std::string> argv, const std::vector<std::string>& set_env,
              const std::vector<std::string>& unset_env) {
  // The child changes its own environment before exec, so the parent's environment stays as it was
  // for the tests that follow.
  const pid_t pid = fork();
  if (pid == 0) {
    for (const auto& name : unset_env) unsetenv(name.c_str());
    for (const auto& assignment : set_env) putenv(const_cast<char*>(assignment.c_str()));
    std::vector<char*> args;
    for (auto& arg : argv) args.push_back(arg.data());
    args.push_back(nullptr);
    // execvp searches PATH, so a bare name such as dbus-run-session works as argv[0]; 127 marks an
    // exec that failed, as a shell would.
    execvp(args[0], args.data());
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  // A child killed by a signal yields 128, which is nonzero, so the caller's check for 0 fails.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
}

// The outer run has no TARNVELLE_KEYRING_TEST_ROLE, so it takes the spawning branch; only the
// rerun that run_child gives the matching role executes the test body.
bool in_child(const char* role) {
  const char* value = std::getenv("TARNVELLE_KEYRING_TEST_ROLE");
  return value && std::string(value) == role;
}

CommandTable session_table() {
  CommandTable table;
  add_session_commands(table, std::make_shared<SecretSessionStore>());
  return table;
}

class SecretSessionStoreTest : public ::testing::Test {
 protected:
  // Clears any entry left by an earlier run so each test starts from nothing stored; this relies
  // on remove succeeding when nothing is there.
  void SetUp() override { ASSERT_TRUE(store.remove().ok()); }
  void TearDown() override { (void)store.remove(); }
  SecretSessionStore store;
};

TEST_F(SecretSessionStoreTest, WriteReadReplaceAndRemove) {
  auto empty = store.read();
  ASSERT_TRUE(empty.ok()) << empty.error();
  EXPECT_FALSE(empty->has_value());

  ASSERT_TRUE(store.write("first").ok());
  // A second write replaces the first rather than adding to it, so read must return "second".
  ASSERT_TRUE(store.write("second").ok());
  auto stored = store.read();
  ASSERT_TRUE(stored.ok()) << stored.error();
  EXPECT_TRUE(stored->has_value() && **stored == "second");

  ASSERT_TRUE(store.remove().ok());
  EXPECT_FALSE(store.read()->has_value());
  EXPECT_TRUE(store.remove().ok()) << "removing nothing succeeds";
}

TEST_F(SecretSessionStoreTest, SessionCommandsRoundTripFourMembers) {
  const CommandTable table = session_table();
  auto nothing = run_command(table, "load_session", "{}");
  ASSERT_TRUE(nothing.ok());
  EXPECT_EQ(*nothing, "null");
  EXPECT_EQ(run_command(table, "clear_session", "{}").value(), "null");

  const std::string with_extra =
      R"({"session":{"picture":"https://p/a.png","email":"ada@example.com","name":"Ada","access_token":"tok-secret","plan":"gold"}})";
  ASSERT_EQ(run_command(table, "save_session", with_extra).value(), "null");
  EXPECT_TRUE(run_command(table, "load_session", "{}").value() == kSession);
  EXPECT_TRUE(store.read().value() == std::optional<std::string>(kSession))
      << "stored as compact JSON in member order";

  ASSERT_EQ(run_command(table, "clear_session", "{}").value(), "null");
  EXPECT_EQ(run_command(table, "load_session", "{}").value(), "null");
}

TEST_F(SecretSessionStoreTest, RefusedSessionStoresNothing) {
  const CommandTable table = session_table();
  auto refused = run_command(
      table, "save_session",
      R"({"session":{"access_token":"t","name":"n","email":"e","picture":null}})");
  ASSERT_FALSE(refused.ok());
  // rfind with position 0 matches only at the start, so this checks that the error text begins
  // with the quoted prefix.
  EXPECT_EQ(refused.error().rfind("invalid args `session` for command `save_session`: invalid type: null", 0), 0u)
      << refused.error();
  EXPECT_FALSE(store.read()->has_value());
}

TEST_F(SecretSessionStoreTest, CorruptStoredTextFailsUntilCleared) {
  const CommandTable table = session_table();
  simdjson::dom::parser parser;
  // The expected text for non-JSON comes from the same parser, so the test does not hard-code the
  // parser's wording.
  const std::pair<std::string, std::string> corrupt[] = {
      {"not json", json::parse(parser, "not json").error()},
      {R"({"access_token":"t","name":"n","email":"e"})", "missing field `picture`"},
  };
  for (const auto& [stored, expected] : corrupt) {
    ASSERT_TRUE(store.write(stored).ok());
    auto loaded = run_command(table, "load_session", "{}");
    ASSERT_FALSE(loaded.ok());
    EXPECT_EQ(loaded.error(), expected);
    EXPECT_TRUE(store.read()->has_value()) << "a failed load leaves the entry alone";
  }
  // clear_session succeeds even when the stored entry cannot be parsed, after which load_session
  // again reports no session.
  ASSERT_EQ(run_command(table, "clear_session", "{}").value(), "null");
  EXPECT_EQ(run_command(table, "load_session", "{}").value(), "null");
}

// Locks every collection of the nested keyring (no prompt is needed to lock).
void lock_all_collections() {
  GError* error = nullptr;
  // SECRET_SERVICE_LOAD_COLLECTIONS loads the collections at open time, so
  // secret_service_get_collections returns them instead of nothing.
  SecretService* service = secret_service_open_sync(SECRET_TYPE_SERVICE, nullptr,
                                                    SECRET_SERVICE_LOAD_COLLECTIONS, nullptr, &error);
  ASSERT_NE(service, nullptr);
  GList* collections = secret_service_get_collections(service);
  GList* locked = nullptr;
  // Requires that at least one collection was actually locked; ASSERT in a void helper only
  // returns from the helper.
  ASSERT_GE(secret_service_lock_sync(service, collections, nullptr, &locked, &error), 1);
  g_list_free_full(locked, g_object_unref);
  g_list_free_full(collections, g_object_unref);
  g_object_unref(service);
}

// Restarts the nested keyring daemon with the password, which opens the keyring again.
void reopen_keyring() {
  // --replace restarts the daemon, and --unlock reads the password from standard input;
  // secret_service_disconnect then drops libsecret's shared service so the next store call reaches
  // the restarted daemon.
  const std::string command = std::string("printf '") + kNestedKeyringPassword +
                              "' | gnome-keyring-daemon --replace --unlock --components=secrets "
                              "--daemonize >/dev/null 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0);
  secret_service_disconnect();
}

TEST(LockedKeyring, IsNeitherNoSessionNorOverwrittenNorDeleted) {
  if (!in_child("locked")) {
    testing::TempDir home;
    // sh -c receives this_program() as $0 and the filter as $1, so exec "$0" "$@" reruns this test
    // inside the new bus once the unlocked keyring daemon is running.
    const std::string script = std::string("printf '") + kNestedKeyringPassword +
                               "' | gnome-keyring-daemon --unlock --components=secrets "
                               "--daemonize >/dev/null && exec \"$0\" \"$@\"";
    // HOME, XDG_DATA_HOME and XDG_RUNTIME_DIR point into the temporary directory, so the nested
    // keyring's files are created there and not in the user's keyring.
    const int status = run_child(
        {"dbus-run-session", "--", "sh", "-c", script, this_program(),
         "--gtest_filter=LockedKeyring.IsNeitherNoSessionNorOverwrittenNorDeleted"},
        {"TARNVELLE_KEYRING_TEST_ROLE=locked", "XDG_DATA_HOME=" + home.path() + "/data",
         "XDG_RUNTIME_DIR=" + home.path(), "HOME=" + home.path()},
        {});
    EXPECT_EQ(status, 0) << "the nested keyring case failed (its output is above)";
    return;
  }
  SecretSessionStore store;
  const CommandTable table = session_table();

  // An empty but locked keyring is not "no session" either.
  lock_all_collections();
  // An empty locked keyring must fail with the locked text rather than return "null".
  auto unknown = run_command(table, "load_session", "{}");
  ASSERT_FALSE(unknown.ok());
  EXPECT_EQ(unknown.error(), kKeyringLockedText);
  EXPECT_FALSE(run_command(table, "save_session", std::string(R"({"session":)") + kSession + "}").ok());
  reopen_keyring();

  ASSERT_TRUE(store.write(kSession).ok());
  lock_all_collections();
  const std::string other =
      R"({"session":{"access_token":"other","name":"B","email":"b@example.com","picture":""}})";
  for (const char* name : {"load_session", "save_session", "clear_session"}) {
    SCOPED_TRACE(name);
    // save_session gets a different session, so an overwrite would show up at the final load.
    auto refused = run_command(table, name, std::string(name) == "save_session" ? other : "{}");
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error(), kKeyringLockedText);
  }

  reopen_keyring();
  // After unlocking, the original session is still returned, showing that the three refused
  // commands neither replaced nor removed it.
  EXPECT_TRUE(run_command(table, "load_session", "{}").value() == kSession)
      << "the stored session is unchanged";
}

TEST(NoSessionBus, StoreFailsWithItsOwnText) {
  if (!in_child("no-bus")) {
    // Removes the variables through which a session bus would be found, so the store has no bus to
    // reach.
    const int status = run_child({this_program(), "--gtest_filter=NoSessionBus.StoreFailsWithItsOwnText"},
                                 {"TARNVELLE_KEYRING_TEST_ROLE=no-bus"},
                                 {"DBUS_SESSION_BUS_ADDRESS", "DISPLAY", "XDG_RUNTIME_DIR"});
    EXPECT_EQ(status, 0) << "the no-bus case failed (its output is above)";
    return;
  }
  const CommandTable table = session_table();
  for (const char* name : {"load_session", "clear_session"}) {
    auto result = run_command(table, name, "{}");
    ASSERT_FALSE(result.ok()) << name;
    // Only a non-empty text is required; its wording comes from the store and is printed for the
    // log.
    EXPECT_FALSE(result.error().empty());
    std::printf("%s without a session bus: %s\n", name, result.error().c_str());
  }
}

}  // namespace
}  // namespace tarnvelle
