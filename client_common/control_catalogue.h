#pragma once
// The fixed set of scan-setting controls of the configuration tab: for each, the setting it
// edits, the kind of widget, where its caption comes from and where its range record stands.
// Widget-free, so the one-button program's controls can use the same data.
#include <string>
#include <vector>

namespace client_common {

enum class WidgetKind { Combo, Spin, Check };

enum class LabelSource {
  Labelize,    // the key made readable ("ColorMode" -> "Color Mode")
  FixedDpi,    // the text "DPI"
  RangeLabel,  // the "Label" of the range record at rangePath ("?" when missing)
  Walk,        // set by a sub-control walk from the selected mode's entry
};

struct ControlEntry {
  std::string stem;  // "balanceRed": current value; + "Lbl" the caption; + "Sc"/"Cb"/"Ck" the widget
  WidgetKind kind;
  std::string key;   // setting name: allowed values, default and the record's key
  // Key path of the range record that bounds a spin control at load; empty for the
  // spin controls whose range comes from a walk, and for combo boxes and check boxes.
  std::vector<std::string> rangePath;
  LabelSource label;
};

// Every control, in the order of the tab's grid (row pairs left to right).
const std::vector<ControlEntry>& ControlCatalogue();

// The entry for a setting name; nullptr when the catalogue has none.
const ControlEntry* FindControlEntry(const std::string& key);

// Range record paths used by more than one control.
std::vector<std::string> NoPrimaryRangePath(const std::string& setting);         // "#NoPrimaryControl#"
std::vector<std::string> PartialDocumentRangePath(const std::string& setting);   // cropping offsets and sizes
std::vector<std::string> ManualBrightnessRangePath(const std::string& setting);  // colour brightness/contrast

}  // namespace client_common
