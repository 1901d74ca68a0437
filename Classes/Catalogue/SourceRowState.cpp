/*
 * Turns a source-list row's standing into its check-box state, box colours and name colour, and
 * writes them into a cell. forRow picks exactly one kind by a fixed priority, starting from in-use
 * blue and grey defaults. apply pushes every value onto the cell. styleSearchedBox restyles a
 * single box when the user toggles it within the in-use language.
 */
#include "Classes/Catalogue/SourceRowState.h"

#include "Classes/App/DarkModel.h"
#include "Classes/Catalogue/MangaSourceCell.h"

using platform::ui::Color;

namespace {
constexpr double kSearchedStrokeAlpha = 0.8;
constexpr double kSearchedMarkAlpha = 0.6;
} // namespace

Color SourceRowState::inUseBlue() {
    return Color::rgb(0.02, 0.47, 1.0);
}

Color SourceRowState::searchedCyan() {
    return Color::rgb255(0, 178, 238);
}

Color SourceRowState::grey() {
    return Color::white(0.25);
}

// The first true test wins. A row that is not in use, is in the same language, is unbuilt and is
// filtered counts as Unbuilt, so it ends up unchecked, disabled and grey. Only Searched replaces
// the blue defaults, with translucent cyan.
SourceRowState SourceRowState::forRow(bool inUse, bool sameLanguage, bool built, bool filtered) {
    const Kind kind = inUse           ? Kind::InUse
                      : !sameLanguage ? Kind::OtherLanguage
                      : !built        ? Kind::Unbuilt
                      : filtered      ? Kind::Filtered
                                      : Kind::Searched;
    SourceRowState state;
    state.kind = kind;
    state.offTint = grey();
    state.onTint = inUseBlue();
    state.checkMark = inUseBlue();
    switch (kind) {
    case Kind::InUse:
        state.checked = true;
        state.enabled = false;
        break;
    case Kind::Searched:
        state.checked = true;
        state.onTint = searchedCyan().withAlpha(kSearchedStrokeAlpha);
        state.checkMark = searchedCyan().withAlpha(kSearchedMarkAlpha);
        break;
    case Kind::Filtered:
        break;
    case Kind::Unbuilt:
        state.enabled = false;
        break;
    case Kind::OtherLanguage:
        break;
    }
    state.label = sameLanguage && built ? inUseBlue() : grey();
    return state;
}

// Every property is written, not only those that differ from the defaults, because the table
// reuses cells across rows.
void SourceRowState::apply(MangaSourceCell& cell) const {
    auto& box = *cell.checkbox();
    box.setOn(checked);
    box.setEnabled(enabled);
    box.setOffTintColor(offTint);
    box.setOnTintColor(onTint);
    box.setOnCheckColor(checkMark);
    box.setOnFillColor(DarkModel::isDarkMode() ? Color::clear()
                                               : Color::system(platform::ui::SystemColor::White));
    // The grey of a name not in use cannot be read on the dark list's black: there it is the secondary
    // label colour, which reads as the same step down from the in-use blue.
    const bool unreadable = DarkModel::isDarkMode() && label == grey();
    cell.mangaSourceLabel()->setTextColor(
        unreadable ? Color::system(platform::ui::SystemColor::SecondaryLabel) : label);
}

// Only the colours for the new state change: a checked box gets the translucent cyan stroke and
// mark, and a cleared one gets the grey stroke.
void SourceRowState::styleSearchedBox(platform::ui::CheckBox& box, bool checked) {
    if (checked) {
        box.setOnTintColor(searchedCyan().withAlpha(kSearchedStrokeAlpha));
        box.setOnCheckColor(searchedCyan().withAlpha(kSearchedMarkAlpha));
    } else {
        box.setOffTintColor(grey());
    }
}
