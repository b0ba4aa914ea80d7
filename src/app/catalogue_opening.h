#pragma once

class BookTable;
class CBookListFrame;
class CMainFrame;

// Loads the catalogue into the book list from the working folder, its name matched in any case.
// When it is not there the reader sees where it was looked for, and then the CD drive dialog,
// where a drive or (with "Папка...") a folder can be chosen; the catalogue is loaded from the
// chosen drive's folder at once, and so on until it loads or the dialog is cancelled, which
// leaves the list empty.
void OpenLibraryCatalogue(CMainFrame& frame, CBookListFrame& bookList, BookTable& table);
