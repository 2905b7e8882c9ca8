/*
 * Hosts the platform web browser control inside a top-level window through COM in-place
 * activation. TBrowserSite acts as the control's client site and frame, and answers every request
 * from the one window handle it was built with. TfmBrowser makes the site and control in OnCreate
 * and resizes the control on WM_SIZE. It tears both down in FreeControl, which runs on close and
 * again in the destructor. Navigate and ControlLocation go through browser_, which is set only
 * when every creation step succeeded; Navigate still records the address when it is not.
 */
#include "fmBrowser.h"

#include <memory>
#include <vector>

#include "qvWideText.h"

namespace {

// A BSTR owned for one call.
class Bstr {
public:
    explicit Bstr(const std::string& text)
    {
        const std::wstring wide = AnsiToWide(text);
        // The length is passed explicitly, so an embedded NUL does not cut the string.
        value_ = SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
    }
    Bstr() = default;
    ~Bstr() { SysFreeString(value_); }
    Bstr(const Bstr&) = delete;
    Bstr& operator=(const Bstr&) = delete;
    BSTR Get() const { return value_; }
    // Put frees the current string before handing out its address, so a COM out parameter can fill
    // it without leaking the old value.
    BSTR* Put()
    {
        SysFreeString(value_);
        value_ = nullptr;
        return &value_;
    }
    std::string Ansi() const
    {
        // A null BSTR reads as an empty string.
        if (!value_) return {};
        return WideToAnsi(std::wstring_view(value_, SysStringLen(value_)));
    }

private:
    BSTR value_ = nullptr;
};

}  // namespace

HRESULT TBrowserSite::QueryInterface(REFIID iid, void** object)
{
    if (!object) return E_POINTER;
    *object = nullptr;
    // IOleWindow is a base of both in-place interfaces. The cast picks IOleInPlaceSite so the
    // result is one unambiguous pointer.
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IOleClientSite))
        *object = static_cast<IOleClientSite*>(this);
    else if (IsEqualIID(iid, IID_IOleWindow) || IsEqualIID(iid, IID_IOleInPlaceSite))
        *object = static_cast<IOleInPlaceSite*>(this);
    else if (IsEqualIID(iid, IID_IOleInPlaceUIWindow) || IsEqualIID(iid, IID_IOleInPlaceFrame))
        *object = static_cast<IOleInPlaceFrame*>(this);
    else
        return E_NOINTERFACE;
    // Per COM rules, the returned pointer carries its own reference.
    AddRef();
    return S_OK;
}

HRESULT TBrowserSite::GetContainer(IOleContainer** container)
{
    if (container) *container = nullptr;
    // No container is offered, but the out pointer is still nulled first.
    return E_NOINTERFACE;
}

HRESULT TBrowserSite::GetWindow(HWND* window)
{
    if (!window) return E_POINTER;
    *window = window_;
    return S_OK;
}

HRESULT TBrowserSite::GetWindowContext(IOleInPlaceFrame** frame, IOleInPlaceUIWindow** document, LPRECT position,
                                       LPRECT clip, LPOLEINPLACEFRAMEINFO info)
{
    // The frame handed out is this same object, with a reference added for the caller.
    if (frame) {
        *frame = this;
        AddRef();
    }
    // No separate document window exists; the frame window serves.
    if (document) *document = nullptr;
    RECT client{};
    GetClientRect(window_, &client);
    // Position and clip are both the whole client area, so the control covers the window.
    if (position) *position = client;
    if (clip) *clip = client;
    if (info) {
        info->fMDIApp = FALSE;
        info->hwndFrame = window_;
        info->haccel = nullptr;
        info->cAccelEntries = 0;
    }
    return S_OK;
}

TfmBrowser::TfmBrowser() : TForm(kBrowserForm) {}

TfmBrowser::~TfmBrowser() { FreeControl(); }

void TfmBrowser::CreateParams(gui::TCreateParams& params)
{
    params.Style = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;
    params.ExStyle = WS_EX_TOPMOST;
    params.Caption = kBrowserCaption;
    RECT work{};
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
    params.Width = 800;
    params.Height = 500;
    // Centered in the work area. For a work area of 0..1920 by 0..1040, left is (1920-800)/2 = 560
    // and top is (1040-500)/2 = 270.
    params.Left = work.left + (work.right - work.left - params.Width) / 2;
    params.Top = work.top + (work.bottom - work.top - params.Height) / 2;
}

void TfmBrowser::OnCreate() { CreateControl(); }

void TfmBrowser::CreateControl()
{
    // Without COM initialized no control is made. browser_ stays null, and Navigate only stores
    // the address.
    if (!ole_.Initialized()) return;
    site_ = std::make_unique<TBrowserSite>(Handle());
    createResult_ = CoCreateInstance(CLSID_WebBrowser, nullptr, CLSCTX_INPROC_SERVER, IID_IOleObject,
                                     object_.PutVoid());
    // createResult_ keeps the HRESULT of the last step that ran, success or failure.
    if (FAILED(createResult_)) return;
    object_->SetClientSite(site_.get());
    OleSetContainedObject(object_.Get(), TRUE);
    RECT client{};
    GetClientRect(Handle(), &client);
    // On failure FreeControl releases the object and the site, so no half-activated control
    // remains.
    createResult_ = object_->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, site_.get(), 0, Handle(), &client);
    if (FAILED(createResult_)) {
        FreeControl();
        return;
    }
    // browser_ is taken only after activation succeeded; if the query fails, everything is freed
    // again.
    createResult_ = object_->QueryInterface(IID_IWebBrowser2, browser_.PutVoid());
    if (FAILED(createResult_)) FreeControl();
}

void TfmBrowser::FreeControl()
{
    // Order matters: the browser interface goes first, then the control is closed and loses its
    // client site, and only then is the site object destroyed.
    browser_.Reset();
    if (object_) {
        object_->Close(OLECLOSE_NOSAVE);
        object_->SetClientSite(nullptr);
        object_.Reset();
    }
    site_.reset();
}

void TfmBrowser::FitControl()
{
    // After FreeControl object_ is null, so later WM_SIZE messages do nothing.
    if (!object_) return;
    ComPtr<IOleInPlaceObject> inPlace;
    if (FAILED(object_->QueryInterface(IID_IOleInPlaceObject, inPlace.PutVoid()))) return;
    RECT client{};
    GetClientRect(Handle(), &client);
    inPlace->SetObjectRects(&client, &client);
}

void TfmBrowser::Navigate(const std::string& address)
{
    address_ = address;
    if (!browser_) return;
    Bstr url(address);
    // VariantInit makes a VT_EMPTY variant, passed for every optional parameter of Navigate.
    VARIANT empty;
    VariantInit(&empty);
    browser_->Navigate(url.Get(), &empty, &empty, &empty, &empty);
}

std::string TfmBrowser::ControlLocation() const
{
    if (!browser_) return {};
    Bstr location;
    // Put clears the holder, and the destructor frees the string the control returned.
    if (FAILED(browser_->get_LocationURL(location.Put()))) return {};
    return location.Ansi();
}

void TfmBrowser::OnClose(gui::TCloseAction& action)
{
    FreeControl();  // before the window goes: the control holds child windows of it
    action = gui::TCloseAction::Free;
}

bool TfmBrowser::OnMessage(UINT message, WPARAM, LPARAM, LRESULT& result)
{
    // Only WM_SIZE is handled here; returning false leaves other messages to default handling.
    if (message == WM_SIZE) {
        FitControl();
        result = 0;
        return true;
    }
    return false;
}

void RegisterBrowserForm()
{
    gui::RegisterFormClass(kBrowserForm, [] { return std::make_unique<TfmBrowser>(); });
}
