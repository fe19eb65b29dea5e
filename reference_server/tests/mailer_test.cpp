// Delivery of sign-in messages: the owner-only outbox, and SMTP against a small loopback
// SMTP peer that records what it was sent.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "reference_server/common/crypto.h"
#include "reference_server/sign_in/mailer.h"

namespace tarnvelle::server {
namespace {

// Accepts one SMTP session on a free loopback port and keeps the whole dialogue.
class FakeSmtp {
 public:
  // Leaving sin_port at zero lets the kernel pick a free port, which getsockname reads back so the
  // test can build the SMTP URL; the backlog of one and the single accept in serve mean one
  // session per instance, and the thread starts only after port_ is set.
  FakeSmtp() {
    listener_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    listen(listener_, 1);
    thread_ = std::thread([this] { serve(); });
  }
  // On Linux, shutting down the listener makes a serve thread still blocked in accept return with
  // a negative result, so the join does not hang when no client ever connected.
  ~FakeSmtp() {
    shutdown(listener_, SHUT_RDWR);
    close(listener_);
    if (thread_.joinable()) thread_.join();
  }
  int port() const { return port_; }
  // Joining first means received_ is read only after the serve thread stops writing it, so this
  // blocks until the client quits or closes, or until the ten-second read timeout ends the
  // session.
  std::string dialogue() {
    if (thread_.joinable()) thread_.join();
    return received_;
  }

 private:
  // Keeps every received byte in received_ and answers command lines until DATA, then waits for
  // the CRLF.CRLF terminator before going back to commands.
  void serve() {
    const int peer = accept(listener_, nullptr, nullptr);
    if (peer < 0) return;
    // The receive timeout bounds how long a silent client can hold this thread, and with it
    // dialogue() and the destructor: after ten seconds read fails and the loop ends.
    timeval timeout{10, 0};
    setsockopt(peer, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    auto say = [peer](const std::string& line) { (void)!write(peer, line.data(), line.size()); };
    say("220 fake ESMTP\r\n");
    std::string buffer;
    bool in_data = false;
    char chunk[4096];
    for (;;) {
      const ssize_t got = read(peer, chunk, sizeof chunk);
      if (got <= 0) break;
      // received_ keeps the raw stream, body included, for the test's searches, while buffer is
      // consumed line by line for the replies.
      received_.append(chunk, static_cast<std::size_t>(got));
      buffer.append(chunk, static_cast<std::size_t>(got));
      std::size_t end;
      // Commands are split only outside data mode; for a chunk "DATA\r\nSubject: ..." the DATA
      // line sets in_data, the loop stops, and the rest stays in buffer for the terminator check
      // below.
      while (!in_data && (end = buffer.find("\r\n")) != std::string::npos) {
        const std::string line = buffer.substr(0, end);
        buffer.erase(0, end + 2);
        // rfind(prefix, 0) == 0 is a starts-with test; MAIL FROM, RCPT TO and any other command
        // get the generic 250.
        if (line.rfind("EHLO", 0) == 0) say("250 fake\r\n");
        else if (line.rfind("DATA", 0) == 0) { say("354 go on\r\n"); in_data = true; }
        else if (line.rfind("QUIT", 0) == 0) { say("221 bye\r\n"); close(peer); return; }
        else say("250 ok\r\n");
      }
      if (in_data && (end = buffer.find("\r\n.\r\n")) != std::string::npos) {
        // Erasing end + 5 drops the body with its five-byte terminator, so a later QUIT is parsed
        // from what follows.
        buffer.erase(0, end + 5);
        in_data = false;
        say("250 queued\r\n");
      }
    }
    close(peer);
  }

  int listener_ = -1;
  int port_ = 0;
  std::thread thread_;
  std::string received_;
};

// The recipient carries a CRLF followed by a Bcc line, so the test passes only if no line of the
// dialogue begins with "Bcc:"; the lone \n in the body must also go out as CRLF, and the sender
// must be the default no-reply address.
TEST(Mailer, SmtpSendsTheMessageWithoutHeaderInjection) {
  FakeSmtp smtp;
  MailSettings settings;
  settings.smtp_url = "smtp://127.0.0.1:" + std::to_string(smtp.port());
  SmtpMailer mailer(settings);
  auto sent = mailer.send({"ann@example.com\r\nBcc: evil@example.com", "Your code", "Code 1234\nBye"});
  ASSERT_TRUE(sent) << sent.error();
  const std::string dialogue = smtp.dialogue();
  EXPECT_NE(dialogue.find("MAIL FROM:<no-reply@tarnvelle.local>"), std::string::npos) << dialogue;
  EXPECT_NE(dialogue.find("Subject: Your code\r\n"), std::string::npos);
  EXPECT_NE(dialogue.find("Code 1234\r\nBye"), std::string::npos);
  EXPECT_EQ(dialogue.find("\r\nBcc:"), std::string::npos);
}

// Port 1 on loopback normally has no listener, so the connection fails, and the error must be one
// fixed sentence with no transport detail.
TEST(Mailer, SmtpFailureIsAPlainText) {
  MailSettings settings;
  settings.smtp_url = "smtp://127.0.0.1:1";
  SmtpMailer mailer(settings);
  auto sent = mailer.send({"ann@example.com", "Your code", "Code"});
  ASSERT_FALSE(sent);
  EXPECT_EQ(sent.error(), "The sign-in message could not be delivered.");
}

// The "sub" folder does not exist beforehand, so send must create it; two sends check that the
// file is appended to, and the mask requires no group or other permission bits at all.
TEST(Mailer, OutboxAppendsOwnerOnly) {
  const auto dir = std::filesystem::temp_directory_path() / ("tarnvelle-outbox-" + random_uuid());
  const auto path = dir / "sub" / "outbox.txt";
  OutboxMailer mailer(path.string());
  ASSERT_TRUE(mailer.send({"a@example.com", "One", "first"}));
  ASSERT_TRUE(mailer.send({"b@example.com", "Two", "second"}));
  std::stringstream text;
  text << std::ifstream(path).rdbuf();
  EXPECT_NE(text.str().find("first"), std::string::npos);
  EXPECT_NE(text.str().find("To: b@example.com"), std::string::npos);
  EXPECT_EQ(std::filesystem::status(path).permissions() &
                (std::filesystem::perms::group_all | std::filesystem::perms::others_all),
            std::filesystem::perms::none);
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace tarnvelle::server
