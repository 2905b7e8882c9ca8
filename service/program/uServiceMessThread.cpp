#include "uServiceMessThread.h"

#include <windows.h>

#include <cctype>

#include "RegistryUtils.h"
#include "md5.h"
#include "qvCaught.h"
#include "qvFaults.h"
#include "qvFiles.h"
#include "qvHandles.h"
#include "qvProtocol.h"
#include "qvWideText.h"
#include "uCommonUtils.h"
#include "uDispatcherThread.h"
#include "uHostsProcedures.h"
#include "uImpersonation.h"
#include "uLanguageFile.h"
#include "uKillerUtils.h"
#include "uLogThread.h"
#include "uServiceManage.h"
#include "uServiceUtils.h"
#include "uThreadPass.h"
#include "uTrustCommands.h"
#include "uUserSIDThreads.h"

const TCommandContext kNoCommandContext;

namespace {

void SendTypeToTray(proto::Type type) { SendToMailSlot(proto::Message(type), kTraySlot); }

void FirstRunCommand()
{
    if (IsFirstRun()) SendTypeToTray(proto::kFirstRun);
}

void OpenHostsManagerCommand(const TMSlotMessage& request)
{
    TMSlotMessage message = proto::ToTray(proto::kHostsCopyResult);
    message.B = proto::kCopied;
    message.Data = request.Data;
    SendToMailSlot(message, kTraySlot);
}

// Without a console-user thread no ping has failed yet.
void TrayPingStateCommand(TMSlotMessage message, const TUserSIDThreads* consoleUser)
{
    message.Bool = !consoleUser || consoleUser->TrayPingOk();
    ReplyToRequester(message);
}

void VersionCommand(TMSlotMessage message)
{
    message.Data.Set(GetVersionText());
    ReplyToRequester(message);
}

// The language files of the "language\" folder, listed once per process.
const TStringList& LanguageFiles()
{
    static const TStringList files = ListLanguageFiles(ModuleFolder() + "language");
    return files;
}

std::string ReadIniText(const std::string& file, const std::string& section, const std::string& key)
{
    char buffer[2048] = {};
    GetPrivateProfileStringA(section.c_str(), key.c_str(), "", buffer, sizeof(buffer), file.c_str());
    return buffer;
}

// A missing key is added with an empty value, so the file shows what it lacks;
// only a key the programs look up (any process may ask for any text), and
// only by adding a line: the file is never written shorter than it was.
void AddMissingLanguageKey(const std::string& file, const std::string& section, const std::string& key)
{
    if (section.empty() || !IsSafeIniKey(key) || !IsProgramLanguageKey(section, key)) return;
    std::string text;
    if (!FileExistsW(AnsiToWide(file)) || !ReadFileBytes(file, text)) return;
    const std::optional<std::string> longer = WithEmptyIniKey(text, section, key);
    if (!longer) return;
    // Written beside it and moved over it: a failed write leaves the old file.
    const std::string temporary = file + ".new";
    if (!WriteFileBytes(temporary, *longer) ||
        !MoveFileExA(temporary.c_str(), file.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        (void)RemoveFile(temporary);  // a leftover is written over by the next try
}

}  // namespace

bool IsSafeLanguageFileName(const std::string& name)
{
    if (name.empty() || name.find_first_of("\\/:") != std::string::npos) return false;
    if (name.find("..") != std::string::npos) return false;
    return EndsWith(LowerCase(name), ".lng") && name.size() > 4;
}

bool IsSafeIniKey(const std::string& key)
{
    return !key.empty() && key.find_first_of("=[]\r\n") == std::string::npos;
}

void WriteSettingCommand(TMSlotMessage message)
{
    if (!IsWritableSettingName(message.Mess.Str())) return;
    TRegEngine rec = SettingRef(message.Mess.Str());
    bool written = true;
    switch (message.A) {
    case proto::kWriteKindBool: written = WriteRegBool(rec, message.Bool); break;
    case proto::kWriteKindInt: written = WriteRegInteger(rec, message.B); break;
    case proto::kWriteKindString: written = WriteRegText(rec, AnsiToWide(message.Data.Str())); break;
    default: break;
    }
    if (!written) LogSettingNotWritten(rec);
}

void LanguageCommand(TMSlotMessage message)
{
    const TStringList& listed = LanguageFiles();
    message.Data.Clear();
    const std::string language = ReadSettingString("language");
    const bool usable = IsSafeLanguageFileName(language);
    const std::string file = ModuleFolder() + "language\\" + language;

    if (SameText(message.Mess.Str(), "initlanguage")) {
        TStringList list = listed;
        // the current language is not among the files: no answer
        if (!usable || !PutLanguageFirst(list, language)) return;
        message.Data.Set(JoinLines(list));
        ReplyToRequester(message);
        return;
    }

    const std::string section = LanguageSectionName(message.A);
    const std::string key = message.Mess.Str();
    if (usable) message.Data.Set(ReadIniText(file, section, key));
    if (message.Data.Empty() && usable) AddMissingLanguageKey(file, section, key);
    ReplyToRequester(message);
}

void ReadBoolCommand(TMSlotMessage message)
{
    message.Bool = ReadSettingBool(message.Mess.Str());
    ReplyToRequester(message);
}

void ReadStringCommand(TMSlotMessage message)
{
    message.Data.Set(ReadSettingString(message.Mess.Str()));
    ReplyToRequester(message);
}

void ReadIntCommand(TMSlotMessage message)
{
    message.A = ReadSettingInt(message.Mess.Str());
    ReplyToRequester(message);
}

void WriteBoolCommand(const TMSlotMessage& message)
{
    if (!IsWritableSettingName(message.Mess.Str())) return;
    TRegEngine rec = SettingRef(message.Mess.Str());
    if (!WriteRegBool(rec, message.Bool)) LogSettingNotWritten(rec);
}

void WriteStringCommand(const TMSlotMessage& message)
{
    if (!IsWritableSettingName(message.Mess.Str())) return;
    TRegEngine rec = SettingRef(message.Mess.Str());
    if (!WriteRegText(rec, AnsiToWide(message.Data.Str()))) LogSettingNotWritten(rec);
}

void WriteIntCommand(const TMSlotMessage& message)
{
    if (!IsWritableSettingName(message.Mess.Str())) return;
    TRegEngine rec = SettingRef(message.Mess.Str());
    if (!WriteRegInteger(rec, message.A)) LogSettingNotWritten(rec);
}

// Only a local absolute path ("X:\..."): the service never opens network or
// device paths on a caller's behalf.
static bool IsLocalAbsolutePath(const std::string& path)
{
    return path.size() >= 3 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':' &&
           path[2] == '\\';
}

void FileMd5Command(TMSlotMessage message)
{
    const std::string path = message.Data.Str();
    std::string digest;
    message.B = proto::kDigestAnswered;
    if (IsLocalAbsolutePath(path)) {
        // Any process may ask: a file its user may not read has no digest for it.
        ConsoleUserImpersonation asUser;
        if (!asUser.Active()) {
            message.B = proto::kDigestNotConsoleUser;
        } else {
            const std::wstring name = AnsiToWide(path);
            UniqueHandle file = OpenFileForDigestW(name);
            bool tooLarge = false;
            if (file) digest = DigestOfOpenedFileUpTo(file.Get(), name, proto::kDigestSizeLimit, tooLarge);
            if (tooLarge) message.B = proto::kDigestTooLarge;
        }
    }
    message.Mess.Set(digest);
    ReplyToRequester(message);
}

static void DispatchServiceCommand(const TMSlotMessage& message, const TCommandContext& context)
{
    switch (message.A) {
    case proto::kStopService: StopServiceByName("Quorvane"); break;
    case proto::kRunKiller: RunKiller(); break;
    case proto::kFirstRunCheck: FirstRunCommand(); break;
    case proto::kCopyHostsOut: CopyHostsCommand(message); break;
    case proto::kOpenHostsCopy: OpenHostsManagerCommand(message); break;
    case proto::kInstallHosts: InstallHostsFile(message); break;
    case proto::kSplashAllowed: TrayPingStateCommand(message, context.ConsoleUser.load()); break;
    case proto::kVersion: VersionCommand(message); break;
    default: break;
    }
}

// The handler of one command.
static void RunCommand(const TMSlotMessage& message, const TCommandContext& context)
{
    switch (message.Type) {
    case proto::kGuiLog: WriteGuiLogLine(message.Data.Str()); break;
    case proto::kControl: DispatchServiceCommand(message, context); break;
    case proto::kWriteSetting: WriteSettingCommand(message); break;
    case proto::kReport: ReportDumpCommand(message); break;
    case proto::kTrustedDigests: GoodListToAutorunCommand(message); break;
    case proto::kAddTrustedDigest: AddGoodListCommand(message); break;
    case proto::kTrustList: TrustListToTrayCommand(message); break;
    case proto::kTrustAdd: AddTrustListCommand(message); break;
    case proto::kTrustDelete: DeleteTrustListCommand(message); break;
    case proto::kLanguage: LanguageCommand(message); break;
    case proto::kRestartUserPart:
        if (TUserSIDThreads* consoleUser = context.ConsoleUser.load()) consoleUser->RestartUserPart();
        break;
    case proto::kReadBool: ReadBoolCommand(message); break;
    case proto::kReadString: ReadStringCommand(message); break;
    case proto::kWriteBool: WriteBoolCommand(message); break;
    case proto::kWriteString: WriteStringCommand(message); break;
    case proto::kShowStatus: SendTypeToTray(proto::kShowStatus); break;
    case proto::kClearReport: DeleteReportCommand(message); break;
    case proto::kFileMd5: FileMd5Command(message); break;
    case proto::kHostListLookup: HostListLookupCommand(message); break;
    case proto::kHostListAdd: HostListAddCommand(message); break;
    case proto::kHostListDelete: HostListDeleteCommand(message); break;
    case proto::kReadInt: ReadIntCommand(message); break;
    case proto::kWriteInt: WriteIntCommand(message); break;
    default: break;
    }
}

void DispatchCommand(const TMSlotMessage& received, const TCommandContext& context)
{
    const TMSlotMessage message = received;
    // a failed handler sends nothing; the requester's wait runs out
    RunLoggedPass("команда " + IntToStr(message.Type) + " не выполнена", [&] { RunCommand(message, context); });
}

void TServiceMessThread::WakeToStop()
{
    Terminate();
    if (!Finished()) SendToMailSlot(proto::Message(proto::kNone), kServiceSlot);  // dropped unread
}

bool TServiceMessThread::OpenServiceSlot(TMSlot& slot)
{
    CreateMailSlot(slot, false);
    slotCreated_ = slot.Active;
    if (!slot.Active && !slotFailureLogged_) {
        ReportSystemError("поток команд: почтовый ящик службы не создан (попытка повторяется каждую секунду)", GetLastError());
        slotFailureLogged_ = true;
    }
    return slot.Active;
}

void TServiceMessThread::ServeNextCommand(TMSlot& slot)
{
    FaultPoint("commands.receive");
    TMSlotMessage message;
    if (ReceiveMailSlot(slot, message, kStopCheckMs))
        DispatchCommand(message, context_);
    else if (GetLastError() != ERROR_SEM_TIMEOUT)
        Pause(10);  // a failing slot must not spin the thread
}

void TServiceMessThread::Execute()
{
    TMSlot slot;
    InitMailSlot(slot);
    slot.Name = kServiceSlot;
    // Every waiting datagram is taken at once, one command at a time in order
    // of arrival: a flood of junk costs each request only the reading of it.
    // A stop wakes the read with a datagram of its own; the read's time-out
    // only bounds how late a stop is seen when that cannot be delivered. A
    // slot that cannot be made yet, and a pass that fails, are tried again.
    while (!Terminated()) {
        if (!slot.Active && !OpenServiceSlot(slot)) {
            if (!Pause(kSlotRetryMs)) break;
            continue;
        }
        if (!RunLoggedPass("поток команд", [&] { ServeNextCommand(slot); }) && !Pause(kPauseAfterFailedPassMs))
            break;
    }
    CloseMailSlot(slot);
}
