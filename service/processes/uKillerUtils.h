#pragma once
// Ending the processes of a program (by id, by path or name, by identical
// content), quarantining their files on request, restarting the shell, and
// the killer of untrusted processes (command 13/7).
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "Trust.h"
#include "qvStrings.h"
#include "uCommonUtils.h"

extern std::atomic<bool> KillerRunning;

// A program file named in any script.
// `read`, when the caller has it, is the program file's digest: not read again.
bool KillProgramW(const std::wstring& program, bool jail, const TFileDigest* read = nullptr);
int KillProgramAll(const std::string& path, bool jail);
bool KillTwinProcesses(const std::string& path, bool jail);
// The one program a Winlogon-style value may keep running.
enum class THealthyProgram { None, Explorer, Userinit };
// Whether a program a value names (the word as written, the file it reaches)
// is the healthy one: Explorer in the Windows folder, userinit in the system
// folder of either view, named alone or by its path, in any case.
bool IsHealthyProgram(THealthyProgram healthy, const std::wstring& word, const std::wstring& program);
// Whether the word names the healthy program alone (no folder): that word is
// the healthy program wherever it is found, and its file needs no look.
bool IsHealthyName(THealthyProgram healthy, const std::wstring& word);
// Ends every program the text names (in any script) but the healthy one, and
// on request jails the files of what it ended; with a healthy program to keep
// (Shell, Userinit) a named file on disk is jailed whether it ran or not.
// True when each was dealt with: none runs any more, and each such file is
// jailed or approved; a name that reaches no file is logged.
bool KillCommandProgramsW(const std::wstring& text, bool jail, THealthyProgram keep);
// The same for the programs of a text already resolved (CommandEntryProgramsW).
bool KillNamedProgramsW(const std::vector<TCommandProgram>& programs, bool jail, THealthyProgram keep);
void RestartShell(bool withUserinit);

void RunKiller();
