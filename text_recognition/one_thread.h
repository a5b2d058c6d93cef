#pragma once
// Debian's libtesseract runs parts of each page on OpenMP threads (up to four at once). A job
// already runs one engine per core, so an engine must keep to the thread that calls it, or
// engines x threads would outnumber the cores and slow every page down.
namespace text_recognition {

// Makes the OpenMP work started from the calling thread run on that thread alone. Call it on
// each thread that recognises, before it does.
void KeepRecognitionToOneThread();

}  // namespace text_recognition
