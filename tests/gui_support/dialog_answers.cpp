// Filling in dialogs that the hook answers without showing them: their results normally
// come from their own OK handlers, which never run here.
#include <gtest/gtest.h>
#include <wx/dirdlg.h>
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/numdlg.h>
#include <wx/spinctrl.h>

#include "tests/gui_support/gui_test.h"

namespace gui_test {
namespace {

// GetValue() reads a protected member that only the dialog's OK handler sets.
struct NumberEntryAccess : wxNumberEntryDialog {
  static constexpr long wxNumberEntryDialog::*value = &NumberEntryAccess::m_value;
  static constexpr auto spin = &NumberEntryAccess::m_spinctrl;
};

}  // namespace

void SetNumberEntryValue(wxDialog* dialog, long value) {
  auto* entry = dynamic_cast<wxNumberEntryDialog*>(dialog);
  ASSERT_NE(entry, nullptr) << "not a number-entry dialog: " << dialog->GetTitle().utf8_string();
  (entry->*NumberEntryAccess::spin)->SetValue(static_cast<int>(value));
  entry->*NumberEntryAccess::value = value;
}

void SetDialogPath(wxDialog* dialog, const std::string& path) {
  const wxString p = wxString::FromUTF8(path);
  if (auto* dir = dynamic_cast<wxDirDialog*>(dialog)) {
    dir->SetPath(p);
    // The GTK dialog only takes the path over when the user accepts; set the stored one too.
    dir->wxDirDialogBase::SetPath(p);
    return;
  }
  if (auto* file = dynamic_cast<wxFileDialog*>(dialog)) {
    file->SetPath(p);
    // The GTK chooser changes folder asynchronously; its path is readable once it has.
    if (!DrainUntil([&] { return wxFileName(file->GetPath()).SameAs(wxFileName(p)); },
                    std::chrono::seconds(5)))
      ADD_FAILURE() << "the file dialog did not take the path " << path;
    return;
  }
  ADD_FAILURE() << "not a directory or file dialog: " << dialog->GetTitle().utf8_string();
}

}  // namespace gui_test
