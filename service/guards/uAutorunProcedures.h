#pragma once
// The autorun guard: Appinit_Dlls, the Run-type keys, the user's "load" and
// "run" values and the Startup folders; quarantine into "AutorunsDisabled".
#include <string>

#include "RegistryUtils.h"

void CheckAppInitDlls(TRegEngine& key, RegView view = RegView::Default);
// The guards of one user's keys (the user kinds, "load"/"run") and Startup
// folder end only processes that run as that user: the user of the key under
// HKEY_USERS, or userSid for the folder. Without a user they end nothing; the
// entries are quarantined all the same. The RunOnceEx kinds examine the
// values of the key's subkeys too, each as Windows runs it ("||command",
// "library|function", a command), and quarantine them below their subkey.
void CheckRunKey(int32_t kind, TRegEngine& key, RegView view);
void CheckUserLoadRun(TRegEngine& key);
void CheckStartupFolder(int32_t kind, const std::wstring& folder, const std::string& userSid = {});
// Moves the value (named in any script; key.Value is not used) into the key's
// "AutorunsDisabled" subkey, in the given view; never into a subkey that is a
// registry link.
bool DisableRegValueW(TRegEngine& key, const std::wstring& name, RegView view = RegView::Default);
// Moves the entry that starts the program (or is written as it) from the
// comma-separated value key.Value into the quarantine value of the same name.
void DisableValueEntryW(const std::wstring& program, TRegEngine& key, RegView view = RegView::Default);
bool DisableFolderFileW(const std::wstring& folder, const std::wstring& name);
void NotifyAutorunManager();
