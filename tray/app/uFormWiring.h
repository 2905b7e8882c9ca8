#pragma once
// The wiring of the tray's windows: each window class is registered with the
// models it shows and the places its choices go, all parts of the tray's
// application object, which outlives every window. The program registers
// them all at its start; tests register the groups they open.
#include "fmSetting.h"
#include "fmWizard.h"
#include "uTrayApplication.h"
#include "uViewForms.h"

TViewFormsNeeds ViewFormsNeedsOf(TTrayApplication& app);
TSettingsNeeds SettingsNeedsOf(TTrayApplication& app);
TSetupNeeds SetupNeedsOf(TTrayApplication& app);

// Every window class of the tray, and the trust list's rows to their windows.
void RegisterTrayForms(TTrayApplication& app);
