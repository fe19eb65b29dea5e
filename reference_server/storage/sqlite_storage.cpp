#include "reference_server/storage/sqlite_storage.h"

namespace tarnvelle::server {

Result<std::unique_ptr<Storage>> open_sqlite_storage(const std::string&, StorageSettings) {
  return fail("The SQLite storage is not built yet.");
}

}  // namespace tarnvelle::server
