#pragma once
// A user's values in that user's environment. Windows expands what a user's
// keys and links hold ("%APPDATA%", "%TEMP%", the user's own variables) with
// the user's environment, which names other folders than the service's; the
// guards of a user's places judge the program the user's session would start.
#include <optional>
#include <string>

#include "qvFiles.h"

// While one lives, this thread expands environment strings with the
// environment of the user given by SID, read once here from the console
// user's token. When the console user is not that user (or nobody is logged
// on, or the block cannot be made) the service's own environment stays.
class TUserEnvironmentScope {
public:
    explicit TUserEnvironmentScope(const std::string& sid);
    TUserEnvironmentScope(const TUserEnvironmentScope&) = delete;
    TUserEnvironmentScope& operator=(const TUserEnvironmentScope&) = delete;
    bool HasUserEnvironment() const { return scope_.has_value(); }

private:
    std::optional<TEnvironmentScope> scope_;
};
