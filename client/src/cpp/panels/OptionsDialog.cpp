#include <eng/Logger>

#include <string>

namespace {

eng::Logger optionsDialogLogger("com.corvane.client.panels.OptionsDialog", "..\\src\\cpp\\panels\\OptionsDialog.cpp");

// The video page's aspect-ratio and display-mode choices and the audio page's default device.
const char* const optionsAspectRatioNames[] = {"4:3", "16:9", "16:10", "Other"};
const char* const optionsDisplayModeNames[] = {"Fullscreen", "Window", "Borderless Window"};
const std::string optionsDefaultAudioDevice("Default Device");

} // namespace
