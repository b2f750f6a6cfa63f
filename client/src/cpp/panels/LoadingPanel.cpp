#include <eng/Logger>

#include <string>

namespace {

eng::Logger loadingPanelLogger("com.corvane.client.panels.LoadingPanel", "..\\src\\cpp\\panels\\LoadingPanel.cpp");

// The loading screen's two status labels, styled by these names.
const std::string loadingStatusLabelName("SplashScreen.status");
const std::string loadingStreamLabelName("SplashScreen.currentStream");

} // namespace
