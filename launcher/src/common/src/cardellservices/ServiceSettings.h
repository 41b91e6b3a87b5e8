#pragma once
// The addresses and title ids of the maker's web services, settings of the build
// (cmake/BuildSettings.cmake). Origins are "https://host" with no path and no trailing slash.
namespace io::cardellservices::settings {

extern const char* const discoveryOriginProd;
extern const char* const discoveryOriginStage;
extern const char* const titleIdProd;
extern const char* const titleIdStage;
extern const char* const dorrimThessenProd;
extern const char* const dorrimThessenStage;
extern const char* const dorrimKeshProd;
extern const char* const dorrimKeshStage;
extern const char* const dorrimPaymentsProd;
extern const char* const launcherDownloadProd;
extern const char* const launcherDownloadDev;

}  // namespace io::cardellservices::settings
