/*
 * Declares the reusable views a collection hands out: a base that carries a reuse identifier, and
 * a cell that adds a content view, background views, selected and highlighted flags and a link to
 * its collection. The collection, as a friend, sets that link and drives the flags while the cell
 * is on screen.
 */
#pragma once

#include <memory>
#include <string>

#include "platform/ui/View.h"

namespace platform::ui {

class CollectionView;

// A reusable view of a collection (a cell, a section header or footer).
class CollectionReusableView : public View {
public:
    CollectionReusableView() = default;
    const std::string& reuseIdentifier() const { return m_reuseId; }
    void setReuseIdentifier(std::string id) {
        m_reuseId = std::move(id);
        setNeedsDisplay();
    }
    // Called when the collection hands the view out again; it keeps its content until the data source
    // sets it.
    virtual void prepareForReuse() {}

private:
    std::string m_reuseId;
};

class CollectionViewCell : public CollectionReusableView {
public:
    CollectionViewCell();

    View& contentView() { return *m_contentView; }
    const std::shared_ptr<View>& contentViewPtr() const { return m_contentView; }
    const std::shared_ptr<View>& backgroundView() const { return m_backgroundView; }
    void setBackgroundView(std::shared_ptr<View> v);
    const std::shared_ptr<View>& selectedBackgroundView() const { return m_selectedBackgroundView; }
    void setSelectedBackgroundView(std::shared_ptr<View> v) {
        m_selectedBackgroundView = std::move(v);
        setNeedsDisplay();
    }
    bool isSelected() const { return m_selected; }
    // The collection sets this from its selection set each time it displays the cell.
    virtual void setSelected(bool s) {
        m_selected = s;
        setNeedsDisplay();
    }
    bool isHighlighted() const { return m_highlighted; }
    virtual void setHighlighted(bool h) {
        m_highlighted = h;
        setNeedsDisplay();
    }

    CollectionView* collectionView() const;

    void layoutSubviews() override;
    bool performTap(Point p) override;

protected:
    void encode(nlohmann::json& j) const override;

private:
    friend class CollectionView;
    // Created in the constructor and sized to the bounds in layoutSubviews.
    std::shared_ptr<View> m_contentView;
    std::shared_ptr<View> m_backgroundView, m_selectedBackgroundView;
    bool m_selected = false, m_highlighted = false;
    // Weak, so the cell does not keep its collection alive; set by CollectionView when the cell is
    // shown.
    std::weak_ptr<View> m_collection;
};

} // namespace platform::ui
