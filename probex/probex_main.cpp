// The Probex program: the bench window and the toolkit's main loop.
#include "probex/my_app.h"

wxIMPLEMENT_APP(probex::MyApp);
