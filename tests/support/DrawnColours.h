#pragma once

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "platform/ui/Label.h"
#include "platform/ui/View.h"

namespace testsupport {

// The colours a view and everything shown inside it draw in the appearance now: each view's type, its
// ground and, for a label, its text colour, as the set of such lines, so that rows reused in another order
// or more rows of one look compare equal. Two screens that draw alike give the same set.
inline std::vector<std::string> drawnColours(const platform::ui::View& root) {
    std::vector<std::string> out;
    auto visit = [&](auto& self, const platform::ui::View& v) -> void {
        if (v.isHidden()) return;
        std::string line = v.typeName();
        line += " ground " + (v.backgroundColor() ? v.backgroundColor()->hex() : std::string("none"));
        if (const auto* label = dynamic_cast<const platform::ui::Label*>(&v))
            line += " text " + label->textColor().hex();
        out.push_back(std::move(line));
        for (const auto& child : v.subviews())
            self(self, *child);
    };
    visit(visit, root);
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

// The lines only one of two such sets holds, each marked with the set it is in: empty when they agree.
inline std::vector<std::string> colourDifferences(const std::vector<std::string>& drawn,
                                                  const std::vector<std::string>& expected) {
    std::vector<std::string> out;
    std::set_difference(drawn.begin(), drawn.end(), expected.begin(), expected.end(),
                        std::back_inserter(out));
    for (auto& line : out)
        line = "only after the switch: " + line;
    std::vector<std::string> missing;
    std::set_difference(expected.begin(), expected.end(), drawn.begin(), drawn.end(),
                        std::back_inserter(missing));
    for (auto& line : missing)
        out.push_back("only when opened: " + line);
    return out;
}

} // namespace testsupport
