/*
 * Delivers sign-in messages behind the Mailer interface. OutboxMailer appends each message as
 * plain text to a file under a mutex. SmtpMailer builds a CRLF message and uploads it through one
 * libcurl SMTP transfer per call. Both pass header values through header_safe, log only a masked
 * recipient and report any failure with the same user-facing message.
 */
#include "reference_server/sign_in/mailer.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>

#include "reference_server/common/file_descriptor.h"
#include "reference_server/sign_in/curl_handles.h"

namespace tarnvelle::server {

namespace {
std::string header_safe(std::string text) {
  // Header values never carry line breaks (no injected headers).
  for (char& c : text) {
    if (c == '\r' || c == '\n') c = ' ';
  }
  return text;
}

std::string address_of(const std::string& mailbox) {
  const auto open = mailbox.find('<');
  const auto close = mailbox.find('>');
  if (open != std::string::npos && close != std::string::npos && close > open) {
    return mailbox.substr(open, close - open + 1);
  }
  return "<" + mailbox + ">";
}

std::string mask(const std::string& address) {
  const auto at = address.find('@');
  if (at == std::string::npos || at == 0) return "***";
  return address.substr(0, 1) + "***" + address.substr(at);
}
}  // namespace

Result<void> OutboxMailer::send(const MailMessage& message) {
  // The lock keeps concurrent sends from interleaving their text in the outbox.
  std::lock_guard<std::mutex> lock(mutex_);
  const std::filesystem::path file(path_);
  std::error_code error;
  // If the directory cannot be made, the open below fails and reports it.
  if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path(), error);
  // O_APPEND adds each message at the end; mode 0600 applies only when the file is created.
  const FileDescriptor fd(::open(path_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600));
  if (!fd) return fail("The sign-in message could not be delivered.");
  const std::string text = "To: " + header_safe(message.to) + "\nSubject: " +
                           header_safe(message.subject) + "\n\n" + message.body + "\n----\n";
  // A short write counts as a failure.
  if (::write(fd.get(), text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
    return fail("The sign-in message could not be delivered.");
  }
  std::fprintf(stderr, "tarnvelle-server: sign-in message for %s written to the outbox %s\n",
               mask(message.to).c_str(), path_.c_str());
  return {};
}

namespace {
struct Upload {
  std::string data;
  std::size_t offset = 0;
};

std::size_t read_upload(char* buffer, std::size_t size, std::size_t count, void* user) {
  auto* upload = static_cast<Upload*>(user);
  const std::size_t room = size * count;
  // take never exceeds left, so offset never passes data.size(). Once everything is sent, take is
  // 0, which ends the upload for libcurl. A 5000-byte message with room 4096 goes out as 4096,
  // then 904, then 0.
  const std::size_t left = upload->data.size() - upload->offset;
  const std::size_t take = left < room ? left : room;
  std::memcpy(buffer, upload->data.data() + upload->offset, take);
  upload->offset += take;
  return take;
}
}  // namespace

Result<void> SmtpMailer::send(const MailMessage& message) {
  const curl::Easy handle(curl_easy_init());
  if (!handle) return fail("The sign-in message could not be delivered.");
  CURL* curl = handle.get();
  Upload upload;
  upload.data = "From: " + header_safe(settings_.from) + "\r\nTo: " + header_safe(message.to) +
                "\r\nSubject: " + header_safe(message.subject) +
                "\r\nContent-Type: text/plain; charset=utf-8\r\n\r\n";
  // SMTP needs CRLF line ends, so each bare newline in the body becomes \r\n; the headers and the
  // blank line are already written with CRLF.
  for (char c : message.body) {
    if (c == '\n') upload.data += "\r\n";
    else upload.data += c;
  }
  upload.data += "\r\n";
  const std::string from = address_of(settings_.from);
  const std::string to = address_of(header_safe(message.to));
  // The recipient list and the strings handed to setopt must outlive curl_easy_perform, so they
  // stay in scope until it returns.
  const curl::Slist recipients = curl::single_item_list(to.c_str());
  curl_easy_setopt(curl, CURLOPT_URL, settings_.smtp_url.c_str());
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
  curl_easy_setopt(curl, CURLOPT_MAIL_FROM, from.c_str());
  curl_easy_setopt(curl, CURLOPT_MAIL_RCPT, recipients.get());
  curl_easy_setopt(curl, CURLOPT_READFUNCTION, read_upload);
  curl_easy_setopt(curl, CURLOPT_READDATA, &upload);
  // With UPLOAD set, libcurl sends the mail data over SMTP, pulling it through read_upload.
  curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, 30L);
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  if (settings_.smtp_url.rfind("smtp://", 0) == 0 && !settings_.username.empty()) {
    // Never send a password in the clear: demand STARTTLS when logging in.
    curl_easy_setopt(curl, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL));
  }
  if (!settings_.username.empty()) {
    curl_easy_setopt(curl, CURLOPT_USERNAME, settings_.username.c_str());
    curl_easy_setopt(curl, CURLOPT_PASSWORD, settings_.password.c_str());
  }
  const CURLcode code = curl_easy_perform(curl);
  if (code != CURLE_OK) {
    std::fprintf(stderr, "tarnvelle-server: SMTP delivery to %s failed: %s\n",
                 mask(message.to).c_str(), curl_easy_strerror(code));
    return fail("The sign-in message could not be delivered.");
  }
  return {};
}

}  // namespace tarnvelle::server
