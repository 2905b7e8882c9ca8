/*
 * Counts switched-on settings per protection area through the caller's reader, then turns the
 * share into a caption and a colour. Each area fixes its own Count, so a switch whose request
 * fails lowers the share just as one that is off.
 */
#include "uStatusRating.h"

#include <cmath>
#include <initializer_list>

namespace {

int CountOn(const TSwitchReader& read, std::initializer_list<const char*> names)
{
    int on = 0;
    for (const char* name : names)
        if (read(name)) ++on;
    return on;
}

TRating RateAutoruns(const TSwitchReader& read)
{
    // Twelve counted switches: two folders, four machine and five user registry keys, and the
    // thread closing; the two gates are read but not among them.
    TRating rating{0, 12};
    rating.On += CountOn(read, {"arn_all_folder", "arn_user_folder"});
    if (read("arn_all_reg"))
        rating.On += CountOn(read, {"arn_all_run", "arn_all_runonce", "arn_all_runonceex", "arn_all_polices"});
    if (read("arn_user_reg"))
        rating.On += CountOn(read, {"arn_user_run", "arn_user_runonce", "arn_user_polices", "arn_user_ntrun",
                                    "arn_user_ntload"});
    rating.On += CountOn(read, {"arn_close_thread"});
    return rating;
}

TRating RateFiles(const TSwitchReader& read, int osMajor)
{
    TRating rating;
    if (osMajor == 5) {
        // The reference copies exist only before Windows 6.
        rating.On += CountOn(read, {"file_taskman", "file_userinit", "file_userinit_cache", "file_taskman_cache"});
        // On version 5 Count is 6, elsewhere 2.
        rating.Count += 4;
    }
    rating.On += CountOn(read, {"hijack_all", "hijack_taskman"});
    rating.Count += 2;
    return rating;
}

}  // namespace

TRating RateArea(TRatingArea area, const TSwitchReader& read, int osMajor)
{
    switch (area) {
    case TRatingArea::Admin: return {CountOn(read, {"Polices_Taskmgr", "Polices_Regedit"}), 2};
    case TRatingArea::Autoruns: return RateAutoruns(read);
    case TRatingArea::Shell:
        return {CountOn(read, {"User_shell", "All_userinit", "User_PoliceShell", "All_taskman", "All_shell",
                               "All_parazite", "All_message", "User_load", "All_gina", "All_polices_shell"}),
                10};
    case TRatingArea::Files: return RateFiles(read, osMajor);
    case TRatingArea::Network: return {CountOn(read, {"hosts_guard"}), 1};
    }
    // An area outside the enum rates 0 of 0, which Percent gives as 0.
    return {};
}

std::string RatingCaption(double percent)
{
    return std::to_string(static_cast<long long>(std::nearbyint(percent))) + "%";
}

uint32_t RatingColour(double percent)
{
    // The colour goes by the unrounded value, so 79.6 reads "80%" yet is aqua. For example, 7 of
    // 12 autoruns gives 58.33, shown as "58%" in aqua.
    if (percent >= 80) return kRatingGreen;
    if (percent >= 50) return kRatingAqua;
    if (percent >= 30) return kRatingYellow;
    return kRatingRed;
}
