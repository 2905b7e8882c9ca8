/*
 * Reads the tray's texts from the current language INI file with GetPrivateProfileStringA, and
 * maps event kinds and message ids to texts and registry places. The current file name and folder
 * live in the application's language state under its mutex. Each lookup joins them afresh, so a
 * change of language shows on the next call. kGlobMesFields gives the section and key of each
 * TGlobMes slot: LoadEventTexts fills the slots in that order, and EventCodeText finds a code's
 * slot by a linear scan. EventPlaceText names where an event happened: a registry path when the
 * kind has one, otherwise a language text.
 */
#include "uLangUtils.h"
#include "qvWideText.h"

#include <windows.h>

#include <mutex>
#include <vector>

#include "qvFiles.h"
#include "qvHandles.h"
#include "uCommonUtils.h"
#include "uGuiUtils.h"
#include "uReportEvent.h"
#include "uTrayApplication.h"

namespace {

// This text is returned for a missing file, section or key, and it is also passed as the profile
// default, so a missing key inside an existing section reads the same.
constexpr const char* kMissingText = "error";

}  // namespace

// Entry i supplies slot i of TGlobMes::Texts, so reordering the entries moves texts between codes.
// The three machine Run kinds carry their 64-bit kinds as OtherCode, so both kinds find one text.
const std::array<TGlobMesField, kGlobMesCount> kGlobMesFields = {{
    {evmDelete, 0, kLangGlobal, "ev_delete"},
    {evmAdd, 0, kLangGlobal, "ev_add"},
    {evmChange, 0, kLangGlobal, "ev_change"},
    {evmSet, 0, kLangGlobal, "ev_set"},
    {evmUntrusted, 0, kLangGlobal, "ev_un_trusted"},
    {evmNotCopied, 0, kLangGlobal, "ev_not_copy"},
    {evmProxyOn, 0, kLangGlobal, "ev_proxy_on"},
    {evmProxyOff, 0, kLangGlobal, "ev_proxy_off"},
    {evmProxyChangeLocal, 0, kLangGlobal, "ev_proxy_change_local"},
    {evmProxyChangeServer, 0, kLangGlobal, "ev_proxy_change_server"},
    {evmBlockTaskmgr, 0, kLangGlobal, "ev_block_taskmgr"},
    {evmBlockRegedit, 0, kLangGlobal, "ev_block_regedit"},
    {evmHijack, 0, kLangGlobal, "ev_hijack"},
    {evmKillProcess, 0, kLangGlobal, "ev_kill_proc"},
    {evmAddFile, 0, kLangGlobal, "ev_add_file"},
    {evmMovedToJail, 0, kLangGlobal, "ev_moved_to_jail"},
    {evmErrorExt, 0, kLangGlobal, "ev_error_ext"},
    {evmDangerExt, 0, kLangGlobal, "ev_danger_ext"},
    {evmChangeFile, 0, kLangGlobal, "ev_change_file"},
    {evmDeleteFile, 0, kLangGlobal, "ev_del_file"},
    {evkWinlogonShell, 0, kLangGlobal, "es_winlogon_shell"},
    {evkWinlogonUserinit, 0, kLangGlobal, "es_winlogon_userinit"},
    {evkWinlogonGina, 0, kLangGlobal, "es_winlogon_gina"},
    {evkWinlogonTaskman, 0, kLangGlobal, "es_winlogon_taskman"},
    {evkWinlogonText, 0, kLangGlobal, "es_winlogon_text"},
    {evkWinlogonCaption, 0, kLangGlobal, "es_winlogon_caption"},
    {evkWinlogonUsrinit, 0, kLangGlobal, "es_winlogon_usrinit"},
    {evkKiller, 0, kLangGlobal, "es_killerbanner"},
    {evkJail, 0, kLangGlobal, "es_jail"},
    {evkChangeUserinit, 0, kLangGlobal, "es_change_userinit"},
    {evkChangeTaskmgr, 0, kLangGlobal, "es_change_taskmgr"},
    {evkChangeCtfmon, 0, kLangGlobal, "es_change_ctfmon"},
    {evkPoliciesShell, 0, kLangGlobal, "es_polices_shell"},
    {evkPoliciesCaption, 0, kLangGlobal, "es_polices_caption"},
    {evkPoliciesText, 0, kLangGlobal, "es_polices_text"},
    {evkHijackAll, 0, kLangGlobal, "ehjack_all"},
    {evkHijackTaskmgr, 0, kLangGlobal, "ehjack_taskmgr"},
    {evkHijackExplorer, 0, kLangGlobal, "ehjack_explorer"},
    {evkHijackRegedit, 0, kLangGlobal, "ehjack_regedit"},
    {evkUserWinlogonShell, 0, kLangGlobal, "eu_winlogon_shell"},
    {evkUserPoliciesShell, 0, kLangGlobal, "eu_polices_shell"},
    {evkUserBlockRegedit, 0, kLangGlobal, "eu_block_regedit"},
    {evkUserBlockTaskmgr, 0, kLangGlobal, "eu_block_taskmgr"},
    {evkRun, evkRun64, kLangGlobal, "es_arn_run"},
    {evkRunOnce, evkRunOnce64, kLangGlobal, "es_arn_runonce"},
    {evkRunOnceEx, evkRunOnceEx64, kLangGlobal, "es_arn_runonceex"},
    {evkPoliciesExplorerRun, 0, kLangGlobal, "es_arn_exprun"},
    {evkCommonStartup, 0, kLangGlobal, "es_arn_files"},
    {evkUserRun, 0, kLangGlobal, "eu_arn_run"},
    {evkUserRunOnce, 0, kLangGlobal, "eu_arn_runOne"},
    {evkUserPoliciesRun, 0, kLangGlobal, "eu_arn_exprun"},
    {evkUserStartup, 0, kLangGlobal, "eu_arn_files"},
    {evkUserRunValue, 0, kLangGlobal, "eu_arn_str_run"},
    {evkAppInitDlls, 0, kLangGlobal, "es_appinitdlls"},
    {evkMbr, 0, kLangGui, "es_change_mbr"},
    {evkHosts, 0, kLangGlobal, "es_hosts"},
    {evkUserLoadValue, 0, kLangGlobal, "eu_arn_str_load"},
}};

const char* LangSectionName(int section) { return LanguageSectionName(section); }

std::string GetCurrentLanguage()
{
    // The copy is made under the lock so that a concurrent SetCurrentLanguage cannot change the
    // string while it is being read.
    std::lock_guard<std::mutex> lock(TrayApp().Language.Lock);
    return TrayApp().Language.Current;
}

void SetCurrentLanguage(const std::string& fileName)
{
    std::lock_guard<std::mutex> lock(TrayApp().Language.Lock);
    TrayApp().Language.Current = fileName;
}

std::string LanguageFolder()
{
    std::lock_guard<std::mutex> lock(TrayApp().Language.Lock);
    // An empty folder falls back to ModuleFolder() at every call, so SetLanguageFolder with an
    // empty text restores the program's own folder.
    return TrayApp().Language.Folder.empty() ? ModuleFolder() : TrayApp().Language.Folder;
}

void SetLanguageFolder(const std::string& folder)
{
    std::lock_guard<std::mutex> lock(TrayApp().Language.Lock);
    // The folder is stored with a trailing backslash, so GetLangText can join folder and file name
    // by plain concatenation.
    TrayApp().Language.Folder = folder.empty() ? std::string() : IncludeTrailingBackslash(folder);
}

std::string GetLangText(int section, const std::string& key)
{
    const char* sectionName = LangSectionName(section);
    const std::string file = LanguageFolder() + GetCurrentLanguage();
    // An empty language names the bare folder, and an unknown section names
    // nothing: both read as missing.
    if (!*sectionName || key.empty() || !FileExistsW(AnsiToWide(file))) return kMissingText;
    std::vector<char> buffer(1024);
    for (;;) {
        DWORD got = GetPrivateProfileStringA(sectionName, key.c_str(), kMissingText, buffer.data(),
                                             static_cast<DWORD>(buffer.size()), file.c_str());
        // A cut text makes the call return size - 1. For example, with 1024 bytes a 1500-character
        // text gives 1023; 1024 is not below 1024, so the buffer doubles to 2048 and the read
        // repeats. A text of exactly 1023 characters also reads twice. Once the buffer reaches
        // 65536 bytes, the text is returned whether it was cut or not.
        if (got + 1 < buffer.size() || buffer.size() >= 65536) return std::string(buffer.data(), got);
        buffer.resize(buffer.size() * 2);
    }
}

std::string BarsToLineBreaks(std::string_view text)
{
    std::string result;
    result.reserve(text.size());
    for (char c : text) {
        // Each bar becomes two characters, so "a|b" gives the four characters a, CR, LF, b, and
        // the result may outgrow the reserved size.
        if (c == '|') result += "\r\n";
        else result += c;
    }
    return result;
}

void GetLanguageList(TStringList& list)
{
    list = ListLanguageFiles(LanguageFolder());
    std::string current;
    // The setting is asked of the service; when no reply comes, `current` stays empty and is
    // passed on as it is.
    ReadStrSetting("language", current);
    PutLanguageFirst(list, current);
}

void LoadEventTexts(TGlobMes& record)
{
    // Each slot is looked up on its own, so a missing key leaves "error" in that slot only.
    for (size_t i = 0; i < kGlobMesCount; ++i)
        record.Texts[i] = GetLangText(kGlobMesFields[i].Section, kGlobMesFields[i].Key);
}

std::string EventCodeText(const TGlobMes& record, int code)
{
    for (size_t i = 0; i < kGlobMesCount; ++i)
        if (kGlobMesFields[i].Code == code || (kGlobMesFields[i].OtherCode != 0 && kGlobMesFields[i].OtherCode == code))
            return record.Texts[i];
    return IntToStr(code);
}

std::string EventCodeText(int code) { return EventCodeText(TrayApp().Language.Texts, code); }

bool EventRegistryPlace(int kind, bool win64, std::string& place)
{
    static const char* const kWinlogon = "HKLM\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon\\";
    static const char* const kWinlogonValues[] = {"Shell", "Userinit", "GinaDLL", "Taskman", "LegalNoticeText",
                                                  "LegalNoticeCaption", "usrinit"};
    static const char* const kPolicies = "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Policies\\System\\";
    static const char* const kRunKeys[] = {"Run", "RunOnce", "RunOnceEx"};
    const std::string machineRun = "HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\";
    const std::string machineRun32 = "HKLM\\SOFTWARE\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\";
    const std::string userRun = "HKCU\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\";
    const std::string userWindows = "HKCU\\Software\\Microsoft\\Windows NT\\CurrentVersion\\Windows\\";
    const std::string userPolicies = "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Policies\\System\\";

    // These kinds index kWinlogonValues by their offset from evkWinlogonShell, so they must stay
    // consecutive and in this order; evkWinlogonShell + 2 gives "GinaDLL".
    if (kind >= evkWinlogonShell && kind <= evkWinlogonUsrinit) {
        place = std::string(kWinlogon) + kWinlogonValues[kind - evkWinlogonShell];
        return true;
    }
    switch (kind) {
    case evkPoliciesShell: place = std::string(kPolicies) + "Shell"; return true;
    case evkPoliciesCaption: place = std::string(kPolicies) + "LegalNoticeCaption"; return true;
    case evkPoliciesText: place = std::string(kPolicies) + "LegalNoticeText"; return true;
    case evkRun:
    case evkRunOnce:
    // The index (kind - evkRun) / 2 picks the key name, so evkRunOnce and evkRunOnceEx must sit 2
    // and 4 above evkRun; evkRun + 2 gives index 1, "RunOnce". On a 64-bit system these kinds name
    // the Wow6432Node key, while the ...64 kinds below always name the native one.
    case evkRunOnceEx: place = (win64 ? machineRun32 : machineRun) + kRunKeys[(kind - evkRun) / 2]; return true;
    case evkRun64:
    case evkRunOnce64:
    case evkRunOnceEx64: place = machineRun + kRunKeys[(kind - evkRun64) / 2]; return true;
    case evkPoliciesExplorerRun: place = "HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Policies\\Explorer\\Run"; return true;
    case evkAppInitDlls: place = "HKLM\\Software\\Microsoft\\Windows NT\\CurrentVersion\\Windows\\AppInitDlls"; return true;
    case evkUserRun: place = userRun + "Run"; return true;
    case evkUserRunOnce: place = userRun + "RunOnce"; return true;
    case evkUserPoliciesRun: place = "HKCU\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Policies\\Explorer\\Run"; return true;
    case evkUserRunValue: place = userWindows + "Run"; return true;
    case evkUserLoadValue: place = userWindows + "Load"; return true;
    case evkUserWinlogonShell: place = "HKCU\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon\\Shell"; return true;
    case evkUserPoliciesShell: place = "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Policies\\System\\Shell"; return true;
    case evkUserBlockRegedit: place = userPolicies + "DisableRegistryTools"; return true;
    case evkUserBlockTaskmgr: place = userPolicies + "DisableTaskMgr"; return true;
    // For any other kind, `place` is left untouched.
    default: return false;
    }
}

void EventPlaceText(int kind, std::string& text)
{
    // A registry place wins; the language table below is consulted only for kinds that have none.
    if (EventRegistryPlace(kind, IsWin64System(), text)) return;
    // Kinds with no registry place are named by a text of their own.
    static const struct {
        int Kind;
        int Section;
        const char* Key;
    } kPlaceTexts[] = {
        {evkKiller, kLangGui, "es_killerbanner"},
        {evkJail, kLangGui, "es_jail"},
        {evkMbr, kLangGui, "es_change_mbr"},
        {evkChangeUserinit, kLangGui, "es_change_userinit"},
        {evkChangeTaskmgr, kLangGui, "es_change_taskmgr"},
        {evkChangeCtfmon, kLangGui, "es_change_ctfmon"},
        {evkHijackAll, kLangGui, "ehjack_all"},
        {evkHijackTaskmgr, kLangGui, "ehjack_taskmgr"},
        {evkHijackExplorer, kLangGui, "ehjack_explorer"},
        {evkHijackRegedit, kLangGui, "ehjack_regedit"},
        {evkCommonStartup, kLangGui, "es_arn_files"},
        {evkUserStartup, kLangGui, "eu_arn_files"},
        {evkHosts, kLangGlobal, "es_hosts"},
    };
    // Most of these entries read the gui section, while kGlobMesFields reads most of the same keys
    // from global, so for most of these kinds the place text and the event text come from
    // different sections.
    for (const auto& place : kPlaceTexts)
        if (place.Kind == kind) {
            // GetLangText gives "error" for a missing key, so a kind listed here always overwrites
            // `text`.
            text = GetLangText(place.Section, place.Key);
            return;
        }
}
