#pragma once
// The one verdict on the data folder. A program with system rights takes the
// folder (TakeOwnFolder) and keeps here whether it is its own; every open of
// a file inside it (qvPlainFiles) asks, and while the folder is not its own
// nothing in it is read or written. Such a verdict is tried again once the
// retry interval has passed, by whichever caller asks next. Until a program
// first takes the folder (the tray, the tools) nothing is judged and every
// answer is yes. Thread-safe.
#include <cstdint>
#include <string>

#include "qvOwnFolder.h"

constexpr uint32_t kDataFolderRetryMs = 60 * 1000;

// Takes the data folder now and keeps the verdict; the note is the caller's
// to log.
TOwnFolderResult TakeDataFolderNow();
// True when the data folder may be used; may take it again first (see above).
bool DataFolderIsOurs();
// The same, after taking the folder anew where it went missing (what that
// taking found goes to the note sink): for the callers that make folders in it.
bool DataFolderIsOursAndThere();
// The path names the data folder or something inside it.
bool IsInDataFolderW(const std::wstring& path);

// Where the line saying that a later try took the folder goes (the log).
using DataFolderNoteSink = void (*)(const std::string& line);
void SetDataFolderNoteSink(DataFolderNoteSink sink);
// Tests shorten the wait between tries.
void SetDataFolderRetryMs(uint32_t milliseconds);
