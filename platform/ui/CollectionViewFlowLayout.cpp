/*
 * Computes the frame of every header, item and footer, stacking sections along the scroll
 * direction. Each section places a header spanning the full cross extent, then its inset, then
 * items wrapped into lines, then the footer. Per-section values come from the delegate when it
 * answers and otherwise from the layout's properties. The final main-axis position becomes the
 * content size.
 */
#include "platform/ui/CollectionViewFlowLayout.h"

#include <algorithm>

#include "platform/ui/CollectionView.h"

namespace platform::ui {

void CollectionViewFlowLayout::prepare(CollectionView& cv) {
    auto d = cv.collectionDelegate();
    const bool vertical = scrollDirection == ScrollDirection::Vertical;
    const double crossExtent = vertical ? cv.bounds().width() : cv.bounds().height();
    auto crossOf = [&](Size s) { return vertical ? s.width : s.height; };
    auto mainOf = [&](Size s) { return vertical ? s.height : s.width; };
    auto rect = [&](double main, double cross, Size s) {
        return vertical ? Rect{cross, main, s.width, s.height} : Rect{main, cross, s.width, s.height};
    };

    m_sections.clear();
    double main = 0;
    const int sections = cv.numberOfSections();
    for (int s = 0; s < sections; ++s) {
        EdgeInsets inset = (d ? d->insetForSection(cv, s) : std::nullopt).value_or(sectionInset);
        double lineSpacing =
            (d ? d->minimumLineSpacingForSection(cv, s) : std::nullopt).value_or(minimumLineSpacing);
        double interSpacing = (d ? d->minimumInteritemSpacingForSection(cv, s) : std::nullopt)
                                  .value_or(minimumInteritemSpacing);
        Size header = (d ? d->referenceSizeForHeader(cv, s) : std::nullopt).value_or(headerReferenceSize);
        Size footer = (d ? d->referenceSizeForFooter(cv, s) : std::nullopt).value_or(footerReferenceSize);

        SectionLayout sl;
        sl.header = vertical ? Rect{0, main, crossExtent, mainOf(header)}
                             : Rect{main, 0, mainOf(header), crossExtent};
        main += mainOf(header);
        const double crossStart = vertical ? inset.left : inset.top;
        const double crossEnd = vertical ? inset.right : inset.bottom;
        main += vertical ? inset.top : inset.left;
        const double available = crossExtent - crossStart - crossEnd;

        const int count = cv.numberOfItems(s);
        std::vector<Size> sizes(count);
        for (int i = 0; i < count; ++i)
            sizes[i] = (d ? d->sizeForItem(cv, {s, i}) : std::nullopt).value_or(itemSize);
        std::vector<std::pair<int, int>> lines; // [first, last)
        int first = 0;
        double used = 0;
        // Greedy wrap: an item starts a new line when it would overrun the available cross space.
        // The first item of a line is always kept, so an oversized item gets a line to itself;
        // 1e-9 absorbs rounding.
        for (int i = 0; i < count; ++i) {
            double c = crossOf(sizes[i]);
            if (i > first && used + interSpacing + c > available + 1e-9) {
                lines.push_back({first, i});
                first = i;
                used = 0;
            }
            used += (i > first ? interSpacing : 0) + c;
        }
        // The last run of items always closes a line; zero items give no lines.
        if (first < count) lines.push_back({first, count});

        sl.items.resize(count);
        double previousSpacing = interSpacing;
        for (size_t l = 0; l < lines.size(); ++l) {
            auto [a, b] = lines[l];
            const int n = b - a;
            double sum = 0, lineMain = 0;
            for (int i = a; i < b; ++i) {
                sum += crossOf(sizes[i]);
                lineMain = std::max(lineMain, mainOf(sizes[i]));
            }
            const bool last = l + 1 == lines.size();
            double spacing = interSpacing;
            // Full lines are justified, while a section with a single line keeps the plain
            // spacing. Example: available 300, widths 90, spacing 10: three fit (290), so five
            // items form lines of 3 and 2. The first line gets (300 - 270) / 2 = 15 between items,
            // and the last reuses 15 since 195 fits.
            if (!last && n > 1) {
                spacing = (available - sum) / (n - 1);
                previousSpacing = spacing;
            } else if (last && n > 1 && lines.size() > 1) {
                spacing = previousSpacing;
                if (sum + spacing * (n - 1) > available + 1e-9) spacing = interSpacing;
            }
            double cross = crossStart;
            for (int i = a; i < b; ++i) {
                // Items shorter than their line are centered along the main axis.
                sl.items[i] = rect(main + (lineMain - mainOf(sizes[i])) / 2, cross, sizes[i]);
                cross += crossOf(sizes[i]) + spacing;
            }
            main += lineMain;
            if (!last) main += lineSpacing;
        }
        main += vertical ? inset.bottom : inset.right;
        sl.footer = vertical ? Rect{0, main, crossExtent, mainOf(footer)}
                             : Rect{main, 0, mainOf(footer), crossExtent};
        main += mainOf(footer);
        m_sections.push_back(std::move(sl));
    }
    m_contentSize = vertical ? Size{crossExtent, main} : Size{main, crossExtent};
}

} // namespace platform::ui
