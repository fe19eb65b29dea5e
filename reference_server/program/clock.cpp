/*
 * Supplies the current time in whole Unix seconds, either from the system clock or from the first
 * line of a file read on every call. The file clock falls back to the system clock when the file
 * is missing or its first line does not parse.
 */
#include "reference_server/program/clock.h"

#include <chrono>
#include <fstream>
#include <sstream>

#include "reference_server/common/days.h"

namespace tarnvelle::server {

std::int64_t SystemClock::now_seconds() const {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

std::int64_t FileClock::now_seconds() const {
  std::ifstream in(path_);
  std::string text;
  if (in && std::getline(in, text)) {
    if (auto seconds = parse_instant(text)) return *seconds;
  }
  return SystemClock().now_seconds();
}

}  // namespace tarnvelle::server
