/*
 * Wraps the common-controls tree view and report-style list view as TControl children driven by
 * plain indices. The tree view keeps its own vector of item handles in insertion order, and
 * IndexOf maps every handle-based notification back to an index. The list view either stores rows
 * in the control through AddItem or, in owner-data mode, holds only a row count and pulls each
 * cell's text from OnData when the control asks. Notify receives the codes the parent forwards and
 * turns selection, expansion, display-info, custom-draw and click codes into the On... callbacks.
 */
#include "qvListControls.h"

#include <algorithm>

#include "qvWideText.h"

namespace gui {

// --- tree view --------------------------------------------------------------

TTreeView::TTreeView(TContainer& parent, bool buttonsAndLines) : TControl(parent)
{
    // TVS_SHOWSELALWAYS keeps the selected item highlighted after focus leaves the tree.
    DWORD style = WS_TABSTOP | TVS_SHOWSELALWAYS;
    if (buttonsAndLines) style |= TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT;
    // Handle can stay null if creation fails; the methods below either check it or do nothing
    // because items_ stays empty.
    CreateHandle(WC_TREEVIEWA, style, WS_EX_CLIENTEDGE);
}

void TTreeView::Clear()
{
    // The index cache is emptied together with the control, so the next AddItem gets index 0
    // again.
    items_.clear();
    if (Handle()) TreeView_DeleteAllItems(Handle());
}

// Returns the new item's index, or -1 on failure. A parentIndex out of range, such as -1, puts the
// item at the root: AddItem("a") gives 0, and AddItem("b", 0) then gives 1 under "a".
int TTreeView::AddItem(const std::string& text, int parentIndex)
{
    if (!Handle()) return -1;
    TVINSERTSTRUCTA insert{};
    insert.hParent = parentIndex >= 0 && parentIndex < Count() ? items_[static_cast<size_t>(parentIndex)] : TVI_ROOT;
    insert.hInsertAfter = TVI_LAST;
    insert.item.mask = TVIF_TEXT;
    // The struct field is non-const; the control only reads the text during the insert call.
    insert.item.pszText = const_cast<char*>(text.c_str());
    HTREEITEM item = reinterpret_cast<HTREEITEM>(
        SendMessageA(Handle(), TVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&insert)));
    if (!item) return -1;
    // The handle is recorded only on success, so a position in items_ always equals the index
    // handed back.
    items_.push_back(item);
    return Count() - 1;
}

std::string TTreeView::ItemText(int index) const
{
    HTREEITEM item = ItemHandle(index);
    if (!item) return {};
    // The buffer holds 260 chars including the terminator; longer item text comes back cut.
    char buffer[260] = {};
    TVITEMA data{};
    data.mask = TVIF_TEXT;
    data.hItem = item;
    data.pszText = buffer;
    data.cchTextMax = sizeof(buffer);
    SendMessageA(Handle(), TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&data));
    return buffer;
}

HTREEITEM TTreeView::ItemHandle(int index) const
{
    return index >= 0 && index < Count() ? items_[static_cast<size_t>(index)] : nullptr;
}

int TTreeView::IndexOf(HTREEITEM item) const
{
    // A linear search; a handle that was never recorded gives -1.
    auto it = std::find(items_.begin(), items_.end(), item);
    return it == items_.end() ? -1 : static_cast<int>(it - items_.begin());
}

// With nothing selected the selection is null, and since items_ never holds null, IndexOf gives
// -1.
int TTreeView::SelectedIndex() const { return Handle() ? IndexOf(TreeView_GetSelection(Handle())) : -1; }

void TTreeView::Select(int index)
{
    // An index out of range selects nothing and leaves the current selection as it is.
    if (HTREEITEM item = ItemHandle(index)) TreeView_SelectItem(Handle(), item);
}

void TTreeView::FullExpand()
{
    // A parent must already be recorded when a child is added, so parents come before children and
    // one pass in order opens every level.
    for (HTREEITEM item : items_) TreeView_Expand(Handle(), item, TVE_EXPAND);
}

// True when the code was handled here, with result as the answer for the control; false lets the
// caller deal with it.
bool TTreeView::Notify(NMHDR& header, LRESULT& result)
{
    switch (header.code) {
    case TVN_SELCHANGEDA:
    case TVN_SELCHANGEDW: {
        // The A and W records agree up to the new item's handle.
        const auto& change = reinterpret_cast<NMTREEVIEWA&>(header);
        // OnChange gets -1 when the new item is not one recorded by AddItem.
        if (OnChange) OnChange(IndexOf(change.itemNew.hItem));
        result = 0;
        return true;
    }
    case TVN_ITEMEXPANDINGA:
    case TVN_ITEMEXPANDINGW: {
        const auto& expand = reinterpret_cast<NMTREEVIEWA&>(header);
        // Answering TRUE to TVN_ITEMEXPANDING refuses the change, so with AllowCollapse false only
        // collapses are blocked and expands pass.
        result = (!AllowCollapse && (expand.action & TVE_COLLAPSE)) ? TRUE : FALSE;
        return true;
    }
    case TVN_ITEMEXPANDEDA:
    case TVN_ITEMEXPANDEDW: {
        // Some tree views collapse whatever the answer above: open it again.
        const auto& expand = reinterpret_cast<NMTREEVIEWA&>(header);
        if (!AllowCollapse && (expand.action & TVE_COLLAPSE)) TreeView_Expand(Handle(), expand.itemNew.hItem, TVE_EXPAND);
        result = 0;
        return true;
    }
    default: return false;
    }
}

// --- list view --------------------------------------------------------------

TListView::TListView(TContainer& parent, bool ownerData, bool gridLines) : TControl(parent), ownerData_(ownerData)
{
    // Single-selection report mode; LVS_NOSORTHEADER makes the column headers act as plain labels.
    DWORD style = WS_TABSTOP | LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS | LVS_NOSORTHEADER;
    // In owner-data mode the control keeps only a row count and asks for each cell through
    // LVN_GETDISPINFO.
    if (ownerData) style |= LVS_OWNERDATA;
    CreateHandle(WC_LISTVIEWA, style, WS_EX_CLIENTEDGE);
    if (!Handle()) return;
    DWORD extended = LVS_EX_FULLROWSELECT | LVS_EX_DOUBLEBUFFER;
    if (gridLines) extended |= LVS_EX_GRIDLINES;
    ListView_SetExtendedListViewStyle(Handle(), extended);
}

void TListView::SetColumns(const std::vector<TListColumn>& columns)
{
    if (!Handle()) return;
    // Deletes column 0 until the call fails, which removes every old column.
    while (ListView_DeleteColumn(Handle(), 0)) {
    }
    // Captions point into this stored copy during insertion, and FitLastColumn rereads the widths
    // from it later.
    columns_ = columns;
    for (size_t i = 0; i < columns_.size(); ++i) {
        LVCOLUMNA column{};
        column.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM;
        column.pszText = const_cast<char*>(columns_[i].Caption.c_str());
        // A width of 0 or less starts at 50 pixels; a negative width is then resized by
        // FitLastColumn. For {"Name",120},{"Path",-1} the columns start at 120 and 50, and Path is
        // then autosized.
        column.cx = columns_[i].Width > 0 ? columns_[i].Width : 50;
        column.iSubItem = static_cast<int>(i);
        SendMessageA(Handle(), LVM_INSERTCOLUMNA, i, reinterpret_cast<LPARAM>(&column));
    }
    FitLastColumn();
}

void TListView::SetColumnCaption(int column, const std::string& caption)
{
    if (!Handle() || column < 0 || column >= ColumnCount()) return;
    columns_[static_cast<size_t>(column)].Caption = caption;
    LVCOLUMNA data{};
    data.mask = LVCF_TEXT;
    data.pszText = const_cast<char*>(caption.c_str());
    SendMessageA(Handle(), LVM_SETCOLUMNA, static_cast<WPARAM>(column), reinterpret_cast<LPARAM>(&data));
}

void TListView::FitLastColumn()
{
    // A negative width marks a column for LVSCW_AUTOSIZE_USEHEADER, which for the last column
    // fills the rest of the width; this runs again on every WM_SIZE.
    for (size_t i = 0; i < columns_.size(); ++i)
        if (columns_[i].Width < 0) ListView_SetColumnWidth(Handle(), static_cast<int>(i), LVSCW_AUTOSIZE_USEHEADER);
}

int TListView::AddItem(const std::string& caption, const std::vector<std::string>& subItems, LPARAM data)
{
    // Owner-data lists hold no rows of their own; their size is set through SetItemCount.
    if (!Handle() || ownerData_) return -1;
    LVITEMA item{};
    item.mask = LVIF_TEXT | LVIF_PARAM;
    // Inserting at the current count appends the row at the end.
    item.iItem = Count();
    item.pszText = const_cast<char*>(caption.c_str());
    item.lParam = data;
    const int index = static_cast<int>(SendMessageA(Handle(), LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item)));
    if (index < 0) return -1;
    for (size_t i = 0; i < subItems.size(); ++i) {
        LVITEMA sub{};
        // subItems[0] goes to column 1, because column 0 holds the caption.
        sub.iSubItem = static_cast<int>(i) + 1;
        sub.pszText = const_cast<char*>(subItems[i].c_str());
        SendMessageA(Handle(), LVM_SETITEMTEXTA, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&sub));
    }
    return index;
}

std::string TListView::ItemText(int index, int column) const
{
    if (!Handle() || index < 0 || index >= Count()) return {};
    // In owner-data mode the text comes from OnData, the same source the control paints from.
    if (ownerData_) return OnData ? OnData(index, column) : std::string();
    // The buffer holds 1024 chars; longer cell text comes back cut.
    char buffer[1024] = {};
    LVITEMA item{};
    item.iSubItem = column;
    item.pszText = buffer;
    item.cchTextMax = sizeof(buffer);
    SendMessageA(Handle(), LVM_GETITEMTEXTA, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item));
    return buffer;
}

void TListView::Clear()
{
    if (!Handle()) return;
    // An owner-data list is emptied by setting its count to zero.
    if (ownerData_) SetItemCount(0);
    else ListView_DeleteAllItems(Handle());
}

void TListView::SetItemCount(int count)
{
    // Negative counts clamp to 0, and LVSICF_NOSCROLL keeps the scroll position. Nothing happens
    // for lists that store their rows.
    if (Handle() && ownerData_) ListView_SetItemCountEx(Handle(), std::max(count, 0), LVSICF_NOSCROLL);
}

int TListView::Count() const { return Handle() ? ListView_GetItemCount(Handle()) : 0; }

// Searching from -1 starts at the top and returns the first selected row, or -1 if none.
int TListView::SelectedIndex() const { return Handle() ? ListView_GetNextItem(Handle(), -1, LVNI_SELECTED) : -1; }

void TListView::Select(int index)
{
    if (!Handle()) return;
    // Index -1 clears selection and focus from every row first, so an index out of range leaves
    // nothing selected.
    ListView_SetItemState(Handle(), -1, 0, LVIS_SELECTED | LVIS_FOCUSED);
    if (index < 0 || index >= Count()) return;
    ListView_SetItemState(Handle(), index, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    // FALSE asks for the whole row to be scrolled into view, not just part of it.
    ListView_EnsureVisible(Handle(), index, FALSE);
}

void TListView::Refresh()
{
    // Repaints the whole client area without erasing, so owner-data rows ask OnData for their text
    // again.
    if (Handle()) InvalidateRect(Handle(), nullptr, FALSE);
}

bool TListView::WindowMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result)
{
    // The column refit runs first and the message is still passed on to the base handling.
    if (message == WM_SIZE) FitLastColumn();
    return TControl::WindowMessage(message, wParam, lParam, result);
}

bool TListView::Notify(NMHDR& header, LRESULT& result)
{
    switch (header.code) {
    case LVN_GETDISPINFOA: {
        auto& info = reinterpret_cast<NMLVDISPINFOA&>(header);
        // Returning false leaves requests that are not for text, or that come with no OnData, to
        // the default handling.
        if (!(info.item.mask & LVIF_TEXT) || !OnData) return false;
        dataText_ = OnData(info.item.iItem, info.item.iSubItem);
        // Copies into the control's buffer, cut to cchTextMax chars including the terminator.
        lstrcpynA(info.item.pszText, dataText_.c_str(), info.item.cchTextMax);
        return true;
    }
    case LVN_GETDISPINFOW: {
        auto& info = reinterpret_cast<NMLVDISPINFOW&>(header);
        if (!(info.item.mask & LVIF_TEXT) || !OnData) return false;
        dataText_ = OnData(info.item.iItem, info.item.iSubItem);
        // The wide request gets the same OnData text after conversion.
        dataWide_ = AnsiToWide(dataText_);
        lstrcpynW(info.item.pszText, dataWide_.c_str(), info.item.cchTextMax);
        return true;
    }
    case NM_CUSTOMDRAW: {
        if (!OnCustomDraw) return false;
        auto& draw = reinterpret_cast<NMLVCUSTOMDRAW&>(header);
        switch (draw.nmcd.dwDrawStage) {
        // Pre-paint asks for item notifications, and each item then asks for sub-item ones, so
        // OnCustomDraw runs once per cell.
        case CDDS_PREPAINT: result = CDRF_NOTIFYITEMDRAW; return true;
        case CDDS_ITEMPREPAINT: result = CDRF_NOTIFYSUBITEMDRAW; return true;
        case CDDS_ITEMPREPAINT | CDDS_SUBITEM: {
            TColor text = draw.clrText;
            TColor back = draw.clrTextBk;
            // dwItemSpec is the row index. The callback may change both colours, and only a true
            // answer returns CDRF_NEWFONT so the control uses them.
            if (OnCustomDraw(static_cast<int>(draw.nmcd.dwItemSpec), draw.iSubItem, text, back)) {
                draw.clrText = text;
                draw.clrTextBk = back;
                result = CDRF_NEWFONT;
            } else {
                result = CDRF_DODEFAULT;
            }
            return true;
        }
        default: result = CDRF_DODEFAULT; return true;
        }
    }
    case LVN_ITEMCHANGED: {
        const auto& change = reinterpret_cast<NMLISTVIEW&>(header);
        // Fires only when the selected bit flips, so moving the selection can call OnSelect once
        // for the row losing it and once for the row gaining it.
        if ((change.uChanged & LVIF_STATE) && ((change.uNewState ^ change.uOldState) & LVIS_SELECTED) && OnSelect)
            OnSelect();
        // Returns false so the notification still reaches the default handling.
        return false;
    }
    case NM_DBLCLK:
        if (OnDblClick) OnDblClick();
        return true;
    case NM_CLICK:
        if (OnClick) OnClick();
        return true;
    default: return false;
    }
}

}  // namespace gui
