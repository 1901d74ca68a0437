/*
 * Declares the about sheet, a LibrarySheetController whose fixed texts, link pages and layout
 * numbers are class constants. Getters hand out its views as shared_ptr references, and the
 * lifecycle overrides and action methods are the ones the .cpp binds to its controls. Forward
 * declarations keep the UI headers out of this file, since only shared_ptr members and references
 * name those types.
 */
#pragma once

#include <memory>
#include <string>

#include "Classes/Library/LibrarySheetController.h"

namespace platform::ui {
class BarButtonItem;
class Button;
class GestureRecognizer;
class Label;
class ScrollView;
class View;
} // namespace platform::ui

// About: the application's name, version, studio and rights lines, and links to the maker's pages.
class AboutViewController final : public LibrarySheetController {
public:
    // The identifier registerScenes uses in both storyboards.
    static constexpr const char* kSceneIdentifier = "aboutVC";
    static constexpr const char* kStudio = "Ostrova";
    static constexpr const char* kRights = "© 2026 Ostrova. All rights reserved.";
    static constexpr const char* kFacebookTitle = "Find us on facebook";
    static constexpr const char* kChineseSupportTitle = "QQ 交流群：100000000";
    static constexpr const char* kFacebookPage = "https://www.facebook.com/inkshelf.example";
    static constexpr const char* kSinaWeiboPage = "https://weibo.com/inkshelf.example";
    static constexpr const char* kTencentWeiboPage = "https://t.qq.com/inkshelf.example";
    // The text shown by handleLong after it clears kNFavoriteKey.
    static constexpr const char* kLongPressToast = "The Best Tomeleaf";
    // Preference key that handleLong sets to false.
    static constexpr const char* kNFavoriteKey = "nFavorite";
    // Points both blocks move up on phones whose screen's long side is under 568.
    static constexpr double kSmallPhoneRaise = 30;
    // Points taken off the scroll content's height for the bars, in both orientations.
    static constexpr double kBarsHeight = 64;

    AboutViewController();
    ~AboutViewController() override;
    static void registerScenes();

    // Outlets.
    const std::shared_ptr<platform::ui::View>& labelView() const { return m_labelView; }
    const std::shared_ptr<platform::ui::View>& logoView() const { return m_logoView; }
    const std::shared_ptr<platform::ui::ScrollView>& scrollView() const { return m_scrollView; }
    const std::shared_ptr<platform::ui::BarButtonItem>& closeBtn() const { return m_closeBtn; }
    const std::shared_ptr<platform::ui::Label>& appName() const { return m_appName; }
    const std::shared_ptr<platform::ui::Label>& versionLabel() const { return m_versionLabel; }
    const std::shared_ptr<platform::ui::Label>& worksLabel() const { return m_worksLabel; }
    const std::shared_ptr<platform::ui::Label>& rightLabel() const { return m_rightLabel; }
    // Despite its name, returns the first link button, whose title viewDidLoad picks by language.
    const std::shared_ptr<platform::ui::Button>& QQLabel() const { return m_qqLabel; }
    const std::shared_ptr<platform::ui::Button>& sinnaWeiboBtn() const { return m_sinaWeiboBtn; }
    const std::shared_ptr<platform::ui::Button>& tencentWeiboBtn() const { return m_tencentWeiboBtn; }
    const std::shared_ptr<platform::ui::GestureRecognizer>& longPress() const { return m_longPress; }

    void loadView() override;
    void viewDidLoad() override;
    void viewWillTransitionToSize(platform::ui::Size size) override;
    void traitCollectionDidChange() override;
    unsigned supportedInterfaceOrientations() const override;

    // Public so the weak-pointer lambdas made in viewDidLoad can call them.
    void closeButtonClicked();
    void handleLong(platform::ui::GestureRecognizer& sender);
    void QQBtnClicked();
    void gotoSinaWeibo();
    void gotoTencentWeibo();
    // Called from viewDidLoad and traitCollectionDidChange; it changes colours only in dark mode
    // on system 13 or later.
    void changeLabelColorInDarkmode();

private:
    // Centres the text block and the logo horizontally on x, keeping their heights.
    void centreContent(double x);

    std::shared_ptr<platform::ui::ScrollView> m_scrollView;
    std::shared_ptr<platform::ui::View> m_labelView;
    std::shared_ptr<platform::ui::View> m_logoView;
    std::shared_ptr<platform::ui::BarButtonItem> m_closeBtn;
    std::shared_ptr<platform::ui::Label> m_appName, m_versionLabel, m_worksLabel, m_rightLabel;
    std::shared_ptr<platform::ui::Button> m_qqLabel, m_sinaWeiboBtn, m_tencentWeiboBtn;
    std::shared_ptr<platform::ui::GestureRecognizer> m_longPress;
};
