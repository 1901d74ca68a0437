#pragma once

#include <string>

class AutoCompleteSearchBar;

// What the suggestion search bar tells its owner. The bar sends a call only when `responds` says the
// owner takes it.
class AutoCompleteSearchBarDelegate {
public:
    enum class Call { TextDidChange, CancelButtonClicked, SearchButtonClicked };

    virtual ~AutoCompleteSearchBarDelegate() = default;
    virtual bool responds(Call) const { return true; }
    virtual void autoCompleteSearchBarTextDidChange(AutoCompleteSearchBar&, const std::string& /*text*/) {}
    virtual void autoCompleteSearchBarCancelButtonClicked(AutoCompleteSearchBar&) {}
    virtual void autoCompleteSearchBarSearchButtonClicked(AutoCompleteSearchBar&) {}
};
