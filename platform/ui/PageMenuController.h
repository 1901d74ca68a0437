#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/Button.h"
#include "platform/ui/Font.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/ViewController.h"

namespace platform::ui {

// How the title strip looks.
struct PageMenuStyle {
    double itemWidth = 120;
    double menuHeight = 40;
    Font selectedFont = Font::system(17);
    Font normalFont = Font::system(15);
    Color selectedColor = Color::rgb255(228, 45, 88);
    Color normalColor = Color::white(0.4);
    std::optional<Color> menuBackground;
};

// A strip of page titles over horizontally swiped pages. Subclasses answer the number of pages, each
// title and each page; a page is made when it is first shown and kept until reload(), after which every
// page shown is made anew. A tap on a title, or a swipe left or right on the page, selects a page.
class PageMenuController : public ViewController {
public:
    PageMenuController() = default;

    virtual int pageCount() { return 0; }
    virtual std::string pageTitle(int /*index*/) { return {}; }
    virtual std::shared_ptr<ViewController> makePage(int /*index*/) { return nullptr; }
    // After the selected page changed (by the person or by selectPage).
    virtual void didSelectPage(int /*index*/) {}

    const PageMenuStyle& style() const { return m_style; }
    void setStyle(PageMenuStyle style);

    // Drops every page and asks the data again; the selected page stays when it still exists.
    void reload();
    void selectPage(int index, bool animated = false);
    int selectedIndex() const { return m_selected; }
    int numberOfPages() const { return static_cast<int>(m_titles.size()); }
    // The selected page, made when first asked for; null without pages.
    std::shared_ptr<ViewController> currentPage();
    // The page at the index if it was made since the last reload.
    std::shared_ptr<ViewController> loadedPage(int index) const;
    const std::shared_ptr<ScrollView>& menuView() const { return m_menu; }
    const std::vector<std::shared_ptr<Button>>& titleButtons() const { return m_buttons; }

    void loadView() override;
    void viewDidLoad() override;
    // Subclasses that override these call them first: they place the strip below the bars.
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;

private:
    void layout(View& root);
    void rebuildMenu();
    void styleButtons();
    void showSelected(bool animated);
    void revealSelectedTab();

    PageMenuStyle m_style;
    int m_selected = 0;
    bool m_revealAfterLayout = false;
    double m_revealedWidth = -1;
    std::vector<std::string> m_titles;
    std::vector<std::shared_ptr<ViewController>> m_pages;
    std::shared_ptr<ViewController> m_shown;
    std::shared_ptr<ScrollView> m_menu;
    std::shared_ptr<View> m_indicator;
    std::shared_ptr<View> m_container;
    std::vector<std::shared_ptr<Button>> m_buttons;
};

} // namespace platform::ui
