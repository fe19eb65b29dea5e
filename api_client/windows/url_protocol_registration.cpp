/*
 * Writes the registry values that make an executable the handler of a URL scheme.
 * url_protocol_values builds the four key, name and text triples. register_url_protocol writes
 * them in order through write_text, which creates each key as needed and stores the text as
 * REG_SZ. Writing stops at the first failure, leaving earlier values in place.
 */
#include "api_client/windows/url_protocol_registration.h"

#include "platform/windows/wide_text.h"
#include "platform/windows/win32_error.h"
#include "platform/windows/win32_handles.h"

namespace tarnvelle {

std::vector<RegistryText> url_protocol_values(std::string_view scheme, std::string_view application_id,
                                              std::string_view executable) {
  const std::string key(scheme);
  const std::string path(executable);
  // For scheme "x" and executable "C:\A\a.exe", the command text is "C:\A\a.exe" "%1", each part
  // in quotes. The quotes keep a path with spaces whole, and Windows puts the address in place of
  // %1.
  return {
      {key, "", "URL:" + std::string(application_id) + " protocol"},
      {key, "URL Protocol", ""},
      {key + "\\DefaultIcon", "", path + ",0"},
      {key + "\\shell\\open\\command", "", "\"" + path + "\" \"%1\""},
  };
}

namespace {

Result<void> write_text(HKEY root, const std::string& classes_key, const RegistryText& value) {
  TRY_ASSIGN(key_path, win32::to_utf16(classes_key + "\\" + value.key));
  TRY_ASSIGN(name, win32::to_utf16(value.name));
  TRY_ASSIGN(data, win32::to_utf16(value.data));
  HKEY opened = nullptr;
  // Creates any missing keys on the way, such as shell and open, or opens the key if it exists,
  // with set-value access only.
  LSTATUS status = RegCreateKeyExW(root, key_path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_SET_VALUE,
                                   nullptr, &opened, nullptr);
  if (status != ERROR_SUCCESS) return win32::fail_with(static_cast<DWORD>(status));
  win32::OwnedKey key(opened);
  // REG_SZ data is counted in bytes and includes its closing zero.
  const auto bytes = static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t));
  // An empty name is passed as null, which writes the key's default value.
  status = RegSetValueExW(key.get(), name.empty() ? nullptr : name.c_str(), 0, REG_SZ,
                          reinterpret_cast<const BYTE*>(data.c_str()), bytes);
  if (status != ERROR_SUCCESS) return win32::fail_with(static_cast<DWORD>(status));
  return {};
}

}  // namespace

Result<void> register_url_protocol(std::string_view scheme, std::string_view application_id,
                                   std::string_view executable, HKEY root, std::string_view classes_key) {
  const std::string classes(classes_key);
  for (const RegistryText& value : url_protocol_values(scheme, application_id, executable)) {
    TRY_VOID(write_text(root, classes, value));
  }
  return {};
}

}  // namespace tarnvelle
