#pragma once

#include "platform/ui/Color.h"

class MangaSourceCell;
namespace platform::ui {
class CheckBox;
}

// How a row of the source list draws its check box and name, from where the website stands: the one in
// use, searched with it, left out of search, not yet indexed, or of another language.
struct SourceRowState {
    enum class Kind { InUse, Searched, Filtered, Unbuilt, OtherLanguage };

    Kind kind = Kind::OtherLanguage;
    bool checked = false;
    bool enabled = true;
    // The box's stroke when checked and its mark (a clear box keeps the in-use blue for them, so a box
    // checked on a switch shows as the website in use); its stroke when clear.
    platform::ui::Color onTint;
    platform::ui::Color checkMark;
    platform::ui::Color offTint;
    platform::ui::Color label;

    // `built`: the index holds its table (only ever known for the in-use language). The name is blue
    // whenever the index is built, the in-use row's too; grey otherwise.
    static SourceRowState forRow(bool inUse, bool sameLanguage, bool built, bool filtered);

    // The box and name of the cell as this state draws them.
    void apply(MangaSourceCell& cell) const;

    // Stroke of a box the user just checked or cleared in the in-use language.
    static void styleSearchedBox(platform::ui::CheckBox& box, bool checked);

    static platform::ui::Color inUseBlue();
    static platform::ui::Color searchedCyan();
    static platform::ui::Color grey();
};
