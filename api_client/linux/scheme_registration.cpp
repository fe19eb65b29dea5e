/*
 * Registers the running program as the desktop's handler for the app's URL scheme. It writes a
 * desktop entry under `<data_home>/applications`, then merges a default-handler line into
 * `<config_home>/mimeapps.list`. Both files go through `write_atomically`: a temporary file next
 * to the target is filled, set to 0644, synced and renamed over the target. The text builders are
 * pure string functions, so they can be checked without touching disk. Failures come back with
 * `strerror` text naming the action and path.
 */
#include "api_client/linux/scheme_registration.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "app_identity_values.h"

namespace tarnvelle {

namespace {

namespace fs = std::filesystem;

Failure file_failure(std::string_view action, const fs::path& path, int error_number) {
  // Example: "Could not replace /home/u/.config/mimeapps.list: Permission denied".
  return fail("Could not " + std::string(action) + " " + path.string() + ": " +
              std::strerror(error_number));
}

// Writes `content` next to `target` and renames it over, so readers never see half a file.
Result<void> write_atomically(const fs::path& requested, const std::string& content) {
  std::error_code error;
  fs::path target = requested;
  if (fs::is_symlink(requested, error)) {
    fs::path resolved = fs::canonical(requested, error);
    // A symlinked file is replaced at its target, so the rename leaves the link in place; if
    // resolving fails, the link path itself is written.
    if (!error) target = resolved;
  }
  fs::create_directories(target.parent_path(), error);
  if (error) return file_failure("create the folder", target.parent_path(), error.value());

  // The temporary file sits in the same folder as the target, so the rename stays on one
  // filesystem.
  std::string temp = target.string() + ".XXXXXX";
  int fd = mkstemp(temp.data());
  if (fd < 0) return file_failure("write", target, errno);
  const char* data = content.data();
  std::size_t left = content.size();
  while (left > 0) {
    ssize_t written = ::write(fd, data, left);
    // An interrupted write is retried, and a short write carries on from where it stopped.
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) {
      int saved = errno;
      ::close(fd);
      ::unlink(temp.c_str());
      return file_failure("write", target, saved);
    }
    data += written;
    left -= static_cast<std::size_t>(written);
  }
  // `mkstemp` creates the file as 0600, hence the `fchmod`; syncing before the rename means the
  // new name never points at unwritten data.
  if (fchmod(fd, 0644) != 0 || fsync(fd) != 0 || ::close(fd) != 0) {
    int saved = errno;
    ::unlink(temp.c_str());
    return file_failure("write", target, saved);
  }
  if (std::rename(temp.c_str(), target.c_str()) != 0) {
    int saved = errno;
    ::unlink(temp.c_str());
    return file_failure("replace", target, saved);
  }
  return {};
}

Result<std::string> read_if_present(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    // A missing file counts as empty, so a default section is then created from nothing.
    if (errno == ENOENT) return std::string();
    return file_failure("read", path, errno);
  }
  std::ostringstream content;
  content << in.rdbuf();
  if (in.bad()) return file_failure("read", path, errno);
  return content.str();
}

std::string_view trim(std::string_view text) {
  // Only spaces, tabs and CR are trimmed, so CRLF lines compare cleanly; an all-blank line becomes
  // empty.
  const auto begin = text.find_first_not_of(" \t\r");
  if (begin == std::string_view::npos) return {};
  const auto end = text.find_last_not_of(" \t\r");
  return text.substr(begin, end - begin + 1);
}

std::vector<std::string> split_lines(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  // A trailing newline adds no empty last line: "a\nb\n" gives ["a","b"], while "a\n\nb" gives
  // ["a","","b"].
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    lines.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

bool is_section_header(std::string_view line) {
  line = trim(line);
  return line.size() >= 2 && line.front() == '[' && line.back() == ']';
}

const char* absolute_or_null(const char* value) {
  // Relative XDG values are ignored, in line with the XDG base directory rules.
  return value && value[0] == '/' ? value : nullptr;
}

}  // namespace

Result<XdgDirs> xdg_dirs_from_environment() {
  const char* home = std::getenv("HOME");
  const char* data_home = absolute_or_null(std::getenv("XDG_DATA_HOME"));
  const char* config_home = absolute_or_null(std::getenv("XDG_CONFIG_HOME"));
  // HOME is needed only when one of the two variables is missing or relative.
  if ((!data_home || !config_home) && !(home && *home)) {
    return fail("Cannot register the tarnvelle:// scheme: HOME is not set.");
  }
  XdgDirs dirs;
  dirs.data_home = data_home ? data_home : std::string(home) + "/.local/share";
  dirs.config_home = config_home ? config_home : std::string(home) + "/.config";
  return dirs;
}

std::string exec_value(std::string_view executable) {
  // Inside a quoted Exec argument ", `, $ and \ take a backslash; % is doubled as a field
  // code escape. The string value then escapes backslashes and control characters again.
  std::string quoted = "\"";
  for (char c : executable) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
    if (c == '%') quoted += '%';
    // Example: /opt/x$1 becomes "/opt/x\$1" %u here. The next loop turns it into "/opt/x\\$1" %u,
    // and a % becomes %%.
    quoted += c;
  }
  quoted += "\" %u";
  std::string value;
  for (char c : quoted) {
    switch (c) {
      case '\\': value += "\\\\"; break;
      case '\n': value += "\\n"; break;
      case '\t': value += "\\t"; break;
      case '\r': value += "\\r"; break;
      default: value += c;
    }
  }
  return value;
}

// The entry has the installed entry's name, so it stands in for it: it keeps the same
// icon and categories and stays visible, or the app would vanish from the menu after a
// browser sign-in.
std::string desktop_entry_text(std::string_view executable) {
  // The %u in Exec receives the opened URL, and the MimeType list ends with ';'.
  return "[Desktop Entry]\n"
         "Type=Application\n"
         "Name=Tarnvelle\n"
         "Comment=URL:" + std::string(kApplicationId) + " protocol\n"
         "Exec=" + exec_value(executable) + "\n"
         "Icon=" + std::string(kApplicationId) + "\n"
         "Categories=Office;Finance;\n"
         "MimeType=" + std::string(kSchemeMimeType) + ";\n"
         "Terminal=false\n";
}

std::string with_default_handler(std::string_view mimeapps, std::string_view mime_type,
                                 std::string_view entry) {
  const std::string assignment = std::string(mime_type) + "=" + std::string(entry);
  std::vector<std::string> out;
  bool in_defaults = false;
  bool placed = false;
  for (const std::string& line : split_lines(mimeapps)) {
    if (is_section_header(line)) {
      // Every [Default Applications] section is scanned for old lines for this type, but the
      // assignment is inserted only after the first one.
      in_defaults = trim(line) == "[Default Applications]";
      out.push_back(line);
      if (in_defaults && !placed) {
        out.push_back(assignment);
        placed = true;
      }
      continue;
    }
    if (in_defaults) {
      const auto equals = line.find('=');
      // Keys are compared after trimming, so "x-scheme-handler/tarnvelle =old.desktop" is removed
      // too; the same type in other sections such as [Added Associations] is kept.
      if (equals != std::string::npos && trim(std::string_view(line).substr(0, equals)) == mime_type) {
        continue;  // an earlier handler for this type, replaced by ours
      }
    }
    out.push_back(line);
  }
  if (!placed) {
    // A blank line separates the new section from the previous text unless the text already ends
    // blank.
    if (!out.empty() && !trim(out.back()).empty()) out.emplace_back();
    out.emplace_back("[Default Applications]");
    out.push_back(assignment);
  }
  std::string text;
  for (const std::string& line : out) text += line + "\n";
  return text;
}

Result<void> register_url_scheme(const std::string& executable, const XdgDirs& dirs) {
  const fs::path entry = fs::path(dirs.data_home) / "applications" / kDesktopEntryName;
  // The entry is written before mimeapps.list, so the default set next names a file already in
  // place.
  TRY_VOID(write_atomically(entry, desktop_entry_text(executable)));
  const fs::path mimeapps = fs::path(dirs.config_home) / "mimeapps.list";
  TRY_ASSIGN(current, read_if_present(mimeapps));
  return write_atomically(mimeapps,
                          with_default_handler(current, kSchemeMimeType, kDesktopEntryName));
}

}  // namespace tarnvelle
