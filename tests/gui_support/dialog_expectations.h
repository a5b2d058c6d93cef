#pragma once
// Internal to gui_test_support: the modal-dialog hook that answers dialogs for the tests.
namespace gui_test {

void InstallDialogHook();
void RemoveDialogHook();
// Forgets expectations and shown dialogs; reports expectations a test left unmet.
void ResetDialogExpectations();

}  // namespace gui_test
