#include "uServiceUtils.h"

#include <functional>
#include <map>
#include <mutex>
#include <set>

#include "RegistryUtils.h"
#include "qvHandles.h"
#include "qvProtocol.h"
#include "qvStrings.h"
#include "qvWideText.h"
#include "uLogThread.h"

namespace {

// A value that exists but could not be read as a number (a text "1" for a
// switch, say) works as off: the log says so, once per value and run, or the
// user would never learn why a guard stays idle.
void NoteUnreadableSetting(TRegEngine& rec, const std::string& readsAs)
{
    static std::mutex lock;
    static std::set<std::string> noted;
    if (rec.Error == 0) return;
    TRegEngine probe = SettingRef(rec.Value);
    if (!RegValueExists(probe)) return;  // missing: the ordinary default, no word
    {
        std::lock_guard<std::mutex> guard(lock);
        if (!noted.insert(LowerCase(rec.Value)).second) return;
    }
    WriteServiceLog("Настройка \"" + rec.Value + "\" неверного типа, читается как " + readsAs);
}

// The switches as last read. The guards ask for several on every pass, and a
// locker rewriting its value in a loop sets off a pass each time. What is
// kept goes whenever the settings key signals a change, or a key is made or
// deleted beside it (a deleted key signals nothing under Wine, and one made
// anew under the same name is another key): a switch turned off counts from
// the next read on. While the key cannot be watched, every read goes to the
// registry.
class TSettingsCache {
public:
    // The values of `names` (`kind` tells the readings of one name apart),
    // with one look at the watch; `read` reads one for which nothing is kept.
    std::vector<int32_t> Get(const std::vector<std::string>& names, char kind,
                             const std::function<int32_t(const std::string&)>& read)
    {
        std::vector<int32_t> values(names.size());
        std::vector<size_t> unknown;
        uint64_t generation = 0;
        {
            std::lock_guard<std::mutex> guard(lock_);
            const bool fresh = Fresh();
            for (size_t i = 0; i < names.size(); ++i) {
                auto found = fresh ? values_.find(kind + LowerCase(names[i])) : values_.end();
                if (found != values_.end())
                    values[i] = found->second;
                else
                    unknown.push_back(i);
            }
            generation = generation_;
        }
        if (unknown.empty()) return values;
        for (size_t i : unknown) values[i] = read(names[i]);
        std::lock_guard<std::mutex> guard(lock_);
        // A change seen by another reader meanwhile: what was read may be older.
        if (watched_ && generation == generation_)
            for (size_t i : unknown) values_[kind + LowerCase(names[i])] = values[i];
        return values;
    }

private:
    // Under the lock: whether what is kept still holds. A signal, or a watch
    // that could not be looked at, drops it and watches anew.
    bool Fresh()
    {
        if (watched_) {
            HANDLE events[2] = {changed_.Get(), neighbours_.Get()};
            if (WaitForMultipleObjects(2, events, FALSE, 0) == WAIT_TIMEOUT) return true;
        }
        values_.clear();
        ++generation_;
        watched_ = Watch();
        return watched_;
    }

    // Armed from whichever thread reads: on Windows a thread that ends
    // signals its watch, which is then armed anew by the next reader.
    bool Watch()
    {
        const std::string key = kSettingsKey;
        settings_.Reset();
        parent_.Reset();
        changed_.Reset(CreateEventA(nullptr, FALSE, FALSE, nullptr));
        neighbours_.Reset(CreateEventA(nullptr, FALSE, FALSE, nullptr));
        return changed_ && neighbours_ &&
               RegOpenKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_NOTIFY, settings_.Put()) == ERROR_SUCCESS &&
               RegOpenKeyExA(HKEY_LOCAL_MACHINE, key.substr(0, key.rfind('\\')).c_str(), 0, KEY_NOTIFY,
                             parent_.Put()) == ERROR_SUCCESS &&
               RegNotifyChangeKeyValue(settings_.Get(), TRUE, REG_NOTIFY_CHANGE_NAME | REG_NOTIFY_CHANGE_LAST_SET,
                                       changed_.Get(), TRUE) == ERROR_SUCCESS &&
               RegNotifyChangeKeyValue(parent_.Get(), FALSE, REG_NOTIFY_CHANGE_NAME, neighbours_.Get(), TRUE) ==
                   ERROR_SUCCESS;
    }

    std::mutex lock_;
    bool watched_ = false;
    uint64_t generation_ = 0;  // counts the drops
    std::map<std::string, int32_t> values_;
    UniqueRegKey settings_, parent_;
    UniqueHandle changed_, neighbours_;
};

// Never freed: a guard thread given up at the stop may still read a setting
// while the process ends.
TSettingsCache& Settings()
{
    static TSettingsCache* cache = new TSettingsCache;
    return *cache;
}

int32_t ReadBoolSetting(const std::string& name)
{
    TRegEngine rec = SettingRef(name);
    const bool value = ReadRegBool(rec);
    NoteUnreadableSetting(rec, "выключенная");
    return value ? 1 : 0;
}

}  // namespace

bool ReadSettingBool(const std::string& name) { return Settings().Get({name}, 'b', ReadBoolSetting)[0] != 0; }

std::vector<bool> ReadSettingBools(const std::vector<std::string>& names)
{
    const std::vector<int32_t> values = Settings().Get(names, 'b', ReadBoolSetting);
    return std::vector<bool>(values.begin(), values.end());
}

int32_t ReadSettingInt(const std::string& name)
{
    return Settings().Get({name}, 'i', [](const std::string& one) {
        TRegEngine rec = SettingRef(one);
        const int32_t value = ReadRegInteger(rec);
        NoteUnreadableSetting(rec, "-1");
        return value;
    })[0];
}

std::string ReadSettingString(const std::string& name)
{
    TRegEngine rec = SettingRef(name);
    return WideToAnsi(ReadRegText(rec));
}

bool IsWritableSettingName(const std::string& name)
{
    // The service's own values (the trust list, the reference digests) are
    // written only by the service itself, never by name.
    static const char* const kNames[] = {
        "All_userinit", "All_shell", "All_gina", "All_taskman", "All_message", "All_parazite", "All_polices_shell",
        "User_shell", "User_PoliceShell", "hijack_all", "hijack_taskman", "appinitdlls", "file_userinit",
        "file_taskman", "arn_all_folder", "arn_user_folder", "arn_all_reg", "arn_user_reg", "arn_all_run",
        "arn_all_runonce", "arn_all_runonceex", "arn_all_polices", "arn_user_run", "arn_user_runonce",
        "arn_user_polices", "arn_user_ntrun", "arn_user_ntload", "arn_use_trustlist", "mbr_guard", "hosts_guard",
        "hosts_default", "hosts_change", "hosts_delete", "kb_cross", "kb_f12", "show_tray_icon", "show_tray_warn",
        "setting_protect", "splash", "password", "language", "message", "User_load", "Polices_Taskmgr",
        "Polices_Regedit", "file_userinit_cache", "file_taskman_cache", "arn_close_thread", "arn_disable_cmd",
        "user_proxy", "proxy_enabled", "protect_proxy", "vm_prog", "vm_cd", "view_mess", "proxy_server",
        "proxy_local", "OEMinfo", "OEMurl"};
    for (const char* known : kNames)
        if (SameText(name, known)) return true;
    return false;
}

bool IsFirstRun()
{
    TRegEngine rec = SettingRef("");
    TWideList names;
    GetRegValueNames(rec, names);
    if (names.size() < 30) return true;
    rec.Value = "hosts_guard";
    return !RegValueExists(rec);
}

void TellTrayRefresh() { SendToMailSlot(proto::ToTray(proto::kExplorerCheck), kTraySlot); }

void LogSettingNotWritten(const TRegEngine& rec)
{
    WriteServiceLog("Настройка \"" + rec.Value + "\" не записана (" + RegErrorText(rec) + ")");
}

void DumpMessage(const TMSlotMessage& message) { WriteServiceLog(MessageRecordText(message)); }

bool ReplyToRequester(const TMSlotMessage& message)
{
    const std::string slot = message.Mess1.Str();
    if (!IsReplySlotName(slot)) return false;
    return SendReply(message, slot);
}
