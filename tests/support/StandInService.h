#pragma once
// Stands in for the service on "Quorvane\Service" in tests that must not
// reach a real one (a killer order would end the test itself). A thread of
// its own takes every datagram off the slot and records it; setting reads
// are answered from tables the test fills (names in any case, a missing name
// reads as false, "" or -1); the trust list, the file digest, the hosts copy
// and the host list are answered only once the test says how; anything else
// is only recorded. Made started; Stop and Start let a test see the slot go.
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "qvProtocol.h"

class TStandInService {
public:
    TStandInService() { Start(); }
    ~TStandInService() { Stop(); }
    TStandInService(const TStandInService&) = delete;
    TStandInService& operator=(const TStandInService&) = delete;

    // Returns once the slot exists or could not be made (then Active is false).
    void Start();
    // Returns once the slot is gone (false when something still holds it).
    bool Stop();
    bool Active() const;

    // The settings the reads are answered from.
    void SetBool(const std::string& name, bool value);
    void SetInt(const std::string& name, int32_t value);
    void SetText(const std::string& name, const std::string& value);
    void SetOn(const std::set<std::string>& names);  // every other yes/no setting reads as no
    bool Bool(const std::string& name) const;
    std::string Text(const std::string& name) const;
    bool Has(const std::string& name) const;
    void Forget();  // every setting
    // Writes (yes/no, integer, text, and a setting write of text) change the
    // settings too; without, they are only recorded, as when they do not take.
    void KeepWrites(bool keep);
    // Reads of this name get no answer, as from a slow service; AnswerAll
    // ends every silence.
    void Silence(const std::string& name);
    void AnswerAll();
    // The next `count` requests of this type get no answer.
    void LoseNext(proto::Type type, int count);
    // Busy with a long command (the killer): messages wait unread in the slot.
    void SetBusy(bool busy);

    // The list sent to the tray's slot on each request, as the service sends
    // it (an empty list as one cleared record).
    void SetTrustList(const std::vector<std::string>& entries);
    // The digest request's answer: no digest, for this reason.
    void SetDigestAnswer(int32_t result);
    // The answer to a hosts copy or install, sent to the tray's slot.
    void SetHostsAnswer(int32_t result);
    // Host-list requests (look-up, add, delete) are answered yes for these
    // entries, no for any other.
    void SetHostList(const std::set<std::string>& entries);

    // What reached the slot, reads included, in order of arrival.
    std::vector<TMSlotMessage> Messages() const;
    // Those that were no setting read.
    std::vector<TMSlotMessage> Commands() const;
    // Names of the yes/no reads, in order.
    std::vector<std::string> BoolReads() const;
    size_t ReadCount() const;
    size_t CountOf(uint8_t type) const;
    size_t CommandCount(int32_t a) const;  // of proto::kControl
    void Clear();

private:
    // Each answer with the slot it goes to.
    using TAnswers = std::vector<std::pair<TMSlotMessage, std::string>>;

    void Run();
    void Handle(TMSlotMessage& message);
    // These three run under the lock.
    void AnswerRead(TMSlotMessage& message, TAnswers& answers) const;
    void KeepWrite(const TMSlotMessage& message);
    void AnswerRequest(TMSlotMessage& message, TAnswers& answers) const;
    template <typename Pred>
    size_t Count(Pred pred) const;

    mutable std::mutex lock_;
    std::condition_variable changed_;
    std::thread thread_;
    bool stop_ = false;
    bool started_ = false;  // the thread has made its slot or failed to
    bool active_ = false;
    bool busy_ = false;
    bool keepWrites_ = false;
    std::map<std::string, bool> bools_;
    std::map<std::string, int32_t> ints_;
    std::map<std::string, std::string> texts_;
    std::set<std::string> silent_;
    std::map<uint8_t, int> toLose_;
    std::optional<std::vector<std::string>> trustList_;
    std::optional<int32_t> digestAnswer_;
    std::optional<int32_t> hostsAnswer_;
    std::optional<std::set<std::string>> hostList_;
    std::vector<TMSlotMessage> messages_;
};
