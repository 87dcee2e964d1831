// The template designer library: one entry point that opens our designer on a *.kvrt template.
#pragma once

class QWidget;

extern "C" {

// Opens the designer on the template file fileName (UTF-8, as Linux paths are), modal over
// parent (may be null). Returns -1, showing nothing, when no such file exists; -2 after telling
// the user that the file is not a template that can be used; otherwise 1 when the user saved
// the template in the designer and 0 when not.
__attribute__((visibility("default"))) int kvrtedit(QWidget* parent, const char* fileName);
// The file (UTF-8) the last kvrtedit saved the template into, empty when it saved nothing. The
// program's own template is never written: a save there goes to a file of the user's, named here.
__attribute__((visibility("default"))) const char* kvrtsavedfile();
}
