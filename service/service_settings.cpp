/*
 * Builds the service settings from the environment: an unset or empty API base URL falls back to
 * the built-in default, and a CA file is set only when given.
 */
#include "service/service_settings.h"

#include <cstdlib>

namespace tarnvelle {

Result<ServiceSettings> service_settings_from_environment() {
  ServiceSettings settings;
  const char* base_url = std::getenv("TARNVELLE_API_BASE_URL");
  settings.base_url = base_url && *base_url ? base_url : TARNVELLE_API_BASE_URL;
  if (const char* ca_file = std::getenv("TARNVELLE_CA_FILE")) settings.ca_file = ca_file;
  return settings;
}

std::string origin_of(const std::string& base_url) { return base_url; }

}  // namespace tarnvelle
