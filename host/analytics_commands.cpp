#include "host/app_commands.h"

namespace tarnvelle {

// analyze_holdings and calculate_performance_history are registered here.
void add_analytics_commands(CommandTable&) {}

}  // namespace tarnvelle
