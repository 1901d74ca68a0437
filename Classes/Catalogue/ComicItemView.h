#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/View.h"

// The cover tile of every comic grid and of the favourites shelf: a shadowed card with the cover, the
// comic's name, its newest chapter and optionally its website, plus two decorations the shelf switches
// on and off (the edit-mode check mark and the new-chapter dot). Callers test deleteImageView() and
// tipView() for null to learn whether a decoration shows.
class ComicItemView : public platform::ui::View {
public:
    static constexpr const char* kDotImageName = "newDot";
    static constexpr const char* kCheckmarkImageName = "CheckmarkSelectionDelete";
    static constexpr double kCheckmarkSide = 28;

    // Builds the whole tile and requests its cover (a null link requests nothing).
    static std::shared_ptr<ComicItemView> initWithCoverUrl(const std::optional<std::string>& coverUrl,
                                                           const std::optional<std::string>& comicName,
                                                           const std::optional<std::string>& latestVol,
                                                           const std::optional<std::string>& website,
                                                           bool needCoverBtn);
    ComicItemView() = default;

    platform::ui::Rect ItemFrame() const { return m_itemFrame; }
    void setItemFrame(platform::ui::Rect r) { m_itemFrame = r; }
    const std::shared_ptr<platform::ui::View>& imageViewContainer() const { return m_imageViewContainer; }
    void setImageViewContainer(std::shared_ptr<platform::ui::View> v) { m_imageViewContainer = std::move(v); }
    const std::shared_ptr<platform::ui::Button>& coverButton() const { return m_coverButton; }
    void setCoverButton(std::shared_ptr<platform::ui::Button> b) { m_coverButton = std::move(b); }
    const std::shared_ptr<platform::ui::ImageView>& coverImageView() const { return m_coverImageView; }
    void setCoverImageView(std::shared_ptr<platform::ui::ImageView> v) { m_coverImageView = std::move(v); }
    const std::shared_ptr<platform::ui::Label>& comicNameLabel() const { return m_comicNameLabel; }
    void setComicNameLabel(std::shared_ptr<platform::ui::Label> l) { m_comicNameLabel = std::move(l); }
    const std::shared_ptr<platform::ui::Label>& latestVolLabel() const { return m_latestVolLabel; }
    void setLatestVolLabel(std::shared_ptr<platform::ui::Label> l) { m_latestVolLabel = std::move(l); }
    const std::shared_ptr<platform::ui::Label>& websitLabel() const { return m_websitLabel; }
    void setWebsitLabel(std::shared_ptr<platform::ui::Label> l) { m_websitLabel = std::move(l); }
    const std::shared_ptr<platform::ui::View>& dimView() const { return m_dimView; }
    void setDimView(std::shared_ptr<platform::ui::View> v) { m_dimView = std::move(v); }
    const std::shared_ptr<platform::ui::ImageView>& deleteImageView() const { return m_deleteImageView; }
    void setDeleteImageView(std::shared_ptr<platform::ui::ImageView> v) { m_deleteImageView = std::move(v); }
    const std::shared_ptr<platform::ui::ImageView>& tipView() const { return m_tipView; }
    void setTipView(std::shared_ptr<platform::ui::ImageView> v) { m_tipView = std::move(v); }

    // The edit-mode overlay over the cover button. Tiles without a cover button have nowhere to put it,
    // so both add operations do nothing on them.
    void addDeleteView();
    void removeDeleteView();
    // The new-chapter dot on the cover button's top right corner.
    void addTipView();
    void removeTipView();

    void addComicCoverWithFrame(platform::ui::Rect frame, const std::optional<std::string>& url,
                                bool needCoverBtn);
    static void drawShadowForView(platform::ui::View& view);
    static platform::ui::Rect comicFrame1();
    static platform::ui::Rect comicFrame2();
    static platform::ui::Image dotImage();

    // The cover's requests: a null link clears the cover and drops any earlier request still on its way.
    void loadCover(const std::optional<std::string>& url);

private:
    platform::ui::Rect m_itemFrame;
    std::shared_ptr<platform::ui::View> m_imageViewContainer;
    std::shared_ptr<platform::ui::Button> m_coverButton;
    std::shared_ptr<platform::ui::ImageView> m_coverImageView;
    std::shared_ptr<platform::ui::Label> m_comicNameLabel, m_latestVolLabel, m_websitLabel;
    std::shared_ptr<platform::ui::View> m_dimView;
    std::shared_ptr<platform::ui::ImageView> m_deleteImageView, m_tipView;
};
