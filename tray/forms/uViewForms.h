#pragma once
// Registers the tray's viewing windows with the form classes: the status
// window, the event report and its properties, the splash and the browser.
// At program start, before anything may open them; what they are given
// lives as long as the form classes (the tray's run).
#include <string>

#include "uTrayModels.h"

struct TViewFormsNeeds {
    const TTrayCommands& Commands;       // the status window's buttons
    TReportRows& ReportRows;             // what the report lists
    const std::string& ExplorerProgram;  // what shows a report row's path
    THostsCopySession& HostsCopy;        // a report row's jailed hosts copy
};

void RegisterViewForms(const TViewFormsNeeds& needs);
