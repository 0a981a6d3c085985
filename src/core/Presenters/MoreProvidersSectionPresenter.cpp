/*
 * Holds the announced tools in a function-local static, so each call returns the same vector.
 */
#include "core/Presenters/MoreProvidersSectionPresenter.h"

namespace lumetra::MoreProvidersSectionPresenter {

const std::vector<std::string>& names() {
    static const std::vector<std::string> announced{"Cursor"};
    return announced;
}

} // namespace lumetra::MoreProvidersSectionPresenter
