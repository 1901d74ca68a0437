#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Classes/Reader/PopViewDelegate.h"
#include "platform/ui/Color.h"
#include "platform/ui/Image.h"
#include "platform/ui/ViewController.h"

namespace platform::ui {
class Button;
class IndicatorSegmentedControl;
class Slider;
} // namespace platform::ui

// The reader's settings panel, shown in a popover from the reader's settings button: reading mode,
// direction, one or two pages on a tablet in landscape, the orientation lock, night mode and its strength
// (or the screen's brightness), reload and the settings screen. Every choice is stored in the preferences
// at once, named in a toast, and passed to the reader through its PopViewDelegate. Each opening reads its
// whole state from the preferences. Main thread only.
class pageSettingPopViewController : public platform::ui::ViewController {
public:
    static constexpr const char* kPadLayout = "pageSettingPad";
    static constexpr const char* kPhoneLayout = "pageSettingPhone";
    static constexpr double kWidth = 260;

    // From the layout file for the device: "pageSettingPad" on anything but a phone.
    static std::shared_ptr<pageSettingPopViewController> fromLayout();
    explicit pageSettingPopViewController(std::string layoutName);

    const std::string& layoutName() const { return m_layoutName; }
    std::shared_ptr<PopViewDelegate> popViewDelegate() const { return m_popViewDelegate.lock(); }
    void setPopViewDelegate(std::weak_ptr<PopViewDelegate> d) { m_popViewDelegate = std::move(d); }

    void loadView() override;
    void viewDidLoad() override;

    // ---- Handlers ----
    void readModeSegmentedControlChangedValue();
    void directionSegmentedControlChangedValue();
    void typePagecurl();
    void typeScroll();
    void pageScrollModeButtonClicked();
    void scrollDicrectionButtonClicked();
    void pageScrollDirectionButtonClicked();
    void singlePageInLandscapeButtonClicked();
    void lockScreenButtonClicked();
    void reloadBtnClicked();
    void moreSettingsClicked();
    void nightModeControl();
    void screenBrightnessSliderValueChanged();
    void barDragEnd();

    void setSinglePageButtonStateIsContinualScroll(bool strip, bool isSinglePageInLand);
    // A tablet in landscape without "singlePageInLandscape".
    bool isTwoPageRequired() const;
    // The toast of a localisation key, through the reader.
    void showToast(const std::string& key);
    // The icon font's "more" glyph, size × size.
    static std::optional<platform::ui::Image> moreIcon(double size, const platform::ui::Color& colour);

    // ---- Outlets and images ----
    const std::shared_ptr<platform::ui::Button>& typePagecurlButton() const { return m_typePagecurlButton; }
    const std::shared_ptr<platform::ui::Button>& typePageScrollButton() const {
        return m_typePageScrollButton;
    }
    const std::shared_ptr<platform::ui::Slider>& screenBrightnessSliderBar() const { return m_slider; }
    const std::shared_ptr<platform::ui::Button>& pageScrollModeButton() const {
        return m_pageScrollModeButton;
    }
    const std::shared_ptr<platform::ui::Button>& pageScrollDirectionButton() const {
        return m_pageScrollDirectionButton;
    }
    const std::shared_ptr<platform::ui::Button>& lockScreenButton() const { return m_lockScreenButton; }
    const std::shared_ptr<platform::ui::Button>& singlePageInlandscapeButton() const {
        return m_singlePageInlandscapeButton;
    }
    const std::shared_ptr<platform::ui::Button>& scrollDirectionButton() const {
        return m_scrollDirectionButton;
    }
    const std::shared_ptr<platform::ui::Button>& moreSettings() const { return m_moreSettings; }
    const std::shared_ptr<platform::ui::Button>& nightModeControlButton() const { return m_nightModeControl; }
    const std::shared_ptr<platform::ui::Button>& reloadBtn() const { return m_reloadBtn; }
    const std::shared_ptr<platform::ui::IndicatorSegmentedControl>& readmodeControlView() const {
        return m_readmodeControlView;
    }
    const std::shared_ptr<platform::ui::IndicatorSegmentedControl>& directionControlView() const {
        return m_directionControlView;
    }

    struct Images {
        std::optional<platform::ui::Image> sunImage, moonImage, reloadImage, moreImage;
        std::vector<platform::ui::Image> directionImages, directionDisableImages;
        platform::ui::Image continueScroll, pageScroll, pageCurl, left, right, down, up;
        std::optional<platform::ui::Image> lock, unlock;
        platform::ui::Image scrollHorizontal, scrollVertical, singlePage, twopageInLand;
    };
    const Images& images() const { return m_images; }
    platform::ui::Color disableColor() const { return m_disableColor; }
    platform::ui::Image disabled(const platform::ui::Image& image) const;

    // Toast keys.
    static constexpr const char* kContinualScrollModeKey = "continualScrollMode";
    static constexpr const char* kScrollModeKey = "scrollmode";
    static constexpr const char* kPageCurlModeKey = "pagecurlmode";
    static constexpr const char* kReadFromUpKey = "readFromUp";
    static constexpr const char* kReadFromLeftKey = "readFromLeft";
    static constexpr const char* kReadFromRightKey = "readFromRight";
    static constexpr const char* kReadFromDownKey = "readFromDown";
    static constexpr const char* kVerticalModeKey = "verticalmode";
    static constexpr const char* kHorizontalModeKey = "horizontalmode";
    static constexpr const char* kTwoPagesInLandscapeKey = "twoPagesInLandscape";
    static constexpr const char* kSinglePageInLandscapeKey = "singlePageInLandscape";
    static constexpr const char* kLockScreenKey = "lockScreen";
    static constexpr const char* kUnlockScreenKey = "unlockScreen";

private:
    void makeImages();
    void plainRebuild();
    // A button showing `image`, grey and inert when `inert`.
    void show(const std::shared_ptr<platform::ui::Button>& button, const platform::ui::Image& image,
              bool inert = false);
    void show(const std::shared_ptr<platform::ui::Button>& button,
              const std::optional<platform::ui::Image>& image);
    void setModePairBorders(bool scrollMode);
    void applyInterfaceStyle(bool night);

    std::string m_layoutName;
    std::weak_ptr<PopViewDelegate> m_popViewDelegate;
    Images m_images;
    platform::ui::Color m_disableColor = platform::ui::Color::gray();
    std::shared_ptr<platform::ui::Button> m_typePagecurlButton, m_typePageScrollButton;
    std::shared_ptr<platform::ui::Slider> m_slider;
    std::shared_ptr<platform::ui::Button> m_pageScrollModeButton, m_pageScrollDirectionButton,
        m_lockScreenButton, m_singlePageInlandscapeButton, m_scrollDirectionButton, m_moreSettings,
        m_nightModeControl, m_reloadBtn;
    std::shared_ptr<platform::ui::IndicatorSegmentedControl> m_readmodeControlView, m_directionControlView;
};
