#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "Classes/Reader/BookMarkListOpening.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"

namespace platform::ui {
class AlertController;
class BarButtonItem;
class GestureRecognizer;
class TapBehindDismissal;
} // namespace platform::ui

// The bookmark list of one favourite: a tap opens the bookmark through the delegate (the detail
// screen); in editing, selected rows (or, with none selected, all of them) are deleted after a
// confirmation. The favourite is looked up by name and website at every store call, so a store
// reordered while the list is open (the shelf's sticky placing) never shows or deletes another
// comic's bookmarks.
class comicBookMarkViewController final : public platform::ui::ViewController,
                                          public BookMarkListOpening,
                                          public platform::ui::TableViewDataSource,
                                          public platform::ui::TableViewDelegate {
public:
    static constexpr int kCancelButtonIndex = 0;
    static constexpr int kConfirmButtonIndex = 1;

    comicBookMarkViewController();
    ~comicBookMarkViewController() override;
    // The navigation scene "bookmark" (this list at its top) in both storyboards.
    static void registerScenes();

    // BookMarkListOpening.
    void setDetailUrl(const std::string& url) override { m_detailUrl = url; }
    void setBookMarkDelegate(const std::weak_ptr<BookMarkDelegate>& delegate) override {
        m_bookMarkDelegate = delegate;
    }
    void setWebsite(const std::string& website) override { m_website = website; }
    void setComicName(const std::string& name) override { m_comicName = name; }

    const std::string& detailUrl() const { return m_detailUrl; }
    const std::string& website() const { return m_website; }
    const std::string& comicName() const { return m_comicName; }
    bool editing() const { return m_editing; }
    // The favourite's current place in the store; -1 when the comic is no favourite.
    int64_t bookIndex() const;
    int64_t bookmarkCount() const;

    const std::shared_ptr<platform::ui::TableView>& tableView() const { return m_table; }
    const std::shared_ptr<platform::ui::BarButtonItem>& closeBtn() const { return m_closeBtn; }
    const std::shared_ptr<platform::ui::BarButtonItem>& editBarItem() const { return m_editBarItem; }
    const std::shared_ptr<platform::ui::AlertController>& lastAlert() const { return m_alert; }
    // Says that there are no bookmarks while the list has no rows.
    const std::shared_ptr<platform::ui::Label>& emptyLabel() const { return m_emptyLabel; }
    const platform::ui::TapBehindDismissal* tapBehind() const { return m_tapBehind.get(); }

    void loadView() override;
    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidLayoutSubviews() override;
    void traitCollectionDidChange() override;
    bool shouldAutorotate() const override;
    unsigned supportedInterfaceOrientations() const override;

    void editClicked();
    void deleteBookmarkClicked();
    void alertViewClickedButtonAtIndex(platform::ui::AlertController& alert, int buttonIndex);
    void closeButtonClicked();
    void handleSwipeFrom(platform::ui::GestureRecognizer& sender);

    int numberOfRows(platform::ui::TableView& table, int section) override;
    std::shared_ptr<platform::ui::TableViewCell> cellForRow(platform::ui::TableView& table,
                                                            platform::ui::IndexPath indexPath) override;
    double heightForRow(platform::ui::TableView& table, platform::ui::IndexPath indexPath) override;
    void didSelectRow(platform::ui::TableView& table, platform::ui::IndexPath indexPath) override;
    void didDeselectRow(platform::ui::TableView& table, platform::ui::IndexPath indexPath) override;

private:
    void retitleDeleteButton();
    void setDeleteTitle(const std::string& title);
    void applyBackground();
    void showEmptyInfoIfNeeded();
    platform::ui::View& sheetView();

    bool m_editing = false;
    std::weak_ptr<BookMarkDelegate> m_bookMarkDelegate;
    std::string m_detailUrl;
    std::string m_website;
    std::string m_comicName;
    std::shared_ptr<platform::ui::TableView> m_table;
    std::shared_ptr<platform::ui::Label> m_emptyLabel;
    std::shared_ptr<platform::ui::BarButtonItem> m_editBarItem;
    std::shared_ptr<platform::ui::BarButtonItem> m_closeBtn;
    std::shared_ptr<platform::ui::BarButtonItem> m_deleteBarItem;
    std::shared_ptr<platform::ui::AlertController> m_alert;
    std::unique_ptr<platform::ui::TapBehindDismissal> m_tapBehind;
};
