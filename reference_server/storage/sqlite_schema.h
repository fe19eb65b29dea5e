#pragma once
// The SQLite schema's migrations.

#include "base/result.h"
#include "reference_server/storage/sqlite_connection.h"

namespace tarnvelle::server {

// Brings the schema up to date. Each step runs once, in order, inside one write
// transaction that reads the version itself, so instances starting together migrate once;
// a newer database than this program knows is refused.
Result<void> migrate_sqlite(SqliteConnection& connection);

}  // namespace tarnvelle::server
