/*
 * Checks the shared helpers against the live system: folder and version answers, text helpers,
 * environment expansion, folder listings, shell links and token integrity, and above all how a
 * stored command line is turned into the file it starts. Most tests build files in a ScratchDir
 * and compare a helper's answer with the path they made, using SameText where case may differ.
 * Some change the process environment (TEMP, QVTESTDIR) or machine registry values (Path, App
 * Paths). The registry values are written back before anything is asserted, so a failed
 * expectation still leaves the machine as it was.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include <shlobj.h>
#include <shobjidl.h>

#include <regex>

#include "RegistryUtils.h"
#include "TestSupport.h"
#include "qvFiles.h"
#include "qvHandles.h"
#include "qvWideText.h"
#include "uCommonUtils.h"

namespace {

// The folder helpers keep a trailing backslash, as the folders test checks, so it is stripped here
// to join paths with "\\".
std::string SystemDir() { return ExcludeTrailingBackslash(GetSystemFolder()); }
std::string WindowsDir() { return ExcludeTrailingBackslash(GetWindowsFolder()); }

TEST(CommonUtils, FoldersAndVersion)
{
    EXPECT_TRUE(EndsWith(GetDataFolder(), "\\Quorvane\\"));
    // The data folder must be a Quorvane folder under the common application data folder, compared
    // without regard to case.
    EXPECT_TRUE(SameText(GetDataFolder(), WideToAnsi(GetSpecialFolderW(CSIDL_COMMON_APPDATA)) + "\\Quorvane\\"));
    EXPECT_TRUE(DirectoryExists(SystemDir()));
    EXPECT_TRUE(FileExistsW(AnsiToWide(GetSystemFolder() + "notepad.exe")));
    EXPECT_EQ(GetSystemFolder().back(), '\\');
    // Pinned to the release's version text; it has to be changed whenever that text changes.
    EXPECT_EQ(GetVersionText(), "2.6.9");
    EXPECT_GE(GetOSMajorVersion(), 5);
    EXPECT_FALSE(GetLocaleInfoText(LOCALE_SENGLANGUAGE).empty());
}

TEST(CommonUtils, Wow64SwitchesInA64BitProcess)
{
    // In a 64-bit process IsWow64 is false and both redirection calls return false; the revert is
    // handed the null value the disable call left.
    EXPECT_FALSE(IsWow64());
    void* old = nullptr;
    EXPECT_FALSE(DisableWow64Redirection(&old));
    EXPECT_FALSE(RevertWow64Redirection(old));
    EXPECT_TRUE(IsWin64System()) << "a 64-bit process runs on 64-bit Windows";
}

TEST(CommonUtils, TimeStampAndTempNames)
{
    // Day 1-31, month 1-12, a 20xx year, hour 0-23, minute and second 0-59 and a last number
    // 0-999, joined by dashes with no leading zeros and ending in an underscore.
    std::regex stamp(R"(([1-9]|[12][0-9]|3[01])-([1-9]|1[0-2])-20[0-9]{2}-([0-9]|1[0-9]|2[0-3])-([0-9]|[1-5][0-9])-([0-9]|[1-5][0-9])-([0-9]|[1-9][0-9]{1,2})_)");
    EXPECT_TRUE(std::regex_match(GetTimeStamp(), stamp)) << GetTimeStamp();
    std::string temp = MakeTempFileName();
    EXPECT_TRUE(StartsText(GetEnvVar("temp") + "\\", temp)) << temp;
    EXPECT_TRUE(EndsWith(temp, "qrv.~tmp"));
    EXPECT_FALSE(FileExistsW(AnsiToWide(temp))) << "the file is not created";
    const std::string folder = GetEnvVar("temp");
    // TEMP given a trailing backslash must still yield a single backslash before the name; TEMP is
    // put back before the check.
    SetEnvironmentVariableA("TEMP", (folder + "\\").c_str());
    temp = MakeTempFileName();
    SetEnvironmentVariableA("TEMP", folder.c_str());
    EXPECT_EQ(ExtractFilePath(temp), folder + "\\") << "one backslash between folder and name: " << temp;
}

TEST(CommonUtils, TextHelpers)
{
    EXPECT_EQ(TrimLeadingBlanks("   a b "), "a b ");
    EXPECT_EQ(TrimLeadingBlanks("    "), "");
    EXPECT_EQ(TrimLeadingBlanks("\tx"), "\tx") << "only the blank character is trimmed";
    EXPECT_EQ(ReplaceAllText("aXbXc", "X", "XX"), "aXXbXXc") << "replaced parts are not searched again";
    EXPECT_EQ(ReplaceAllText("Abab", "ab", "-"), "Ab-") << "case counts";
}

TEST(CommonUtils, NormalizeQuotedPathWithArguments)
{
    // The quoted program is kept, the arguments after the closing quote are dropped, and the
    // result is lower-cased.
    EXPECT_EQ(NormalizeCommandPath("\"C:\\Program Files\\A\\a.exe\" -x"), "c:\\program files\\a\\a.exe");
}

TEST(CommonUtils, NormalizeSystemRootForms)
{
    EXPECT_EQ(NormalizeCommandPath("\\SystemRoot\\System32\\drivers\\x.sys"),
              GetEnvVar("SystemRoot") + "\\system32\\drivers\\x.sys");
    EXPECT_EQ(NormalizeCommandPath("\\\\?\\globalroot\\systemroot\\System32\\x.sys"), WindowsDir() + "\\System32\\x.sys");
    EXPECT_TRUE(SameText(NormalizeCommandPath("\\??\\" + SystemDir() + "\\notepad.exe"), SystemDir() + "\\notepad.exe"));
}

TEST(CommonUtils, NormalizeBareProgramNames)
{
    EXPECT_TRUE(SameText(NormalizeCommandPath("notepad.exe"), SystemDir() + "\\notepad.exe"));
    // The test accepts regedit.exe from either the Windows folder or the system folder; leading
    // blanks are skipped.
    EXPECT_TRUE(SameText(NormalizeCommandPath("  regedit.exe"), WindowsDir() + "\\regedit.exe") ||
                SameText(NormalizeCommandPath("  regedit.exe"), SystemDir() + "\\regedit.exe"));
    // Text that names no file, and empty text, give an empty string.
    EXPECT_EQ(NormalizeCommandPath("?"), "");
    EXPECT_EQ(NormalizeCommandPath(""), "");
}

TEST(CommonUtils, NormalizeEnvironmentStrings)
{
    // Expects %HOMEDRIVE% to equal the system drive.
    EXPECT_EQ(NormalizeCommandPath("%HOMEDRIVE%\\x.exe"), GetEnvVar("SystemDrive") + "\\x.exe");

    ScratchDir dir;
    std::string exe = dir / "Prog.exe";
    ASSERT_TRUE(WriteTextFile(exe, "MZ"));
    // QVTESTDIR stays set for the rest of the process, and later tests set it again to their own
    // folder.
    SetEnvironmentVariableA("QVTESTDIR", dir.Path().c_str());
    // an environment-string command with arguments resolves to its program
    EXPECT_TRUE(SameText(NormalizeCommandPath("%QVTESTDIR%\\Prog.exe /s"), exe));
    EXPECT_TRUE(SameText(NormalizeCommandPath("%QVTESTDIR%\\Prog.exe"), exe));
    // When the program is missing, the expanded text comes back whole, arguments included.
    EXPECT_TRUE(SameText(NormalizeCommandPath("%QVTESTDIR%\\Missing.exe /s"), dir.Path() + "\\Missing.exe /s"));
}

// A scope's variables replace this process's environment, names in any case,
// a name it lacks kept as written.
TEST(CommonUtils, ExpansionInAGivenEnvironment)
{
    // A Windows environment block: NUL-separated name=value strings ending in a double NUL; "=C:"
    // is the per-drive current-directory entry.
    const wchar_t block[] = L"=C:=C:\\\0LkDir=X\0\0";
    {
        TEnvironmentScope scope(TEnvironmentScope::FromBlock(block));
        // TEMP is not in the block, so it stays as written; "%%" and the unclosed "%PATH" are kept
        // as they are.
        EXPECT_EQ(ExpandEnvironmentW(L"%lkdir%\\a %TEMP% 5%% %PATH"), L"X\\a %TEMP% 5%% %PATH");
        EXPECT_EQ(ExpandEnvironmentW(L"%LKDIR%"), L"X");
    }
    // Once the scope is gone, LKDIR is not in this process's environment, so the text comes back
    // unchanged.
    EXPECT_EQ(ExpandEnvironmentW(L"%LKDIR%\\l.exe"), L"%LKDIR%\\l.exe");  // back in this process's
}

TEST(CommonUtils, NormalizeUnquotedCommandLineTakesShortestExistingPrefix)
{
    ScratchDir dir;
    // A name with a blank makes the unquoted line split between "My" and "My App.exe", so the
    // prefix search decides.
    std::string exe = dir / "My App.exe";
    ASSERT_TRUE(WriteTextFile(exe, "MZ"));
    EXPECT_EQ(NormalizeCommandPath(exe + " /autorun now"), exe) << "the case as written is kept";
    // the whole text is never a prefix of itself: an exact path comes back lower-cased
    EXPECT_EQ(NormalizeCommandPath(exe), LowerCase(exe));
}

TEST(CommonUtils, NormalizeSkipsDeviceNames)
{
    ScratchDir dir;
    // "NUL" exists everywhere as a device; it must never be taken for the program.
    EXPECT_EQ(NormalizeCommandPath("nul x"), "nul x");
}

// The resolver's answer in the form a record names it by.
std::string Resolved(const std::string& commandLine)
{
    // The resolver works in wide text; WideToAnsiForRecord gives the ANSI form records store.
    return WideToAnsiForRecord(ResolveCommandProgramW(AnsiToWide(commandLine)));
}

// The program a stored command starts is the one CreateProcess would start.
TEST(CommandResolver, FindsTheFileWindowsStarts)
{
    ScratchDir dir;
    // f15.exe and an extensionless f15 sit side by side, so a command naming f15 must pick the
    // file CreateProcess would run.
    const std::string locker = dir / "f15.exe", decoy = dir / "f15", app = dir / "My App.exe", my = dir / "My.exe";
    for (const std::string& file : {locker, decoy, app, dir / "f21.exe"}) ASSERT_TRUE(WriteTextFile(file, "MZ"));
    EXPECT_EQ(Resolved(locker), locker) << "a line without blanks names one file, not its decoy";
    EXPECT_EQ(Resolved(dir / "f21"), dir / "f21.exe") << "\".exe\" is added";
    // "f15 /x" names both files, and the ".exe" form wins.
    EXPECT_EQ(Resolved(decoy + " /x"), locker) << "\".exe\" is tried first";
    EXPECT_EQ(Resolved("  " + app + " /autorun now "), app);
    EXPECT_EQ(Resolved(" \"" + app + "\" -x"), app);
    ASSERT_TRUE(WriteTextFile(my, "MZ"));
    // With My.exe present, "…\My App.exe /s" first tries "…\My" with ".exe" added, which now
    // exists and is the shorter candidate.
    EXPECT_EQ(Resolved(app + " /s"), my) << "the shortest candidate first";
    EXPECT_EQ(Resolved("\"" + app + "\""), app);
    // A missing program and a device name both resolve to nothing.
    EXPECT_EQ(Resolved(dir / "missing.exe /s"), "");
    EXPECT_EQ(Resolved("nul x"), "");
    // A bare name without extension is found in the system folder, with ".exe" added.
    EXPECT_TRUE(SameText(Resolved("notepad /p x.txt"), SystemDir() + "\\notepad.exe"));

    SetEnvironmentVariableA("QVTESTDIR", dir.Path().c_str());
    // Environment strings are expanded before the lookup.
    EXPECT_EQ(Resolved("%QVTESTDIR%\\f21 /s"), dir / "f21.exe");
    EXPECT_EQ(Resolved("\"%QVTESTDIR%\\f21.exe\""), dir / "f21.exe") << "a shell link's target, quoted";

    // The file acted on is named in its one long form, however the value spelled it.
    std::string forward = dir / "f21.exe";
    std::replace(forward.begin(), forward.end(), '\\', '/');
    EXPECT_EQ(Resolved(forward + " /s"), dir / "f21.exe");
    EXPECT_EQ(Resolved("\\\\?\\" + dir / "f21.exe"), dir / "f21.exe");
    // The quoted program wins; the tab and the second path after it are arguments.
    EXPECT_EQ(Resolved("\"" + (dir / "f21.exe") + "\"\t" + locker), dir / "f21.exe");
    EXPECT_EQ(Resolved(locker + "\t/x"), locker) << "a tab ends the program's name";
}

// A Winlogon-style value: each entry's program and the program its arguments
// start, each in its long form; a missing one by its name; a word the caller
// judges by its text keeps the file it was found as.
TEST(CommandResolver, EntryProgramsOfAValue)
{
    ScratchDir dir;
    const std::string handed = dir / "Handed Program.exe";
    ASSERT_TRUE(WriteTextFile(handed, "MZ"));
    wchar_t shortForm[MAX_PATH] = {};
    ASSERT_GT(GetShortPathNameW(AnsiToWide(handed).c_str(), shortForm, MAX_PATH), 0u);
    // Splits into four entries at the commas and the blank after explorer.exe; the second entry is
    // given in its short form.
    const std::wstring value =
        L"explorer.exe " + std::wstring(shortForm) + L", " + AnsiToWide(dir / "gone.exe") + L",notepad";
    auto explorerByName = [](const std::wstring& word) { return word == L"explorer.exe"; };
    // Both with and without the predicate, the four entries resolve the same way for these checks.
    for (bool byName : {false, true}) {
        SCOPED_TRACE(byName);
        const std::vector<TCommandProgram> named =
            byName ? CommandEntryProgramsW(value, explorerByName) : CommandEntryProgramsW(value);
        ASSERT_EQ(named.size(), 4u);
        EXPECT_EQ(named[0].Word, L"explorer.exe");
        EXPECT_TRUE(FileExistsW(named[0].Program)) << WideToAnsi(named[0].Program);
        EXPECT_EQ(named[1].Program, AnsiToWide(handed)) << "the long form of a short name";
        // A missing file is still named by its path.
        EXPECT_TRUE(SameText(WideToAnsi(named[2].Program), dir / "gone.exe")) << WideToAnsi(named[2].Program);
        EXPECT_TRUE(SameText(WideToAnsi(named[3].Program), SystemDir() + "\\notepad.exe"));
    }
}

// A long form longer than MAX_PATH, asked for by its short form.
TEST(CommandResolver, LongFormBeyondMaxPath)
{
    ScratchDir dir;
    std::wstring longForm = LongPathNameW(AnsiToWide(dir.Path())), shortForm = longForm;
    for (int i = 0; longForm.size() <= MAX_PATH + 20; ++i) {
        const std::wstring name = L"a folder with a long name " + std::to_wstring(i);
        ASSERT_TRUE(CreateDirectoryW((L"\\\\?\\" + longForm + L"\\" + name).c_str(), nullptr));
        WIN32_FIND_DATAW found{};
        // Looking the folder up through the short path gives its short name, which must exist, so
        // the volume needs short names.
        UniqueFindHandle find(FindFirstFileW((shortForm + L"\\" + name).c_str(), &found));
        ASSERT_TRUE(find && found.cAlternateFileName[0] != L'\0');
        longForm += L"\\" + name;
        shortForm += L"\\" + std::wstring(found.cAlternateFileName);
    }
    // The short path is converted back to the full long form even though that form exceeds
    // MAX_PATH.
    EXPECT_EQ(LongPathNameW(shortForm), longForm);
}

// Bare names: the machine's PATH (not this process's) and App Paths.
TEST(CommandResolver, SearchesMachinePathAndAppPaths)
{
    ScratchDir dir;
    ASSERT_TRUE(WriteTextFile(dir / "qvonpath.exe", "MZ"));
    ASSERT_TRUE(WriteTextFile(dir / "real.exe", "MZ"));
    // While the scratch folder is on no search path, a bare name there resolves to nothing.
    EXPECT_EQ(Resolved("qvonpath.exe"), "");

    TRegEngine path;
    path.Key = "SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment";
    path.Value = "Path";
    const std::wstring machinePath = ReadRegText(path);
    // Appends the scratch folder, with a trailing backslash, to the machine Path in the registry,
    // which needs administrator rights; it is restored before the check.
    WriteRegText(path, machinePath + L";" + AnsiToWide(dir.Path()) + L"\\");
    // The process's own PATH is untouched, so a match here comes from the machine value.
    const std::string onPath = Resolved("qvonpath /s");
    WriteRegText(path, machinePath);
    EXPECT_TRUE(SameText(onPath, dir / "qvonpath.exe")) << onPath;

    TRegEngine app;
    app.Key = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\qvapp.exe";
    // Registers qvapp.exe under App Paths as the quoted path of real.exe; the key is deleted
    // before the check.
    WriteRegText(app, AnsiToWide("\"" + dir / "real.exe" + "\""));
    const std::string registered = Resolved("qvapp");
    DeleteRegKey(app);
    EXPECT_EQ(registered, dir / "real.exe");
}

TEST(CommonUtils, SplitCommandLine)
{
    // The list starts non-empty, so each call must replace its contents rather than append.
    std::vector<std::wstring> list{L"stale"};
    // With true, blanks and commas both split.
    SplitCommandLineW(L"a.exe b.dll,c", list, true);
    EXPECT_EQ(list, (std::vector<std::wstring>{L"a.exe", L"b.dll", L"c"}));
    // A line holding a quote comes back as one item.
    SplitCommandLineW(L"\"a b\" c", list, true);
    EXPECT_EQ(list, (std::vector<std::wstring>{L"\"a b\" c"}));
    // With false, only commas split; empty parts are dropped, leading blanks are trimmed and
    // trailing blanks stay.
    SplitCommandLineW(L"x.exe , ,  y.exe ,", list, false);
    EXPECT_EQ(list, (std::vector<std::wstring>{L"x.exe ", L"y.exe "})) << "empty parts vanish, trailing blanks stay";
    SplitCommandLineW(L"", list, true);
    EXPECT_TRUE(list.empty());
    SplitCommandLineW(L"one two three", list, false);
    EXPECT_EQ(list, (std::vector<std::wstring>{L"one two three"}));
}

TEST(CommonUtils, ListFolderFilesSkipsLowerCaseIniAndFolders)
{
    ScratchDir dir;
    // Only lower-case ".ini" is skipped, so y.INI is listed, and so is the hidden z.exe; the
    // subfolder is not.
    ASSERT_TRUE(WriteTextFile(dir / "x.ini", ""));
    ASSERT_TRUE(WriteTextFile(dir / "y.INI", ""));
    ASSERT_TRUE(WriteTextFile(dir / "z.exe", ""));
    SetFileAttributesA((dir / "z.exe").c_str(), FILE_ATTRIBUTE_HIDDEN);
    ASSERT_TRUE(CreateDir(dir / "sub"));
    std::vector<std::wstring> list{L"kept"};
    ListFolderFilesW(AnsiToWide(dir.Path()), list);
    // Listing order is not fixed, so everything after the kept first item is sorted before
    // comparing.
    std::sort(list.begin() + 1, list.end());
    EXPECT_EQ(list, (std::vector<std::wstring>{L"kept", L"y.INI", L"z.exe"}));
    std::vector<std::wstring> matching;
    // The third argument is a mask, so only the .exe matches.
    ListFolderFilesW(AnsiToWide(dir.Path()), matching, L"*.exe");
    EXPECT_EQ(matching, std::vector<std::wstring>{L"z.exe"});
}

// The tray opens language files by their ANSI names: one named outside the
// code page is listed by a name that still reaches it.
TEST(CommonUtils, LanguageFilesInAnyScriptAreListedByNamesThatReachThem)
{
    ScratchDir dir;
    ASSERT_TRUE(WriteTextFile(dir / "Deutsch.lng", ""));
    ASSERT_TRUE(WriteTextFile(dir / "notes.txt", ""));
    const std::wstring foreign = AnsiToWide(dir.Path()) + L"\\\x9501\x5c4f.lng";  // in neither code page 1251 nor 1252
    // Made through the wide API, since its name has no ANSI form; notes.txt is not a language
    // file, so two are expected.
    ASSERT_TRUE(UniqueHandle(CreateFileW(foreign.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr)));
    const TStringList found = ListLanguageFiles(dir.Path());
    ASSERT_EQ(found.size(), 2u);
    for (const std::string& name : found) EXPECT_TRUE(FileExistsW(AnsiToWide(dir / name))) << name;
}

// Writes a shell link with the system's shell-link object.
bool MakeShellLink(const std::string& lnk, const std::string& target, const std::string& args,
                   const std::string& workDir, const std::string& description)
{
    // ComScope holds COM open for the calls. Setter results are not checked; only a failed create,
    // query or save returns false.
    ComScope com;
    ComPtr<IShellLinkA> link;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA, link.PutVoid())))
        return false;
    link->SetPath(target.c_str());
    link->SetArguments(args.c_str());
    link->SetWorkingDirectory(workDir.c_str());
    link->SetDescription(description.c_str());
    ComPtr<IPersistFile> file;
    if (FAILED(link->QueryInterface(IID_IPersistFile, file.PutVoid()))) return false;
    // TRUE makes the saved file the link's current file.
    return SUCCEEDED(file->Save(AnsiToWide(lnk).c_str(), TRUE));
}

TEST(CommonUtils, ReadShellLinkBackWhatWasWritten)
{
    ScratchDir dir;
    std::string target = dir / "prog.exe";
    ASSERT_TRUE(WriteTextFile(target, "MZ"));
    std::string lnkPath = dir / "prog.lnk";
    ASSERT_TRUE(MakeShellLink(lnkPath, target, "/quiet /x", dir.Path(), "A test link"));

    TLnkStrucW lnk;
    // Args is preset so the test shows that reading overwrites every field.
    lnk.Args = L"stale";
    ReadShellLinkW(AnsiToWide(lnkPath), lnk);
    EXPECT_EQ(lnk.LnkFile, AnsiToWide(lnkPath));
    EXPECT_TRUE(SameTextW(lnk.Target, AnsiToWide(target)));
    EXPECT_EQ(lnk.Args, L"/quiet /x");
    EXPECT_TRUE(SameTextW(lnk.WorkDir, AnsiToWide(dir.Path())));
    EXPECT_EQ(lnk.Description, L"A test link");

    // A missing link empties the record, including the link's own name.
    ReadShellLinkW(AnsiToWide(dir / "missing.lnk"), lnk);
    EXPECT_EQ(lnk.LnkFile, L"");
    EXPECT_EQ(lnk.Target, L"");

    ASSERT_TRUE(WriteTextFile(dir / "broken.lnk", "not a link"));
    ReadShellLinkW(AnsiToWide(dir / "broken.lnk"), lnk);
    EXPECT_EQ(lnk.Target, L"") << "a damaged link leaves the record empty";
}

DWORD IntegrityOf(HANDLE token)
{
    // The 256-byte aligned buffer holds a TOKEN_MANDATORY_LABEL and its SID. The integrity RID is
    // the SID's last sub-authority, and 0 means the query failed.
    alignas(8) char buffer[256] = {};
    DWORD size = 0;
    if (!GetTokenInformation(token, TokenIntegrityLevel, buffer, sizeof(buffer), &size)) return 0;
    const PSID sid = reinterpret_cast<TOKEN_MANDATORY_LABEL*>(buffer)->Label.Sid;
    return *GetSidSubAuthority(sid, *GetSidSubAuthorityCount(sid) - 1);
}

// High integrity or above gives 2, anything lower 1; medium (0x2000) gives 1, high (0x3000) gives
// 2.
int AdminLevelFromIntegrity(DWORD rid) { return rid >= SECURITY_MANDATORY_HIGH_RID ? 2 : 1; }

TEST(CommonUtils, AdminLevelIsTheIntegrityOfTheProcessToken)
{
    HANDLE raw = nullptr;
    ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &raw));
    UniqueHandle process(raw);
    const DWORD integrity = IntegrityOf(process.Get());
    ASSERT_NE(integrity, 0u);
    EXPECT_EQ(GetAdminLevel(), AdminLevelFromIntegrity(integrity)) << "integrity " << integrity;
}

TEST(CommonUtils, RandomIntStaysInRange)
{
    for (int i = 0; i < 1000; ++i) {
        // RandomInt(n) stays within 0 to n-1, so RandomInt(1) can only give 0.
        int r = RandomInt(999999);
        ASSERT_GE(r, 0);
        ASSERT_LE(r, 999998);
    }
    EXPECT_EQ(RandomInt(1), 0);
}

}  // namespace
