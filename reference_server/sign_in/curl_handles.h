#pragma once
// Owning types for libcurl handles: each is owned the moment it exists and cleaned up on
// every path out, so no transfer frees by hand.

#include <curl/curl.h>

#include <memory>

namespace tarnvelle::server::curl {

struct EasyCleanup {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
// One transfer's handle (curl_easy_init); null when it could not be made.
using Easy = std::unique_ptr<CURL, EasyCleanup>;

struct SlistFree {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
// A list of texts for an option such as CURLOPT_HTTPHEADER; it must outlive the transfer.
using Slist = std::unique_ptr<curl_slist, SlistFree>;

// A list of one text (curl_slist_append on an empty list); null when out of memory.
inline Slist single_item_list(const char* text) { return Slist(curl_slist_append(nullptr, text)); }

}  // namespace tarnvelle::server::curl
