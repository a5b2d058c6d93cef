/*
 * Builds the Meta Data tab. The whole text is kept in metaDataText, so each update appends a block
 * and then replaces the box's contents with the full accumulated text.
 */
#include "probex/meta_data_panel.h"

#include <wx/sizer.h>
#include <wx/textctrl.h>

#include "client_common/pretty_print.h"
#include "ui_support/accessibility.h"
#include "ui_support/outside_wx_text.h"

namespace probex {

using namespace client_common;  // the printer, codec and lookups shared with Onetap

MetaDataPanel::MetaDataPanel(wxWindow* parent) : wxPanel(parent) {
  metaDataCtl = new wxTextCtrl(this, wxID_ANY, "", wxDefaultPosition, wxSize(500, 300),
                               wxTE_MULTILINE | wxTE_READONLY | wxHSCROLL);
  ui_support::SetAccessibleName(metaDataCtl, "Meta Data");
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  // Proportion 0: the box keeps its 300-pixel height and only widens.
  sizer->Add(metaDataCtl, 0, wxEXPAND);
  SetSizer(sizer);
}

void MetaDataPanel::UpdateMetaDataPanel(const scanner_api::HttpHeaders& headers, const scanner_api::Json& json) {
  // Nothing here clears the text, so every earlier reply stays in it.
  metaDataText += "Headers:\n" + PrettyPrintDict(headers) + "\nJSON:\n" + PrettyPrintDict(json) + "\n\n";
  // ChangeValue, unlike SetValue, raises no text event.
  metaDataCtl->ChangeValue(ui_support::FromOutside(metaDataText));
}

}  // namespace probex
