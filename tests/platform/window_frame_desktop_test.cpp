// Real windows on the private test desktop: the window manager frames them, and the frame the
// platform reports is the one the window manager drew.
#include <gtest/gtest.h>
#include <unistd.h>

#include <sstream>
#include <string>
#include <vector>

#include "platform/qt/window.h"
#include "support/child_process.h"
#include "support/desktop_session.h"

namespace {

using desktoptest::Desktop;

// The X window ids whose title is exactly `title`.
std::vector<std::string> WindowsNamed(const std::string& title) {
  std::string out;
  // The anchors make the search pattern match the whole title, since xdotool takes the name as a
  // regular expression. The title goes in unescaped, so it must hold no pattern characters.
  Desktop().RunClient({"xdotool", "search", "--name", "^" + title + "$"}, &out);
  std::istringstream in(out);
  std::vector<std::string> ids;
  for (std::string id; in >> id;) ids.push_back(id);
  return ids;
}

// _NET_FRAME_EXTENTS of an X window: left, right, top, bottom; empty when not set.
std::vector<int> FrameExtents(const std::string& xid) {
  std::string out;
  Desktop().RunClient({"xprop", "-id", xid, "_NET_FRAME_EXTENTS"}, &out);
  std::vector<int> v;
  // A printed value "= 2, 2, 24, 2" becomes {2, 2, 24, 2}; stoi skips the blank after each comma.
  // Output without '=' carries no value and gives an empty vector.
  auto eq = out.find('=');
  if (eq == std::string::npos) return v;
  std::istringstream in(out.substr(eq + 1));
  for (std::string part; std::getline(in, part, ',');) v.push_back(std::stoi(part));
  return v;
}

TEST(WindowFrame, TopLevelWindowGetsTheWindowManagersFrame) {
  // The process id keeps the title apart from that of another run on the same desktop, as the wait
  // below insists on exactly one match.
  const std::string title = "KORVEL frame " + std::to_string(::getpid());
  plat::WindowSpec desc;
  desc.class_name = "KORVELTEST";
  desc.title = title;
  desc.x = 40, desc.y = 50, desc.w = 420, desc.h = 300;
  desc.proc = [](plat::Hwnd, const plat::Message&) { return false; };
  plat::Hwnd w = plat::create_window(desc);
  ASSERT_NE(w, plat::kNoWindow);
  plat::show_window(w, plat::ShowCmd::Normal);

  std::vector<std::string> ids;
  std::vector<int> extents;
  // Framing happens asynchronously in the window manager, so both views are polled: the X property
  // and the platform's own outer rectangle. The results live outside the lambda because the
  // failure message and the checks below read the last values.
  ASSERT_TRUE(desktoptest::WaitUntil([&] {
    ids = WindowsNamed(title);
    if (ids.size() != 1) return false;
    extents = FrameExtents(ids[0]);
    plat::Rect outer = plat::window_rect(w);
    return extents.size() == 4 && outer.w > plat::client_size(w).w;
  })) << "no framed window titled \""
      << title << "\": " << ids.size() << " found, " << extents.size() << " extents, outer width "
      << plat::window_rect(w).w << ", client width " << plat::client_size(w).w << "\n"
      << Desktop().log_text();

  const int left = extents[0], right = extents[1], top = extents[2], bottom = extents[3];
  EXPECT_GT(top, 0) << "a title bar";
  plat::Rect outer = plat::window_rect(w);
  plat::Size client = plat::client_size(w);
  // With extents 2, 2, 24, 2 the outer rectangle must be 4 wider and 26 taller than the client
  // area.
  EXPECT_EQ(outer.w - client.w, left + right);
  EXPECT_EQ(outer.h - client.h, top + bottom);
  plat::destroy_window(w);
}

TEST(WindowFrame, DesktopRefusesClientsWithoutItsCookie) {
  struct Case {
    const char* xauthority;  // nullptr: the session's own cookie file
    bool admitted;
  };
  for (const Case& c : {Case{nullptr, true}, Case{"/dev/null", false}}) {
    testproc::Spawn s;
    s.argv = {"xprop", "-root", "_NET_SUPPORTING_WM_CHECK"};
    s.env = Desktop().Env();
    if (c.xauthority) s.env.push_back(std::string("XAUTHORITY=") + c.xauthority);
    std::string out;
    // Exit status 0 counts as admitted. The first case shows that the same command succeeds with
    // the session's cookie, so the failure expected with an empty authority file comes from the
    // missing cookie.
    EXPECT_EQ(testproc::Run(s, "", &out) == 0, c.admitted)
        << (c.xauthority ? c.xauthority : "own cookie") << ": " << out;
  }
}

}  // namespace
