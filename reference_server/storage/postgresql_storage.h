#pragma once
// The PostgreSQL engine through libpq: a pool of connections, statements prepared once per
// connection (again after a reconnect), locks by key as transaction advisory locks.

#include <memory>
#include <string>

#include "reference_server/storage/storage.h"

namespace tarnvelle::server {

// Connects to the database `conninfo` names (a postgresql:// URL or a libpq conninfo; the
// password only from libpq's environment or password file) and migrates it.
Result<std::unique_ptr<Storage>> open_postgresql_storage(const std::string& conninfo,
                                                         StorageSettings settings);

}  // namespace tarnvelle::server
