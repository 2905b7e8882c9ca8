#pragma once
// Registry access of the service: a registry key class with 64-bit-view opens
// and multi-string values, and one-shot functions that open a key, do one
// thing, close it and never pass a registry error on: TRegEngine.Error holds
// the Windows error of the call that failed.
#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "qvErrors.h"
#include "qvHandles.h"
#include "qvStrings.h"

enum : uint8_t { kRootHKLM = 0, kRootHKCU = 1, kRootHKU = 2, kRootHKCC = 3 };

// Which registry view a call works in: the process's own (the 32-bit view in
// a 32-bit program on 64-bit Windows), or the 64-bit view (KEY_WOW64_64KEY),
// where a 32-bit program reaches what 64-bit programs see.
enum class RegView : uint8_t { Default, Key64 };

struct TRegEngine {
    uint8_t Root = kRootHKLM;
    std::string Key;
    std::string Value;  // empty names the key's unnamed value
    // The Windows error (ERROR_...) of the last call's failure, 0 when it did
    // what it was asked. Reading a text, a list or a name list, or asking
    // whether something exists, finds nothing without an error when the key
    // or value is missing.
    int32_t Error = 0;
};

// The error of a call refused because it met a registry link (as
// ERROR_STOPPED_ON_SYMLINK, which the SDK headers of old lack).
constexpr LONG kStoppedOnLink = 681;

// The settings key of the system.
constexpr const char* kSettingsKey = "SOFTWARE\\Quorvane";
// "(Defаult)": how a listing shows the unnamed value (the fourth letter is the
// Cyrillic а, byte 0xE0 in code page 1251).
extern const char* const kDefaultValueName;

// A registry key class in the manner of the ordinary one: a root, one current
// key, an access mask for later opens. Nothing here throws: every call that
// can fail answers with a result the caller must use (a bool, or a value that
// is empty, 0 or -1 on failure), and LastError() keeps the Windows error of the
// last registry call of any method (ERROR_DATATYPE_MISMATCH for a value of
// another type).
class TRegistryEx {
public:
    TRegistryEx();
    ~TRegistryEx();
    TRegistryEx(const TRegistryEx&) = delete;
    TRegistryEx& operator=(const TRegistryEx&) = delete;

    void SetRootKey(HKEY root);
    HKEY RootKey() const { return root_; }
    HKEY CurrentKey() const { return current_; }
    const std::string& CurrentPath() const { return currentPath_; }
    REGSAM Access() const { return access_; }
    LONG LastError() const { return lastError_; }
    void SetAccess(REGSAM access) { access_ = access; }

    [[nodiscard]] bool OpenKey(const std::string& path, bool canCreate, RegView view = RegView::Default);
    [[nodiscard]] bool OpenKeyReadOnly(const std::string& path, RegView view = RegView::Default);
    // Opens (or creates) the key one level at a time from the root, never
    // following a registry link: false when any key on the way, or the key
    // itself, is a link. For keys a user can write, which a program with
    // system rights must not be led out of.
    [[nodiscard]] bool OpenKeyWithoutLinks(const std::string& path, bool canCreate, RegView view);
    [[nodiscard]] bool KeyExists(const std::string& path);
    [[nodiscard]] bool ValueExists(const std::string& name);
    // "" when the value is missing, empty or unreadable (LastError() tells which).
    [[nodiscard]] std::string ReadString(const std::string& name);
    // 0 when the value cannot be read as a number (LastError() tells why).
    [[nodiscard]] int32_t ReadInteger(const std::string& name);
    [[nodiscard]] bool ReadBool(const std::string& name);
    [[nodiscard]] bool WriteString(const std::string& name, const std::string& value);
    // REG_EXPAND_SZ: environment strings are left for the reader to expand.
    [[nodiscard]] bool WriteExpandString(const std::string& name, const std::string& value);
    [[nodiscard]] bool WriteInteger(const std::string& name, int32_t value);
    [[nodiscard]] bool WriteBool(const std::string& name, bool value);
    // Deletes the key and every key below it, each opened as itself: a
    // registry link met (the key itself or one below it) is left, and so are
    // the keys above it; false then, LastError() kStoppedOnLink.
    [[nodiscard]] bool DeleteKey(const std::string& path);
    [[nodiscard]] bool DeleteValue(const std::string& name);
    // The names of the current key's values / subkeys; false (the list as far
    // as it got) when there is no current key or the listing failed.
    [[nodiscard]] bool GetValueNames(TStringList& list);
    [[nodiscard]] bool GetKeyNames(TStringList& list);
    [[nodiscard]] int32_t GetDataSize(const std::string& name);  // -1 when it cannot be queried
    [[nodiscard]] bool WriteMultiSz(const std::string& name, const TStringList& list);
    // False, the list untouched, when there is nothing to read or the value is
    // no list; a missing value gives ERROR_FILE_NOT_FOUND.
    [[nodiscard]] bool ReadMultiSz(const std::string& name, TStringList& list);
    static bool IsRelativeKey(const std::string& path);
    void CloseKey();

private:
    bool OpenWithAccess(const std::string& path, bool canCreate, REGSAM access);
    HKEY BaseFor(const std::string& path, std::string& subPath) const;
    bool Took(LONG rc);        // keeps rc as LastError(); true for success
    LONG NoKeyError() const;  // why there is no current key
    bool SetValue(const std::string& name, DWORD type, const void* data, size_t size);
    bool ListNames(TStringList& list, bool keys);

    HKEY root_ = HKEY_CURRENT_USER;
    HKEY current_ = nullptr;
    std::string currentPath_;
    REGSAM access_ = KEY_ALL_ACCESS;
    LONG lastError_ = ERROR_SUCCESS;
};

HKEY GetRootKey(TRegEngine& rec);  // nullptr for an unknown Root
// A key opened as itself (REG_OPTION_OPEN_LINK) that is a registry link: it
// holds its target in the REG_LINK value "SymbolicLinkValue".
bool IsRegistryLink(HKEY key);
// Whether the key named by rec is itself a registry link (keys on the way to
// it are followed as any open follows them).
bool IsRegistryLinkAt(TRegEngine& rec, RegView view = RegView::Default);

// A user's key (under HKU or HKCU) that is itself a registry link, removed as
// a link: opened as itself (REG_OPTION_OPEN_LINK) below a parent reached
// without links, and deleted through that handle (NtDeleteKey), so the key it
// points to stays untouched. RegDeleteKey would delete the target instead.
// Machine keys are never touched. target tells where the link pointed; a
// failed removal keeps its error in rec.Error.
enum class TLinkRemoval { NotALink, Removed, Failed };
TLinkRemoval RemoveUserKeyLink(TRegEngine& rec, std::string& target);

// Writes and deletes under a user's root (HKU, HKCU) open the key with
// OpenKeyWithoutLinks: a key that is, or lies below, a registry link is left
// alone and the call fails (rec.Error kStoppedOnLink) instead of writing where
// the link points. Writes and deletes return whether they took.

// One call per operation, in the view asked for (the process's own by default).
bool RegKeyExists(TRegEngine& rec, RegView view = RegView::Default);
int32_t ReadRegInteger(TRegEngine& rec);
// The key and all below it; the recursion stops at a registry link, which
// stays with the keys above it (false, rec.Error kStoppedOnLink). Under a
// user's root the keys on the way must not be links either.
[[nodiscard]] bool DeleteRegKey(TRegEngine& rec);
bool ReadRegBool(TRegEngine& rec);
void GetRegKeyNames(TRegEngine& rec, TStringList& list, RegView view = RegView::Default);
[[nodiscard]] bool WriteRegExpandString(TRegEngine& rec, const std::string& value, RegView view = RegView::Default);
[[nodiscard]] bool WriteRegInteger(TRegEngine& rec, int32_t value);
[[nodiscard]] bool WriteRegBool(TRegEngine& rec, bool value);
void ReadRegMultiString(TRegEngine& rec, TStringList& list);
[[nodiscard]] bool WriteRegMultiString(TRegEngine& rec, const TStringList& list);

// Text values (REG_SZ, REG_EXPAND_SZ read as stored) and value names travel
// wide, through the W API: what a user or a locker wrote, in any script, is
// read, moved and written back as it is stored. Each call names its value in
// one of two ways:
//   - without a name, rec.Value: the system's own ASCII names ("Shell",
//     SettingRef("All_shell")), which stay plain text at the call;
//   - with a name, that name as stored ("" is the unnamed value; rec.Value is
//     not used): a name listed from the key or given by a user.
// rec.Value stays narrow because the fixed names are ASCII and are also what
// log lines and records print; a wide name comes only from the registry or a
// user and is passed on as it came.
// A missing key or value reads as "" / false with rec.Error 0 (deleting it
// fails with ERROR_FILE_NOT_FOUND); a value of another type reads as "" with
// ERROR_DATATYPE_MISMATCH.
using TWideList = std::vector<std::wstring>;
std::wstring ReadRegText(TRegEngine& rec, RegView view = RegView::Default);
std::wstring ReadRegText(TRegEngine& rec, const std::wstring& name, RegView view = RegView::Default);
[[nodiscard]] bool WriteRegText(TRegEngine& rec, const std::wstring& text, RegView view = RegView::Default);
[[nodiscard]] bool WriteRegText(TRegEngine& rec, const std::wstring& name, const std::wstring& text,
                                RegView view = RegView::Default);
// A guard's repair in one step, through one key handle: the text of
// rec.Value read as ReadRegText reads it and, when it is not `expected`
// (ignoring case, as SameTextW), `expected` written in its place as REG_SZ.
// The key is opened once for both under a write's rules (made when missing;
// under a user's root never through a link); a key that cannot be opened so is
// still read, and the write fails with the open's error. rec.Error holds the
// write's error when one was tried, the read's otherwise.
struct TRegTextRepair {
    std::wstring Old;       // as read: "" for a missing value or one of another type
    bool Differed = false;  // Old was not the expected text
    bool Replaced = false;  // and the expected text was written
};
[[nodiscard]] TRegTextRepair ReplaceRegText(TRegEngine& rec, const std::wstring& expected,
                                            RegView view = RegView::Default);
bool RegValueExists(TRegEngine& rec, RegView view = RegView::Default);
bool RegValueExists(TRegEngine& rec, const std::wstring& name, RegView view = RegView::Default);
[[nodiscard]] bool DeleteRegValue(TRegEngine& rec, RegView view = RegView::Default);
[[nodiscard]] bool DeleteRegValue(TRegEngine& rec, const std::wstring& name, RegView view = RegView::Default);
// The key's value names as stored (the unnamed value is "").
void GetRegValueNames(TRegEngine& rec, TWideList& list, RegView view = RegView::Default);

// Blocks until something changes in the key or below it. False at once when
// the key cannot be opened for notification; false also when stopEvent (if
// given) is signalled first, so a watcher can be ended without killing it.
bool WaitForKeyChange(TRegEngine& rec, RegView view, HANDLE stopEvent = nullptr);
// The two steps of that wait, for a watcher that keeps its key open: open the
// key for notification (none when it is missing), and ask for its next change
// (subtree, filter 15, asynchronous, signalling the event).
UniqueRegKey OpenKeyForNotification(TRegEngine& rec, RegView view);
bool ArmKeyNotification(HKEY key, HANDLE event);
// Whether the open key has been deleted (a key of that name made since is another key).
bool IsKeyDeleted(HKEY key);

// The user whose keys these are: the first part of a path under HKEY_USERS
// ("S-1-5-21-..."). Empty for any other root: such a key names no user.
std::string KeyOwnerSid(const TRegEngine& key);

// "ошибка Windows <code> (<system text>)" for rec.Error, for a log line.
std::string RegErrorText(const TRegEngine& rec);

// Shorthand for the settings under HKLM "SOFTWARE\Quorvane".
TRegEngine SettingRef(const std::string& valueName);
