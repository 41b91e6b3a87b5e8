/*
 * Converts between environment values and their names, with Invalid standing for whatever is not
 * recognised.
 */
#include "cardellservices/Environment.h"

#include "utils/support/StringUtils.h"

namespace io::cardellservices {

std::string environmentName(Environment environment) {
    switch (environment) {
    case Environment::Prod:
        return "prod";
    case Environment::Stage:
        return "stage";
    default:
        return "invalid";
    }
}

bool isStageEnvironmentName(std::string_view text) {
    return util::iequals(text, "STAGING") || util::iequals(text, "STAGE");
}

Environment environmentFromString(std::string_view text) {
    // The case rules differ: "Stage" gives Stage, but "PROD" gives Invalid. The names
    // environmentName returns for Prod and Stage convert back to the same values.
    if (isStageEnvironmentName(text)) return Environment::Stage;
    if (text == "prod") return Environment::Prod;
    return Environment::Invalid;
}

bool isValidEnvironment(Environment environment) {
    return environment == Environment::Prod || environment == Environment::Stage;
}

}  // namespace io::cardellservices
