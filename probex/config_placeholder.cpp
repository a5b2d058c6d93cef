/*
 * Builds the placeholder panel; it only attaches itself to the parent.
 */
#include "probex/config_placeholder.h"

namespace probex {

ConfigPlaceholder::ConfigPlaceholder(wxWindow* parent) : wxPanel(parent) {}

}  // namespace probex
