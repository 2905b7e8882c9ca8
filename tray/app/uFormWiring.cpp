/*
 * Builds, from the one tray application object, the bundles of state each group of forms needs,
 * and registers the tray's forms with them. RegisterTrayForms registers message, settings, hosts
 * manager, trust list, autorun, view and setup forms in that order, each given only its part.
 */
#include "uFormWiring.h"

#include "fmAutorunDlg.h"
#include "fmHostsManager.h"
#include "fmMessage.h"
#include "fmTrustList.h"

TViewFormsNeeds ViewFormsNeedsOf(TTrayApplication& app)
{
    return {app.Actions, app.ReportRows, app.Session.ExplorerProgram, app.HostsCopy};
}

TSettingsNeeds SettingsNeedsOf(TTrayApplication& app)
{
    return {app.Session.SettingsUnlocked, app.Session.PassMode, app.Session.PuzzleSolved, app.Actions};
}

TSetupNeeds SetupNeedsOf(TTrayApplication& app) { return {app.Actions, app.Session.PassMode}; }

void RegisterTrayForms(TTrayApplication& app)
{
    RegisterMessageForm(app.Popups);
    RegisterSettingsForm(SettingsNeedsOf(app));
    RegisterHostsManagerForm(app.HostsCopy);
    RegisterTrustListForm(app.TrustFeed, app.TrustRows);
    RegisterAutorunDialogForm(app.Events, app.Popups);
    RegisterViewForms(ViewFormsNeedsOf(app));
    RegisterSetupForms(SetupNeedsOf(app));
}
