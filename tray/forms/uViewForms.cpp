/*
 * Calls each viewing window's registering function once, handing it its fields of TViewFormsNeeds.
 */
#include "uViewForms.h"

#include "fmBrowser.h"
#include "fmReport.h"
#include "fmReportProp.h"
#include "fmSplash.h"
#include "fmStatus.h"

void RegisterViewForms(const TViewFormsNeeds& needs)
{
    RegisterStatusForm(needs.Commands);
    RegisterReportForm(needs.ReportRows);
    RegisterReportPropForm(needs.ExplorerProgram, needs.HostsCopy);
    RegisterSplashForm();
    RegisterBrowserForm();
}
