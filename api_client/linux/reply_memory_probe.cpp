// Measures what reading one reply costs in memory: asks the service at argv[1] (trusting the
// CA file argv[2]) for argv[3] through the request core and prints one line,
//   body_bytes=N baseline_kib=B peak_kib=P
// where B is the peak resident size after a first small request (libraries, TLS) and P the
// peak after the large one, both from getrusage. Run in a process of its own, so that the
// figures are this reply's alone.
#include <sys/resource.h>

#include <cstdio>

#include "api_client/api_request.h"

namespace {

long peak_resident_kib() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s BASE_URL CA_FILE PATH\n", argv[0]);
    return 2;
  }
  const tarnvelle::ServiceSettings settings{argv[1], argv[2]};
  auto warm_up = tarnvelle::api_request(settings, {tarnvelle::HttpMethod::Get, "/warm-up", "t", std::nullopt});
  if (!warm_up.ok()) {
    std::fprintf(stderr, "warm-up failed: %s\n", warm_up.error().c_str());
    return 1;
  }
  const long baseline = peak_resident_kib();
  auto reply = tarnvelle::api_request(settings, {tarnvelle::HttpMethod::Get, argv[3], "t", std::nullopt});
  if (!reply.ok()) {
    std::fprintf(stderr, "request failed: %s\n", reply.error().c_str());
    return 1;
  }
  std::printf("body_bytes=%zu baseline_kib=%ld peak_kib=%ld\n", reply->size(), baseline, peak_resident_kib());
  return 0;
}
