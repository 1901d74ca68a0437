#pragma once

#include <optional>

#include "platform/ui/Button.h"
#include "platform/ui/IndexPath.h"

// A button inside a table or collection cell that carries its cell's index path, so the owner's action
// knows which row was tapped.
class ButtonInCell : public platform::ui::Button {
public:
    using platform::ui::Button::Button;

    const std::optional<platform::ui::IndexPath>& indexPath() const { return m_indexPath; }
    void setIndexPath(std::optional<platform::ui::IndexPath> indexPath) { m_indexPath = indexPath; }

private:
    std::optional<platform::ui::IndexPath> m_indexPath;
};
