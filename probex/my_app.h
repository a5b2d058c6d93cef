/*
 * Declares the bench's application object, whose OnInit opens the window.
 */
#pragma once
#include <wx/app.h>

namespace probex {

class MyApp : public wxApp {
 public:
  bool OnInit() override;
};

}  // namespace probex
