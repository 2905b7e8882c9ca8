/*
 * Draws and runs one notification pop-up and keeps the state shared by all pop-ups in step.
 * Present stores the record and the callbacks. OnCreate then builds the texts, fonts and layout
 * from that record, measures the taskbar, takes a place in the shared stack and moves the window
 * there. Mouse messages are hit-tested into parts, and a click or the timer goes through
 * PopupAnswer into the Answered callback and a Close. OnClose, or WM_DESTROY when no close came
 * first, hands the stack place back and clears the pending confirmation; closing_ makes sure this
 * happens only once.
 */
#include "fmMessage.h"

#include <windowsx.h>

#include "uFormUtils.h"
#include "uLangUtils.h"
#include "uTrayModels.h"

namespace {

constexpr int kPanelWidth = 52;
constexpr int kTextLeft = 0;
// The text area ends where the black panel begins: 401 - 52 = 349.
constexpr int kTextRight = kPopupWidth - kPanelWidth;
constexpr int kCaptionTop = 6;
constexpr int kFirstTextTop = 26;
// Text rows start at 26, 46, 66 and 86, each 16 high, so the fourth ends at 102, above the labels
// at 108.
constexpr int kTextPitch = 20;
constexpr int kButtonsTop = 108;
constexpr int kYesLeft = 128;
constexpr int kNoLeft = 204;
constexpr int kCrossSize = 16;
constexpr int kLogoSize = 44;
constexpr int kKillerKind = proto::kAnswerKiller;

RECT MakeRect(int left, int top, int width, int height) { return RECT{left, top, left + width, top + height}; }

// The virtual screen spans all monitors, so centring without a taskbar uses the bounding rectangle
// of every monitor, not the primary one.
RECT DesktopRect()
{
    const int left = GetSystemMetrics(SM_XVIRTUALSCREEN);
    const int top = GetSystemMetrics(SM_YVIRTUALSCREEN);
    return RECT{left, top, left + GetSystemMetrics(SM_CXVIRTUALSCREEN), top + GetSystemMetrics(SM_CYVIRTUALSCREEN)};
}

}  // namespace

// The edge is read from where the rectangle touches the screen. On 1920x1080, {0,1040,1920,1080}
// gives bottom, {0,0,1920,40} gives top, {0,0,60,1080} gives left, and {1860,0,1920,1080} gives
// right by elimination.
int TaskbarEdge(const RECT& window, int screenWidth, int screenHeight)
{
    if (window.top > 0) return teBottom;
    if (screenHeight > window.bottom) return teTop;
    if (screenWidth > window.right) return teLeft;
    return teRight;
}

POINT PopupPosition(const TTaskbarMeasure& bar, int width, int height, int place, const RECT& desktop)
{
    // Without a taskbar, on desktop {0,0,1920,1080}: (1920-401)/2 = 759 and (1080-139)/2 = 470,
    // the same for every place, so stacked pop-ups lie on top of each other.
    if (!bar.Found)
        return POINT{desktop.left + (desktop.right - desktop.left - width) / 2,
                     desktop.top + (desktop.bottom - desktop.top - height) / 2};
    const RECT& w = bar.Window;
    // The step equals the pop-up height, so the places sit edge to edge, each one further from the
    // taskbar.
    const int shift = place * kPopupStep;
    switch (bar.Edge) {
    case teTop: return POINT{w.right - width - 4, bar.ClientHeight + 5 + shift};
    case teLeft: return POINT{bar.ClientWidth + 9, w.bottom - height - 5 - shift};
    case teRight: return POINT{w.right - width - bar.ClientWidth - 4, w.bottom - height - 4 - shift};
    // A bottom taskbar {0,1040,1920,1080} with client height 40 gives x = 1920-401-4 = 1515 and y
    // = 1080-139-40-4 = 897 at place 0, and y = 758 at place 1. Any edge value not listed above
    // also lands here.
    default: return POINT{w.right - width - 4, w.bottom - height - bar.ClientHeight - 4 - shift};
    }
}

void MeasureTaskbar(TTaskbarMeasure& measured)
{
    // Measured again while none was found: the first pop-up may come before
    // the shell has made its taskbar (at logon).
    if (measured.Measured && measured.Found) return;
    // A fresh record is filled each time, so nothing from an earlier failed measure is carried
    // over. The edge is judged against the primary screen's size.
    TTaskbarMeasure bar;
    if (HWND window = FindWindowA("Shell_TrayWnd", nullptr)) {
        RECT client{};
        GetClientRect(window, &client);
        GetWindowRect(window, &bar.Window);
        bar.ClientWidth = client.right - client.left;
        bar.ClientHeight = client.bottom - client.top;
        // A program outside a desktop with a shell sees a taskbar window with
        // an empty rectangle: nothing to place pop-ups by.
        bar.Found = !IsRectEmpty(&bar.Window);
        bar.Edge = TaskbarEdge(bar.Window, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
    }
    bar.Measured = true;
    measured = bar;
}

int TakePopupPlace(TPopupStack& stack)
{
    // The wrap happens before the place is taken: with five pop-ups open Next is 5, so the sixth
    // gets place 0 and covers the first while Open counts 6.
    if (stack.Next >= kPopupPlaces) stack.Next = 0;
    const int place = stack.Next;
    ++stack.Next;
    ++stack.Open;
    return place;
}

void ReleasePopupPlace(TPopupStack& stack)
{
    // Open never goes below zero. Next returns to 0 only once all pop-ups are closed, so a place
    // freed in the middle is not reused while others stay open.
    if (stack.Open > 0) --stack.Open;
    if (stack.Open == 0) stack.Next = 0;
}

TPopupAnswer PopupAnswer(int32_t tag, TPopupAction action)
{
    const bool killer = tag == kKillerKind;
    TPopupAnswer answer;
    answer.NewTag = tag;
    // Yes sends the tag as its kind, as a yes, and keeps the value. No sends a no, as the killer
    // kind for the killer confirmation and as kind none for any other. Cross sends nothing. A
    // timeout sends only for the killer confirmation, as its kind, with yes.
    switch (action) {
    case TPopupAction::Yes:
        // The killer confirmation's yes cancels: it answers as kind 0.
        if (killer) answer.NewTag = proto::kAnswerNone;
        answer.ClearConfirmation = killer;
        answer.KeepValue = true;
        answer.Send = true;
        answer.Kind = answer.NewTag;
        answer.Yes = true;
        break;
    case TPopupAction::No:
        answer.Send = true;
        answer.Kind = killer ? kKillerKind : proto::kAnswerNone;
        break;
    case TPopupAction::Cross: answer.ClearConfirmation = killer; break;
    case TPopupAction::TimeOut:
        if (killer) {
            answer.Send = true;
            answer.Kind = kKillerKind;
            answer.Yes = true;
            answer.ClearConfirmation = true;
        }
        break;
    }
    return answer;
}

TColor PopupColor(int style)
{
    switch (style) {
    case nsWarning: return clRed;
    case nsPlain: return clPurple;
    // nsInformation and any unknown style fall to green.
    default: return clGreen;
    }
}

TfmMessage::TfmMessage(TPopupOwner& popups) : TForm(kMessageForm), popups_(popups)
{
    // OnCreate builds everything from values_, so a record given by Present after the window is
    // made is not shown.
    ResetNotifyRecord(values_);
    // Answer stops this timer, so it cannot fire a timeout after a click.
    tmShow_.OnTimer = [this] { Answer(TPopupAction::TimeOut); };
}

void TfmMessage::Present(const TNotifyRecord& record, TPopupCallbacks callbacks)
{
    values_ = record;
    callbacks_ = std::move(callbacks);
}

void TfmMessage::CreateParams(gui::TCreateParams& params)
{
    params.Style = WS_POPUP;
    // WS_EX_LAYERED is needed for the alpha that OnCreate sets.
    params.ExStyle = WS_EX_TOPMOST | WS_EX_LAYERED;
    params.Width = kPopupWidth;
    params.Height = kPopupHeight;
    // The window is made at 0,0; OnCreate moves it to its stack place.
    params.Left = 0;
    params.Top = 0;
    // a pop-up must not take the keyboard from what the user is doing
    params.ShowCommand = SW_SHOWNOACTIVATE;
}

void TfmMessage::OnCreate()
{
    HWND window = Handle();
    yesText_ = GetLangText(kLangGui, "fm_yes");
    noText_ = GetLangText(kLangGui, "fm_no");

    const TNotifyRecord& values = values_;
    switch (values.Style) {
    case nsWarning: caption_ = GetLangText(kLangGui, "fm_warn"); break;
    case nsInformation: caption_ = GetLangText(kLangGui, "im_info"); break;
    // The plain style, like any other style not listed, has no caption line.
    default: caption_.clear(); break;
    }
    SetColor(PopupColor(values.Style));
    texts_[0] = values.Text1.Str();
    texts_[1] = values.Text2.Str();
    texts_[2] = values.Text3.Str();
    texts_[3] = values.Text4.Str();
    buttons_ = values.Buttons;
    seconds_ = values.Seconds;
    if (seconds_ > 0) {
        // Seconds become milliseconds, so 8 gives 8000.
        tmShow_.SetInterval(static_cast<UINT>(seconds_) * 1000);
        tmShow_.SetEnabled(true);
    }

    // The texts as the window's text, for screen readers.
    std::string title = caption_;
    for (const std::string& text : texts_)
        if (!text.empty()) title += (title.empty() ? "" : "\n") + text;
    SetWindowTextA(window, title.c_str());

    // The fonts are made before Layout, because Layout measures the labels with buttonFont_.
    captionFont_ = MakeFont(13, true);
    textFont_ = MakeFont(12);
    boldTextFont_ = MakeFont(12, true);
    buttonFont_ = MakeFont(16, true);
    LoadJpegResource(nullptr, "LOGO", logo_);
    if (HDC dc = GetDC(window)) {
        Layout(dc);
        ReleaseDC(window, dc);
    }

    // The place taken here counts this pop-up as open until OnClose or WM_DESTROY gives it back.
    MeasureTaskbar(popups_.Taskbar);
    place_ = TakePopupPlace(popups_.Stack);
    const POINT at = PopupPosition(popups_.Taskbar, kPopupWidth, kPopupHeight, place_, DesktopRect());
    SetWindowPos(window, HWND_TOPMOST, at.x, at.y, 0, 0, SWP_NOSIZE | SWP_NOACTIVATE);
    SetLayeredWindowAttributes(window, 0, kPopupAlpha, LWA_ALPHA);
    // SetWindowRgn hands the region to the window, which then owns it, so it is not deleted here.
    SetWindowRgn(window, CreateRoundRectRgn(0, 0, kPopupWidth, kPopupHeight, kPopupCorner, kPopupCorner), TRUE);
}

void TfmMessage::Layout(HDC dc)
{
    captionRect_ = MakeRect(kTextLeft, kCaptionTop, kTextRight - kTextLeft, 16);
    for (int i = 0; i < 4; ++i)
        textRects_[i] = MakeRect(kTextLeft, kFirstTextTop + i * kTextPitch, kTextRight - kTextLeft, 16);
    // The labels are as wide as their texts.
    HGDIOBJ old = SelectObject(dc, buttonFont_.Get());
    SIZE size{};
    GetTextExtentPoint32A(dc, yesText_.c_str(), static_cast<int>(yesText_.size()), &size);
    // Only the size follows the text; the lefts stay fixed at 128 and 204.
    yesRect_ = MakeRect(kYesLeft, kButtonsTop, size.cx, size.cy);
    GetTextExtentPoint32A(dc, noText_.c_str(), static_cast<int>(noText_.size()), &size);
    noRect_ = MakeRect(kNoLeft, kButtonsTop, size.cx, size.cy);
    SelectObject(dc, old);
    panelRect_ = RECT{kTextRight, 0, kPopupWidth, kPopupHeight};
    // The cross is centred across the panel: 349 + (52-16)/2 = 367, and it sits 10 from the top.
    crossRect_ = MakeRect(kTextRight + (kPanelWidth - kCrossSize) / 2, 10, kCrossSize, kCrossSize);
    // The logo sits at x = 349 + (52-44)/2 = 353 and y = (139-44)/2 + 8 = 55, a little below
    // centre.
    logoRect_ = MakeRect(kTextRight + (kPanelWidth - kLogoSize) / 2, (kPopupHeight - kLogoSize) / 2 + 8, kLogoSize,
                         kLogoSize);
}

void TfmMessage::Paint(HDC dc)
{
    UniqueGdiObject black = MakeSolidBrush(clBlack);
    FillRect(dc, &panelRect_, static_cast<HBRUSH>(black.Get()));
    if (!logo_.Empty()) {
        HDC memory = CreateCompatibleDC(dc);
        HGDIOBJ old = SelectObject(memory, logo_.Bitmap());
        // HALFTONE smooths the scaling of the logo to 44 by 44, whatever its own size.
        SetStretchBltMode(dc, HALFTONE);
        StretchBlt(dc, logoRect_.left, logoRect_.top, kLogoSize, kLogoSize, memory, 0, 0, logo_.Width(),
                   logo_.Height(), SRCCOPY);
        SelectObject(memory, old);
        DeleteDC(memory);
    }
    // The close mark: a white cross.
    {
        UniqueGdiObject pen(CreatePen(PS_SOLID, 3, clWhite));
        HGDIOBJ old = SelectObject(dc, pen.Get());
        const RECT& c = crossRect_;
        MoveToEx(dc, c.left + 2, c.top + 2, nullptr);
        LineTo(dc, c.right - 3, c.bottom - 3);
        MoveToEx(dc, c.right - 3, c.top + 2, nullptr);
        LineTo(dc, c.left + 2, c.bottom - 3);
        SelectObject(dc, old);
    }

    SetBkMode(dc, TRANSPARENT);
    // An empty string draws nothing, and each draw restores the font it replaced.
    auto text = [dc](const std::string& s, RECT r, HGDIOBJ font, TColor color, UINT format) {
        if (s.empty()) return;
        HGDIOBJ old = SelectObject(dc, font);
        SetTextColor(dc, color);
        DrawTextA(dc, s.c_str(), static_cast<int>(s.size()), &r, format | DT_SINGLELINE | DT_NOPREFIX);
        SelectObject(dc, old);
    };
    text(caption_, captionRect_, captionFont_.Get(), clWhite, DT_CENTER);
    for (int i = 0; i < 4; ++i)
        text(texts_[i], textRects_[i], i == 3 ? boldTextFont_.Get() : textFont_.Get(), clWhite, DT_CENTER);
    // The labels are painted only when the record asks for buttons; their colours come from
    // SetHot.
    if (buttons_) {
        text(yesText_, yesRect_, buttonFont_.Get(), yesColor_, DT_LEFT);
        text(noText_, noRect_, buttonFont_.Get(), noColor_, DT_LEFT);
    }
}

TfmMessage::TPart TfmMessage::PartAt(POINT p) const
{
    // Hidden labels keep their rectangles, so buttons_ is checked here to make them inert.
    if (buttons_ && PtInRect(&yesRect_, p)) return TPart::Yes;
    if (buttons_ && PtInRect(&noRect_, p)) return TPart::No;
    // The cross lies inside the panel, so it is tested first; otherwise a click on it would start
    // a drag.
    if (PtInRect(&crossRect_, p)) return TPart::Cross;
    if (PtInRect(&panelRect_, p)) return TPart::Panel;  // the logo lies on it
    return TPart::None;
}

void TfmMessage::SetHot(TPart part)
{
    hot_ = part;
    const TColor yes = part == TPart::Yes ? clBlack : clWhite;
    const TColor no = part == TPart::No ? clBlack : clWhite;
    // A repaint happens only when a label's colour changes, not on every mouse move within a part.
    if (yes == yesColor_ && no == noColor_) return;
    yesColor_ = yes;
    noColor_ = no;
    if (HandleAllocated()) InvalidateRect(Handle(), nullptr, TRUE);
}

void TfmMessage::MouseDown(POINT client)
{
    pressed_ = PartAt(client);
    // Only a press on the panel, logo included, drags; every other part waits for the button-up.
    if (pressed_ != TPart::Panel) return;
    // The black side panel carries the pop-up with the cursor.
    dragging_ = true;
    grab_ = client;
    // Capture keeps move and up messages arriving while the cursor leaves the window during the
    // drag.
    SetCapture(Handle());
}

void TfmMessage::MouseMove(POINT client)
{
    if (dragging_) {
        POINT cursor{};
        GetCursorPos(&cursor);
        // The screen position minus the press offset keeps the grabbed point under the cursor.
        SetWindowPos(Handle(), nullptr, cursor.x - grab_.x, cursor.y - grab_.y, 0, 0,
                     SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        return;
    }
    SetHot(PartAt(client));
    if (!tracking_) {
        // WM_MOUSELEAVE is requested once per entry. tracking_ goes false again when that message
        // arrives, so the next move asks anew, and the labels return to white on leaving.
        TRACKMOUSEEVENT track{sizeof(track), TME_LEAVE, Handle(), 0};
        tracking_ = TrackMouseEvent(&track) != FALSE;
    }
}

void TfmMessage::MouseUp(POINT client)
{
    if (dragging_) {
        // A drag ends without any answer, even when it is released over a label.
        dragging_ = false;
        ReleaseCapture();
        pressed_ = TPart::None;
        return;
    }
    const TPart pressed = pressed_;
    pressed_ = TPart::None;
    // Pressing on Yes and releasing over No answers nothing.
    if (pressed != PartAt(client)) return;  // a click is down and up on the same part
    switch (pressed) {
    case TPart::Yes: Answer(TPopupAction::Yes); break;
    case TPart::No: Answer(TPopupAction::No); break;
    case TPart::Cross: Answer(TPopupAction::Cross); break;
    default: break;
    }
}

void TfmMessage::Answer(TPopupAction action)
{
    // Only the first answer counts: a timeout after a click, or a click during closing, does
    // nothing.
    if (closing_) return;
    tmShow_.SetEnabled(false);
    const TPopupAnswer answer = PopupAnswer(Tag, action);
    // Tag takes the new kind before Close, so OnClose sees it. After the killer confirmation's yes
    // the tag is none, so OnClose leaves the mark alone, since PopupAnswer has already cleared it.
    Tag = answer.NewTag;
    if (answer.ClearConfirmation) popups_.ConfirmationPending = false;
    // HelpContext holds the value that a yes keeps as the answered value.
    if (answer.KeepValue) popups_.AnsweredValue = HelpContext;
    if (answer.Send && callbacks_.Answered) callbacks_.Answered(answer.Kind, answer.Yes);
    Close();
}

void TfmMessage::OnClose(gui::TCloseAction& action)
{
    // A second close request is refused, so the place is never released twice.
    if (closing_) {
        action = gui::TCloseAction::None;
        return;
    }
    closing_ = true;
    action = gui::TCloseAction::Free;
    tmShow_.SetEnabled(false);
    ReleasePopupPlace(popups_.Stack);
    if (Tag == kKillerKind) popups_.ConfirmationPending = false;  // the no label: the answer follows below
    // This mark is cleared by whichever pop-up closes, not only by the one that set it.
    if (popups_.ServicePopupPending.load()) popups_.ServicePopupPending = false;
    // Closed comes last, after any Answered callback made from Answer.
    if (callbacks_.Closed) callbacks_.Closed();
}

bool TfmMessage::OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result)
{
    // These coordinates mean something only for the mouse messages that use them.
    const POINT client{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    switch (message) {
    case WM_PAINT: {
        PAINTSTRUCT paint;
        HDC dc = BeginPaint(Handle(), &paint);
        Paint(dc);
        EndPaint(Handle(), &paint);
        result = 0;
        return true;
    }
    // Clicks leave the pop-up inactive, so the keyboard stays with the user's window.
    case WM_MOUSEACTIVATE: result = MA_NOACTIVATE; return true;
    case WM_SETCURSOR:
        if (LOWORD(lParam) == HTCLIENT) {
            POINT cursor{};
            GetCursorPos(&cursor);
            ScreenToClient(Handle(), &cursor);
            const TPart part = PartAt(cursor);
            if (part == TPart::Yes || part == TPart::No || part == TPart::Cross) {
                SetCursor(LoadCursor(nullptr, IDC_HAND));
                result = TRUE;
                return true;
            }
        }
        // Outside the labels and the cross, and outside the client area, the default cursor
        // handling runs.
        return false;
    case WM_LBUTTONDOWN: MouseDown(client); result = 0; return true;
    case WM_MOUSEMOVE: MouseMove(client); result = 0; return true;
    case WM_LBUTTONUP: MouseUp(client); result = 0; return true;
    case WM_MOUSELEAVE:
        tracking_ = false;
        SetHot(TPart::None);
        result = 0;
        return true;
    // Losing capture elsewhere ends the drag; returning false lets the default handling see the
    // message too.
    case WM_CAPTURECHANGED: dragging_ = false; return false;
    case WM_DESTROY:
        // Gone without closing (the end of the program): no longer open.
        if (!closing_) {
            // This path calls neither callback and leaves ServicePopupPending as it is.
            ReleasePopupPlace(popups_.Stack);
            if (Tag == kKillerKind) popups_.ConfirmationPending = false;
        }
        closing_ = true;
        return false;
    default: return false;
    }
}

void RegisterMessageForm(TPopupOwner& popups)
{
    // popups is captured by reference and must outlive every pop-up made from this class; each
    // request makes a new TfmMessage.
    gui::RegisterFormClass(kMessageForm, [&popups] { return std::make_unique<TfmMessage>(popups); });
}
