#include "reference_server/storage/postgresql_storage.h"

namespace tarnvelle::server {

Result<std::unique_ptr<Storage>> open_postgresql_storage(const std::string&, StorageSettings) {
  return fail("The PostgreSQL storage is not built yet.");
}

}  // namespace tarnvelle::server
