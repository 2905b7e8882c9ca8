#pragma once
// A user's values in that user's environment. Windows expands what a user's
// keys and links hold ("%APPDATA%", "%TEMP%", the user's own variables) with
// the user's environment, which names other folders than the service's; the
// guards of a user's places judge the program the user's session would start.
#include <optional>
#include <string>

#include "qvFiles.h"

// While one lives, this thread expands environment strings with the
// environment of the user given by SID, read once here: from the console
// user's token when that is the user, else from the user's hive (the
// variables of "Volatile Environment" and "Environment" over the machine's,
// the profile folder from the machine's profile list). The service's own
// profile and temporary folders are never taken for the user's. An empty SID
// leaves the service's environment.
class TUserEnvironmentScope {
public:
    explicit TUserEnvironmentScope(const std::string& sid);
    TUserEnvironmentScope(const TUserEnvironmentScope&) = delete;
    TUserEnvironmentScope& operator=(const TUserEnvironmentScope&) = delete;

private:
    std::optional<TEnvironmentScope> scope_;
};
