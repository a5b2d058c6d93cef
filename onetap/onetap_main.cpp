// The program Onetap: no command line, no environment; everything is in "Onetap.pkl" in the
// working folder (its own folder when the menu starts it).
#include "onetap/my_app.h"
#include "platform/start_folder.h"

wxIMPLEMENT_APP_NO_MAIN(onetap::MyApp);

int main(int argc, char** argv) {
  platform::EnterStartFolder(argc, argv, "Onetap");
  return wxEntry(argc, argv);
}
