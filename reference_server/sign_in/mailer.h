#pragma once
// Delivers the sign-in message. With an SMTP address it sends through libcurl; otherwise
// (the local default) it appends the message to an owner-only outbox file and notes in
// the log that it did so; the code itself never goes to the log.

#include <mutex>
#include <string>

#include "base/result.h"

namespace tarnvelle::server {

struct MailMessage {
  std::string to;
  std::string subject;
  std::string body;
};

struct MailSettings {
  std::string smtp_url;   // smtp://host:port or smtps://...; empty for the outbox
  std::string from = "Tarnvelle <no-reply@tarnvelle.local>";
  std::string username;   // from the environment, never from the command line
  std::string password;
  std::string outbox_path;
};

class Mailer {
 public:
  virtual ~Mailer() = default;
  virtual Result<void> send(const MailMessage& message) = 0;
};

class OutboxMailer : public Mailer {
 public:
  explicit OutboxMailer(std::string path) : path_(std::move(path)) {}
  Result<void> send(const MailMessage& message) override;

 private:
  std::string path_;
  std::mutex mutex_;
};

class SmtpMailer : public Mailer {
 public:
  explicit SmtpMailer(MailSettings settings) : settings_(std::move(settings)) {}
  Result<void> send(const MailMessage& message) override;

 private:
  MailSettings settings_;
};

}  // namespace tarnvelle::server
