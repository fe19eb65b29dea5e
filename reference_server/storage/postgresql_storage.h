#pragma once
// The PostgreSQL engine through libpq: a pool of connections, statements prepared once per
// connection (again after a reconnect), locks by key as transaction advisory locks.

#include <memory>
#include <string>
#include <string_view>

#include "reference_server/storage/storage.h"

namespace tarnvelle::server {

// Connects to the database `conninfo` names (a postgresql:// URL or a libpq conninfo; the
// password only from libpq's environment or password file) and migrates it.
Result<std::unique_ptr<Storage>> open_postgresql_storage(const std::string& conninfo,
                                                         StorageSettings settings);

// SQL with SQLite's ?N placeholders written as PostgreSQL's $N; quoted texts, quoted names
// and comments are left as they are.
std::string postgresql_placeholders(std::string_view sql);

}  // namespace tarnvelle::server
