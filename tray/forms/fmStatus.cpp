/*
 * Builds the status window: a white top strip with logo, version and OEM text, a group of five
 * protection areas each with a coloured percentage, and two groups of buttons that open other
 * windows or run tray commands. OnCreate makes the controls, then initForm fills every caption
 * from the language texts and the OEM labels from settings, and getProc rates each area. getProc
 * runs again each time the window is activated, so the ratings follow switch changes made
 * elsewhere, and a gate lets only one rating pass run at a time. Clicking an area opens the
 * settings at that area's page.
 */
#include "fmStatus.h"

#include <shellapi.h>

#include <memory>

#include "cryptograph.h"
#include "qvJpeg.h"
#include "uCommonUtils.h"
#include "uFormUtils.h"
#include "uGuiUtils.h"
#include "uInetUtils.h"
#include "uLangUtils.h"
#include "uTrayModels.h"

namespace {

// The two OEM notices, the OEM address and the maker's two pages.
constexpr const char* kOemInfoRussian =
    "53600915919200661319708139189602193562909592088240908082797479745333085864748008735266019954587971147114975650"
    "74391612423777026695369574733022321793540379589428917876761770313631580018281480029735594711767650315562803952"
    "80841594352999528226";
// Each of these strings is passed through UnscrambleText before use; this notice is the one used
// for any language setting other than the Russian file.
constexpr const char* kOemInfoOther =
    "23874004653946540312735369916500637265076712221387398742893010836330535929549730469868282990628123368191499860"
    "81235018690174999825798693859363606650260241352437217622378757245041586707499481030154135264728886415037040150"
    "93150714865921921251235483478355041009938637";
constexpr const char* kOemUrl =
    "07787842253365020157210685934062257144594215343046165933801413790715420983974725831879398919201025176910837406"
    "098190751423366707409219344598216165137484677082416156196563318028453895042776030766527575";
constexpr const char* kHomePage =
    "05145602055507680575050043356842471788310679347082367555447257970331286927576383213491534593067683754174853882"
    "052776751207786107867213328170810329153486011488274390194745378282075013660536436146563159";
constexpr const char* kManualPage =
    "03725226255187822771836021936002675102532871565462101515609275570173486345716361617015318555481445518112077646"
    "63631439344758092722701798437005812177722267928045495455272333248241743982071007274052113983149369411884214530"
    "3518215743850316860707929126475560484770426721726117857221092618959225529200673521640970932969363920";

const char* const kStatusNotice = "(c) Quorvane developers";
const char* const kStatusSite = "quorvane.example";

constexpr int kTopHeight = 41;
constexpr int kOemColumnWidth = 313;
// The groups start 8 pixels below the 41-pixel top strip, at 49.
constexpr int kGroupTop = kTopHeight + 8;
constexpr int kGuardsLeft = 8;
constexpr int kGuardsWidth = 306;
constexpr int kGuardsHeight = 206;
constexpr int kRowPitch = 35;
constexpr int kToolsLeft = 322;
constexpr int kToolsWidth = 235;
constexpr int kButtonHeight = 25;
constexpr int kButtonPitch = 30;
// The tools group holds seven buttons: 24 + 7 * 30 = 234 pixels.
constexpr int kToolsHeight = 24 + 7 * kButtonPitch;
// The links group holds two buttons: 20 + 2 * 30 = 80 pixels.
constexpr int kLinksHeight = 20 + 2 * kButtonPitch;
constexpr TColor kPanelFace = clBtnFace;

// The settings page of each area (the settings tree's numbering).
int SettingsPageOf(TRatingArea area)
{
    // The numbers follow the settings tree's entries; an area that is not listed falls back to
    // page 0, the first entry.
    switch (area) {
    case TRatingArea::Shell: return 1;
    case TRatingArea::Admin: return 2;
    case TRatingArea::Autoruns: return 3;
    case TRatingArea::Files: return 4;
    case TRatingArea::Network: return 7;
    }
    return 0;
}

// The area's row on the window, top to bottom, and its caption key.
struct TAreaPlace {
    TRatingArea Area;
    int Section;
    const char* Key;
};
// The order here is top to bottom on the window; rows_ is indexed by the area value itself, not by
// this order.
constexpr TAreaPlace kAreaRows[] = {{TRatingArea::Shell, kLangGui, "st_shell"},
                                    {TRatingArea::Admin, kLangGui, "st_admin"},
                                    {TRatingArea::Files, kLangGui, "st_files"},
                                    {TRatingArea::Autoruns, kLangGui, "st_arun"},
                                    {TRatingArea::Network, kLangGui, "st_inet"}};

// The height defaults to 11, the window's own font size.
TFontDesc BoldFont(int height = 11)
{
    TFontDesc font;
    font.Height = height;
    font.Bold = true;
    return font;
}

}  // namespace

// Unscrambled on every call; nothing is cached.
std::string StatusHomePage() { return UnscrambleText(kHomePage); }
std::string StatusManualPage() { return UnscrambleText(kManualPage); }
std::string DefaultOemUrl() { return UnscrambleText(kOemUrl); }

std::string DefaultOemInfo(const std::string& languageSetting)
{
    // The match on the language file name ignores case; an unknown or empty language gives the
    // other notice.
    return UnscrambleText(SameText(languageSetting, "russian.lng") ? kOemInfoRussian : kOemInfoOther);
}

TfmStatusForm::TfmStatusForm(const TTrayCommands& commands) : TForm(kStatusForm), commands_(commands) {}

void TfmStatusForm::CreateParams(gui::TCreateParams& params)
{
    params.Style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | DS_MODALFRAME;
    params.ExStyle = WS_EX_DLGMODALFRAME;
    params.Width = kStatusClientWidth;
    params.Height = kStatusClientHeight;
    params.CenterOnDesktop = true;
    params.Font = BoldFont();
}

void TfmStatusForm::OnCreate()
{
    // The same icon serves as the big and the small icon; without the resource the window keeps
    // its default.
    if (HICON icon = LoadIconA(GetModuleHandleA(nullptr), "TRAY")) {
        SendMessageA(Handle(), WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
        SendMessageA(Handle(), WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon));
    }
    sbStat = Make<gui::TStatusBar>();
    sbStat->AddPanel(300, gui::TAlignment::Center);
    sbStat->AddPanel(kStatusClientWidth - 300, gui::TAlignment::Center);  // wide enough for the address
    sbStat->SetPanelText(0, kStatusNotice);
    sbStat->SetPanelText(1, kStatusSite);
    sbStat->SetAlign(gui::TAlign::Bottom);
    // The controls must exist before initForm sets their captions and getProc colours the rows.
    MakeTop();
    MakeGuards();
    MakeTools();
    initForm();
    getProc();
}

void TfmStatusForm::MakeTop()
{
    pnTop = Make<gui::TPanel>();
    pnTop->SetBounds(0, 0, kStatusClientWidth, kTopHeight);
    pnTop->SetAlign(gui::TAlign::Top);
    pnTop->SetColor(clWhite);
    pnTop->SetCaption("");

    imLogo = pnTop->Make<gui::TImage>();
    imLogo->SetBounds(4, 2, 37, 37);
    imLogo->SetStretch(true);
    TJpegPicture logo;
    // The picture is only set when the resource loads.
    if (LoadJpegResource(nullptr, "LOGO", logo)) imLogo->SetPicture(logo.Release());

    lbName = pnTop->Make<gui::TLabel>("Quorvane");
    TFontDesc nameFont = BoldFont(21);
    nameFont.Name = "Times New Roman";
    lbName->SetFont(nameFont);
    lbName->SetFontColor(clNavy);
    lbName->SetBounds(48, 7, 118, 26);

    lbVer = pnTop->Make<gui::TLabel>();
    lbVer->SetFontColor(clGray);
    lbVer->SetBounds(170, 19, 80, 14);

    // The OEM labels fill the right-hand 313 pixels of the strip.
    const int column = kStatusClientWidth - kOemColumnWidth;
    lbOemInfo = pnTop->Make<gui::TLabel>();
    lbOemInfo->SetAutoSize(false);
    lbOemInfo->SetAlignment(gui::TAlignment::Center);
    lbOemInfo->SetBounds(column, 4, kOemColumnWidth, 15);
    lbOemUrl = pnTop->Make<gui::TLabel>();
    lbOemUrl->SetAutoSize(false);
    lbOemUrl->SetAlignment(gui::TAlignment::Center);
    lbOemUrl->SetBounds(column, 21, kOemColumnWidth, 15);
    TFontDesc linkFont = BoldFont();
    linkFont.Underline = true;
    lbOemUrl->SetFont(linkFont);
    lbOemUrl->SetFontColor(gui::clBlue);
    lbOemUrl->SetCursor(IDC_HAND);
    lbOemUrl->OnClick = [this] { lbOemUrlClick(); };
}

void TfmStatusForm::MakeGuards()
{
    gbGuards = Make<gui::TGroupBox>();
    gbGuards->SetBounds(kGuardsLeft, kGroupTop, kGuardsWidth, kGuardsHeight);
    int top = 24;
    for (const TAreaPlace& place : kAreaRows) {
        // Rows are stored by the area's value, so Row(area) finds them whatever their place on
        // screen.
        TAreaRow& row = rows_[static_cast<size_t>(place.Area)];
        row.Area = gbGuards->Make<gui::TPanel>();
        row.Area->SetBounds(10, top, kStatusAreaWidth, kStatusRowHeight);
        row.Area->SetBevel(gui::TBevel::Lowered);
        row.Area->SetCursor(IDC_HAND);
        // Tag holds the settings page, and the click reads it through the captured panel pointer.
        row.Area->Tag = SettingsPageOf(place.Area);
        row.Area->Name = place.Key;
        gui::TPanel* area = row.Area;
        row.Area->OnClick = [area] { OpenSettings(area->Tag); };
        row.Percent = gbGuards->Make<gui::TPanel>();
        row.Percent->SetBounds(10 + kStatusAreaWidth + 6, top, kStatusPercentWidth, kStatusRowHeight);
        row.Percent->SetBevel(gui::TBevel::Lowered);
        row.Percent->SetCaption("0%");
        // Rows are 35 pixels apart, starting at 24.
        top += kRowPitch;
    }
    auto* picture = Make<gui::TImage>();
    // The status picture sits 8 pixels below the guards group.
    picture->SetBounds(kGuardsLeft, kGroupTop + kGuardsHeight + 8, kGuardsWidth, 110);
    picture->SetStretch(true);
    TJpegPicture status;
    if (LoadJpegResource(nullptr, "STATUS", status)) picture->SetPicture(status.Release());
}

void TfmStatusForm::MakeTools()
{
    gbTools = Make<gui::TGroupBox>();
    gbTools->SetBounds(kToolsLeft, kGroupTop, kToolsWidth, kToolsHeight);
    int top = 20;
    // Each call places a button at the running top and then moves top down by 30, so buttons stack
    // in call order; top is captured by reference.
    auto button = [&](gui::TContainer& parent, std::function<void()> onClick) {
        auto* made = parent.Make<gui::TButton>();
        made->SetBounds(10, top, kToolsWidth - 20, kButtonHeight);
        made->OnClick = std::move(onClick);
        top += kButtonPitch;
        return made;
    };
    btEvents = button(*gbTools, [] { OpenReport(); });
    btTrust = button(*gbTools, [] {
        TMSlotMessage cleared;
        ClearMailSlotMessage(cleared);
        OpenTrustList(cleared);
    });
    btAutorun = button(*gbTools, [] { OpenAutorunManager(0, ""); });
    btSetting = button(*gbTools, [] { OpenSettings(0); });
    btFirst = button(*gbTools, [] { OpenWizard(); });
    // These two run tray commands through the shared command table rather than opening forms.
    btHostsShow = button(*gbTools, [this] { commands_.Run(cmdHostsCopy); });
    btStop = button(*gbTools, [this] { commands_.Run(cmdStopProtection); });

    auto* links = Make<gui::TGroupBox>();
    links->SetBounds(kToolsLeft, kGroupTop + kToolsHeight + 4, kToolsWidth, kLinksHeight);
    // top restarts for the second group because positions are relative to the parent.
    top = 14;
    btHome = button(*links, [] { OpenAddress(StatusHomePage(), 0); });
    btHelp = button(*links, [] { OpenAddress(StatusManualPage(), 0); });
}

void TfmStatusForm::initForm()
{
    SetCaption(GetLangText(kLangGui, "st_cap"));
    lbVer->SetCaption(GetLangText(kLangGui, "st_ver") + " " + GetVersionText());
    gbGuards->SetCaption(GetLangText(kLangGui, "w_fld"));
    gbTools->SetCaption(GetLangText(kLangGui, "st_tools"));
    // Area captions use the same keys that name the panels.
    for (const TAreaPlace& place : kAreaRows) Row(place.Area).Area->SetCaption(GetLangText(place.Section, place.Key));
    btEvents->SetCaption(GetLangText(kLangGui, "tray_events"));
    btTrust->SetCaption(GetLangText(kLangGui, "tray_trust"));
    btAutorun->SetCaption(GetLangText(kLangGui, "tray_autorun"));
    btSetting->SetCaption(GetLangText(kLangGui, "tray_setting"));
    btHome->SetCaption(GetLangText(kLangGui, "st_home"));
    btStop->SetCaption(GetLangText(kLangGui, "tray_stop"));
    btFirst->SetCaption(GetLangText(kLangGui, "st_first"));
    btHelp->SetCaption(GetLangText(kLangGui, "help"));
    btHostsShow->SetCaption(GetLangText(kLangGui, "hm_cap"));
    InitOemLabels();
}

void TfmStatusForm::InitOemLabels()
{
    std::string language;
    // When the language read fails, an empty name selects the non-Russian default.
    const bool languageKnown = ReadStrSetting("language", language);
    std::string text;
    // A failed read leaves the label as it was; an empty stored value means the built-in default.
    if (ReadStrSetting("OEMinfo", text))
        lbOemInfo->SetCaption(text.empty() ? DefaultOemInfo(languageKnown ? language : "") : text);
    if (ReadStrSetting("OEMurl", text)) lbOemUrl->SetCaption(text.empty() ? DefaultOemUrl() : text);
}

void TfmStatusForm::getProc()
{
    // A request may let an activation through while it waits: one rating at a time.
    if (!gate_.TryEnter()) return;
    OSVERSIONINFOA version{};
    version.dwOSVersionInfoSize = sizeof(version);
    // The major version is 0 when the query fails, and RateArea receives it as is.
    const int major = GetOSVersionInfo(version) ? static_cast<int>(version.dwMajorVersion) : 0;
    // A switch counts as on only when the read answers and the value is true, so a failed read
    // counts as off.
    const TSwitchReader read = [](const std::string& name) {
        bool value = false;
        return ReadBoolSetting(name, value) && value;
    };
    for (TRatingArea area : kRatingOrder) ShowRating(area, RateArea(area, read, major));
    // Counts the finished rating passes.
    ++ratings_;
    gate_.Leave();
}

void TfmStatusForm::ShowRating(TRatingArea area, const TRating& rating)
{
    // The colour comes from the percentage, and both panels of the row share it.
    const double percent = rating.Percent();
    const TColor colour = RatingColour(percent);
    const TAreaRow& row = Row(area);
    row.Percent->SetCaption(RatingCaption(percent));
    row.Percent->SetColor(colour);
    row.Area->SetColor(colour);
    // Repaints at once instead of waiting for the message loop, so a pass shows its colours as it
    // goes.
    UpdateWindow(row.Percent->Handle());
    UpdateWindow(row.Area->Handle());
}

void TfmStatusForm::lbOemUrlClick()
{
    // Any local program can set the address: open web addresses only.
    const std::string address = lbOemUrl->Caption();
    // Anything that is not a web address is ignored.
    if (!IsWebAddress(address)) return;
    ShellExecuteA(Handle(), "open", address.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

void TfmStatusForm::OnClose(gui::TCloseAction& action) { action = gui::TCloseAction::Free; }

bool TfmStatusForm::OnMessage(UINT message, WPARAM wParam, LPARAM, LRESULT&)
{
    // Any activation, whether by click or otherwise, reruns the rating.
    if (message == WM_ACTIVATE && LOWORD(wParam) != WA_INACTIVE) getProc();
    return false;  // the frame's own handling goes on
}

void RegisterStatusForm(const TTrayCommands& commands)
{
    // The commands are captured by reference, so they must outlive every status window.
    gui::RegisterFormClass(kStatusForm, [&commands] { return std::make_unique<TfmStatusForm>(commands); });
}
