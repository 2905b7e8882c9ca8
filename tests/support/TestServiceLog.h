#pragma once
// The service's logs for an in-process test: WriteServiceLog (and, when a
// path is given, WriteGuiLogLine) write to these files from the object's
// making until End or its end. Header only: for the programs that link the
// service.
#include <memory>
#include <string>

#include "uLogThread.h"

class TestServiceLog {
public:
    explicit TestServiceLog(const std::string& servicePath, const std::string& guiPath = {})
    {
        logs_.Service = std::make_unique<TLogThread>(servicePath);
        if (!guiPath.empty()) logs_.Gui = std::make_unique<TLogThread>(guiPath);
        SetServiceLogs(&logs_);
    }
    ~TestServiceLog() { End(); }
    TestServiceLog(const TestServiceLog&) = delete;
    TestServiceLog& operator=(const TestServiceLog&) = delete;

    // Stops the writing and closes the files.
    void End()
    {
        SetServiceLogs(nullptr);
        logs_.Service.reset();
        logs_.Gui.reset();
    }

private:
    TServiceLogs logs_;
};
