#pragma once

#include <vector>

#include "platform/ui/Geometry.h"
#include "platform/ui/IndexPath.h"

namespace platform::ui {

class CollectionView;

enum class ScrollDirection { Vertical, Horizontal };

// The flow layout: items in lines across the scroll direction, sections one after another, each with
// its header, insets and footer. A full line spreads its items over the width; the last line of a
// section keeps the spacing of the lines above it (a lone line packs at the minimum spacing), so items
// of a grid stay in columns.
class CollectionViewFlowLayout {
public:
    virtual ~CollectionViewFlowLayout() = default;

    Size itemSize{50, 50};
    double minimumLineSpacing = 10;
    double minimumInteritemSpacing = 10;
    EdgeInsets sectionInset;
    Size headerReferenceSize;
    Size footerReferenceSize;
    ScrollDirection scrollDirection = ScrollDirection::Vertical;

    struct SectionLayout {
        Rect header;
        std::vector<Rect> items;
        Rect footer;
    };

    // Computes every frame from the collection's data source and flow-layout delegate.
    virtual void prepare(CollectionView& collection);
    const std::vector<SectionLayout>& sections() const { return m_sections; }
    Size contentSize() const { return m_contentSize; }

protected:
    std::vector<SectionLayout> m_sections;
    Size m_contentSize;
};

} // namespace platform::ui
