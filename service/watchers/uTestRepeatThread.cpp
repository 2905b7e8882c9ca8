/*
 * Calls the given examination on the machine Policies Explorer Run key every periodMs_ until
 * terminated. The constructor starts the thread.
 */
#include "uTestRepeatThread.h"

#include "qvFaults.h"
#include "uThreadPass.h"

TRepeatThread::TRepeatThread(std::function<void(TRegEngine&)> examine, DWORD periodMs)
    : examine_(std::move(examine)), periodMs_(periodMs)
{
    Start();
}

void TRepeatThread::ExamineOnce()
{
    FaultPoint("repeat pass");
    TRegEngine ref;
    ref.Root = kRootHKLM;
    ref.Key = kPoliciesExplorerRunKey;
    if (examine_) examine_(ref);
}

void TRepeatThread::Execute()
{
    // A failed examination is logged; the next one comes as usual.
    while (!Terminated()) {
        RunLoggedPass("повторная проверка раздела Policies Run", [this] { ExamineOnce(); });
        // When Pause returns false the thread was told to stop, and the loop ends without
        // finishing the period.
        if (!Pause(periodMs_)) break;
    }
}
