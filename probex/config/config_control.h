#pragma once
// One control of the configuration tab: its caption above, its widget (read-only combo box,
// spin control or check box), its current value and its list of choices.
#include <functional>
#include <string>
#include <vector>

#include "client_common/capability_lookups.h"
#include "client_common/control_catalogue.h"

class wxWindow;
class wxStaticText;
class wxComboBox;
class wxSpinCtrl;
class wxCheckBox;

namespace probex {

using client_common::ControlEntry;
using client_common::Json;
using client_common::SpinRange;

class ConfigControl {
 public:
  explicit ConfigControl(const ControlEntry& controlEntry);

  // Makes the caption and the widget as children of `parent`, named stem + "Lbl" and
  // stem + "Cb"/"Sc"/"Ck"; `changed` runs when the user changes the widget.
  void Create(wxWindow* parent, std::function<void()> changed);

  const ControlEntry& Entry() const { return spec_; }
  const std::string& Key() const { return spec_.key; }
  wxStaticText* Label() const { return label_; }
  wxWindow* Widget() const;
  wxComboBox* Combo() const { return combo_; }
  wxSpinCtrl* Spin() const { return spin_; }
  wxCheckBox* Check() const { return check_; }

  // Caption text; the widget's accessible name follows it.
  void SetLabelText(const std::string& text);
  std::string LabelText() const;

  void Show(bool show);          // caption and widget together
  void ShowLabel(bool show);     // caption alone
  void ShowWidget(bool show);    // widget alone
  void Enable(bool enable);      // the widget
  bool IsShown() const;          // the widget

  // The combo box's entries (also kept for a check box whose list only decides visibility).
  void SetChoices(std::vector<std::string> choices);
  const std::vector<std::string>& Choices() const { return choices_; }

  void SetRange(const SpinRange& range);
  // The current value into the widget: a combo box shows its text (selected when it is one of
  // the entries), a check box is ticked when the value is set, a spin control shows the number
  // (a text as typed; empty text leaves it blank).
  void PutValue();
  // What the widget holds: the combo box's text, the spin control's number, 0 or 1.
  Json ReadWidget() const;

  Json value;  // the current value

 private:
  const ControlEntry& spec_;
  wxStaticText* label_ = nullptr;
  wxComboBox* combo_ = nullptr;
  wxSpinCtrl* spin_ = nullptr;
  wxCheckBox* check_ = nullptr;
  std::vector<std::string> choices_;
};

}  // namespace probex
