#include "uTrustCommands.h"

#include "RegistryUtils.h"
#include "Trust.h"
#include "qvPlainFiles.h"
#include "qvProtocol.h"
#include "qvStrings.h"
#include "uLogThread.h"
#include "uServiceUtils.h"

namespace {

TRegEngine TrustListRef() { return SettingRef("trustList"); }

// A change of the trust list has no answer: a failed one is told in the log.
void LogTrustListNotChanged(const TRegEngine& rec, const char* what, const std::string& entry)
{
    WriteServiceLog(std::string("Список доверенных не изменён (") + what + " " + entry + "): " + RegErrorText(rec));
}

}  // namespace

void GoodListToAutorunCommand(const TMSlotMessage&)
{
    TStringList lines;
    if (!LoadPlainLines(GoodListPath(), lines) || lines.empty()) return;
    TMSlotMessage message = proto::Message(proto::kTrustedDigests);
    message.A = static_cast<int32_t>(lines.size());
    for (const auto& line : lines) {
        message.Data.Set(line);
        if (!SendToMailSlot(message, kAutorunSlot)) return;  // nobody takes the stream
    }
}

void AddGoodListCommand(const TMSlotMessage& request) { AddGoodListDigest(request.Mess1.Str()); }

void TrustListToTrayCommand(const TMSlotMessage&)
{
    TRegEngine rec = TrustListRef();
    TStringList entries;
    ReadRegMultiString(rec, entries);
    if (entries.empty()) {
        SendToMailSlot(proto::Message(proto::kNone), kTraySlot);
        return;
    }
    TMSlotMessage message = proto::Message(proto::kTrustList);
    message.D = static_cast<int32_t>(entries.size());
    for (const auto& entry : entries) {
        message.Data.Set(entry);
        if (!SendToMailSlot(message, kTraySlot)) return;  // nobody takes the stream
    }
}

void AddTrustListCommand(const TMSlotMessage& request)
{
    const std::string entry = request.Data.Str();
    // One string of the list: an empty one, or a NUL inside, would end the
    // list early for many readers.
    if (entry.empty() || entry.find('\0') != std::string::npos) return;
    TRegEngine rec = TrustListRef();
    TStringList entries;
    ReadRegMultiString(rec, entries);
    // never write back a list that was not read whole
    if (rec.Error != 0) {
        LogTrustListNotChanged(rec, "добавление", entry);
        return;
    }
    if (IndexOfText(entries, entry) >= 0) return;
    entries.push_back(entry);
    if (!WriteRegMultiString(rec, entries)) LogTrustListNotChanged(rec, "добавление", entry);
}

void DeleteTrustListCommand(const TMSlotMessage& request)
{
    DumpMessage(request);
    const std::string entry = request.Data.Str();
    // One string of the list: an empty one, or a NUL inside, would end the
    // list early for many readers.
    if (entry.empty() || entry.find('\0') != std::string::npos) return;
    TRegEngine rec = TrustListRef();
    TStringList entries;
    ReadRegMultiString(rec, entries);
    if (rec.Error != 0) {
        LogTrustListNotChanged(rec, "удаление", entry);
        return;
    }
    int at = IndexOfText(entries, entry);
    if (at < 0) return;
    entries.erase(entries.begin() + at);
    if (!WriteRegMultiString(rec, entries)) LogTrustListNotChanged(rec, "удаление", entry);
}
