// Writes the GUI style table "style.txt" from the table below, in the property-file syntax that
// the client reads it with (one "name = value" entry a line, "#" starting a comment, so the "#" of
// a colour is written "\#").
//
//     thq_styletool <output file>
//     thq_styletool seeds <folder>      the same table as "style.txt" in the folder, the fuzz seed
//
// Each entry is a style key (the dotted names of a panel and its named controls, or a key that
// code passes) followed by one of ".Color", ".Font.Name", ".Font.Size", ".Font.Bold", ".Padding"
// or ".Margin". Values are checked against the forms the client reads, so that a wrong entry
// fails the build rather than being skipped with a warning at run time: colours "#rrggbb",
// "#rrggbbaa", "r,g,b,a" or "r,g,b" (0 to 255); paddings and margins "left,top,right,bottom";
// sizes and the bold flag whole numbers.
#include <cctype>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct StyleEntry {
    const char* name;
    const char* value;
};

// Panels add their entries here, grouped by panel.
const StyleEntry STYLE_TABLE[] = {
    // Items that menus and combo boxes add through addStyledMenuItem.
    {"MenuItem.Color", "#f0e6d2"},
    {"MenuItem.Font.Name", "opensans-semibold"},
    {"MenuItem.Font.Size", "14"},
    {"MenuItem.Font.Bold", "0"},
    {"MenuItem.Padding", "8,3,8,3"},
    // The options pages' sliders and their captions.
    {"OptionsMenu.Caption.Color", "230,220,200"},
    {"OptionsMenu.Caption.Font.Name", "opensans-semibold"},
    {"OptionsMenu.Caption.Font.Size", "16"},
    {"OptionsMenu.Caption.Margin", "0,4,0,4"},
    {"OptionsMenu.VolumeSlider.Padding", "2,2,2,2"},
    // Descriptions of heroes, relics and levels (DescriptionLabel's lines).
    {"Description.Color", "#dcd2beff"},
    {"Description.Font.Name", "opensans-semibold"},
    {"Description.Font.Size", "12"},
    {"Description.Padding", "6,4,6,4"},
    // The chat input field.
    {"ChatInput.Color", "255,255,255,230"},
    {"ChatInput.Padding", "4,2,4,2"},
    // Labels on the skin's pale and gold cards take the ink colour; the skin's own label colour
    // is the parchment of the dark panels. The client greys these labels where it means to
    // (unselected tabs, empty slots), and the cards are pale enough for that grey as well.
    // The main menu's tabs: paper when not chosen, gold when chosen.
    {"Main.MenuTab.Label.Color", "#2b2118"},
    // The party's player slots (gold for the leader, paper for the others).
    {"Main.Play.PartyFrame.Content.PartyPlayerFrame.NameLabel.Color", "#2b2118"},
    {"Main.Play.PartyFrame.Content.PartyPlayerFrame.LeaderLabel.Color", "#2b2118"},
    // The lobby's member cards: the player's own (heroes, experience, relic slots) and the team's.
    {"Main.Lobby.TeamFrame.Content.MainPlayerPanel.NameLabel.Color", "#2b2118"},
    {"Main.Lobby.TeamFrame.Content.MainPlayerPanel.MoneyValueLabel.Color", "#5c4a1c"},
    // An empty relic slot's "CHOOSE" over "RELIC": the menus' 12-pixel text is wider than the
    // slot's inside (69 of the 16-pixel render's pixels for "CHOOSE", 52 at 12), so the two words
    // take 10 pixels; the slot's layout sets "RELIC" 5 pixels into the line above, more than
    // DejaVu's line leaves free, so "RELIC" starts 2 pixels lower inside its label.
    {"Main.Lobby.TeamFrame.Content.MainPlayerPanel.RelicButton.Hint1Label.Color", "#4a4036"},
    {"Main.Lobby.TeamFrame.Content.MainPlayerPanel.RelicButton.Hint1Label.Font.Name", "opensans-semibold"},
    {"Main.Lobby.TeamFrame.Content.MainPlayerPanel.RelicButton.Hint1Label.Font.Size", "10"},
    {"Main.Lobby.TeamFrame.Content.MainPlayerPanel.RelicButton.Hint2Label.Color", "#4a4036"},
    {"Main.Lobby.TeamFrame.Content.MainPlayerPanel.RelicButton.Hint2Label.Font.Name", "opensans-semibold"},
    {"Main.Lobby.TeamFrame.Content.MainPlayerPanel.RelicButton.Hint2Label.Font.Size", "10"},
    {"Main.Lobby.TeamFrame.Content.MainPlayerPanel.RelicButton.Hint2Label.Padding", "0,2,0,0"},
    {"Main.Lobby.TeamFrame.Content.TeamPlayerPanel.NameLabel.Color", "#2b2118"},
};

bool endsWith(const std::string& text, const std::string& end) {
    return text.size() > end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Whole numbers separated by commas, `count` of them, each within [low, high].
bool isIntegerList(const std::string& text, int count, long low, long high) {
    std::stringstream in(text);
    std::string part;
    int seen = 0;
    while (std::getline(in, part, ',')) {
        if (part.empty())
            return false;
        std::size_t at = part[0] == '-' ? 1 : 0;
        if (at == part.size())
            return false;
        for (std::size_t i = at; i < part.size(); ++i) {
            if (!std::isdigit(static_cast<unsigned char>(part[i])))
                return false;
        }
        if (part.size() > 6)
            return false;
        const long value = std::stol(part);
        if (value < low || value > high)
            return false;
        ++seen;
    }
    return seen == count;
}

bool isColor(const std::string& text) {
    if (!text.empty() && text[0] == '#') {
        if (text.size() != 7 && text.size() != 9)
            return false;
        for (std::size_t i = 1; i < text.size(); ++i) {
            if (!std::isxdigit(static_cast<unsigned char>(text[i])))
                return false;
        }
        return true;
    }
    return isIntegerList(text, 4, 0, 255) || isIntegerList(text, 3, 0, 255);
}

// An empty text when the entry is sound, else what is wrong with it.
std::string checkEntry(const StyleEntry& entry) {
    const std::string name = entry.name;
    const std::string value = entry.value;
    if (name.find_first_of(" \t=#\\") != std::string::npos || value.find_first_of("\r\n\\") != std::string::npos)
        return "a character the property syntax would read otherwise";
    if (endsWith(name, ".Color"))
        return isColor(value) ? "" : "not a colour";
    if (endsWith(name, ".Font.Name"))
        return value.empty() ? "no font name" : "";
    if (endsWith(name, ".Font.Size"))
        return isIntegerList(value, 1, 1, 200) ? "" : "not a font size";
    if (endsWith(name, ".Font.Bold"))
        return isIntegerList(value, 1, 0, 1) ? "" : "not 0 or 1";
    if (endsWith(name, ".Padding") || endsWith(name, ".Margin"))
        return isIntegerList(value, 4, -4096, 4096) ? "" : "not four whole numbers: left,top,right,bottom";
    return "no style entry suffix";
}

// The property syntax reads "#" as the start of a comment anywhere on a line; "\#" is a "#".
std::string escapeValue(const std::string& value) {
    std::string escaped;
    for (char c : value) {
        if (c == '#')
            escaped += '\\';
        escaped += c;
    }
    return escaped;
}

} // namespace

int main(int argc, char** argv) {
    std::string path;
    if (argc == 2)
        path = argv[1];
    else if (argc == 3 && std::string(argv[1]) == "seeds")
        path = std::string(argv[2]) + "/style.txt";
    if (path.empty()) {
        std::cerr << "usage: thq_styletool <output file> | thq_styletool seeds <folder>\n";
        return 2;
    }
    bool sound = true;
    for (const StyleEntry& entry : STYLE_TABLE) {
        const std::string problem = checkEntry(entry);
        if (!problem.empty()) {
            std::cerr << "thq_styletool: " << entry.name << " = " << entry.value << ": " << problem << "\n";
            sound = false;
        }
    }
    if (!sound)
        return 1;
    // Written beside the target and renamed, so that an interrupted run leaves no half table.
    const std::string partial = path + ".part";
    {
        std::ofstream out(partial.c_str(), std::ios::binary | std::ios::trunc);
        out << "# GUI styles, written by thq_styletool from its table; edit the table, not this file.\n";
        for (const StyleEntry& entry : STYLE_TABLE)
            out << entry.name << " = " << escapeValue(entry.value) << "\n";
        out.flush();
        if (!out) {
            std::cerr << "thq_styletool: cannot write " << partial << "\n";
            return 1;
        }
    }
    if (std::rename(partial.c_str(), path.c_str()) != 0) {
        std::cerr << "thq_styletool: cannot rename " << partial << " to " << path << "\n";
        return 1;
    }
    return 0;
}
