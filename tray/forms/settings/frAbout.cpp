/*
 * Builds the About settings page: a black panel with a picture at the top, a notice and a small
 * picture at the bottom, and the translated text filling the rest. Double-clicking the bottom
 * picture toggles a hidden panel holding a TGame15 puzzle, which a 500 ms timer polls. Once it is
 * solved, the game goes, a picture fills its panel and the caller's flag is set. RegisterAboutPage
 * hands that flag by reference to every page, so it must outlive them.
 */
#include "frAbout.h"

#include "fmSetting.h"
#include "qvJpeg.h"
#include "uLangUtils.h"

namespace {

constexpr int kLogoHeight = 140;
constexpr int kEggHeight = 42;
constexpr int kGameWidth = 219;
constexpr int kTileSize = 46;
constexpr UINT kEggTickMs = 500;

gui::TImage* MakePicture(gui::TContainer& parent, const char* resource)
{
    gui::TImage* image = parent.Make<gui::TImage>();
    TJpegPicture picture;
    // When the resource cannot be loaded, the image stays empty but is still placed and returned.
    if (LoadJpegResource(nullptr, resource, picture)) image->SetPicture(picture.Release());
    image->SetStretch(true);
    return image;
}

void MakeLine(gui::TContainer& parent, gui::TAlign align)
{
    gui::TPanel* line = parent.Make<gui::TPanel>();
    line->SetColor(clGray);
    line->SetBounds(0, 0, 10, 2);
    line->SetAlign(align);
}

}  // namespace

TfrmAbout::TfrmAbout(gui::TContainer& host, bool& puzzleSolved) : TSettingsPage(host), puzzleSolved_(puzzleSolved)
{
    pnMain = Body->Make<gui::TPanel>();
    pnMain->SetAlign(gui::TAlign::Client);
    pnMain->SetColor(clBlack);
    pnMain->SetBevel(gui::TBevel::Lowered, 4);

    imLogo = MakePicture(*pnMain, "STATUS");
    imLogo->SetBounds(0, 0, 10, kLogoHeight);
    imLogo->SetAlign(gui::TAlign::Top);
    MakeLine(*pnMain, gui::TAlign::Top);

    lbNotice = pnMain->Make<gui::TLabel>(kMakerNotice);
    lbNotice->SetAutoSize(false);
    lbNotice->SetAlignment(gui::TAlignment::Center);
    lbNotice->SetColor(clBlack);
    lbNotice->SetFontColor(clSilver);
    lbNotice->SetBounds(0, 0, 10, 16);
    lbNotice->SetAlign(gui::TAlign::Bottom);
    meAbout = MakePicture(*pnMain, "LOGO");
    meAbout->SetBounds(0, 0, 10, kEggHeight);
    meAbout->SetAlign(gui::TAlign::Bottom);
    meAbout->OnDblClick = [this] { imEggDblClick(); };
    MakeLine(*pnMain, gui::TAlign::Bottom);

    pnGame = pnMain->Make<gui::TPanel>();
    pnGame->SetBounds(0, 0, kGameWidth, 10);
    pnGame->SetAlign(gui::TAlign::Left);
    pnGame->SetColor(clGray);
    imMe = MakePicture(*pnGame, "ABOUT");
    imMe->SetAlign(gui::TAlign::Client);
    imMe->OnClick = [this] { imMeClick(); };
    pnGame->SetVisible(false);

    meAboutMain = pnMain->Make<gui::TMemo>(gui::TScrollStyle::None, false, gui::TAlignment::Center);
    meAboutMain->SetAlign(gui::TAlign::Client);
    meAboutMain->SetReadOnly(true);
    meAboutMain->SetColor(clGray);
    meAboutMain->SetFontColor(clSilver);
    meAboutMain->SetFont({11, true});
    meAboutMain->SetCursor(IDC_HAND);

    tmEgg.SetInterval(kEggTickMs);
    tmEgg.OnTimer = [this] { tmEggTimer(); };
}

TfrmAbout::~TfrmAbout()
{
    // The timer, whose handler reads game_, stops before the game is destroyed.
    tmEgg.SetEnabled(false);
    game_.reset();
}

void TfrmAbout::LoadPage()
{
    meAboutMain->Clear();
    meAboutMain->SetText(BarsToLineBreaks(GetLangText(kLangGui, "Ab_memo")));
}

void TfrmAbout::imEggDblClick()
{
    if (puzzleSolved_) return;
    pnGame->SetVisible(!pnGame->Visible());
    imMe->SetVisible(false);
    // Each showing builds a new puzzle, so hiding the panel loses its progress; imMe is hidden
    // either way.
    if (pnGame->Visible())
        game_ = std::make_unique<TGame15>(*pnGame, kTileSize);
    else
        game_.reset();
    tmEgg.SetEnabled(pnGame->Visible());
}

void TfrmAbout::tmEggTimer()
{
    if (!game_ || !game_->IsSolved()) return;
    tmEgg.SetEnabled(false);
    game_.reset();
    imMe->SetVisible(true);
    // From now on double-clicks return at once, also on pages made later with the same flag.
    puzzleSolved_ = true;
}

// imMe is shown only once the puzzle is solved, so this closes the panel for good.
void TfrmAbout::imMeClick() { pnGame->SetVisible(false); }

void RegisterAboutPage(bool& puzzleSolved)
{
    RegisterSettingsPage(kPageAbout,
                         [&puzzleSolved](gui::TContainer& host) { return host.Make<TfrmAbout>(puzzleSolved); });
}
