/*
 * Replaces the service's mail slot for tests and answers it the way the tests configure. A worker
 * thread started by Start runs Run, which creates the slot, signals Start through `changed_`, and
 * then receives datagrams with a short timeout. Each datagram goes to Handle, which records it and
 * answers it from tables the test sets up. All shared state sits under `lock_`. SetBusy and Stop
 * wake the worker through `changed_`. Answers are collected under the lock and sent only after it
 * is released.
 */
#include "StandInService.h"

#include <algorithm>
#include <chrono>
#include <utility>

#include "TestSupport.h"
#include "qvStrings.h"

namespace {

using Lock = std::lock_guard<std::mutex>;

// The three setting-read types. Every other type counts as a command in Commands and in Handle.
bool IsRead(uint8_t type)
{
    return type == proto::kReadBool || type == proto::kReadString || type == proto::kReadInt;
}

// Returns `missing` when the name is absent, so a read never inserts a key into the table.
template <typename Map>
auto Lookup(const Map& map, const std::string& name, typename Map::mapped_type missing)
{
    auto it = map.find(name);
    return it == map.end() ? missing : it->second;
}

}  // namespace

void TStandInService::Start()
{
    std::unique_lock<std::mutex> hold(lock_);
    // A running worker makes a second Start a no-op. After Stop has joined the thread, Start can
    // create the slot again.
    if (thread_.joinable()) return;
    stop_ = false;
    started_ = false;
    thread_ = std::thread([this] { Run(); });
    // Loose: on a loaded machine the thread may take seconds to make its slot.
    changed_.wait_for(hold, std::chrono::seconds(30), [this] { return started_; });
}

bool TStandInService::Stop()
{
    bool held = false;
    {
        Lock hold(lock_);
        stop_ = true;
        // Taken before the join so that Stop only waits on the system slot if this worker actually
        // held it. If the slot was never created, Stop returns true at once.
        held = active_;
    }
    // Wakes a worker that is waiting out a busy spell, so the join cannot hang on SetBusy(true).
    changed_.notify_all();
    if (thread_.joinable()) thread_.join();
    return !held || WaitUntil([] { return !SlotHeld(kServiceSlot); }, 10000);
}

bool TStandInService::Active() const
{
    Lock hold(lock_);
    return active_;
}

void TStandInService::Run()
{
    TMSlot slot;
    InitMailSlot(slot);
    slot.Name = kServiceSlot;
    CreateMailSlot(slot, false);
    {
        Lock hold(lock_);
        // Set from the slot itself: if creation fails, Start still wakes up, Active reports false,
        // and the loop below never runs.
        active_ = slot.Active;
        started_ = true;
    }
    changed_.notify_all();
    while (slot.Active) {
        TMSlotMessage message;
        // a short wait, so a stop is seen soon
        const bool received = ReceiveMailSlot(slot, message, 50);
        {
            std::unique_lock<std::mutex> hold(lock_);
            // while busy, what came stays unhandled, as if still in the slot
            changed_.wait(hold, [this] { return stop_ || !busy_; });
            // A message received in the same round as a stop is dropped, so it never appears in
            // Messages.
            if (stop_) break;
        }
        if (received) Handle(message);
    }
    CloseMailSlot(slot);
    Lock hold(lock_);
    active_ = false;
}

// Every message is recorded, even one that is then lost or left unanswered.
void TStandInService::Handle(TMSlotMessage& message)
{
    TAnswers answers;
    {
        Lock hold(lock_);
        messages_.push_back(message);
        auto lose = toLose_.find(message.Type);
        // A count left at zero stays in the map and stops taking effect. For example, LoseNext(t,
        // 2) drops the next two messages of type t and answers the third.
        if (lose != toLose_.end() && lose->second > 0) {
            --lose->second;
            return;
        }
        if (IsRead(message.Type)) {
            AnswerRead(message, answers);
        } else {
            if (keepWrites_) KeepWrite(message);
            AnswerRequest(message, answers);
        }
    }
    // outside the lock: a full slot may hold a send for a while
    for (const auto& [answer, slotName] : answers) SendToMailSlot(answer, slotName);
}

// The setting name is lowercased, so after SetBool("Foo", true) a read of "FOO" gets true. An int
// name that is missing answers -1. The reply goes back to the slot named in Mess1.
void TStandInService::AnswerRead(TMSlotMessage& message, TAnswers& answers) const
{
    const std::string name = LowerCase(message.Mess.Str());
    if (silent_.count(name)) return;
    if (message.Type == proto::kReadBool) message.Bool = Lookup(bools_, name, false);
    if (message.Type == proto::kReadString) message.Data.Set(Lookup(texts_, name, std::string()));
    if (message.Type == proto::kReadInt) message.A = Lookup(ints_, name, -1);
    answers.emplace_back(message, message.Mess1.Str());
}

void TStandInService::KeepWrite(const TMSlotMessage& message)
{
    const std::string name = LowerCase(message.Mess.Str());
    if (message.Type == proto::kWriteBool) bools_[name] = message.Bool;
    if (message.Type == proto::kWriteInt) ints_[name] = message.A;
    // A setting write only lands in the text table when its kind is text. Other setting writes are
    // just recorded.
    if (message.Type == proto::kWriteString ||
        (message.Type == proto::kWriteSetting && message.A == proto::kWriteKindString))
        texts_[name] = message.Data.Str();
}

// A request gets no answer when its type matches no branch or its answer was never configured.
void TStandInService::AnswerRequest(TMSlotMessage& message, TAnswers& answers) const
{
    if (message.Type == proto::kTrustList && trustList_) {
        // Each entry becomes one row sent to the tray, with D carrying the total count. Three
        // entries give three rows, each with D = 3. An empty list gives one kNone row with D = 0.
        TMSlotMessage row = proto::Message(trustList_->empty() ? proto::kNone : proto::kTrustList);
        row.D = static_cast<int32_t>(trustList_->size());
        if (trustList_->empty()) answers.emplace_back(row, kTraySlot);
        for (const std::string& entry : *trustList_) {
            row.Data.Set(entry);
            answers.emplace_back(row, kTraySlot);
        }
    } else if (message.Type == proto::kFileMd5 && digestAnswer_) {
        // The reply reuses the request with Mess cleared and the configured result in B.
        message.Mess.Clear();
        message.B = *digestAnswer_;
        answers.emplace_back(message, message.Mess1.Str());
    } else if (message.Type == proto::kControl && hostsAnswer_ &&
               (message.A == proto::kCopyHostsOut || message.A == proto::kInstallHosts)) {
        // The reply echoes the request's Data, so the tray can match it to what it asked for.
        TMSlotMessage answer = proto::ToTray(proto::kHostsCopyResult);
        answer.B = *hostsAnswer_;
        answer.Data = message.Data;
        answers.emplace_back(answer, kTraySlot);
    } else if (hostList_ && (message.Type == proto::kHostListLookup || message.Type == proto::kHostListAdd ||
                             message.Type == proto::kHostListDelete)) {
        // Membership is checked against Data exactly as sent, without lowercasing.
        message.Bool = hostList_->count(message.Data.Str()) != 0;
        answers.emplace_back(message, message.Mess1.Str());
    }
}

void TStandInService::SetBool(const std::string& name, bool value)
{
    Lock hold(lock_);
    bools_[LowerCase(name)] = value;
}

void TStandInService::SetInt(const std::string& name, int32_t value)
{
    Lock hold(lock_);
    ints_[LowerCase(name)] = value;
}

void TStandInService::SetText(const std::string& name, const std::string& value)
{
    Lock hold(lock_);
    texts_[LowerCase(name)] = value;
}

// Clears every yes/no setting first, so any name not listed reads as the missing default, false.
void TStandInService::SetOn(const std::set<std::string>& names)
{
    Lock hold(lock_);
    bools_.clear();
    for (const std::string& name : names) bools_[LowerCase(name)] = true;
}

bool TStandInService::Bool(const std::string& name) const
{
    Lock hold(lock_);
    return Lookup(bools_, LowerCase(name), false);
}

std::string TStandInService::Text(const std::string& name) const
{
    Lock hold(lock_);
    return Lookup(texts_, LowerCase(name), std::string());
}

bool TStandInService::Has(const std::string& name) const
{
    Lock hold(lock_);
    const std::string key = LowerCase(name);
    // True if the name is in any of the three tables, whatever its type.
    return bools_.count(key) || ints_.count(key) || texts_.count(key);
}

// Only settings are cleared. Silences, lost counts, the configured answers and the recorded
// messages all stay.
void TStandInService::Forget()
{
    Lock hold(lock_);
    bools_.clear();
    ints_.clear();
    texts_.clear();
}

void TStandInService::KeepWrites(bool keep)
{
    Lock hold(lock_);
    keepWrites_ = keep;
}

void TStandInService::Silence(const std::string& name)
{
    Lock hold(lock_);
    silent_.insert(LowerCase(name));
}

void TStandInService::AnswerAll()
{
    Lock hold(lock_);
    silent_.clear();
}

void TStandInService::LoseNext(proto::Type type, int count)
{
    Lock hold(lock_);
    // Replaces any remaining count for this type rather than adding to it.
    toLose_[type] = count;
}

void TStandInService::SetBusy(bool busy)
{
    {
        Lock hold(lock_);
        busy_ = busy;
    }
    // Notified so a worker blocked in Run carries on with the message it is holding.
    changed_.notify_all();
}

void TStandInService::SetTrustList(const std::vector<std::string>& entries)
{
    Lock hold(lock_);
    trustList_ = entries;
}

void TStandInService::SetDigestAnswer(int32_t result)
{
    Lock hold(lock_);
    digestAnswer_ = result;
}

void TStandInService::SetHostsAnswer(int32_t result)
{
    Lock hold(lock_);
    hostsAnswer_ = result;
}

void TStandInService::SetHostList(const std::set<std::string>& entries)
{
    Lock hold(lock_);
    hostList_ = entries;
}

// Returns a copy, so callers can iterate without holding the lock while the worker keeps
// recording.
std::vector<TMSlotMessage> TStandInService::Messages() const
{
    Lock hold(lock_);
    return messages_;
}

std::vector<TMSlotMessage> TStandInService::Commands() const
{
    std::vector<TMSlotMessage> commands;
    for (const TMSlotMessage& m : Messages())
        if (!IsRead(m.Type)) commands.push_back(m);
    return commands;
}

std::vector<std::string> TStandInService::BoolReads() const
{
    std::vector<std::string> names;
    // Names are returned as sent, not lowercased.
    for (const TMSlotMessage& m : Messages())
        if (m.Type == proto::kReadBool) names.push_back(m.Mess.Str());
    return names;
}

template <typename Pred>
size_t TStandInService::Count(Pred pred) const
{
    Lock hold(lock_);
    return static_cast<size_t>(std::count_if(messages_.begin(), messages_.end(), pred));
}

size_t TStandInService::ReadCount() const
{
    return Count([](const TMSlotMessage& m) { return IsRead(m.Type); });
}

size_t TStandInService::CountOf(uint8_t type) const
{
    return Count([type](const TMSlotMessage& m) { return m.Type == type; });
}

// Only kControl messages count, matched on their A field.
size_t TStandInService::CommandCount(int32_t a) const
{
    return Count([a](const TMSlotMessage& m) { return m.Type == proto::kControl && m.A == a; });
}

void TStandInService::Clear()
{
    // Only the record is cleared. Settings and configured answers are kept.
    Lock hold(lock_);
    messages_.clear();
}
