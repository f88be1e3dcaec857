// The frames that a codec has been given and has not yet emitted.

#pragma once

#include <kestrix/plugin.h>

#include <map>

namespace kestrix {

// Gives out tokens and keeps an entry under each. Its owner guards it.
template <class Entry>
struct FramesByToken {
  // Throws std::bad_alloc, and then uses up no token.
  KXFrameToken Add(const Entry& entry) {
    const KXFrameToken token = nextFrameToken;
    entries.insert_or_assign(token, entry);
    nextFrameToken = token < INT32_MAX ? token + 1 : 1;
    return token;
  }

  Entry* Find(KXFrameToken token) {
    const auto found = entries.find(token);
    return found != entries.end() ? &found->second : nullptr;
  }

  int32_t Count() const { return static_cast<int32_t>(entries.size()); }

  std::map<KXFrameToken, Entry> entries;
  KXFrameToken nextFrameToken = 1;
};

}  // namespace kestrix
