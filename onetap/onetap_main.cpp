// The program Onetap: no command line, no environment; everything is in "Onetap.pkl".
#include "onetap/my_app.h"

wxIMPLEMENT_APP(onetap::MyApp);
