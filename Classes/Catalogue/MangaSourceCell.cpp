#include "Classes/Catalogue/MangaSourceCell.h"

#include "platform/ui/Nib.h"

using namespace platform::ui;

namespace {

constexpr double kRowHeight = 44;
constexpr double kBoxSize = 22;
constexpr double kBoxX = 12;
constexpr double kLabelX = 46;
constexpr double kExpandWidth = 44;
constexpr double kDeleteSize = 30;
constexpr double kDeleteGap = 8;
constexpr double kDotSize = 6;

template <class Sender>
std::function<void(Control&)> forward(std::weak_ptr<View> weakCell,
                                      void (MangaSourceCell::*action)(Sender&)) {
    return [weakCell, action](Control& control) {
        auto cell = std::static_pointer_cast<MangaSourceCell>(weakCell.lock());
        if (cell) ((*cell).*action)(static_cast<Sender&>(control));
    };
}

} // namespace

MangaSourceCell::MangaSourceCell()
    : TableViewCell(TableViewCellStyle::Default, kReuseIdentifier), m_checkbox(std::make_shared<CheckBox>()),
      m_mangaSourceLabel(std::make_shared<Label>()), m_expandButton(std::make_shared<ButtonInCell>()),
      m_deleteBtn(std::make_shared<ButtonInCell>()), m_statusDot(std::make_shared<ImageView>()) {
    setFrame({0, 0, 320, kRowHeight});
    setClipsToBounds(true);
    m_checkbox->setAccessibilityIdentifier("checkbox");
    m_mangaSourceLabel->setAccessibilityIdentifier("mangaSourceLabel");
    m_mangaSourceLabel->setFont(Font::system(17));
    m_expandButton->setAccessibilityIdentifier("expandButton");
    m_expandButton->setImage(Image::named("arrow_down"));
    m_deleteBtn->setAccessibilityIdentifier("deleteBtn");
    m_deleteBtn->setHidden(true);
    m_statusDot->setAccessibilityIdentifier("statusDot");
    for (const std::shared_ptr<View>& v : std::initializer_list<std::shared_ptr<View>>{
             m_checkbox, m_mangaSourceLabel, m_statusDot, m_deleteBtn, m_expandButton})
        contentView().addSubview(v);
}

std::shared_ptr<MangaSourceCell> MangaSourceCell::create() {
    auto cell = std::make_shared<MangaSourceCell>();
    std::weak_ptr<View> weak = cell;
    cell->m_expandButton->addAction(ControlEvent::TouchUpInside, "expandOrCollapse:",
                                    forward<ButtonInCell>(weak, &MangaSourceCell::expandOrCollapse));
    cell->m_checkbox->addAction(ControlEvent::ValueChanged, "checkboxValueChanged:",
                                forward<CheckBox>(weak, &MangaSourceCell::checkboxValueChanged));
    cell->m_deleteBtn->addAction(ControlEvent::TouchUpInside, "deleteBtnClicked:",
                                 forward<ButtonInCell>(weak, &MangaSourceCell::deleteBtnClicked));
    return cell;
}

std::shared_ptr<MangaSourceCell> MangaSourceCell::loadFromNib() {
    if (auto cell = std::dynamic_pointer_cast<MangaSourceCell>(Nib::instantiate(kNibName))) return cell;
    return create();
}

void MangaSourceCell::registerNib() {
    Nib::registerNib(kNibName, [] { return create(); });
}

void MangaSourceCell::expandOrCollapse(ButtonInCell& sender) {
    auto d = delegate();
    if (d && sender.indexPath()) d->expandButtonClicked(*sender.indexPath());
}

void MangaSourceCell::checkboxValueChanged(CheckBox& sender) {
    auto d = delegate();
    if (d && sender.indexPath()) d->checkboxValueChanged(*sender.indexPath());
}

void MangaSourceCell::deleteBtnClicked(ButtonInCell& sender) {
    auto d = delegate();
    if (d && sender.indexPath()) d->deleteBtnClicked(*sender.indexPath());
}

bool MangaSourceCell::performTap(Point p) {
    if (m_intro && p.y >= kRowHeight) return true;
    return TableViewCell::performTap(p);
}

void MangaSourceCell::layoutSubviews() {
    TableViewCell::layoutSubviews();
    const double width = contentView().bounds().width();
    const double middle = (kRowHeight - kBoxSize) / 2;
    m_checkbox->setFrame({kBoxX, middle, kBoxSize, kBoxSize});
    m_expandButton->setFrame({width - kExpandWidth, 0, kExpandWidth, kRowHeight});
    const double deleteX = width - kExpandWidth - kDeleteGap - kDeleteSize;
    m_deleteBtn->setFrame({deleteX, (kRowHeight - kDeleteSize) / 2, kDeleteSize, kDeleteSize});
    m_statusDot->setFrame({deleteX - kDeleteGap - kDotSize, (kRowHeight - kDotSize) / 2, kDotSize, kDotSize});
    m_mangaSourceLabel->setFrame(
        {kLabelX, 0, std::max(0.0, deleteX - kDeleteGap * 2 - kDotSize - kLabelX), kRowHeight});
}
