// The Probex program: the bench window and the toolkit's main loop, in the working folder
// (its own folder when the menu starts it).
#include "platform/start_folder.h"
#include "probex/my_app.h"

wxIMPLEMENT_APP_NO_MAIN(probex::MyApp);

int main(int argc, char** argv) {
  platform::EnterStartFolder(argc, argv, "Probex");
  return wxEntry(argc, argv);
}
