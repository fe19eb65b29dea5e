// Chooses the engine by what --db names.
#include "reference_server/storage/postgresql_storage.h"
#include "reference_server/storage/sqlite_storage.h"
#include "reference_server/storage/storage.h"

namespace tarnvelle::server {

bool names_postgresql(std::string_view where) {
  if (where.rfind("postgresql://", 0) == 0 || where.rfind("postgres://", 0) == 0) return true;
  // A conninfo is keyword=value pairs; a file path holds no '=' before its first '/'.
  const auto equals = where.find('=');
  return equals != std::string_view::npos && where.substr(0, equals).find('/') == std::string_view::npos;
}

Result<std::unique_ptr<Storage>> open_storage(const std::string& where, StorageSettings settings) {
  if (names_postgresql(where)) return open_postgresql_storage(where, settings);
  return open_sqlite_storage(where, settings);
}

}  // namespace tarnvelle::server
