// Prints what X clients ask of the window manager through their windows'
// properties, as the X server receives it: every ChangeProperty request of
// every client from now on, recorded with the RECORD extension. A window
// manager may rewrite a property at once (weston's drops _NET_WM_STATE_ABOVE
// when it maps a window), so reading the property afterwards would not show
// what the program asked for.
//   x_requests          (on $DISPLAY; runs until killed)
// prints "recording" once the server records, then one line a request:
//   0x400006 owner _NET_WM_STATE ATOM _NET_WM_STATE_ABOVE _NET_WM_STATE_STAYS_ON_TOP
//   0x400006 owner WM_NORMAL_HINTS flags=0x15 x=338 y=230
// "owner" when the window's own client made the request, "other" for
// another (the window manager).
#include <xcb/record.h>
#include <xcb/xcb.h>
#include <xcb/xproto.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

// The categories of recorded data, as the RECORD protocol numbers them.
constexpr std::uint8_t kFromClient = 1;
constexpr std::uint8_t kStartOfData = 4;

std::map<std::uint32_t, std::string> g_atomNames;

std::string AtomName(xcb_connection_t* c, std::uint32_t atom) {
  auto it = g_atomNames.find(atom);
  if (it != g_atomNames.end()) return it->second;
  std::string name = std::to_string(atom);
  if (auto* r = xcb_get_atom_name_reply(c, xcb_get_atom_name(c, atom), nullptr)) {
    name.assign(xcb_get_atom_name_name(r), static_cast<size_t>(xcb_get_atom_name_name_length(r)));
    std::free(r);
  }
  return g_atomNames[atom] = name;
}

std::uint32_t Word(const std::uint8_t* p) {
  std::uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

void PrintChangeProperty(xcb_connection_t* c, const std::uint8_t* req, size_t len, std::uint32_t clientBase,
                         std::uint32_t idMask) {
  if (len < 24) return;
  const std::uint32_t window = Word(req + 4), property = Word(req + 8), type = Word(req + 12);
  const unsigned format = req[16];
  const std::uint32_t count = Word(req + 20);
  const std::uint8_t* data = req + 24;
  if (format != 32 || 24 + static_cast<size_t>(count) * 4 > len) return;
  const std::string name = AtomName(c, property);
  char id[16];
  std::snprintf(id, sizeof id, "0x%x", window);
  std::string line = std::string(id) + ((window & ~idMask) == clientBase ? " owner " : " other ") + name;
  if (type == XCB_ATOM_ATOM) {
    line += " ATOM";
    for (std::uint32_t i = 0; i < count; ++i) line += " " + AtomName(c, Word(data + 4 * i));
  } else if (name == "WM_NORMAL_HINTS" && count >= 3) {
    char hints[64];
    std::snprintf(hints, sizeof hints, " flags=0x%x x=%d y=%d", Word(data), static_cast<int>(Word(data + 4)),
                  static_cast<int>(Word(data + 8)));
    line += hints;
  } else {
    return;
  }
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

}  // namespace

int main() {
  xcb_connection_t* ctl = xcb_connect(nullptr, nullptr);
  xcb_connection_t* data = xcb_connect(nullptr, nullptr);
  if (xcb_connection_has_error(ctl) || xcb_connection_has_error(data)) {
    std::fprintf(stderr, "x_requests: cannot connect to the X server\n");
    return 1;
  }
  const std::uint32_t idMask = xcb_get_setup(ctl)->resource_id_mask;
  const xcb_record_context_t context = xcb_generate_id(ctl);
  xcb_record_range_t range{};
  range.core_requests.first = XCB_CHANGE_PROPERTY;
  range.core_requests.last = XCB_CHANGE_PROPERTY;
  xcb_record_client_spec_t clients = XCB_RECORD_CS_ALL_CLIENTS;
  xcb_generic_error_t* err =
      xcb_request_check(ctl, xcb_record_create_context_checked(ctl, context, 0, 1, 1, &clients, &range));
  if (err) {
    std::fprintf(stderr, "x_requests: the X server does not record (error %d)\n", err->error_code);
    return 1;
  }
  const auto cookie = xcb_record_enable_context(data, context);
  // The first reply says the recording runs; the later ones carry requests.
  while (auto* reply = xcb_record_enable_context_reply(data, cookie, nullptr)) {
    if (reply->category == kStartOfData) {
      std::printf("recording\n");
      std::fflush(stdout);
    }
    if (reply->category == kFromClient) {
      const auto* p = xcb_record_enable_context_data(reply);
      const size_t n = static_cast<size_t>(xcb_record_enable_context_data_length(reply));
      for (size_t off = 0; off + 4 <= n;) {
        size_t words = static_cast<size_t>(p[off + 2]) | (static_cast<size_t>(p[off + 3]) << 8);
        if (words == 0) break;  // BIG-REQUESTS: never a property request of ours
        const size_t bytes = words * 4;
        if (p[off] == XCB_CHANGE_PROPERTY)
          PrintChangeProperty(ctl, p + off, std::min(bytes, n - off), reply->xid_base, idMask);
        off += bytes;
      }
    }
    std::free(reply);
  }
  return 0;
}
