#pragma once
// The PostgreSQL schema and its migrations (the same tables and columns as the SQLite schema).

#include <libpq-fe.h>

#include "base/result.h"

namespace tarnvelle::server {

// Brings the database on `connection` (outside any transaction) up to the newest schema.
// Each step runs once, in its own transaction, recorded in schema_migrations; the whole run
// holds a session advisory lock so that instances starting together wait for each other. A
// database newer than this program is refused.
Result<void> migrate_postgresql(PGconn* connection);

// The schema step this program brings a database to.
int latest_postgresql_schema();

}  // namespace tarnvelle::server
