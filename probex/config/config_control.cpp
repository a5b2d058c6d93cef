/*
 * Wraps one setting of the config tab as a caption label plus one widget picked by the spec's
 * kind: a read-only combo box, a spin control or a check box. Create must run first, since every
 * other method reaches the label or the widget through pointers set there. The public value is
 * shown by PutValue, while ReadWidget turns the widget back into Json. Each user change calls the
 * callback given to Create.
 */
#include "probex/config/config_control.h"

#include <wx/checkbox.h>
#include <wx/combobox.h>
#include <wx/spinctrl.h>
#include <wx/stattext.h>

#include "client_common/labelize.h"
#include "ui_support/accessibility.h"
#include "ui_support/outside_wx_text.h"

namespace probex {

using namespace client_common;  // the printer, codec and lookups shared with Onetap

namespace {
wxString Wx(const std::string& text) { return ui_support::FromOutside(text); }
std::string Std(const wxString& text) { return text.utf8_string(); }
}  // namespace

ConfigControl::ConfigControl(const ControlEntry& controlEntry) : spec_(controlEntry) {}

void ConfigControl::Create(wxWindow* parent, std::function<void()> changed) {
  // Each window is named from the spec's stem with a suffix for its kind: "Lbl", "Cb", "Sc" or
  // "Ck".
  label_ = new wxStaticText(parent, wxID_ANY, "", wxDefaultPosition, wxDefaultSize, 0, Wx(spec_.stem + "Lbl"));
  switch (spec_.kind) {
    case WidgetKind::Combo:
      combo_ = new wxComboBox(parent, wxID_ANY, "", wxDefaultPosition, wxDefaultSize, 0, nullptr,
                              wxCB_READONLY | wxCB_DROPDOWN, wxDefaultValidator, Wx(spec_.stem + "Cb"));
      // Each handler holds its own copy of changed and ignores the event's details.
      combo_->Bind(wxEVT_COMBOBOX, [changed](wxCommandEvent&) { changed(); });
      break;
    case WidgetKind::Spin:
      // Created blank, with the toolkit's default range until a range is set.
      spin_ = new wxSpinCtrl(parent, wxID_ANY, "", wxDefaultPosition, wxDefaultSize, wxSP_ARROW_KEYS, 0, 100, 0,
                             Wx(spec_.stem + "Sc"));
      spin_->SetValue(wxString());
      spin_->Bind(wxEVT_SPINCTRL, [changed](wxSpinEvent&) { changed(); });
      break;
    case WidgetKind::Check:
      check_ = new wxCheckBox(parent, wxID_ANY, "", wxDefaultPosition, wxDefaultSize, 0, wxDefaultValidator,
                              Wx(spec_.stem + "Ck"));
      check_->Bind(wxEVT_CHECKBOX, [changed](wxCommandEvent&) { changed(); });
      break;
  }
  // With an empty caption the widget's accessible name becomes the labelized key.
  SetLabelText("");
}

wxWindow* ConfigControl::Widget() const {
  if (combo_) return combo_;
  if (spin_) return spin_;
  return check_;
}

void ConfigControl::SetLabelText(const std::string& text) {
  label_->SetLabel(Wx(text));
  // Before the caption is known the widget is still named after its setting.
  ui_support::SetAccessibleName(Widget(), text.empty() ? Labelize(spec_.key) : text);
}

std::string ConfigControl::LabelText() const { return Std(label_->GetLabel()); }

void ConfigControl::Show(bool show) {
  label_->Show(show);
  Widget()->Show(show);
}

void ConfigControl::ShowLabel(bool show) { label_->Show(show); }

void ConfigControl::ShowWidget(bool show) { Widget()->Show(show); }

void ConfigControl::Enable(bool enable) { Widget()->Enable(enable); }

bool ConfigControl::IsShown() const { return Widget()->IsShown(); }

void ConfigControl::SetChoices(std::vector<std::string> choices) {
  // Kept even when the widget is not a combo box.
  choices_ = std::move(choices);
  if (!combo_) return;
  wxArrayString items;
  for (const auto& c : choices_) items.Add(Wx(c));
  combo_->Set(items);
}

void ConfigControl::SetRange(const SpinRange& range) {
  if (spin_) spin_->SetRange(range.min, range.max);
}

void ConfigControl::PutValue() {
  if (combo_) {
    const wxString text = Wx(ValueText(value));
    // The match is case-sensitive: "Auto" does not select "auto".
    const int index = combo_->FindString(text, true);
    if (index != wxNOT_FOUND) {
      combo_->SetSelection(index);
    } else {
      // A read-only GTK combo box ignores SetValue for a text that is not an entry;
      // the box still shows the value the record or the scanner holds.
      combo_->SetSelection(wxNOT_FOUND);
      // ChangeValue sets the text without sending an event, so changed is not called.
      combo_->ChangeValue(text);
    }
  } else if (spin_) {
    // Numbers go in through SpinNumber; any other value goes in as its text.
    if (value.is_number())
      spin_->SetValue(SpinNumber(value));
    else
      spin_->SetValue(Wx(ValueText(value)));
  } else if (check_) {
    check_->SetValue(IsTruthy(value));
  }
}

Json ConfigControl::ReadWidget() const {
  // The displayed text is returned, which after PutValue's fallback can be a value that is not
  // among the choices.
  if (combo_) return Std(combo_->GetValue());
  if (spin_) return spin_->GetValue();
  // A check box reads as 1 or 0, not as a Json boolean.
  return check_->GetValue() ? 1 : 0;
}

}  // namespace probex
