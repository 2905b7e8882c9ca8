/*
 * Tests the registry helpers that take a TRegEngine record (root, key path, value name and an
 * Error field), and the TRegistryEx key class, against real keys. Each fixture case works below
 * its own path under HKCU. Ref builds records for that path, SetRaw and GetRaw reach the stored
 * bytes through the plain API, and each check compares a helper's return value, the Error it left
 * and the raw data. Keys made outside that path, under HKLM or through registry links, are deleted
 * by the case that made them, since TearDown only removes the case's own tree. Waiter runs
 * WaitForKeyChange on a detached thread so a case can make changes while it waits.
 */
#include <gtest/gtest.h>

#include <aclapi.h>

#include <atomic>
#include <memory>
#include <thread>
#include <tuple>

#include "RegistryUtils.h"
#include "TestSupport.h"
#include "qvHandles.h"
#include "qvWideText.h"

namespace {

// Every case works below a key of its own in HKCU, removed afterwards.
class Registry : public ::testing::Test {
protected:
    // Builds the case's key path from the test name and a running number. For example, the first
    // case to run is "Software\QvRegTest\IntegersAndBooleans0", and the next case gets suffix 1.
    void SetUp() override
    {
        // The static counter is shared by every case of the fixture and is never reset, so a
        // second run of the same test in one process gets a fresh path.
        static int counter = 0;
        base_ = "Software\\QvRegTest\\" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) +
                std::to_string(counter++);
    }
    // RegDeleteTreeA removes base_ with every key and value below it, and its result is ignored. A
    // case that wrote nothing leaves nothing to delete.
    void TearDown() override { RegDeleteTreeA(HKEY_CURRENT_USER, base_.c_str()); }

    // An empty sub names base_ itself. root defaults to HKCU, and a case passes an unknown root
    // such as 7 to test the failure path.
    TRegEngine Ref(const std::string& sub, const std::string& value, uint8_t root = kRootHKCU) const
    {
        TRegEngine rec;
        rec.Root = root;
        rec.Key = sub.empty() ? base_ : base_ + "\\" + sub;
        rec.Value = value;
        // 77 matches no code that any check expects, so a check for Error 0 only passes if the
        // helper wrote Error.
        rec.Error = 77;  // every call must reset it
        return rec;
    }
    // Stores raw data the way other software might.
    void SetRaw(const std::string& sub, const std::string& value, DWORD type, const std::string& data) const
    {
        UniqueRegKey key;
        // An ASSERT in a void helper only returns from the helper. The calling case goes on and
        // fails later at its own checks.
        ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, Ref(sub, "").Key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                  key.Put(), nullptr),
                  ERROR_SUCCESS);
        // The byte count is taken as given, so callers spell out every NUL themselves. For
        // example, "12\0" with size 3 stores two digits and one terminator.
        ASSERT_EQ(RegSetValueExA(key.Get(), value.c_str(), 0, type, reinterpret_cast<const BYTE*>(data.data()),
                                 static_cast<DWORD>(data.size())),
                  ERROR_SUCCESS);
    }
    // view is OR-ed into KEY_READ, for example KEY_WOW64_64KEY. Returns false when either the key
    // or the value is missing.
    bool GetRaw(const std::string& sub, const std::string& value, DWORD& type, std::string& data,
                REGSAM view = 0) const
    {
        UniqueRegKey key;
        if (RegOpenKeyExA(HKEY_CURRENT_USER, Ref(sub, "").Key.c_str(), 0, KEY_READ | view, key.Put()) != ERROR_SUCCESS)
            return false;
        // Data larger than 1024 bytes makes the query fail, so GetRaw reports false. The cases
        // store only short data.
        char buffer[1024];
        DWORD size = sizeof(buffer);
        if (RegQueryValueExA(key.Get(), value.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size) !=
            ERROR_SUCCESS)
            return false;
        // size is the stored byte count, including any NULs. The ANSI query returns text as single
        // bytes, so it compares equal to narrow literals with explicit NULs.
        data.assign(buffer, size);
        return true;
    }
    // Goes through RegKeyExists itself, with the default HKCU root of Ref.
    bool KeyPresent(const std::string& sub) const
    {
        TRegEngine rec = Ref(sub, "");
        return RegKeyExists(rec);
    }

    // Relative to HKCU and without a leading backslash.
    std::string base_;
};

TEST_F(Registry, IntegersAndBooleans)
{
    // For a missing key, both readers return their empty result (-1 or false) and set
    // ERROR_FILE_NOT_FOUND.
    TRegEngine missing = Ref("absent", "n");
    EXPECT_EQ(ReadRegInteger(missing), -1);
    EXPECT_EQ(missing.Error, ERROR_FILE_NOT_FOUND);
    EXPECT_FALSE(ReadRegBool(missing));
    EXPECT_EQ(missing.Error, ERROR_FILE_NOT_FOUND);

    TRegEngine n = Ref("k", "n");
    // A negative number round-trips, so the stored DWORD is read back as signed.
    WriteRegInteger(n, -123456);
    EXPECT_EQ(n.Error, 0);
    EXPECT_EQ(ReadRegInteger(n), -123456);
    EXPECT_EQ(n.Error, 0);

    TRegEngine b = Ref("k", "b");
    WriteRegBool(b, true);
    DWORD type = 0;
    std::string data;
    ASSERT_TRUE(GetRaw("k", "b", type, data));
    EXPECT_EQ(type, static_cast<DWORD>(REG_DWORD));
    // A true bool is stored as the REG_DWORD 1, in four little-endian bytes.
    EXPECT_EQ(data, std::string("\1\0\0\0", 4));
    EXPECT_TRUE(ReadRegBool(b));
    WriteRegBool(b, false);
    EXPECT_FALSE(ReadRegBool(b));
    EXPECT_EQ(b.Error, 0);
    // Writing an integer over the bool value checks that ReadRegBool treats any non-zero DWORD as
    // true, not just 1.
    WriteRegInteger(b, 5);
    EXPECT_TRUE(ReadRegBool(b)) << "any non-zero integer reads as true";

    TRegEngine notMissingValue = Ref("k", "absent");
    EXPECT_EQ(ReadRegInteger(notMissingValue), -1) << "missing value in an existing key";
    EXPECT_EQ(notMissingValue.Error, ERROR_FILE_NOT_FOUND);

    // REG_SZ "12" is not parsed as a number. Integer and bool reads accept only DWORD data.
    SetRaw("k", "text", REG_SZ, std::string("12\0", 3));
    TRegEngine text = Ref("k", "text");
    EXPECT_EQ(ReadRegInteger(text), -1);
    EXPECT_EQ(text.Error, ERROR_DATATYPE_MISMATCH);
    // Nine digits plus a NUL make 10 bytes, which is more than the 4 of a DWORD. The read still
    // fails as a type mismatch and not as a size error.
    SetRaw("k", "long", REG_SZ, std::string("123456789\0", 10));
    TRegEngine longText = Ref("k", "long");
    EXPECT_FALSE(ReadRegBool(longText));
    EXPECT_EQ(longText.Error, ERROR_DATATYPE_MISMATCH) << "too long for a number, and no number";
}

TEST_F(Registry, Strings)
{
    TRegEngine s = Ref("k", "s");
    WriteRegText(s, L"C:\\x y\\z.exe");
    EXPECT_EQ(s.Error, 0);
    EXPECT_EQ(ReadRegText(s), L"C:\\x y\\z.exe");
    EXPECT_EQ(s.Error, 0);
    DWORD type = 0;
    std::string data;
    ASSERT_TRUE(GetRaw("k", "s", type, data));
    EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
    // "C:\x y\z.exe" is 12 characters, and with its NUL that makes 13 bytes.
    EXPECT_EQ(data, std::string("C:\\x y\\z.exe\0", 13)) << "text and its NUL";

    // Unlike the integer readers, a missing key or value gives an empty text with Error 0.
    TRegEngine missing = Ref("absent", "s");
    EXPECT_EQ(ReadRegText(missing), L"");
    EXPECT_EQ(missing.Error, 0) << "a missing key is no error for a text";
    TRegEngine missingValue = Ref("k", "nothing");
    EXPECT_EQ(ReadRegText(missingValue), L"");
    EXPECT_EQ(missingValue.Error, 0);

    TRegEngine dword = Ref("k", "d");
    WriteRegInteger(dword, 7);
    // A DWORD value is not turned into text: the reader returns empty and sets
    // ERROR_DATATYPE_MISMATCH.
    EXPECT_EQ(ReadRegText(dword), L"");
    EXPECT_EQ(dword.Error, ERROR_DATATYPE_MISMATCH);

    SetRaw("k", "exp", REG_EXPAND_SZ, std::string("%SystemRoot%\\a\0", 15));
    TRegEngine expand = Ref("k", "exp");
    EXPECT_EQ(ReadRegText(expand), L"%SystemRoot%\\a") << "read as stored, not expanded";
    // The stored data holds a second string after an inner NUL, and only the part before the first
    // NUL is returned.
    SetRaw("k", "nul", REG_SZ, std::string("ab\0cd\0", 6));
    TRegEngine nul = Ref("k", "nul");
    EXPECT_EQ(ReadRegText(nul), L"ab") << "the text ends at its first NUL";

    // An empty value name addresses the key's unnamed default value.
    TRegEngine unnamed = Ref("k", "");
    WriteRegText(unnamed, L"default");
    EXPECT_EQ(ReadRegText(unnamed), L"default");
    EXPECT_TRUE(RegValueExists(unnamed));
}

TEST_F(Registry, ReplaceTextWritesOnlyWhatDiffers)
{
    // The 15 bytes end in two NULs, because the count includes the literal's own terminator. The
    // read stops at the first NUL.
    SetRaw("k", "bad", REG_SZ, std::string("C:\\locker.exe\0", 15));
    SetRaw("k", "same", REG_EXPAND_SZ, std::string("explorer.EXE\0", 13));
    // Four 0x01 bytes form a REG_DWORD, which has no text, so Old comes back empty.
    SetRaw("k", "dword", REG_DWORD, std::string(4, '\1'));
    struct Case {
        std::string sub, value;
        std::wstring old;
        bool differs;
    };
    // Each row gives the text expected in Old and whether the stored text differs. "explorer.EXE"
    // in a REG_EXPAND_SZ counts as equal to "Explorer.exe", so the comparison ignores case and
    // accepts either text type.
    for (const Case& c : {Case{"k", "bad", L"C:\\locker.exe", true}, Case{"k", "same", L"explorer.EXE", false},
                          Case{"k", "missing", L"", true}, Case{"absent", "v", L"", true},
                          Case{"k", "dword", L"", true}}) {
        SCOPED_TRACE(c.sub + "\\" + c.value);
        TRegEngine rec = Ref(c.sub, c.value);
        const TRegTextRepair found = ReplaceRegText(rec, L"Explorer.exe");
        EXPECT_EQ(found.Old, c.old);
        EXPECT_EQ(found.Differed, c.differs);
        // In every row, Replaced equals Differed: with no link in the way, each difference is
        // written.
        EXPECT_EQ(found.Replaced, c.differs);
        EXPECT_EQ(rec.Error, 0);
        DWORD type = 0;
        std::string data;
        // GetRaw has to find the value even in the "absent" row, so the replace creates the
        // missing key as well as the value.
        ASSERT_TRUE(GetRaw(c.sub, c.value, type, data));
        if (c.differs) {
            EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
            EXPECT_EQ(data, std::string("Explorer.exe\0", 13));
        } else {
            // An equal value is not touched, so its type and letter case stay as stored.
            EXPECT_EQ(type, static_cast<DWORD>(REG_EXPAND_SZ)) << "an equal text stays as stored";
            EXPECT_EQ(data, std::string("explorer.EXE\0", 13));
        }
    }

    // A user's key that is a link is read through but never written through.
    TRegEngine victim;
    // The process id in the name keeps parallel test processes from sharing one victim key.
    victim.Key = "SOFTWARE\\QvReplaceLinkVictim" + std::to_string(GetCurrentProcessId());
    victim.Value = "v";
    ASSERT_TRUE(WriteRegText(victim, L"locker.exe"));
    // The link sits under base_ and points at the victim, so reads through base_\link land in the
    // victim key.
    ASSERT_TRUE(MakeRegistryLink(HKEY_CURRENT_USER, Ref("link", "").Key, victim.Key));
    TRegEngine link = Ref("link", "v");
    // The old text is read through the link, and the difference is found, but the write is
    // refused.
    const TRegTextRepair found = ReplaceRegText(link, L"Explorer.exe");
    EXPECT_EQ(found.Old, L"locker.exe");
    EXPECT_TRUE(found.Differed);
    EXPECT_FALSE(found.Replaced);
    EXPECT_EQ(link.Error, kStoppedOnLink);
    EXPECT_EQ(ReadRegText(victim), L"locker.exe");
    std::string target;
    // Removes the link key itself and leaves its target alone. TearDown does not reach the victim,
    // so the case deletes it here.
    EXPECT_EQ(RemoveUserKeyLink(link, target), TLinkRemoval::Removed);
    EXPECT_TRUE(DeleteRegKey(victim));
}

TEST_F(Registry, NamedValuesKeepAnyScript)
{
    // Neither code page 1251 nor 1252 holds both scripts: a trip through ANSI
    // would leave question marks in the name or the text.
    const std::wstring name = L"\x0417\x0430\x043F\x0443\x0441\x043A \x4E2D";
    const std::wstring text = L"C:\\\x043F\x0430\x043F\x043A\x0430\\\x4E2D.exe";
    TRegEngine rec = Ref("k", "plain");
    // In the three-argument form, name replaces rec.Value, which stays "plain" and is never
    // created by this call.
    ASSERT_TRUE(WriteRegText(rec, name, text)) << RegErrorText(rec);
    EXPECT_EQ(rec.Error, 0);
    EXPECT_TRUE(RegValueExists(rec, name));
    EXPECT_FALSE(RegValueExists(rec)) << "a given name is the one used, not rec.Value";
    EXPECT_EQ(rec.Error, 0);
    EXPECT_EQ(ReadRegText(rec, name), text);
    TWideList names;
    // The key holds only the named value, which confirms that the write did not also create
    // "plain".
    GetRegValueNames(rec, names);
    EXPECT_EQ(names, TWideList{name});

    // Without a name the call acts on rec.Value, in any script as well.
    ASSERT_TRUE(WriteRegText(rec, text));
    EXPECT_EQ(ReadRegText(rec, L"plain"), text);
    EXPECT_EQ(ReadRegText(rec), text);

    EXPECT_TRUE(DeleteRegValue(rec, name));
    EXPECT_FALSE(RegValueExists(rec, name));
    // After the delete, a read of the named value gives an empty text with Error 0. A second
    // delete reports ERROR_FILE_NOT_FOUND.
    EXPECT_EQ(ReadRegText(rec, name), L"");
    EXPECT_EQ(rec.Error, 0) << "a missing value reads as empty";
    EXPECT_FALSE(DeleteRegValue(rec, name));
    EXPECT_EQ(rec.Error, ERROR_FILE_NOT_FOUND);
    EXPECT_TRUE(RegValueExists(rec)) << "only the named value went";
}

TEST_F(Registry, ExistenceAndDeletion)
{
    TRegEngine v = Ref("a\\b", "v");
    // A missing value in a missing key is a plain false, with Error 0, not an error.
    EXPECT_FALSE(RegValueExists(v));
    EXPECT_EQ(v.Error, 0);
    // The write creates both missing levels, a and a\b, on its way.
    WriteRegInteger(v, 1);
    EXPECT_TRUE(RegValueExists(v));
    EXPECT_TRUE(KeyPresent("a"));
    EXPECT_TRUE(KeyPresent("a\\b"));
    EXPECT_FALSE(KeyPresent("a\\c"));

    EXPECT_TRUE(DeleteRegValue(v));
    EXPECT_EQ(v.Error, 0);
    EXPECT_FALSE(RegValueExists(v));
    EXPECT_FALSE(DeleteRegValue(v)) << "already gone";
    EXPECT_EQ(v.Error, ERROR_FILE_NOT_FOUND);

    TRegEngine elsewhere = Ref("new\\key", "v");
    // The delete of a value in a missing key creates that key, then reports that the value was not
    // found.
    EXPECT_FALSE(DeleteRegValue(elsewhere));
    EXPECT_EQ(elsewhere.Error, ERROR_FILE_NOT_FOUND);
    EXPECT_TRUE(KeyPresent("new\\key")) << "the delete creates the missing key";

    // a tree three levels deep with values on every level goes at once
    for (const char* sub : {"t\\x\\y", "t\\x\\z", "t\\w"}) {
        TRegEngine leaf = Ref(sub, "v");
        WriteRegText(leaf, AnsiToWide(sub));
    }
    TRegEngine top = Ref("t", "v");
    WriteRegText(top, L"top");
    TRegEngine tree = Ref("t", "");
    // A single call removes t with every level and value below it.
    EXPECT_TRUE(DeleteRegKey(tree));
    EXPECT_EQ(tree.Error, 0);
    EXPECT_FALSE(DeleteRegKey(tree)) << "already gone";
    EXPECT_EQ(tree.Error, ERROR_FILE_NOT_FOUND);
    EXPECT_FALSE(KeyPresent("t"));
    EXPECT_TRUE(KeyPresent("a")) << "siblings stay";
}

TEST_F(Registry, FailedWritesTellTheSystemsError)
{
    // A key below a volatile one must be volatile too: the system refuses the
    // ordinary key a write makes on its way.
    UniqueRegKey vol;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, Ref("vol", "").Key.c_str(), 0, nullptr, REG_OPTION_VOLATILE,
                              KEY_ALL_ACCESS, nullptr, vol.Put(), nullptr),
              ERROR_SUCCESS);
    TRegEngine below = Ref("vol\\sub", "v");
    EXPECT_FALSE(WriteRegText(below, L"x"));
    EXPECT_EQ(below.Error, ERROR_CHILD_MUST_BE_VOLATILE);
    EXPECT_FALSE(WriteRegInteger(below, 1));
    EXPECT_EQ(below.Error, ERROR_CHILD_MUST_BE_VOLATILE);
    EXPECT_FALSE(DeleteRegValue(below));
    EXPECT_EQ(below.Error, ERROR_CHILD_MUST_BE_VOLATILE);
    // The error text holds the numeric code, so a log line names the system error.
    EXPECT_NE(RegErrorText(below).find(std::to_string(ERROR_CHILD_MUST_BE_VOLATILE)), std::string::npos);
    TRegEngine in = Ref("vol", "v");
    EXPECT_TRUE(WriteRegText(in, L"x")) << "the volatile key itself takes values";
    EXPECT_EQ(in.Error, 0);
}

TEST_F(Registry, DeleteKeyStopsAtALink)
{
    const std::string victimKey = "SOFTWARE\\QvDeleteLinkVictim" + std::to_string(GetCurrentProcessId());
    TRegEngine victim;
    victim.Key = victimKey + "\\inner";
    victim.Value = "kept";
    ASSERT_TRUE(WriteRegText(victim, L"x"));
    TRegEngine victimRoot;
    victimRoot.Key = victimKey;

    // Under a user's root and under the machine's: a link below the key, the key
    // itself a link, and (for the user) a link on the way to the key.
    const std::string machineBase = "SOFTWARE\\QvDeleteLinkTest" + std::to_string(GetCurrentProcessId());
    // Runs the same steps under HKCU below base_ and under HKLM below machineBase. TearDown does
    // not remove the HKLM tree, so the final delete at the end of each pass does.
    for (const auto& [root, rootKey, base] : {std::tuple{kRootHKCU, HKEY_CURRENT_USER, base_},
                                              std::tuple{kRootHKLM, HKEY_LOCAL_MACHINE, machineBase}}) {
        SCOPED_TRACE(base);
        TRegEngine tree;
        tree.Root = root;
        for (const char* sub : {"\\t\\a\\deep", "\\t\\z"}) {
            tree.Key = base + sub;
            tree.Value = "v";
            ASSERT_TRUE(WriteRegText(tree, L"x"));
        }
        // Puts a link beside the branches a and z, so the tree delete meets it in the middle of
        // its walk.
        ASSERT_TRUE(MakeRegistryLink(rootKey, base + "\\t\\m", victimKey));
        tree.Key = base + "\\t";
        // The delete fails with kStoppedOnLink only after clearing the siblings a and z. Both t
        // and the link inside it are left.
        EXPECT_FALSE(DeleteRegKey(tree));
        EXPECT_EQ(tree.Error, kStoppedOnLink);
        EXPECT_EQ(ReadRegText(victim), L"x") << "nothing deleted through the link";
        TRegEngine link = tree;
        link.Key = base + "\\t\\m";
        EXPECT_TRUE(IsRegistryLinkAt(link)) << "the link stays";
        for (const char* gone : {"\\t\\a", "\\t\\z"}) {
            TRegEngine sibling = tree;
            sibling.Key = base + gone;
            EXPECT_FALSE(RegKeyExists(sibling)) << gone << ": the keys beside the link go";
        }
        EXPECT_TRUE(RegKeyExists(tree)) << "the key above the link stays";

        // Naming the link key directly is refused too, so nothing is deleted through it.
        EXPECT_FALSE(DeleteRegKey(link));
        EXPECT_EQ(link.Error, kStoppedOnLink);
        EXPECT_TRUE(IsRegistryLinkAt(link));
        EXPECT_EQ(ReadRegText(victim), L"x");

        if (root == kRootHKCU) {  // a user's key is never reached through a link on the way
            TRegEngine throughLink = link;
            // The path runs through the link into the victim's "inner" key. For a user's root,
            // this is refused before anything is deleted.
            throughLink.Key = link.Key + "\\inner";
            EXPECT_FALSE(DeleteRegKey(throughLink));
            EXPECT_EQ(throughLink.Error, kStoppedOnLink);
            EXPECT_EQ(ReadRegText(victim), L"x");
        }

        // The link removed, the rest goes at once.
        UniqueRegKey parent;
        ASSERT_EQ(RegOpenKeyExA(rootKey, tree.Key.c_str(), 0, KEY_ALL_ACCESS, parent.Put()), ERROR_SUCCESS);
        UniqueRegKey held;
        // REG_OPTION_OPEN_LINK opens the link key itself rather than its target, and DELETE is the
        // only right needed to remove it.
        ASSERT_EQ(RegOpenKeyExA(parent.Get(), "m", REG_OPTION_OPEN_LINK, DELETE, held.Put()), ERROR_SUCCESS);
        using NtDeleteKeyFn = LONG(NTAPI*)(HANDLE);
        auto ntDeleteKey = reinterpret_cast<NtDeleteKeyFn>(
            reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("ntdll.dll"), "NtDeleteKey")));
        // NtDeleteKey removes the key behind this handle, here the link itself. An NTSTATUS of
        // zero or more is success.
        ASSERT_TRUE(ntDeleteKey && ntDeleteKey(held.Get()) >= 0);
        TRegEngine top = tree;
        top.Key = base;
        // With the link gone, one call removes the rest of the tree, including the HKLM copy.
        EXPECT_TRUE(DeleteRegKey(top)) << RegErrorText(top);
    }
    EXPECT_TRUE(DeleteRegKey(victimRoot));
}

TEST_F(Registry, DeleteKeyRefusesToNameTheRoot)
{
    // An empty key path names the root itself; nothing below it may go.
    TRegEngine marker = Ref("keep", "v");
    WriteRegText(marker, L"x");
    // An empty path and paths made only of backslashes all name the root. Each is refused with
    // ERROR_INVALID_PARAMETER.
    for (const char* path : {"", "\\", "\\\\"}) {
        TRegEngine root;
        root.Root = kRootHKCU;
        root.Key = path;
        EXPECT_FALSE(DeleteRegKey(root));
        EXPECT_EQ(root.Error, ERROR_INVALID_PARAMETER);
        EXPECT_TRUE(KeyPresent("keep")) << "path '" << path << "'";
    }
    TRegistryEx reg;
    reg.SetRootKey(HKEY_CURRENT_USER);
    // The key class refuses an empty path in the same way.
    EXPECT_FALSE(reg.DeleteKey(""));
    EXPECT_EQ(reg.LastError(), ERROR_INVALID_PARAMETER);
    EXPECT_TRUE(KeyPresent("keep"));
}

TEST_F(Registry, NameListsAndTheDefaultValue)
{
    TRegEngine rec = Ref("k", "");
    WriteRegText(rec, L"unnamed");
    rec.Value = "second";
    WriteRegInteger(rec, 2);
    for (const char* sub : {"k\\s1", "k\\s2"}) {
        TRegEngine child = Ref(sub, "v");
        WriteRegInteger(child, 1);
    }

    // The list starts out holding "stale", so a pass here proves that the call clears the list
    // first.
    TWideList names{L"stale"};
    GetRegValueNames(rec, names);
    EXPECT_EQ(rec.Error, 0);
    ASSERT_EQ(names.size(), 2u);
    // The enumeration order is not fixed, so the unnamed value's slot is found from where "second"
    // landed.
    int unnamedAt = names[0] == L"second" ? 1 : 0;
    EXPECT_EQ(names[1 - unnamedAt], L"second");
    EXPECT_EQ(names[unnamedAt], L"") << "the unnamed value is listed as stored";

    TWideList names64;
    GetRegValueNames(rec, names64, RegView::Key64);
    EXPECT_EQ(names64.size(), 2u);

    TStringList keys{"stale"};
    // Only the two direct subkeys are listed, and their values are not.
    GetRegKeyNames(rec, keys);
    EXPECT_EQ(keys, (TStringList{"s1", "s2"}));

    TRegEngine missing = Ref("absent", "");
    names = {L"stale"};
    // For a missing key, both lists come back empty and Error stays 0.
    GetRegValueNames(missing, names);
    EXPECT_TRUE(names.empty());
    keys = {"stale"};
    GetRegKeyNames(missing, keys);
    EXPECT_TRUE(keys.empty());
    EXPECT_EQ(missing.Error, 0);

    EXPECT_STREQ(kDefaultValueName, "(Def\xE0ult)");
    // The check is on the raw byte, so saving this source in an encoding that turns the character
    // into more than one byte makes it fail.
    EXPECT_EQ(static_cast<unsigned char>(kDefaultValueName[4]), 0xE0) << "Cyrillic a, code page 1251";
}

TEST_F(Registry, MultiStrings)
{
    TRegEngine rec = Ref("k", "list");
    DWORD type = 0;
    std::string data;

    // An empty list is written as a single NUL byte, which is still a REG_MULTI_SZ value.
    WriteRegMultiString(rec, {});
    EXPECT_EQ(rec.Error, 0);
    ASSERT_TRUE(GetRaw("k", "list", type, data));
    EXPECT_EQ(type, static_cast<DWORD>(REG_MULTI_SZ));
    EXPECT_EQ(data, std::string("\0", 1)) << "an empty list is one NUL";
    TStringList list{"stale"};
    ReadRegMultiString(rec, list);
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(rec.Error, 0);

    TStringList withGaps{"C:\\a.exe|0123", "", "b", ""};
    WriteRegMultiString(rec, withGaps);
    ASSERT_TRUE(GetRaw("k", "list", type, data));
    // There are 19 bytes: 14 for the first entry and its NUL, 1 for the empty entry, 2 for "b", 1
    // for the last empty entry, and 1 closing NUL.
    EXPECT_EQ(data, std::string("C:\\a.exe|0123\0\0b\0\0\0", 19));
    ReadRegMultiString(rec, list);
    EXPECT_EQ(list, withGaps) << "empty entries survive";

    SetRaw("k", "two", REG_MULTI_SZ, std::string("\0\0", 2));
    TRegEngine two = Ref("k", "two");
    ReadRegMultiString(two, list);
    EXPECT_EQ(list, TStringList{""}) << "two NUL bytes are one empty entry";

    // These 5 bytes hold two NUL-ended strings but have no closing empty string.
    SetRaw("k", "tail", REG_MULTI_SZ, std::string("a\0bc\0", 5));
    TRegEngine tail = Ref("k", "tail");
    ReadRegMultiString(tail, list);
    EXPECT_EQ(list, TStringList{"a"}) << "text after the last inner NUL is dropped";

    TRegEngine text = Ref("k", "text");
    WriteRegText(text, L"not a list");
    list = {"stale"};
    // A REG_SZ value is not a list, so the list is cleared and Error reports the mismatch.
    ReadRegMultiString(text, list);
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(text.Error, ERROR_DATATYPE_MISMATCH);

    TRegEngine missing = Ref("absent", "list");
    list = {"stale"};
    // A missing key gives an empty list with Error 0, the same as a missing text.
    ReadRegMultiString(missing, list);
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(missing.Error, 0);

    // The class itself leaves the list alone when there is nothing to read.
    TRegistryEx reg;
    reg.SetRootKey(HKEY_CURRENT_USER);
    ASSERT_TRUE(reg.OpenKey(base_ + "\\k", false));
    list = {"kept"};
    // Unlike ReadRegMultiString, the class method returns false and leaves the caller's list
    // exactly as it was.
    EXPECT_FALSE(reg.ReadMultiSz("absent", list));
    EXPECT_EQ(reg.LastError(), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(list, TStringList{"kept"});
    EXPECT_FALSE(reg.ReadMultiSz("text", list)) << "a text value is not a list";
    EXPECT_EQ(reg.LastError(), ERROR_DATATYPE_MISMATCH);
    EXPECT_EQ(list, TStringList{"kept"});
    EXPECT_TRUE(reg.ReadMultiSz("list", list));
    EXPECT_EQ(list, withGaps);
}

TEST_F(Registry, UnknownRootFailsAsAnInvalidHandle)
{
    // Root 7 is not one of the known roots, so no real key is ever opened.
    auto rec = [&](const char* value) { return Ref("k", value, 7); };
    TRegEngine r = rec("s");
    // Looking up the root only returns null and does not touch Error.
    EXPECT_EQ(GetRootKey(r), nullptr);
    EXPECT_EQ(r.Error, 0);
    // Checks that the last call set ERROR_INVALID_HANDLE, then resets Error to 0 so the next check
    // sees only its own call's result.
    auto failed = [&r] {
        const bool asExpected = r.Error == ERROR_INVALID_HANDLE;
        r.Error = 0;
        return asExpected;
    };
    EXPECT_EQ(ReadRegText(r), L"");
    EXPECT_TRUE(failed());
    EXPECT_EQ(ReadRegText(r, RegView::Key64), L"");
    EXPECT_TRUE(failed());
    EXPECT_EQ(ReadRegInteger(r), -1);
    EXPECT_TRUE(failed());
    EXPECT_FALSE(ReadRegBool(r));
    EXPECT_TRUE(failed());
    EXPECT_FALSE(RegKeyExists(r));
    EXPECT_TRUE(failed());
    EXPECT_FALSE(RegValueExists(r));
    EXPECT_TRUE(failed());
    EXPECT_FALSE(DeleteRegValue(r));
    EXPECT_TRUE(failed());
    EXPECT_FALSE(DeleteRegValue(r, RegView::Key64));
    EXPECT_TRUE(failed());
    EXPECT_FALSE(DeleteRegKey(r));
    // The key delete refuses with ERROR_INVALID_PARAMETER rather than the invalid-handle code that
    // the other calls give.
    EXPECT_EQ(r.Error, ERROR_INVALID_PARAMETER);

    EXPECT_FALSE(WriteRegText(r, L"x"));
    EXPECT_TRUE(failed());
    EXPECT_FALSE(WriteRegText(r, L"x", RegView::Key64));
    EXPECT_TRUE(failed());
    EXPECT_FALSE(WriteRegInteger(r, 1));
    EXPECT_TRUE(failed());
    EXPECT_FALSE(WriteRegBool(r, true));
    EXPECT_TRUE(failed());
    EXPECT_FALSE(WriteRegMultiString(r, {"a"}));
    EXPECT_TRUE(failed());
    EXPECT_FALSE(WriteRegText(r, L"w", L"x"));
    EXPECT_TRUE(failed());

    TWideList names{L"stale"};
    GetRegValueNames(r, names);
    EXPECT_TRUE(names.empty());
    TStringList list{"stale"};
    GetRegKeyNames(r, list);
    EXPECT_TRUE(list.empty());
    list = {"stale"};
    ReadRegMultiString(r, list);
    EXPECT_TRUE(list.empty());

    EXPECT_FALSE(KeyPresent("k")) << "nothing was created anywhere";
    // WaitForKeyChange returns false at once here, with no stop event given, rather than blocking.
    EXPECT_FALSE(WaitForKeyChange(r, RegView::Default));
}

TEST_F(Registry, SixtyFourBitView)
{
    TRegEngine rec = Ref("k", "s");
    WriteRegText(rec, L"wide", RegView::Key64);
    EXPECT_EQ(rec.Error, 0);
    EXPECT_EQ(ReadRegText(rec, RegView::Key64), L"wide");
    DWORD type = 0;
    std::string data;
    // A raw read through the 64-bit view finds the text written through RegView::Key64.
    ASSERT_TRUE(GetRaw("k", "s", type, data, KEY_WOW64_64KEY));
    EXPECT_EQ(data, std::string("wide\0", 5));
    TWideList names;
    GetRegValueNames(rec, names, RegView::Key64);
    EXPECT_EQ(names, TWideList{L"s"});
    EXPECT_TRUE(DeleteRegValue(rec, RegView::Key64));
    // After the delete, the raw read finds nothing, and a second delete returns false.
    EXPECT_FALSE(GetRaw("k", "s", type, data, KEY_WOW64_64KEY));
    EXPECT_FALSE(DeleteRegValue(rec, RegView::Key64));

    TRegEngine dword = Ref("k", "d");
    WriteRegInteger(dword, 3);
    // The mismatch, rather than a missing value, shows that the 64-bit view reached the DWORD
    // written through the default view.
    EXPECT_EQ(ReadRegText(dword, RegView::Key64), L"");
    EXPECT_EQ(dword.Error, ERROR_DATATYPE_MISMATCH);

    TRegistryEx reg;
    reg.SetRootKey(HKEY_CURRENT_USER);
    EXPECT_TRUE(reg.OpenKeyReadOnly(base_ + "\\k", RegView::Key64));
    // The view flag is used for the open but is not kept in Access, which stays plain KEY_READ.
    EXPECT_EQ(reg.Access(), static_cast<REGSAM>(KEY_READ)) << "stored without the view flag";
    EXPECT_FALSE(reg.OpenKeyReadOnly(base_ + "\\absent", RegView::Key64));
    reg.SetAccess(KEY_ALL_ACCESS);
    // SetAccess restores write access after the read-only open. The relative name creates k\made
    // under the open key.
    EXPECT_TRUE(reg.OpenKey("made", true, RegView::Key64)) << "relative to the open key";
    EXPECT_TRUE(KeyPresent("k\\made"));
    // A leading backslash makes the path start at the root, and with create false a missing key is
    // not made.
    EXPECT_FALSE(reg.OpenKey("\\" + base_ + "\\other", false, RegView::Key64));
}

TEST_F(Registry, KeyClassPathsAndErrors)
{
    EXPECT_TRUE(TRegistryEx::IsRelativeKey("a\\b"));
    // An empty path counts as relative, so it names the open key.
    EXPECT_TRUE(TRegistryEx::IsRelativeKey(""));
    EXPECT_FALSE(TRegistryEx::IsRelativeKey("\\a"));

    TRegistryEx reg;
    // A fresh object starts at HKCU with KEY_ALL_ACCESS and no open key.
    EXPECT_EQ(reg.RootKey(), HKEY_CURRENT_USER);
    EXPECT_EQ(reg.Access(), static_cast<REGSAM>(KEY_ALL_ACCESS));
    EXPECT_EQ(reg.CurrentKey(), nullptr);
    ASSERT_TRUE(reg.OpenKey(base_, true));
    EXPECT_EQ(reg.CurrentPath(), base_);
    ASSERT_TRUE(reg.OpenKey("child", true)) << "relative to the open key";
    EXPECT_EQ(reg.CurrentPath(), base_ + "\\child");
    EXPECT_TRUE(KeyPresent("child"));
    EXPECT_FALSE(reg.OpenKey("missing", false));
    EXPECT_EQ(reg.CurrentPath(), base_ + "\\child") << "a failed open keeps the current key";
    ASSERT_TRUE(reg.OpenKey("\\" + base_, false)) << "a leading backslash starts at the root";
    EXPECT_EQ(reg.CurrentPath(), base_);
    EXPECT_TRUE(reg.KeyExists("child"));
    EXPECT_TRUE(reg.KeyExists("\\" + base_ + "\\child"));
    EXPECT_FALSE(reg.KeyExists("nothing"));

    EXPECT_EQ(reg.GetDataSize("none"), -1);
    EXPECT_TRUE(reg.WriteString("s", "abc"));
    // "abc" is 3 characters plus its NUL, so the data size is 4.
    EXPECT_EQ(reg.GetDataSize("s"), 4);
    EXPECT_TRUE(reg.ValueExists("s"));
    EXPECT_EQ(reg.ReadString("s"), "abc");
    EXPECT_EQ(reg.LastError(), ERROR_SUCCESS);
    // A failed read gives an empty value and says why, it never throws.
    auto failsWith = [&reg](auto value, auto empty, LONG error) {
        EXPECT_EQ(value, empty);
        EXPECT_EQ(reg.LastError(), error);
    };
    // The class returns 0 for a missing integer, where ReadRegInteger returns -1.
    failsWith(reg.ReadInteger("none"), 0, ERROR_FILE_NOT_FOUND);
    failsWith(reg.ReadInteger("s"), 0, ERROR_DATATYPE_MISMATCH);
    failsWith(reg.ReadBool("s"), false, ERROR_DATATYPE_MISMATCH);
    EXPECT_TRUE(reg.WriteInteger("i", 9));
    failsWith(reg.ReadString("i"), std::string(), ERROR_DATATYPE_MISMATCH);
    EXPECT_EQ(reg.ReadInteger("i"), 9);
    EXPECT_TRUE(reg.ReadBool("i"));

    // "child" is relative to the open base_, and after this open Access is KEY_READ alone.
    ASSERT_TRUE(reg.OpenKeyReadOnly("child"));
    EXPECT_EQ(reg.Access(), static_cast<REGSAM>(KEY_READ));
    EXPECT_FALSE(reg.WriteString("w", "x"));
    EXPECT_EQ(reg.LastError(), ERROR_ACCESS_DENIED) << "the key was opened read-only";
    EXPECT_FALSE(reg.WriteInteger("w", 1)) << "a key opened read-only took a write";
    EXPECT_EQ(reg.LastError(), ERROR_ACCESS_DENIED);
    EXPECT_FALSE(reg.DeleteValue("w"));
    EXPECT_EQ(reg.LastError(), ERROR_ACCESS_DENIED);

    // Closing clears both the handle and the path, so the later calls run with no current key at
    // all.
    reg.CloseKey();
    EXPECT_EQ(reg.CurrentKey(), nullptr);
    EXPECT_EQ(reg.CurrentPath(), "");
    EXPECT_FALSE(reg.WriteInteger("w", 1));
    EXPECT_NE(reg.LastError(), ERROR_SUCCESS) << "no current key is a failure";
    EXPECT_FALSE(reg.WriteMultiSz("w", {"a"}));
    EXPECT_NE(reg.LastError(), ERROR_SUCCESS);
    EXPECT_EQ(reg.ReadString("s"), "") << "no current key reads as missing";
    EXPECT_FALSE(reg.ValueExists("s"));
    TStringList list{"stale"};
    // With no key open, GetValueNames fails and still empties the list it was given.
    EXPECT_FALSE(reg.GetValueNames(list));
    EXPECT_TRUE(list.empty());
}

// Grants Everyone nothing but the right to query values (the owner keeps its
// implicit right to change the DACL back).
bool RestrictToQueryValue(HKEY key)
{
    SID_IDENTIFIER_AUTHORITY world = SECURITY_WORLD_SID_AUTHORITY;
    PSID everyone = nullptr;
    // Builds the Everyone SID, which has one sub-authority, SECURITY_WORLD_RID.
    if (!AllocateAndInitializeSid(&world, 1, SECURITY_WORLD_RID, 0, 0, 0, 0, 0, 0, 0, &everyone)) return false;
    EXPLICIT_ACCESSA access{};
    access.grfAccessPermissions = KEY_QUERY_VALUE;
    // SET_ACCESS replaces every other right Everyone had with KEY_QUERY_VALUE alone.
    access.grfAccessMode = SET_ACCESS;
    access.grfInheritance = NO_INHERITANCE;
    access.Trustee.TrusteeForm = TRUSTEE_IS_SID;
    access.Trustee.TrusteeType = TRUSTEE_IS_WELL_KNOWN_GROUP;
    access.Trustee.ptstrName = static_cast<LPSTR>(everyone);
    PACL acl = nullptr;
    // SetSecurityInfo runs only if the ACL was built. PROTECTED_DACL_SECURITY_INFORMATION blocks
    // the ACEs the key would inherit from its parent, so this single ACE decides access.
    bool ok = SetEntriesInAclA(1, &access, nullptr, &acl) == ERROR_SUCCESS &&
              SetSecurityInfo(key, SE_REGISTRY_KEY, DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                              nullptr, nullptr, acl, nullptr) == ERROR_SUCCESS;
    // Both the ACL and the SID are freed on every path, whether the call succeeded or not.
    if (acl) LocalFree(acl);
    FreeSid(everyone);
    return ok;
}

TEST_F(Registry, ReadOnlyOpenFallsBackToQueryValue)
{
    TRegEngine rec = Ref("locked", "v");
    WriteRegText(rec, L"visible");
    {
        UniqueRegKey key;
        ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, rec.Key.c_str(), 0, KEY_ALL_ACCESS, key.Put()), ERROR_SUCCESS);
        ASSERT_TRUE(RestrictToQueryValue(key.Get()));
    }
    UniqueRegKey probe;
    // If a KEY_READ open still succeeds, the DACL is not enforced, and the fallback below cannot
    // be observed.
    if (RegOpenKeyExA(HKEY_CURRENT_USER, rec.Key.c_str(), 0, KEY_READ, probe.Put()) == ERROR_SUCCESS)
        GTEST_SKIP() << "this registry does not enforce key DACLs";

    TRegistryEx reg;
    reg.SetRootKey(HKEY_CURRENT_USER);
    // The read-only open falls back to KEY_QUERY_VALUE, which is the one right left, and that is
    // still enough to read values.
    EXPECT_TRUE(reg.OpenKeyReadOnly(rec.Key, RegView::Key64));
    EXPECT_EQ(reg.Access(), static_cast<REGSAM>(KEY_QUERY_VALUE));
    EXPECT_EQ(reg.ReadString("v"), "visible");
    reg.SetAccess(KEY_ALL_ACCESS);
    // Even after SetAccess(KEY_ALL_ACCESS), the read-only open ends at KEY_QUERY_VALUE. The
    // leading backslash starts at the root.
    EXPECT_TRUE(reg.OpenKeyReadOnly("\\" + rec.Key));
    EXPECT_EQ(reg.Access(), static_cast<REGSAM>(KEY_QUERY_VALUE));
    // The free helpers read the value in both views despite the restricted DACL.
    EXPECT_EQ(ReadRegText(rec), L"visible");
    EXPECT_EQ(ReadRegText(rec, RegView::Key64), L"visible");
}

// Runs WaitForKeyChange on a thread of its own; the result arrives later.
struct Waiter {
    // The thread holds its own share of the counter, so it can still write the result after the
    // Waiter is gone.
    std::shared_ptr<std::atomic<int>> result = std::make_shared<std::atomic<int>>(-1);  // -1 still waiting
    void Start(TRegEngine rec, RegView view, HANDLE stop)
    {
        auto out = result;
        // rec is copied into the thread, and the thread is detached, so a wait that never ends
        // cannot hold up the case.
        std::thread([rec, view, stop, out]() mutable { *out = WaitForKeyChange(rec, view, stop) ? 1 : 0; }).detach();
    }
    bool Finished(DWORD timeoutMs) const
    {
        // Polls the shared result until it leaves -1 or the time runs out.
        return WaitUntil([&] { return *result != -1; }, timeoutMs);
    }
};

TEST_F(Registry, WaitForKeyChangeWakesOnASubkeyChange)
{
    for (RegView view : {RegView::Default, RegView::Key64}) {
        // Watches w, which has its own value and a subkey two levels down.
        TRegEngine watched = Ref("w", "");
        WriteRegText(watched, L"start");
        TRegEngine deep = Ref("w\\sub\\deeper", "v");
        WriteRegInteger(deep, 0);

        Waiter waiter;
        waiter.Start(watched, view, nullptr);
        EXPECT_FALSE(waiter.Finished(300)) << "nothing changed yet";
        // The other thread is joined, so the write is complete before the wait for the waiter
        // starts.
        std::thread([deep]() mutable { WriteRegInteger(deep, 1); }).join();
        ASSERT_TRUE(waiter.Finished(5000)) << "64-bit view " << (view == RegView::Key64);
        // A result of 1 means the waiter saw a change, here in a subkey rather than in w itself.
        EXPECT_EQ(*waiter.result, 1);
    }
}

TEST_F(Registry, WaitForKeyChangeEndsOnStopOrMissingKey)
{
    TRegEngine missing = Ref("absent", "");
    DWORD start = GetTickCount();
    // A key that is not there gives false in both views without waiting, as the 5-second bound
    // checks.
    EXPECT_FALSE(WaitForKeyChange(missing, RegView::Default));
    EXPECT_FALSE(WaitForKeyChange(missing, RegView::Key64));
    EXPECT_LT(GetTickCount() - start, 5000u) << "no wait for a key that is not there";

    TRegEngine watched = Ref("w", "v");
    WriteRegInteger(watched, 0);
    // The event is manual-reset and starts unsignaled, so it stays set once SetEvent fires.
    UniqueHandle stop(CreateEventA(nullptr, TRUE, FALSE, nullptr));
    Waiter waiter;
    waiter.Start(watched, RegView::Default, stop.Get());
    EXPECT_FALSE(waiter.Finished(300));
    SetEvent(stop.Get());
    ASSERT_TRUE(waiter.Finished(5000));
    EXPECT_EQ(*waiter.result, 0) << "a stop is not a change";

    // A change with no stop set still reports true when a stop event is given.
    ResetEvent(stop.Get());
    Waiter changed;
    changed.Start(watched, RegView::Default, stop.Get());
    // written until the waiter, which may not be waiting yet, has seen a write
    int written = 0;
    ASSERT_TRUE(WaitUntil(
        [&] {
            // Each round stores a new number, then waits 50 ms for the waiter. This repeats for up
            // to 5 s, so a write made before the waiter started watching is followed by another
            // one.
            WriteRegInteger(watched, ++written);
            return changed.Finished(50);
        },
        5000));
    EXPECT_EQ(*changed.result, 1);
}

TEST(RegistrySettings, SettingRefNamesTheSettingsKey)
{
    // The record points at the product's settings key under HKLM and names the setting as its
    // value.
    TRegEngine rec = SettingRef("hosts_guard");
    EXPECT_EQ(rec.Root, kRootHKLM);
    EXPECT_EQ(rec.Key, "SOFTWARE\\Quorvane");
    EXPECT_EQ(rec.Value, "hosts_guard");
    EXPECT_EQ(rec.Error, 0);
    WriteRegInteger(rec, 2);
    EXPECT_EQ(rec.Error, 0);
    UniqueRegKey key;
    // Reads the stored value back through the plain API, so the path that SettingRef built is
    // checked on its own.
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Quorvane", 0, KEY_READ, key.Put()), ERROR_SUCCESS);
    DWORD value = 0, size = sizeof(value);
    ASSERT_EQ(RegQueryValueExA(key.Get(), "hosts_guard", nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size),
              ERROR_SUCCESS);
    EXPECT_EQ(value, 2u);
    // The value lives under HKLM, outside base_, so the case deletes it itself.
    TRegEngine cleanup = SettingRef("hosts_guard");
    EXPECT_TRUE(DeleteRegValue(cleanup));
}

}  // namespace
