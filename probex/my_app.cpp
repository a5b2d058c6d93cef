/*
 * Starts the bench: HTTP is set up before the main window is created, shown and made top window.
 */
#include "probex/my_app.h"

#include "probex/my_frame.h"
#include "scanner_api/http_transport.h"

namespace probex {

bool MyApp::OnInit() {
  scanner_api::InitHttpOnce();
  auto* frame = new MyFrame(nullptr, PROBEX_TITLE);
  frame->Show();
  SetTopWindow(frame);
  return true;
}

}  // namespace probex
