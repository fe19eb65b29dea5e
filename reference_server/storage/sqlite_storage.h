#pragma once
// The SQLite engine: one file in WAL mode, readers on connections of their own, writers
// serialised by SQLite's write lock.

#include <memory>
#include <string>

#include "reference_server/storage/storage.h"

namespace tarnvelle::server {

// Opens (creating when needed, owner-only) the database file at `path` and migrates it.
Result<std::unique_ptr<Storage>> open_sqlite_storage(const std::string& path, StorageSettings settings);

}  // namespace tarnvelle::server
