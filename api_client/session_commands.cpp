// save_session, load_session and clear_session over a SessionStore. The stored text is the
// session as compact JSON in its four-member order.
#include "analytics/records.h"
#include "api_client/service_commands.h"

namespace tarnvelle {

void add_session_commands(CommandTable& table, std::shared_ptr<SessionStore> store) {
  table.add("save_session", CommandThread::Main,
            [store](const CommandArgs& args, const CommandContext&) -> Result<std::string> {
              // The session argument is read with the same reader load_session uses, so only a
              // well-formed session is ever stored.
              TRY_ASSIGN(session, args.record("session", read_auth_session));
              TRY_VOID(store->write(to_json(session)));
              return std::string("null");
            });

  table.add("load_session", CommandThread::Main,
            [store](const CommandArgs&, const CommandContext&) -> Result<std::string> {
              TRY_ASSIGN(stored, store->read());
              // Nothing stored is not an error; the page receives JSON null.
              if (!stored) return std::string("null");
              simdjson::dom::parser parser;
              // The stored text is parsed and read again rather than returned as it is, so a
              // damaged entry makes load_session fail instead of passing through.
              TRY_ASSIGN(parsed, json::parse(parser, *stored));
              TRY_ASSIGN(session, read_auth_session(parsed));
              return to_json(session);
            });

  table.add("clear_session", CommandThread::Main,
            [store](const CommandArgs&, const CommandContext&) -> Result<std::string> {
              // Removing when nothing is stored counts as success, so clearing twice is harmless.
              TRY_VOID(store->remove());
              return std::string("null");
            });
}

}  // namespace tarnvelle
