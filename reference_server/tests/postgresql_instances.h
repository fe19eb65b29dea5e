#pragma once
// Real tarnvelle-server processes sharing one scratch PostgreSQL database: started (together
// when asked), each with an outbox of its own, signed in through a code read from the outbox.

#include <gtest/gtest.h>
#include <httplib.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "reference_server/tests/child_server.h"
#include "reference_server/tests/scratch_postgresql.h"

namespace tarnvelle::server::testing {

class PostgresqlInstances : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Starts `count` instances at once on the scratch database; false when one did not come up.
  bool start(int count, const std::vector<std::string>& extra = {});
  std::vector<std::string> args(int instance, const std::vector<std::string>& extra) const;
  httplib::Client client(int instance) const;
  std::filesystem::path outbox(int instance) const;

  // The newest four-digit code and link code sent to `email` by any instance.
  std::string last_code(const std::string& email) const;
  std::string last_link_code(const std::string& email) const;
  // Asks instance `instance` for a code and gives the access token it signs in with.
  std::string sign_in(int instance, const std::string& email);

  std::unique_ptr<ScratchPostgresql> database_;
  std::filesystem::path dir_;
  std::vector<Child> children_;
};

// JSON bodies of the sign-in and portfolio calls.
std::string start_body(const std::string& email);
std::string code_body(const std::string& email, const std::string& code);
std::string exchange_body(const std::string& link_code);
// A save whose holdings all have `quantity`, so that the stored state tells which save it was.

}  // namespace tarnvelle::server::testing
