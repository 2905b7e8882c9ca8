/*
 * Opens Explorer on a path. ShowInExplorer and ShowPathOrFolder check the path first.
 * StartExplorer then closes any shell window already on the target folder, found through the COM
 * window list, and asks the shell to open Explorer. If the list cannot be created or the shell
 * refuses, it falls back to WinExec with a command line built in uReportModel.
 */
#include "uExplorerShow.h"

#include <windows.h>
#include <exdisp.h>
#include <shellapi.h>
#include <shlobj.h>

#include <vector>

#include "qvFiles.h"
#include "qvHandles.h"
#include "qvStrings.h"
#include "qvWideText.h"
#include "uCommonUtils.h"
#include "uReportModel.h"

namespace {

std::string BstrToAnsi(BSTR text)
{
    // Takes the string over: it is freed here, so the caller must not free it again; null gives an
    // empty text.
    if (!text) return {};
    std::string result = WideToAnsi(std::wstring_view(text, SysStringLen(text)));
    SysFreeString(text);
    return result;
}

// Closes the first shell window that shows `folder` (upper case, trailing
// "\"); false when the window list cannot be had at all.
bool CloseWindowShowingFolder(const std::string& folder)
{
    ComPtr<IShellWindows> windows;
    if (FAILED(CoCreateInstance(CLSID_ShellWindows, nullptr, CLSCTX_ALL, IID_IShellWindows, windows.PutVoid())))
        return false;
    long count = 0;
    if (FAILED(windows->get_Count(&count))) return false;
    for (long i = 0; i < count; ++i) {
        VARIANT index;
        VariantInit(&index);
        index.vt = VT_I4;
        index.lVal = i;
        ComPtr<IDispatch> item;
        // A slot that cannot be read, or holds no object, is skipped and the loop goes on with the
        // next index.
        if (FAILED(windows->Item(index, item.Put())) || !item) continue;
        ComPtr<IWebBrowserApp> browser;
        if (FAILED(item->QueryInterface(IID_IWebBrowserApp, browser.PutVoid()))) continue;
        BSTR location = nullptr;
        if (FAILED(browser->get_LocationURL(&location))) continue;
        if (UpperCase(LocationUrlToFolder(BstrToAnsi(location))) != folder) continue;
        SHANDLE_PTR window = 0;
        if (SUCCEEDED(browser->get_HWND(&window)) && window)
            SendMessageA(reinterpret_cast<HWND>(window), WM_SYSCOMMAND, SC_CLOSE, 0);
        // Stops at the first window on the folder, even when its handle could not be had and
        // nothing was closed.
        break;
    }
    // True whenever the list was read, matched or not; only this decides whether the shell route
    // is tried.
    return true;
}

}  // namespace

namespace {

// Explorer started in `folder` with `parameters`, after closing a window that
// shows that folder already (`folder` ends in "\").
TExplorerRoute StartExplorer(const std::string& program, const std::string& folder, const std::string& parameters)
{
    bool listed = false;
    {
        ComScope com;
        // COM is held only for the window search and ends with this block, before Explorer starts.
        if (com.Initialized()) listed = CloseWindowShowingFolder(UpperCase(folder));
    }
    if (listed) {
        const auto started = reinterpret_cast<INT_PTR>(ShellExecuteA(
            nullptr, "open", program.c_str(), parameters.c_str(), folder.c_str(), SW_SHOWNORMAL));
        // ShellExecute reports success by a value above 32; a smaller value falls through to
        // WinExec, which is reported as CommandLine whatever it returns.
        if (started > 32) return TExplorerRoute::Shell;
    }
    const std::string command = ExplorerCommandLineWith(program, parameters);
    WinExec(command.c_str(), SW_SHOW);
    return TExplorerRoute::CommandLine;
}

}  // namespace

TExplorerRoute ShowInExplorer(const std::string& path, const std::string& explorerProgram)
{
    if (!FileExistsW(AnsiToWide(path)) && !DirectoryExists(path)) return TExplorerRoute::Missing;
    return StartExplorer(explorerProgram, ExtractFilePath(path), ExplorerSelectParameters(path));
}

TExplorerRoute ShowPathOrFolder(const std::string& path, const std::string& explorerProgram)
{
    Wow64RedirectionOff unredirected;
    if (FileExistsW(AnsiToWide(path))) return ShowInExplorer(path, explorerProgram);
    // The file is gone: its folder itself opens, not its parent with the
    // folder selected.
    const std::string folder = ExtractFilePath(path);
    if (folder.empty() || !DirectoryExists(folder)) return TExplorerRoute::Missing;
    return StartExplorer(explorerProgram, folder, ExplorerFolderParameters(folder));
}
