#pragma once
// The window side of the background worker: an exception that escapes a
// worker's OnWork is shown in a plain message box (the worker thread waits
// until it is closed, and the run then ends as cancelled).

// Call once at start-up, after the QApplication exists.
void KInstallWorkerMessageBox();
