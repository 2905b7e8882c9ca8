/*
 * Hands each machine-wide registry or folder change on to the repair or check that guards that
 * place. The repairs are told only which registry view to repair. The Run, AppInit and startup
 * checks also get the changed key or folder, and the Run checks get the event kind to record
 * under.
 */
#include "uSystemEventsProcedures.h"

#include "uAutorunProcedures.h"
#include "uChangeFilesProcedures.h"
#include "uHostsProcedures.h"
#include "uReportEvent.h"
#include "uWinLogonProcedures.h"

// The changed key is ignored: RepairWinlogon builds the Winlogon key of the given view and rereads
// all of its guarded values.
void OnWinlogonChanged(TRegEngine&) { RepairWinlogon(RegView::Default); }
void OnWinlogon64Changed(TRegEngine&) { RepairWinlogon(RegView::Key64); }
void OnShellMappingChanged(TRegEngine&) { RepairShellMapping(RegView::Default); }
void OnShellMapping64Changed(TRegEngine&) { RepairShellMapping(RegView::Key64); }
void OnIfeoChanged(TRegEngine&) { RepairImageFileOptions(); }
void OnMachinePolicyChanged(TRegEngine&) { RepairSystemPolicies(); }
void OnAppInitChanged(TRegEngine& ref) { CheckAppInitDlls(ref, RegView::Default); }
void OnAppInit64Changed(TRegEngine& ref) { CheckAppInitDlls(ref, RegView::Key64); }
// Each Run key has its own event kind in each view, so a record shows which key and view held the
// entry.
void OnMachineRunChanged(TRegEngine& ref) { CheckRunKey(evkRun, ref, RegView::Default); }
void OnMachineRun64Changed(TRegEngine& ref) { CheckRunKey(evkRun64, ref, RegView::Key64); }
void OnMachineRunOnce64Changed(TRegEngine& ref) { CheckRunKey(evkRunOnce64, ref, RegView::Key64); }
void OnMachineRunOnceEx64Changed(TRegEngine& ref) { CheckRunKey(evkRunOnceEx64, ref, RegView::Key64); }
void OnMachineRunOnceChanged(TRegEngine& ref) { CheckRunKey(evkRunOnce, ref, RegView::Default); }
void OnMachineRunOnceExChanged(TRegEngine& ref) { CheckRunKey(evkRunOnceEx, ref, RegView::Default); }
void OnMachinePoliciesRunChanged(TRegEngine& ref) { CheckRunKey(evkPoliciesExplorerRun, ref, RegView::Default); }
void OnCommonStartupChanged(const std::wstring& folder) { CheckStartupFolder(evkCommonStartup, folder); }
// The changed folder is not passed on, because CheckProtectedFilesDelayed takes no folder.
void OnSystemFolderChanged(const std::wstring&) { CheckProtectedFilesDelayed(); }
void OnDllcacheChanged(const std::wstring&) {}
void OnHostsChanged(const std::wstring& folder) { OnHostsFolderChanged(folder); }
// A registry change carries no folder, so the stock hosts folder is checked in its place.
void OnHostsFolderValueChanged(TRegEngine&) { OnHostsFolderChanged(StockHostsFolder()); }
