/*
 * Keeps boolean, integer and text settings in maps keyed by the lower-cased name, all behind one
 * mutex, and answers the protocol's read messages from them. Handle is the entry point. It counts
 * each read and answers it through Reply unless the name was silenced. It applies writes to the
 * maps only while KeepWrites is on, and it appends each non-read message to the record that
 * Received returns, in arrival order. Set, Bool, Text and Has let a test seed and inspect values
 * directly. Forget empties the values, Clear empties the record and the read count, and Answer
 * lifts every silence.
 */
#include "StandInService.h"

#include "qvProtocol.h"
#include "qvStrings.h"

void StandInService::SetBool(const std::string& name, bool value)
{
    std::lock_guard<std::mutex> guard(lock_);
    bools_[LowerCase(name)] = value;
}

void StandInService::SetInt(const std::string& name, int32_t value)
{
    std::lock_guard<std::mutex> guard(lock_);
    ints_[LowerCase(name)] = value;
}

void StandInService::SetText(const std::string& name, const std::string& value)
{
    std::lock_guard<std::mutex> guard(lock_);
    texts_[LowerCase(name)] = value;
}

bool StandInService::Bool(const std::string& name) const
{
    std::lock_guard<std::mutex> guard(lock_);
    auto it = bools_.find(LowerCase(name));
    // A name never set reads as false, the same as one set to false; only Has tells the two apart.
    return it != bools_.end() && it->second;
}

std::string StandInService::Text(const std::string& name) const
{
    std::lock_guard<std::mutex> guard(lock_);
    auto it = texts_.find(LowerCase(name));
    return it == texts_.end() ? std::string() : it->second;
}

bool StandInService::Has(const std::string& name) const
{
    std::lock_guard<std::mutex> guard(lock_);
    const std::string key = LowerCase(name);
    return bools_.count(key) || ints_.count(key) || texts_.count(key);
}

void StandInService::Silence(const std::string& name)
{
    std::lock_guard<std::mutex> guard(lock_);
    silent_.insert(LowerCase(name));
}

void StandInService::Answer()
{
    std::lock_guard<std::mutex> guard(lock_);
    silent_.clear();
}

void StandInService::Forget()
{
    std::lock_guard<std::mutex> guard(lock_);
    bools_.clear();
    ints_.clear();
    texts_.clear();
}

void StandInService::KeepWrites(bool keep)
{
    std::lock_guard<std::mutex> guard(lock_);
    keepWrites_ = keep;
}

std::vector<TMSlotMessage> StandInService::Received() const
{
    std::lock_guard<std::mutex> guard(lock_);
    // Returns the record by value under the lock, so a caller can walk it while Handle keeps
    // appending.
    return received_;
}

void StandInService::Clear()
{
    std::lock_guard<std::mutex> guard(lock_);
    received_.clear();
    reads_ = 0;
}

void StandInService::Handle(TMSlotMessage& message)
{
    // Every path folds the name to lower case, so the wizard's "kb_F12" and a test's "kb_f12"
    // reach the same entry.
    const std::string name = LowerCase(message.Mess.Str());
    std::lock_guard<std::mutex> guard(lock_);
    switch (message.Type) {
    case proto::kReadBool:
    case proto::kReadString:
    case proto::kReadInt: {
        ++reads_;
        // A silenced read is counted but gets no reply and no record entry, so the sender waits
        // out its own timeout.
        if (silent_.count(name)) return;
        if (message.Type == proto::kReadBool) message.Bool = bools_.count(name) ? bools_[name] : false;
        if (message.Type == proto::kReadString) message.Data.Set(texts_.count(name) ? texts_[name] : std::string());
        // Unknown names answer false, an empty string or -1, by read type.
        if (message.Type == proto::kReadInt) message.A = ints_.count(name) ? ints_[name] : -1;
        Reply(message);
        return;
    }
    case proto::kWriteBool:
        if (keepWrites_) bools_[name] = message.Bool;
        break;
    case proto::kWriteString:
        if (keepWrites_) texts_[name] = message.Data.Str();
        break;
    case proto::kWriteInt:
        if (keepWrites_) ints_[name] = message.A;
        break;
    case proto::kWriteSetting:
        // Only a generic write of the string kind changes the store; every other kind is still
        // recorded below.
        if (keepWrites_ && message.A == proto::kWriteKindString) texts_[name] = message.Data.Str();
        break;
    default: break;
    }
    // Writes are recorded whether or not they were kept, so a test can count a write that did not
    // take; messages of unknown types are recorded too.
    received_.push_back(message);
}
